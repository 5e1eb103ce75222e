#pragma once
// The tables of the styles part (xl/styles.xml), read in one streaming pass:
// number formats, fonts, fills, borders, cell formats, named cell styles,
// differential formats and the indexed colours. Nothing is judged here; the
// looks of the formats are worked out from these tables (looks.h).

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "import_state/part_ops.h"
#include "xlsx_import/colours.h"
#include "xlsx_package/loss_report.h"
#include "zip/package.h"

namespace qiro::xlsx_import {

inline constexpr uint64_t no_index = UINT64_MAX;  // a differential format's own part not read
inline constexpr size_t most_style_xfs = 2049;
inline constexpr size_t most_cell_styles = 513;
inline constexpr size_t most_palette_colours = 64;
inline constexpr size_t most_gradient_stops = 32;
// Excel itself allows 65,490 cell formats; past this many entries of one
// list a hostile part would only grow the tables without end.
inline constexpr size_t most_style_entries = 1'000'000;
inline constexpr const char* formats_past_limit = "cell formats past the limit of 1,000,000 (shown plain)";

struct StyleFont {
    std::optional<ColourRef> colour;
    std::string name;
    std::string size;        // the sz value as written
    std::string vert_align;  // "subscript", "superscript" or empty
    bool bold = false, italic = false, underline = false, strike = false;
};

struct GradientStop {
    double position = 0;
    std::optional<ColourRef> colour;
};

struct StyleGradient {
    std::string kind = "linear";  // or "path"
    std::vector<GradientStop> stops;
    double degree = 0, left = 0, right = 0, top = 0, bottom = 0;
};

struct StyleFill {
    std::optional<ColourRef> fg, bg;
    std::string pattern;  // patternType, "gradient", or empty
    std::optional<StyleGradient> gradient;
};

struct BorderSide {
    std::string style;
    std::optional<ColourRef> colour;
};

struct StyleBorder {
    std::optional<BorderSide> sides[5];  // top, right, bottom, left, diagonal
    bool diagonal_up = false, diagonal_down = false;
    bool other_sides = false;  // a vertical or horizontal side with a style
};

struct CellXf {
    uint64_t font_id = 0, fill_id = 0, border_id = 0, xf_id = 0;
    uint32_t num_fmt_id = 0;
    bool quote_prefix = false;
    std::string horizontal, vertical;
    bool wrap = false, shrink = false;
    uint32_t indent = 0;  // at most 250
    std::optional<uint32_t> rotation;
    std::optional<uint32_t> reading_order;
    bool unlocked = false, hidden = false;
};

struct CellStyleEntry {
    std::string name;
    uint64_t xf_id = 0;
    std::optional<uint32_t> builtin_id;
    bool hidden = false, custom_builtin = false;
};

struct Styles {
    std::unordered_map<uint32_t, std::string> num_fmts;
    std::vector<StyleFont> fonts;
    std::vector<StyleFill> fills;
    std::vector<StyleBorder> borders;
    std::vector<CellXf> cell_xfs;
    std::vector<CellXf> style_xfs;
    std::vector<CellStyleEntry> cell_styles;
    std::vector<CellXf> dxfs;
    std::vector<std::optional<std::string>> palette_colours;
    bool past_limit = false;  // some list stopped at most_style_entries
};

// The reading state: the tables and what is open between events.
struct styles_reading {
    Styles styles;
    std::string container;
    bool in_cell_xfs = false, in_style_xfs = false;
    std::optional<CellXf> dxf, xf;
    std::optional<StyleFont> font;
    std::optional<StyleFill> fill;
    std::optional<StyleBorder> border;
    bool in_stop = false;
    bool in_side = false;
    int side = 0;
};

void styles_part_reader(styles_reading& state, const import::part_event& ev);

// Reads xl/styles.xml; notes the limit's loss once when a list passed it.
Styles read_styles_part(const zip::package& pkg, xlsx::LossReport& report);
// Reads xl/theme/theme1.xml's colour scheme.
std::vector<std::string> read_theme_part(const zip::package& pkg);

}  // namespace qiro::xlsx_import
