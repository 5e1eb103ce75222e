// Colour elements, the theme's colour scheme, the indexed palette and tints.

#include "xlsx_import/colours.h"

#include <algorithm>
#include <cmath>

#include "xlsx_package/typed_attributes.h"
#include "xml/attributes.h"

namespace qiro::xlsx_import {

namespace {

// Turns spreadsheet colour descriptions into #rrggbb text. A colour element's attributes are read
// into a ColourRef, which resolve_colour matches against the theme and palette tables and passes
// through apply_tint for lightening or darkening. The theme table is filled beforehand by
// theme_colors_event, which keeps its place in the part through the caller's theme_reading. Hex
// input is checked and normalised by hex_colour, which the rgb, palette, drawing and theme paths
// share. Theme and palette entries go to apply_tint as they stand in the tables.
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string_view strip_hashes(std::string_view t) {
    while (!t.empty() && t.front() == '#') t.remove_prefix(1);
    return t;
}

// A theme index names the scheme's entries with the light and dark pairs swapped.
uint64_t theme_slot(uint64_t i) {
    // Theme index 0 reads entry 1 and index 1 reads entry 0, likewise 2 and 3; from 4 up the index
    // is used unchanged.
    static constexpr uint64_t swapped[4] = {1, 0, 3, 2};
    return i < 4 ? swapped[i] : i;
}

// Expects t no more than one turn outside 0..1, since it wraps once. apply_tint passes hue plus or
// minus a third with hue in 0..1, which stays within that.
double hue_channel(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

void put_channel(std::string& out, double c) {
    static constexpr char digits[] = "0123456789abcdef";
    if (!(c >= 0)) c = 0;  // NaN too
    if (c > 1) c = 1;
    // After the clamp v lies in 0..255, so both nibbles index the digit table safely. For example
    // 0.5 gives 127.5, rounds to 128 and is written as "80".
    int v = int(std::round(c * 255));
    out += digits[v >> 4];
    out += digits[v & 15];
}

}  // namespace

// The table is built on the first call and lives until the program ends, so the reference may be
// kept. Entries 0 to 7 appear again at 8 to 15.
const std::array<std::string, 64>& default_palette() {
    static const std::array<std::string, 64> colours = {
        "#000000", "#ffffff", "#ff0000", "#00ff00", "#0000ff", "#ffff00", "#ff00ff", "#00ffff",
        "#000000", "#ffffff", "#ff0000", "#00ff00", "#0000ff", "#ffff00", "#ff00ff", "#00ffff",
        "#800000", "#008000", "#000080", "#808000", "#800080", "#008080", "#c0c0c0", "#808080",
        "#9999ff", "#993366", "#ffffcc", "#ccffff", "#660066", "#ff8080", "#0066cc", "#ccccff",
        "#000080", "#ff00ff", "#ffff00", "#00ffff", "#800080", "#800000", "#008080", "#0000ff",
        "#00ccff", "#ccffff", "#ccffcc", "#ffff99", "#99ccff", "#ff99cc", "#cc99ff", "#ffcc99",
        "#3366ff", "#33cccc", "#99cc00", "#ffcc00", "#ff9900", "#ff6600", "#666699", "#969696",
        "#003366", "#339966", "#003300", "#333300", "#993300", "#993366", "#333399", "#333333",
    };
    return colours;
}

std::optional<std::string> hex_colour(std::string_view text) {
    std::string_view t = strip_hashes(text);
    if (t.size() != 6 && t.size() != 8) return std::nullopt;
    if (!std::all_of(t.begin(), t.end(), is_hex)) return std::nullopt;
    std::string out = "#";
    // Of eight digits the last six are kept: "FF11AA33" becomes "#11aa33".
    for (char c : t.substr(t.size() - 6)) out += lower(c);
    return out;
}

ColourRef read_colour(std::string_view attrs) {
    ColourRef ref;
    // An index that doesn't parse stays empty, as if the attribute were absent, so resolve_colour
    // goes on to the next source.
    if (auto v = xml::attr_value(attrs, "theme")) ref.theme = xlsx::parse_u64_text(*v);
    if (auto v = xml::attr_value(attrs, "indexed")) ref.indexed = xlsx::parse_u64_text(*v);
    if (auto v = xml::attr_value(attrs, "auto")) ref.automatic = xlsx::is_true_text(*v);
    if (auto v = xml::attr_value(attrs, "tint")) ref.tint = xlsx::parse_number_text(*v).value_or(0);
    // The raw text is kept unchecked here; resolve_colour validates it.
    ref.rgb = xml::attr_value(attrs, "rgb");
    return ref;
}

resolved_colour resolve_colour(const ColourRef& ref, const ColourTables& tables) {
    using st = resolved_colour::state;
    // The order of these tests is the precedence: automatic, rgb, theme, indexed. The first source
    // present decides, so a malformed rgb does not fall back to a theme or index given beside it.
    if (ref.automatic) return {};
    if (ref.rgb) {
        // Colours reach the page only as #rrggbb: a malformed rgb is no colour.
        auto hex = hex_colour(*ref.rgb);
        if (!hex) return {};
        return {st::colour, apply_tint(*hex, ref.tint)};
    }
    if (ref.theme) {
        uint64_t i = theme_slot(*ref.theme);
        // An index beyond the table is reported as missing, which is a different state from having
        // no colour at all.
        if (i >= tables.theme.size()) return {st::missing, {}};
        return {st::colour, apply_tint(tables.theme[i], ref.tint)};
    }
    if (ref.indexed) {
        uint64_t i = *ref.indexed;
        // These two indices are answered before the size check, so they yield no colour rather
        // than a missing one, whatever the palette's length.
        if (i == 64 || i == 65) return {};
        if (i >= tables.palette.size()) return {st::missing, {}};
        return {st::colour, apply_tint(tables.palette[i], ref.tint)};
    }
    return {};
}

std::string apply_tint(std::string_view colour, double tint) {
    // Without a tint the text is returned exactly as given, with no check and no change of case.
    if (tint == 0) return std::string(colour);
    std::string_view t = strip_hashes(colour);
    if (t.size() == 8) t.remove_prefix(2);
    // Text that isn't a hex colour comes back unchanged instead of failing.
    if (t.size() != 6 || !std::all_of(t.begin(), t.end(), is_hex)) return std::string(colour);
    auto byte = [&](size_t at) { return (hex_value(t[at]) * 16 + hex_value(t[at + 1])) / 255.0; };
    double r = byte(0), g = byte(2), b = byte(4);
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double l = (mx + mn) / 2, d = mx - mn;
    double hue = 0, sat = 0;
    // Greys have no spread between channels, so hue and saturation stay 0 and the divisions by d
    // are skipped.
    if (std::fabs(d) >= 1e-12) {
        sat = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
        if (std::fabs(mx - r) < 1e-12) hue = std::fmod((g - b) / d, 6.0);
        else if (std::fabs(mx - g) < 1e-12) hue = (b - r) / d + 2;
        else hue = (r - g) / d + 4;
        // Adding one turn before the remainder folds negative hues into 0..1. Magenta, #ff00ff,
        // has (g - b) / d = -1, which becomes 5/6.
        hue = std::fmod(hue / 6 + 1, 1.0);
    }
    // A negative tint scales lightness towards black, a positive one moves it towards white. For
    // #ff0000 with tint 0.5, lightness 0.5 becomes 0.75, q is 1 and p is 0.5, and the result is
    // #ff8080.
    double light = tint < 0 ? l * (1 + tint) : l * (1 - tint) + tint;
    // Past 0..1 every channel clamps to black or white anyway; holding the
    // lightness there keeps huge tints from turning the sums into NaN.
    light = std::clamp(light, 0.0, 1.0);
    std::string out = "#";
    if (std::fabs(sat) < 1e-12) {
        for (int i = 0; i < 3; ++i) put_channel(out, light);
        return out;
    }
    double q = light < 0.5 ? light * (1 + sat) : light + sat - light * sat;
    double p = 2 * light - q;
    put_channel(out, hue_channel(p, q, hue + 1.0 / 3));
    put_channel(out, hue_channel(p, q, hue));
    put_channel(out, hue_channel(p, q, hue - 1.0 / 3));
    return out;
}

// An absent colour and a missing table entry both come back as nullopt, so a caller that must tell
// them apart needs resolve_colour.
std::optional<std::string> colour_text(std::string_view attrs, const ColourTables& tables) {
    auto got = resolve_colour(read_colour(attrs), tables);
    if (!got.is_colour()) return std::nullopt;
    return std::move(got.text);
}

std::optional<std::string> palette_entry(const std::optional<std::string>& rgb) {
    if (!rgb) return std::nullopt;
    return hex_colour(*rgb);
}

std::optional<std::string> drawing_colour(std::string_view element, std::string_view val) {
    // hex_colour would also take eight digits or leading hashes; the length test narrows this to
    // exactly six digits.
    if (element != "srgbClr" || val.size() != 6) return std::nullopt;
    return hex_colour(val);
}

void theme_colors_event(theme_reading& state, const import::part_event& ev, std::vector<std::string>& theme) {
    using kind = import::part_event::kind;
    if (ev.what == kind::text) return;
    std::string_view name = xml::local_name(ev.name);
    // The flag is set at the scheme's start and cleared at its end, so colour elements elsewhere
    // in the theme part add nothing to the table.
    if (name == "clrScheme") {
        state.in_scheme = ev.what == kind::start;
        return;
    }
    if (ev.what != kind::start || !state.in_scheme) return;
    // A malformed colour counts as absent: the page takes #rrggbb only.
    if (name == "sysClr") {
        auto last = xml::attr_value(ev.attrs, "lastClr");
        auto hex = last && last->size() == 6 ? hex_colour(*last) : std::nullopt;
        theme.push_back(hex.value_or("#000000"));
    } else if (name == "srgbClr") {
        auto val = xml::attr_value(ev.attrs, "val");
        if (auto hex = val && val->size() == 6 ? hex_colour(*val) : std::nullopt) theme.push_back(*hex);
    }
}

}  // namespace qiro::xlsx_import
