#pragma once
// Colours of an Excel package: one road from a colour element to the page's
// lower-case #rrggbb text, through the theme's colour list and the 64-entry
// indexed palette, with tints.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import_state/part_ops.h"

namespace qiro::xlsx_import {

// One colour element as read (`color`, `fgColor`, `tabColor` ...). A holder
// without any colour element keeps std::optional<ColourRef> empty, which is
// told apart from a read but empty ColourRef.
struct ColourRef {
    std::optional<uint64_t> theme;
    std::optional<uint64_t> indexed;
    std::optional<std::string> rgb;
    double tint = 0;
    bool automatic = false;
};

struct ColourTables {
    std::vector<std::string> theme;     // in the scheme's order (dk1, lt1, dk2, lt2, accents ...)
    std::array<std::string, 64> palette;
};

// The 64 default indexed colours of SpreadsheetML.
const std::array<std::string, 64>& default_palette();

// What a colour resolves to: nothing to keep, an index past its table, or a colour.
struct resolved_colour {
    enum class state { none, missing, colour } what = state::none;
    std::string text;  // #rrggbb when a colour
    bool is_colour() const { return what == state::colour; }
    bool is_missing() const { return what == state::missing; }
};

ColourRef read_colour(std::string_view attrs);
resolved_colour resolve_colour(const ColourRef& ref, const ColourTables& tables);
std::string apply_tint(std::string_view colour, double tint);
// read_colour then resolve_colour; missing counts as none.
std::optional<std::string> colour_text(std::string_view attrs, const ColourTables& tables);

// "#" and the last six of 6 or 8 hexadecimal digits (after any leading '#'),
// lower-cased; none for anything else.
std::optional<std::string> hex_colour(std::string_view text);

// The rgb text of one rgbColor element.
std::optional<std::string> palette_entry(const std::optional<std::string>& rgb);

// A chart's colour: only srgbClr with six hexadecimal digits gives one.
std::optional<std::string> drawing_colour(std::string_view element, std::string_view val);

// Reading state of the theme part.
struct theme_reading {
    bool in_scheme = false;
};
void theme_colors_event(theme_reading& state, const import::part_event& ev, std::vector<std::string>& theme);

}  // namespace qiro::xlsx_import
