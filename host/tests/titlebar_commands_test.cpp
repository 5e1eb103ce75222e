/*
 * Checks the title bar from its plain rules up to its commands. The first tests call the functions
 * that choose the frame, the caption style and the button layout. The later ones set facts on a
 * FakeShell and send commands through the dispatcher, comparing the JSON text that the page would
 * get.
 */
#include <gtest/gtest.h>

#include "chrome/titlebar_commands.h"
#include "fakes.h"

using namespace host;
using namespace host::testing;

namespace {

Seen call(FakeShell& fs, const std::string& name, const Json& args = Json::object()) {
    return dispatch_call(fs, name, args);
}

}  // namespace

TEST(Titlebar, StoredChoiceOverTheDefault) {
    EXPECT_TRUE(kIntegratedByDefault);
    EXPECT_TRUE(integrated_frame(Json(nullptr)));
    EXPECT_TRUE(integrated_frame(Json("integrated")));
    EXPECT_FALSE(integrated_frame(Json("system")));
    // Not one of the two texts: the default stands.
    for (const auto& odd : Json::parse(R"(["System", "", "integrated ", 0, false, ["system"], {"system":1}])"))
        EXPECT_EQ(integrated_frame(odd), kIntegratedByDefault) << odd.dump();
}

// The theme is tried first, so Breeze under GNOME gives breeze. Only an unknown theme such as Arc
// falls back to the desktop, a colon-separated list whose entries must match whole: GNOMEish does
// not count.
TEST(Titlebar, StyleFromThemeThenDesktop) {
    struct Case {
        const char *theme, *desktop, *style;
    } cases[] = {
        {"Adwaita", "", "adwaita"},
        {"Adwaita-dark", "XFCE", "adwaita"},
        {"Breeze", "GNOME", "breeze"},
        {"breeze-dark", "", "breeze"},
        {"Arc", "ubuntu:GNOME", "adwaita"},
        {"Arc", "KDE", "breeze"},
        {"Arc", "X-Cinnamon", "system"},
        {"", "", "system"},
        {"NotAdwaita", "GNOMEish", "system"},
    };
    for (const auto& c : cases) EXPECT_EQ(caption_style(c.theme, c.desktop), c.style) << c.theme << " " << c.desktop;
}

// Only the first colon splits the sides, so in "menu:close:minimize,maximize" the piece
// "close:minimize" is one unknown name and just maximize remains. A name used on the left is
// dropped on the right, and the result has its colon even when both sides are empty.
TEST(Titlebar, LayoutKeepsKnownNamesOnce) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"menu:minimize,maximize,close", ":minimize,maximize,close"},
        {"appmenu:close", ":close"},
        {"close:minimize,maximize", "close:minimize,maximize"},
        {"close,close:", "close:"},
        {"close,minimize:close,maximize,minimize", "close,minimize:maximize"},
        {"minimize,maximize", "minimize,maximize:"},
        {"", ":"},
        {":", ":"},
        {" close , icon :  maximize ", "close:maximize"},
        {"menu:spacer:close", ":"},
        {"menu:close:minimize,maximize", ":maximize"},
        {"Close:MAXIMIZE", ":"},
        {std::string(100000, ',') + "close:" + std::string(100000, 'x'), "close:"},
    };
    for (const auto& c : cases) EXPECT_EQ(caption_layout(c.in), c.out) << c.in.substr(0, 60);
}

TEST(Titlebar, AppearanceOfTheFacts) {
    FakeShell fs;
    fs.app.caption.theme = "Adwaita";
    fs.app.caption.layout = "appmenu:minimize,close";
    // The length of 6 covers the byte 89, the letters PNG, CR and LF, which become the eight
    // base64 characters iVBORw0K. The two bytes of "ab" need padding and give YWI=.
    fs.app.caption.icons = {{"minimise", std::string("\x89PNG\r\n", 6)}, {"close", "ab"}, {"restore", ""},
                            {"other", "zz"}};
    Seen s = call(fs, "titlebar_appearance");
    ASSERT_TRUE(s.ok) << s.text;
    // Keys in their order; missing and empty icons left out; no compositor, no radius.
    EXPECT_EQ(s.text,
              R"({"platform":"linux","style":"adwaita","layout":":minimize,close","icons":{"minimise":"data:image/png;base64,iVBORw0K","close":"data:image/png;base64,YWI="},"cornerRadius":0})");
    fs.app.caption.see_through = true;
    EXPECT_EQ(Json::parse(call(fs, "titlebar_appearance").text)["cornerRadius"], 8);
}

TEST(Titlebar, InstallOnlyOverAnIntegratedWindow) {
    FakeShell fs;
    Seen s = call(fs, "titlebar_install");
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.text, "this window was made with the system title bar");
    // The same command succeeds once this fact is set; a command with nothing to return answers
    // with the JSON text null.
    fs.app.caption.integrated = true;
    s = call(fs, "titlebar_install");
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.text, "null");
    EXPECT_EQ(call(fs, "titlebar_max_hovered").text, "false");
    EXPECT_EQ(call(fs, "titlebar_set_max_button", Json::parse(R"({"x":1,"y":2,"width":3,"height":4})")).text, "null");
    EXPECT_EQ(call(fs, "titlebar_default").text, "true");
}
