/*
 * Turns the desktop's caption facts into the JSON from which the page draws its title bar, and
 * answers the page's title bar commands. titlebar_appearance hands the app's facts to
 * titlebar_appearance_json, which picks a style from the theme and desktop names, reduces the
 * button layout to known names and embeds the icons as data URLs. The helpers keep no state
 * between calls. The install command changes nothing here and only reports whether the window has
 * the integrated caption.
 */
#include "chrome/titlebar_commands.h"

#include <glib.h>

#include <array>
#include <cctype>
#include <vector>

namespace host {

namespace {

constexpr std::array<std::string_view, 3> kButtons{"minimize", "maximize", "close"};
// Keys looked up in the facts and sent to the page unchanged; their spelling differs from the
// button names above, so the two lists are not interchangeable.
constexpr std::array<const char*, 4> kIcons{"minimise", "maximise", "restore", "close"};
constexpr int kSeeThroughRadius = 8;

std::string lower(std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for a negative char, hence the cast for bytes above 127.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// The known names of one side, in order, skipping those `placed` already holds.
std::string side(std::string_view text, std::vector<std::string_view>& placed) {
    std::string out;
    while (true) {
        size_t comma = text.find(',');
        std::string_view name = trimmed(text.substr(0, comma));
        for (auto known : kButtons) {
            if (name != known) continue;
            bool seen = false;
            for (auto p : placed) seen = seen || p == known;
            if (seen) break;
            // Stores the view of the constant name, not of the text, and makes the left side win:
            // "close,minimize:close,maximize" becomes "close,minimize:maximize".
            placed.push_back(known);
            if (!out.empty()) out += ',';
            out += known;
        }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

}  // namespace

std::string caption_style(std::string_view theme, std::string_view desktop) {
    std::string t = lower(theme);
    // The theme decides before the desktop is looked at: "Breeze-Dark" under GNOME still gives
    // "breeze".
    if (t.starts_with("adwaita")) return "adwaita";
    if (t.starts_with("breeze")) return "breeze";
    // XDG_CURRENT_DESKTOP is a colon-separated list, most specific first.
    std::string d = lower(desktop);
    std::string_view rest = d;
    while (true) {
        size_t colon = rest.find(':');
        // Entries are tried in order, so "ubuntu:GNOME" passes over the first and gives "adwaita".
        std::string_view name = trimmed(rest.substr(0, colon));
        if (name == "gnome") return "adwaita";
        if (name == "kde") return "breeze";
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return "system";
}

std::string caption_layout(std::string_view layout) {
    // As the toolkit reads it: the first colon parts the sides, and without
    // one every name is on the left.
    size_t colon = layout.find(':');
    std::vector<std::string_view> placed;
    // The left side must be read first, because both calls share `placed`.
    std::string left = side(layout.substr(0, colon), placed);
    std::string right = colon == std::string_view::npos ? "" : side(layout.substr(colon + 1), placed);
    return left + ":" + right;
}

std::string png_data_url(std::string_view bytes) {
    gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out = "data:image/png;base64,";
    out += b64;
    g_free(b64);
    return out;
}

Json titlebar_appearance_json(const CaptionFacts& facts) {
    Json icons = Json::object();
    for (const char* name : kIcons) {
        auto it = facts.icons.find(name);
        // A missing or empty picture leaves its key out, so the page never gets a data URL without
        // image bytes.
        if (it != facts.icons.end() && !it->second.empty()) icons[name] = png_data_url(it->second);
    }
    Json out = Json::object();
    out["platform"] = "linux";
    out["style"] = caption_style(facts.theme, facts.desktop);
    out["layout"] = caption_layout(facts.layout);
    out["icons"] = std::move(icons);
    // Without a compositor a window cannot have clear corners.
    out["cornerRadius"] = facts.see_through ? kSeeThroughRadius : 0;
    return out;
}

Answer titlebar_default(Call&) { return Answer::value(kIntegratedByDefault); }

Answer titlebar_appearance(Call& call) {
    return Answer::value(titlebar_appearance_json(call.app().caption_facts(true)));
}

Answer titlebar_install(Call& call) {
    if (!call.app().caption_facts(false).integrated)
        return Answer::fail("this window was made with the system title bar");
    return Answer::null();
}

// The desktop has no snap-layout flyout over the Maximise button.
Answer titlebar_max_hovered(Call&) { return Answer::value(false); }
Answer titlebar_set_max_button(Call&) { return Answer::null(); }

}  // namespace host
