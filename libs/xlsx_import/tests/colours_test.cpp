// Colour elements resolved through the theme and the palette, tints, the
// theme part's colour scheme, palette entries and chart colours.

#include "xlsx_import/colours.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dribble.h"

namespace qiro::xlsx_import {
namespace {

// The theme list is in the order of the scheme, dark before light, while the numbers in a theme
// attribute swap each of the first two pairs: theme 0 gives the second entry, white, and theme 3
// gives the third, #44546a. With twelve entries, theme 12 is the first number past the end.
ColourTables office_tables() {
    ColourTables t;
    t.theme = {"#000000", "#ffffff", "#44546a", "#e7e6e6", "#4472c4", "#ed7d31",
               "#a5a5a5", "#ffc000", "#5b9bd5", "#70ad47", "#0563c1", "#954f72"};
    t.palette = default_palette();
    return t;
}

// Folds the three outcomes into one string so that a table row can name any of them. "none" means
// that no usable colour was given; "missing" means that a valid number points at an entry the
// tables do not have.
std::string shown(const resolved_colour& r) {
    if (r.what == resolved_colour::state::none) return "none";
    if (r.what == resolved_colour::state::missing) return "missing";
    return r.text;
}

TEST(Colours, ResolvesEachKind) {
    struct row {
        const char* attrs;
        const char* expected;
    };
    // The rows also fix which attribute wins: a true auto comes before everything, then rgb, then
    // theme, then indexed. Of eight rgb digits the last six are kept, so FF0000FF gives #0000ff.
    const row rows[] = {
        {R"(theme="0")", "#ffffff"},  // lt1
        {R"(theme="1")", "#000000"},  // dk1
        {R"(theme="2")", "#e7e6e6"},  // lt2
        {R"(theme="3")", "#44546a"},  // dk2
        {R"(theme="4")", "#4472c4"},  // accent1
        {R"(theme="+4")", "#4472c4"},
        {R"(theme="12")", "missing"},
        {R"(theme="-1")", "none"},
        {R"(theme="4x")", "none"},
        {R"(theme="99999999999999999999")", "none"},
        {R"(indexed="2")", "#ff0000"},
        {R"(indexed="63")", "#333333"},
        {R"(indexed="64")", "none"},
        {R"(indexed="65")", "none"},
        {R"(indexed="70")", "missing"},
        {R"(rgb="FFFF0000")", "#ff0000"},
        {R"(rgb="#00B050")", "#00b050"},
        {R"(rgb="##00B050")", "#00b050"},
        // Only #rrggbb reaches the page: anything else in rgb is no colour.
        {R"(rgb="12345")", "none"},
        {R"(rgb="12345" tint="0.5")", "none"},
        {R"(rgb="GG0000")", "none"},
        {R"(rgb="FF00000")", "none"},
        {R"(rgb="")", "none"},
        {R"(auto="1" rgb="FF0000FF")", "none"},
        {R"(auto="true" theme="4")", "none"},
        {R"(auto="yes" rgb="FF0000FF")", "#0000ff"},
        {R"(rgb="FF0000FF" theme="4")", "#0000ff"},
        {R"(theme="4" indexed="2")", "#4472c4"},
        {R"(x="1")", "none"},
    };
    auto tables = office_tables();
    for (const auto& r : rows) EXPECT_EQ(shown(resolve_colour(read_colour(r.attrs), tables)), r.expected) << r.attrs;
    EXPECT_EQ(colour_text(R"(theme="12")", tables), std::nullopt);
    EXPECT_EQ(colour_text(R"(theme="1")", tables), "#000000");
}

TEST(Colours, Tints) {
    struct row {
        const char* colour;
        double tint;
        const char* expected;
    };
    // A positive tint moves the lightness towards white, L * (1 - t) + t, and a negative one
    // scales it down, L * (1 + t), with hue and saturation kept. Red has L 0.5, so a tint of 0.5
    // gives 0.75 and #ff8080. Results beyond the range end at white or black, which is why 2 and
    // 1e308 agree.
    const row rows[] = {
        {"#4472c4", 0, "#4472c4"},
        {"#ffffff", 0.5, "#ffffff"},
        {"#000000", 0.5, "#808080"},
        {"#808080", -0.5, "#404040"},
        {"#4472c4", 0.7999816888943144, "#dae3f3"},  // Excel's "accent 1, lighter 80%"
        {"#4472c4", -0.249977111117893, "#2f5597"},  // and "darker 25%"
        {"#ed7d31", 0.3999755851924192, "#f4b183"},
        {"#ff0000", 1e308, "#ffffff"},
        {"#ff0000", -1e308, "#000000"},
        {"#ff0000", 2, "#ffffff"},
        {"#ff0000", -2, "#000000"},
        {"FFFF0000", 0.5, "#ff8080"},
        {"#12345", 0.5, "#12345"},   // not a colour: as given
        {"#gggggg", 0.5, "#gggggg"},
    };
    for (const auto& r : rows) EXPECT_EQ(apply_tint(r.colour, r.tint), r.expected) << r.colour << " " << r.tint;
    // A tint too large to read counts as none.
    EXPECT_EQ(shown(resolve_colour(read_colour(R"(rgb="FF00FF00" tint="1e999")"), office_tables())), "#00ff00");
    EXPECT_EQ(shown(resolve_colour(read_colour(R"(rgb="FF00FF00" tint="x")"), office_tables())), "#00ff00");
}

// Runs a theme part through the event reader in small steps and returns the colours in the order
// they were appended. The list holds no slot names, so a colour's position is its only identity.
std::vector<std::string> theme_of(std::string_view xml) {
    std::vector<std::string> theme;
    theme_reading state;
    xml::dribble src(xml, 7);
    import::pump_part_events(src, {}, [&](const import::part_event& ev) { theme_colors_event(state, ev, theme); });
    return theme;
}

TEST(Colours, ThemeScheme) {
    auto scheme = [](std::string dk2) {
        return R"(<a:theme xmlns:a="a"><a:themeElements><a:clrScheme name="Office"><a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1><a:lt1><a:sysClr val="window"/></a:lt1><a:dk2>)" +
               dk2 + R"(</a:dk2><a:lt2><a:srgbClr val="E7E6E6"/></a:lt2><a:accent1><a:srgbClr val="4472C4"/></a:accent1><a:accent2><a:scrgbClr r="0" g="0" b="0"/></a:accent2><a:accent3><a:srgbClr val="A5A5A5"/></a:accent3></a:clrScheme><a:srgbClr val="111111"/></a:themeElements></a:theme>)";
    };
    // lt1 has no lastClr and reads as black, and the scrgbClr of accent2 appends nothing, so
    // accent3 takes the sixth place. The 111111 after the end of clrScheme is not taken.
    EXPECT_EQ(theme_of(scheme(R"(<a:srgbClr val="44546A"/>)")),
              (std::vector<std::string>{"#000000", "#000000", "#44546a", "#e7e6e6", "#4472c4", "#a5a5a5"}));
    // An srgbClr without val, or with a malformed one, appends nothing and
    // moves the later entries up one place; a malformed lastClr reads as black.
    EXPECT_EQ(theme_of(scheme(R"(<a:srgbClr/>)")),
              (std::vector<std::string>{"#000000", "#000000", "#e7e6e6", "#4472c4", "#a5a5a5"}));
    EXPECT_EQ(theme_of(scheme(R"(<a:srgbClr val="44546"/>)")).size(), 5u);
    EXPECT_EQ(theme_of(R"(<clrScheme><sysClr lastClr="zz0000"/><sysClr lastClr="ABCDEF"/></clrScheme>)"),
              (std::vector<std::string>{"#000000", "#abcdef"}));
}

// A palette entry may carry alpha digits or a leading #, but a drawing colour must be an srgbClr
// with exactly six hexadecimal digits. Every other element name gives no colour here, even when
// its value would parse.
TEST(Colours, PaletteEntriesAndChartColours) {
    EXPECT_EQ(palette_entry(std::string("FF1F4E79")), "#1f4e79");
    EXPECT_EQ(palette_entry(std::string("#1F4E79")), "#1f4e79");
    EXPECT_EQ(palette_entry(std::string("1F4E7")), std::nullopt);
    EXPECT_EQ(palette_entry(std::string("XX1F4E79")), std::nullopt);
    EXPECT_EQ(palette_entry(std::nullopt), std::nullopt);
    EXPECT_EQ(drawing_colour("srgbClr", "4472C4"), "#4472c4");
    EXPECT_EQ(drawing_colour("srgbClr", "4472C"), std::nullopt);
    EXPECT_EQ(drawing_colour("srgbClr", "ZZ72C4"), std::nullopt);  // the page takes hexadecimal digits only
    EXPECT_EQ(drawing_colour("schemeClr", "accent1"), std::nullopt);
    EXPECT_EQ(drawing_colour("sysClr", "000000"), std::nullopt);
    const auto& p = default_palette();
    EXPECT_EQ(p[0], "#000000");
    EXPECT_EQ(p[1], "#ffffff");
    EXPECT_EQ(p[2], "#ff0000");
    EXPECT_EQ(p[63], "#333333");
    // Palette entries 8 to 15 repeat 0 to 7, so an indexed colour means the same in either block.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p[8 + i], p[i]);
}

}  // namespace
}  // namespace qiro::xlsx_import
