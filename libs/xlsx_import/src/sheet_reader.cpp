/*
 * Turns the start, end and text events of one worksheet part into a PackageSheet record, with a
 * note in the report for what the record cannot hold. The handlers share one SheetReadState:
 * on_start picks a handler by element, on_text fills whichever buffer is open, and on_end closes
 * it. Cells, merges and links go into the record at once, while columns, panes, page setup and
 * loss counts wait in the state until finish_sheet, which has to run after the last event. Cells
 * refer to looks and rich text by index, and their positions are worked out only when needed.
 * Column widths are compared with the sheet's default and cells with styled columns, so the
 * reading relies on sheetFormatPr, cols and sheetData coming in that order.
 */
#include "xlsx_import/sheet_reader.h"

#include <algorithm>
#include <cmath>

#include "xlsx_package/settings.h"
#include "xlsx_package/typed_attributes.h"
#include "xml/attributes.h"

namespace qiro::xlsx_import {

namespace {

using ev_kind = import::part_event::kind;
using exchange::json_text;

// Also compared with the findings of the attribute audit in on_start, so a change of wording here
// changes which findings are tallied together.
constexpr const char* print_settings = "print settings";

// The elements the reader tells apart, by local name.
enum class elem {
    // filter_part, cond_part and validation_part each stand for a group of names. Their readers
    // are given the name as well, to tell the members apart.
    other, c, v, f, is, row, col, brk, ext, merge_cell, pane, sheet_view, sheet_format, tab_color,
    page_setup, page_setup_pr, page_margins, print_options, header_footer, row_breaks, col_breaks,
    sheet_pr, outline_pr,
    filter_part, hyperlink, cond_part, validation_part, sheet_protection,
};

// One look at the name's length and a comparison or two: `c`, `v` and `row`
// are most of a sheet's tags.
elem element_of(std::string_view n) {
    // A name is compared only under its own length, so a new one must go into the case for its
    // exact number of characters: "conditionalFormatting" is found under 21 and would be missed
    // anywhere else.
    switch (n.size()) {
        case 1:
            return n[0] == 'c' ? elem::c : n[0] == 'v' ? elem::v : n[0] == 'f' ? elem::f : elem::other;
        case 2:
            return n == "is" ? elem::is : elem::other;
        case 3:
            if (n == "row") return elem::row;
            if (n == "col") return elem::col;
            if (n == "brk") return elem::brk;
            if (n == "ext") return elem::ext;
            return elem::other;
        case 4:
            if (n == "pane") return elem::pane;
            if (n == "cfvo") return elem::cond_part;
            return elem::other;
        case 5:
            // The name alone decides, not the parent, so the color of a run in an inline string
            // also reaches cond_start.
            if (n == "color") return elem::cond_part;
            if (n == "top10") return elem::filter_part;
            return elem::other;
        case 6:
            if (n == "cfRule") return elem::cond_part;
            if (n == "filter") return elem::filter_part;
            return elem::other;
        case 7:
            if (n == "sheetPr") return elem::sheet_pr;
            if (n == "formula" || n == "dataBar" || n == "iconSet") return elem::cond_part;
            if (n == "filters") return elem::filter_part;
            return elem::other;
        case 8:
            if (n == "tabColor") return elem::tab_color;
            if (n == "formula1" || n == "formula2") return elem::validation_part;
            return elem::other;
        case 9:
            if (n == "mergeCell") return elem::merge_cell;
            if (n == "sheetView") return elem::sheet_view;
            if (n == "pageSetup") return elem::page_setup;
            if (n == "rowBreaks") return elem::row_breaks;
            if (n == "colBreaks") return elem::col_breaks;
            if (n == "outlinePr") return elem::outline_pr;
            if (n == "hyperlink") return elem::hyperlink;
            if (n == "sortState") return elem::filter_part;
            return elem::other;
        case 10:
            return n == "autoFilter" || n == "iconFilter" ? elem::filter_part : elem::other;
        case 11:
            if (n == "pageSetUpPr") return elem::page_setup_pr;
            if (n == "pageMargins") return elem::page_margins;
            if (n == "colorFilter") return elem::filter_part;
            return elem::other;
        case 12:
            if (n == "printOptions") return elem::print_options;
            if (n == "headerFooter") return elem::header_footer;
            if (n == "filterColumn" || n == "customFilter") return elem::filter_part;
            return elem::other;
        case 13:
            if (n == "sheetFormatPr") return elem::sheet_format;
            if (n == "customFilters" || n == "dateGroupItem" || n == "dynamicFilter" || n == "sortCondition")
                return elem::filter_part;
            return elem::other;
        case 14:
            return n == "dataValidation" ? elem::validation_part : elem::other;
        case 15:
            return n == "sheetProtection" ? elem::sheet_protection : elem::other;
        case 21:
            return n == "conditionalFormatting" ? elem::cond_part : elem::other;
        default:
            return elem::other;
    }
}

// The elements whose settings are kept or audited.
bool has_settings(elem e) {
    // The elements listed here pass through keep_settings and audit_attributes in on_start before
    // their own handler sees them.
    switch (e) {
        case elem::sheet_pr: case elem::outline_pr: case elem::sheet_view: case elem::sheet_format:
        case elem::page_setup: case elem::page_margins: case elem::print_options: case elem::page_setup_pr:
        case elem::header_footer:
            return true;
        default:
            return false;
    }
}

// The children of a worksheet the readers know.
bool is_known_child(std::string_view n) {
    // Used for the direct children of the worksheet. Being listed only prevents the "other sheet
    // content" note: drawing and tableParts, for one, have no handler in this reader.
    static constexpr std::string_view known[] = {
        "cols", "sheetPr", "drawing", "dimension", "sheetData", "pageSetup", "rowBreaks", "colBreaks",
        "sheetViews", "mergeCells", "hyperlinks", "autoFilter", "sheetFormatPr", "dataValidations",
        "sheetProtection", "conditionalFormatting", "tableParts", "printOptions", "headerFooter",
        "pageMargins", "legacyDrawing", "legacyDrawingHF", "extLst"};
    for (auto k : known)
        if (k == n) return true;
    return false;
}

// Names a Start inside headerFooter still dispatches instead of taking it
// for a header or footer part.
bool dispatched_in_header_footer(elem e) {
    switch (e) {
        case elem::brk: case elem::row_breaks: case elem::col_breaks: case elem::page_setup:
        case elem::page_margins: case elem::page_setup_pr: case elem::print_options: case elem::header_footer:
        case elem::merge_cell: case elem::sheet_format:
            return true;
        default:
            return false;
    }
}

std::optional<std::string> attr(std::string_view attrs, std::string_view name) { return xml::attr_value(attrs, name); }

bool flag(std::string_view attrs, std::string_view name) { return xlsx::bool_attr(attrs, name); }

// Gives nothing both when the attribute is absent and when its text does not parse, so a caller's
// fallback covers the two alike. The parse function has to return an optional.
template <class F>
auto parsed(std::string_view attrs, std::string_view name, F parse) -> decltype(parse(std::string_view{})) {
    auto v = attr(attrs, name);
    if (!v) return std::nullopt;
    return parse(*v);
}

// Halves go away from zero: 59.5 becomes 60.
double round_half_away(double v) { return std::round(v); }

// A column nobody sized, as Excel draws it when the sheet names no default.
constexpr double excel_default_col_px = 64;

// Clamped before the conversion, because converting a double beyond the range of uint32_t is
// undefined. The fraction is cut off, not rounded.
uint32_t cut_u32(double v) { return uint32_t(std::clamp(v, 0.0, 4294967295.0)); }

// Seven pixels a character: 9.14 characters make 63.98, so 64 pixels.
double width_px(double chars) { return round_half_away(std::clamp(chars, 0.0, widest_column_chars) * 7); }
// Points are 72 to the inch and pixels 96: 15 points make 20 pixels.
double height_px(double points) { return round_half_away(std::clamp(points, 0.0, tallest_row_points) * 96 / 72); }

// Adds to a count for each kind of loss, which finish_sheet reports once per kind, so a loss
// repeated in thousands of cells does not make thousands of notes.
void tally(SheetReadState& st, std::string_view what, uint32_t n = 1) { add_loss(st.tally, what, n); }

// The look of a non-zero cell-format index, its use counted for its losses.
const Look& take_look(SheetReadState& st, uint64_t index) {
    size_t n = st.ctx.styles.cell_xfs.size();
    // All indices past the end of the format table share the extra slot n, so the arrays need n +
    // 1 places and a bad index cannot reach outside them.
    size_t slot = index < n ? size_t(index) : n;
    if (st.look_slots.empty()) {
        st.look_slots.assign(n + 1, 0);
        st.look_uses.assign(n + 1, 0);
    }
    // finish_sheet multiplies a look's losses by this count, so call this once for each use in the
    // file and use cache_look directly for a mere lookup.
    ++st.look_uses[slot];
    return cache_look(st.ctx.looks, slot, st.ctx.styles, st.ctx.colours);
}

// The sheet's entry for a cell's look: its keys with its named style under
// "cs"; no_entry when it has neither.
uint32_t cell_look(SheetReadState& st, uint64_t index) {
    // Comes before the slot is touched, since the first call is what gives look_slots its size.
    const Look& look = take_look(st, index);
    size_t n = st.ctx.styles.cell_xfs.size();
    uint32_t& slot = st.look_slots[index < n ? size_t(index) : n];
    // A slot is 0 while not worked out, 1 when there is nothing to keep, and otherwise the index
    // of the entry plus 2. The first look stored makes looks.size() 1 and the slot 2, which
    // returns as entry 0.
    if (slot == 0) {
        if (look.keys.text() == "{}" && !look.style_name) {
            slot = 1;
        } else if (!look.style_name) {
            st.rec.looks.push_back(look.keys);
            slot = uint32_t(st.rec.looks.size() + 1);
        } else {
            // Works on a copy of the members, because the cached look is shared and must not gain
            // the style name.
            auto m = look.keys.members();
            m.emplace_back("cs", json_text::string(*look.style_name));
            st.rec.looks.push_back(json_text::object_of(std::move(m)));
            slot = uint32_t(st.rec.looks.size() + 1);
        }
    }
    return slot == 1 ? no_entry : slot - 2;
}

// The entry of the current cell, the last one when it is that cell's.
cell_entry& current_entry(SheetReadState& st) {
    // Only the last entry is compared, which is enough because all that concerns one cell arrives
    // before the next cell starts. Call cell_position first and go on only if it is true;
    // otherwise col and row may belong to another cell.
    auto& cells = st.rec.cells;
    if (cells.empty() || cells.back().col != st.col || cells.back().row != st.row)
        cells.push_back(cell_entry{.col = st.col, .row = st.row});
    return cells.back();
}

// min and max count from 1 and include both ends, while the lists count from 0: min 2 and max 4
// fill places 1 to 3.
void on_col(SheetReadState& st, std::string_view a) {
    uint32_t min = parsed(a, "min", xlsx::parse_u32_text).value_or(0);
    // Without a readable max the run is the single column min.
    uint32_t max = parsed(a, "max", xlsx::parse_u32_text).value_or(min);
    // A run starting past the last column has nothing on the sheet.
    if (min == 0 || min > sheet_columns) return;
    uint32_t last = std::min(max, sheet_columns);
    // False when max is below min; span must not be called then, as its end would lie before its
    // start.
    bool run = last >= min;
    // A run of 703 columns or more, such as 1 to 703, where the difference is 702. It is not
    // spread over the column lists: hiding becomes a reported loss, the outline level is left out,
    // and the width becomes a candidate for the sheet's default.
    bool long_run = run && last - min > 701;
    auto span = [&](auto& list, auto v) { std::fill(list.begin() + (min - 1), list.begin() + last, v); };
    if (flag(a, "hidden") && run) {
        if (long_run) xlsx::note_loss_at(st.ctx.report, "hidden columns (a run across most of the sheet)",
                                         last - min + 1, st.rec.name);
        else span(st.col_hidden, uint8_t(1));
    }
    if (auto level = parsed(a, "outlineLevel", xlsx::parse_u8_text); level && *level >= 1 && *level <= 7 && run && !long_run)
        span(st.col_level, *level);
    if (run) {
        // A width without customWidth is still the one the file was saved
        // with (Excel writes it for a column it fitted); only one equal to
        // the sheet's default width says nothing.
        auto w = xlsx::number_attr(a, "width");
        if (w.read) {
            double px = width_px(w.value);
            // The default is compared in whole pixels. With no default in the file, a width of
            // 9.14 without customWidth comes to 64 and is dropped as saying nothing.
            double plain_px = st.default_col_width ? double(*st.default_col_width) : excel_default_col_px;
            if (flag(a, "customWidth") || px != plain_px) {
                // A later long run replaces the width of an earlier one. finish_sheet uses it only
                // when the sheet names no default of its own.
                if (long_run) st.run_width_px = cut_u32(px);
                else span(st.col_width, px);
            }
        }
    }
    if (flag(a, "phonetic")) tally(st, "column display settings (phonetic text)");
    auto style = parsed(a, "style", xlsx::parse_u64_text);
    if (style && *style != 0) {
        // Counted as a use even if the style is not stored below, so that its losses are still
        // reported.
        const Look& look = take_look(st, *style);
        // Style runs are stored as ranges, so long ones are kept too. styled_columns is marked
        // only for a style that was stored, since on_cell relies on it to find cells that must be
        // kept apart from their column's style.
        if (look.keys.text() != "{}" && run && st.rec.col_styles.size() < most_line_entries) {
            st.rec.col_styles.push_back(indexed_style{min - 1, look.keys, last - 1});
            span(st.styled_columns, uint8_t(1));
            st.any_column_styled = true;
        }
    }
}

// Whether `c` is in a short text: looked for here, where a call to find
// would cost more than the looking for the few bytes of a cell's attributes.
bool holds(std::string_view text, char c) {
    for (char t : text)
        if (t == c) return true;
    return false;
}

// A raw attribute value as its text: most are plain and need no copy.
std::string_view plain_value(std::string_view raw, std::string& scratch) {
    // The result points into raw or into scratch, so it lasts only until scratch is used again.
    // Callers with one scratch for several attributes have to finish with each text before asking
    // for the next.
    if (!holds(raw, '&')) return raw;
    scratch = import::unescape_xml(raw);
    return scratch;
}

// The attributes of a hot tag in one walk: `names` in order, each value raw.
template <size_t N>
void walk_attributes(std::string_view attrs, const std::array<std::string_view, N>& names,
                     std::array<std::optional<std::string_view>, N>& values) {
    // Matches by local name and keeps the first value found for it. The values are still escaped
    // and go through plain_value before use.
    xml::attribute_cursor cursor(attrs);
    xml::attribute at;
    while (cursor.next(at)) {
        std::string_view n = xml::local_name(at.name);
        for (size_t i = 0; i < N; ++i)
            if (n == names[i]) {
                if (!values[i]) values[i] = at.value;
                break;
            }
    }
}

bool cell_position(SheetReadState& st);
bool previous_position(SheetReadState& st, uint32_t& col, uint32_t& row);

void on_row(SheetReadState& st, std::string_view a) {
    // The order has to match names below, because these constants index both names and v.
    enum { r, hidden, level, custom_height, ht, custom_format, s, thick_bot, thick_top, ph, count };
    static constexpr std::array<std::string_view, count> names{
        "r", "hidden", "outlineLevel", "customHeight", "ht", "customFormat", "s", "thickBot", "thickTop", "ph"};
    std::array<std::optional<std::string_view>, count> v;
    walk_attributes(a, names, v);
    std::string scratch;
    auto text = [&](int i) { return plain_value(*v[i], scratch); };
    auto is_set = [&](int i) { return v[i] && xlsx::is_true_text(text(i)); };
    // Cleared before the return for a row off the sheet, so that the style of the row before
    // cannot reach this row's cells.
    st.row_styled = false;
    auto number = v[r] ? xlsx::parse_u32_text(text(r)) : std::nullopt;
    int64_t at;
    // Row numbers in the file count from 1. A number that is 0 or unreadable is treated like a
    // missing one.
    if (number && *number != 0) {
        at = int64_t(*number) - 1;
    } else {
        // Placed by position: after the row before, or after the row its
        // last cell moved the reading to.
        if (st.line_has_cell && cell_position(st)) st.last_row = st.row;
        // If the last cell of the row before was A7, last_row is 6 and this row gets index 7,
        // which is row 8. That lookup has to happen before line_row and line_known change below,
        // because cell_position reads them for the earlier cell.
        at = st.last_row + 1;
    }
    // Kept even for a row beyond the sheet, so a following row without a number is placed after it
    // and is off the sheet too.
    st.last_row = at;
    st.line_has_cell = false;
    st.line_known = at < int64_t(sheet_rows);
    if (!st.line_known) return;
    uint32_t row = uint32_t(at);
    st.line_row = row;
    auto& rec = st.rec;
    if (is_set(hidden) && rec.hidden_rows.size() < most_line_entries) rec.hidden_rows.insert(row);
    if (v[level]) {
        auto l = xlsx::parse_u8_text(text(level));
        if (l && *l >= 1 && *l <= 7 && rec.row_levels.size() < most_line_entries) rec.row_levels[row] = *l;
    }
    if (v[ht]) {
        // A height without customHeight is the one Excel fitted to the row's
        // text; only one equal to the sheet's default says nothing.
        auto h = xlsx::parse_number_text(text(ht));
        if (h && rec.heights.size() < most_line_entries) {
            double px = height_px(*h);
            // Compared in pixels, so a small difference in points does not count: 15 and 15.1
            // points are both 20 pixels. Without a default height from sheetFormatPr, any readable
            // height is kept.
            bool plain = !is_set(custom_height) && st.default_row_height && px == height_px(*st.default_row_height);
            if (!plain) rec.heights[row] = px;
        }
    }
    // The style index of a row applies only together with customFormat.
    if (is_set(custom_format) && v[s]) {
        auto index = xlsx::parse_u64_text(text(s));
        if (index && *index != 0) {
            const Look& look = take_look(st, *index);
            if (look.keys.text() != "{}" && rec.row_styles.size() < most_line_entries) {
                rec.row_styles.push_back(indexed_style{row, look.keys, row});
                // Tells on_cell to record cells of this row that have no look of their own. Left
                // false when the style was not stored, as there is then nothing to keep them apart
                // from.
                st.row_styled = true;
            }
        }
    }
    uint32_t thick = is_set(thick_bot) + is_set(thick_top) + is_set(ph);
    if (thick) tally(st, "row display settings (thick borders, phonetic text)", thick);
}

// The current cell's position, read from its `r` when first needed: most
// cells of a plain sheet never need it.
bool cell_position(SheetReadState& st) {
    // The answer is worked out once per cell and remembered until on_cell resets ref_read.
    if (st.ref_read) return st.cell_valid;
    st.ref_read = true;
    auto p = import::parse_cell_ref(st.ref);
    if (!p) {
        // No usable `r`: the cell follows the one before it in its row, or
        // opens the row.
        uint32_t c = 0, r = 0;
        if (st.first_in_line) {
            st.cell_valid = st.line_known;
            st.col = 0;
            st.row = st.line_row;
        } else {
            // After C5, a cell without a usable reference becomes D5. If the cell before has no
            // valid position, or is in the last column, this one has none either.
            st.cell_valid = previous_position(st, c, r) && c + 1 < sheet_columns;
            st.col = c + 1;
            st.row = r;
        }
        return st.cell_valid;
    }
    // When this is false, col and row keep their old values, so callers have to test the result
    // before they use them.
    st.cell_valid = p->col < sheet_columns && p->row < sheet_rows;
    if (st.cell_valid) {
        st.col = p->col;
        st.row = p->row;
    }
    return st.cell_valid;
}

// The position of the cell before the current one, read from its `r` when
// nothing needed it then.
bool previous_position(SheetReadState& st, uint32_t& col, uint32_t& row) {
    // A cell without `r` was placed as soon as it started and comes here with prev_read set, so
    // only a written reference is left to parse.
    if (!st.prev_read) {
        st.prev_read = true;
        auto p = import::parse_cell_ref(st.prev_ref);
        st.prev_valid = p && p->col < sheet_columns && p->row < sheet_rows;
        if (st.prev_valid) {
            st.prev_col = p->col;
            st.prev_row = p->row;
        }
    }
    col = st.prev_col;
    row = st.prev_row;
    return st.prev_valid;
}

void on_cell(SheetReadState& st, std::string_view a) {
    enum { r, s, t, cm, vm, count };
    static constexpr std::array<std::string_view, count> names{"r", "s", "t", "cm", "vm"};
    std::array<std::optional<std::string_view>, count> v;
    walk_attributes(a, names, v);
    std::string scratch;
    // The cell before this one stays at hand for a cell placed by position.
    st.prev_ref.swap(st.ref);
    // Together with the swap above, this saves the old cell's position before the fields are reset
    // below. A reference not parsed so far stays unparsed until previous_position asks for it.
    st.prev_read = st.ref_read;
    st.prev_valid = st.cell_valid;
    st.prev_col = st.col;
    st.prev_row = st.row;
    // Has to be taken before line_has_cell is set, or no cell would count as the first of its row.
    st.first_in_line = !st.line_has_cell;
    st.line_has_cell = true;
    st.ref_read = false;
    st.cell_valid = false;
    if (v[r]) {
        // Copied into the state, because the position may first be asked for at a later event,
        // such as the end of the value.
        st.ref.assign(plain_value(*v[r], scratch));
    } else {
        st.ref.clear();
        (void)cell_position(st);  // the next cell may be placed after this one
    }
    // Kept for on_formula, which stores it with the range of an array formula.
    st.cell_has_cm = v[cm].has_value();
    st.cell_is_shared = v[t] && plain_value(*v[t], scratch) == "s";
    if (st.cell_has_cm && cell_position(st)) st.rec.array_cells.push_back({st.col, st.row});
    if (v[vm]) tally(st, "rich-data cells (pictures or data types in a cell, written back as plain cells)");
    std::optional<uint64_t> index;
    if (v[s]) index = xlsx::parse_u64_text(plain_value(*v[s], scratch));
    // Index 0 and a look with nothing to keep fall through to the check for plain cells below.
    if (index && *index != 0) {
        if (!cell_position(st)) return;
        uint32_t look = cell_look(st, *index);
        if (look != no_entry) {
            // Beyond the limit the cell's look is given up and counted, and finish_sheet reports
            // the total.
            if (st.styled_count >= most_styled_entries) {
                ++st.excess_styled;
            } else {
                ++st.styled_count;
                current_entry(st).look = look;
            }
            return;
        }
    }
    // A cell without a look of its own needs an entry only where its row or column has a style,
    // which it would otherwise seem to share. The flags are tested first, so on a sheet without
    // such styles these cells never have their reference parsed.
    if (!st.row_styled && !st.any_column_styled) return;
    // cell_position has to succeed first: it is what ensures that col is a valid place in
    // styled_columns.
    if (!cell_position(st) || (!st.row_styled && !st.styled_columns[st.col])) return;
    if (st.plain_count >= most_styled_entries) {
        ++st.excess_styled;
        return;
    }
    // Plain marks have a count of their own and so take no room from styled cells, though the
    // overflow of both goes into excess_styled.
    ++st.plain_count;
    current_entry(st).plain = true;
}

void on_formula(SheetReadState& st, std::string_view a) {
    auto t = attr(a, "t");
    if (!t) return;
    if (*t == "dataTable") {
        tally(st, "what-if data tables");
        return;
    }
    if (*t != "array") return;
    auto& anchors = st.rec.array_cells;
    bool valid = cell_position(st);
    // on_cell has already added this cell if it had a cm attribute, so the last anchor is compared
    // to avoid a second one.
    if (valid && (anchors.empty() || anchors.back() != position{st.col, st.row}))
        anchors.push_back({st.col, st.row});
    std::optional<std::vector<xlsx::Rect>> rects;
    if (auto ref = attr(a, "ref")) rects = xlsx::single_range_only(xlsx::sqref_rects(*ref));
    // The rectangle counts from 0, so its last column and row have to be below the sheet's sizes.
    bool on_sheet = rects && rects->front().c2 < sheet_columns && rects->front().r2 < sheet_rows;
    // A formula that fails here stays in array_cells if its position is valid; only its range is
    // missing from the record, and the loss is tallied.
    if (valid && on_sheet && st.rec.array_ranges.size() < most_array_formulas)
        st.rec.array_ranges.push_back({rects->front().wire(), st.col, st.row, st.cell_has_cm});
    else
        tally(st, "array formulas QiroSheet cannot keep (written back as ordinary formulas)");
}

// The text of the value is an index into the shared strings. It gives the cell an entry only if
// that string has runs worth keeping.
void end_value(SheetReadState& st) {
    st.in_value = false;
    if (!cell_position(st)) return;
    auto index = xlsx::parse_u32_text(st.value);
    if (!index || !st.ctx.shares) return;
    // rich_slots maps the string index to its place in rec.runs, so a string used by a thousand
    // cells is stored once for the sheet.
    auto found = st.rich_slots.find(*index);
    if (found == st.rich_slots.end()) {
        auto runs = st.ctx.shares->get(*index);
        if (!runs) return;
        st.rec.runs.push_back(std::move(runs));
        found = st.rich_slots.emplace(*index, uint32_t(st.rec.runs.size() - 1)).first;
    }
    current_entry(st).rich = found->second;
}

void end_inline(SheetReadState& st) {
    st.in_rich = false;
    // Called before the position is tested, so the state is cleared even for a cell that cannot be
    // placed.
    auto runs = rich_finish(st.rich);
    if (!runs || !cell_position(st)) return;
    st.rec.runs.push_back(std::make_shared<const json_text>(std::move(*runs)));
    current_entry(st).rich = uint32_t(st.rec.runs.size() - 1);
}

void on_merge(SheetReadState& st, std::string_view a) {
    auto ref = attr(a, "ref");
    if (!ref) return;
    size_t colon = ref->find(':');
    // A reference to a single cell merges nothing and is skipped.
    if (colon == ref->npos) return;
    std::string_view text = *ref;
    std::string_view second = text.substr(colon + 1);
    second = second.substr(0, second.find(':'));
    auto p = import::parse_cell_ref(text.substr(0, colon));
    auto q = import::parse_cell_ref(second);
    if (!p || !q) return;
    // Sorted into left, top, right, bottom whichever corners were written: C3:A1 gives 0, 0, 2, 2.
    exchange::rect m{std::min(p->col, q->col), std::min(p->row, q->row), std::max(p->col, q->col),
                     std::max(p->row, q->row)};
    // A merge past the sheet's edge could not be written back.
    if (m[2] >= sheet_columns || m[3] >= sheet_rows) return;
    st.rec.merges.push_back(m);
}

void on_pane(SheetReadState& st, std::string_view a) {
    auto state = attr(a, "state");
    if (state != "frozen" && state != "frozenSplit") {
        xlsx::note_loss_at(st.ctx.report, "split panes", 1, st.rec.name);
        return;
    }
    st.frozen = true;
    // The number of columns or rows held in place, cut to a whole number; missing, unreadable and
    // negative values give 0. If both splits are 0, finish_sheet records no frozen pane.
    auto split = [&](std::string_view name) -> uint32_t {
        auto v = parsed(a, name, xlsx::parse_number_text);
        return v && *v > 0 ? cut_u32(std::floor(*v)) : 0;
    };
    st.x_split = split("xSplit");
    st.y_split = split("ySplit");
}

// The default width is stored in pixels but the default height stays in points until it is used.
// An attribute that is missing or unreadable clears the value.
void on_sheet_format(SheetReadState& st, std::string_view a) {
    auto w = xlsx::number_attr(a, "defaultColWidth");
    st.default_col_width = w.read ? std::optional<uint32_t>(cut_u32(width_px(w.value))) : std::nullopt;
    st.custom_height = flag(a, "customHeight");
    auto h = xlsx::number_attr(a, "defaultRowHeight");
    st.default_row_height = h.read ? std::optional<double>(h.value) : std::nullopt;
}

void on_tab_color(SheetReadState& st, std::string_view a) {
    // Only a colour given as rgb can be kept; any other form is counted as a loss.
    auto rgb = xlsx::argb_only(attr(a, "rgb"));
    if (!rgb) {
        tally(st, "sheet tab colours (theme colours)");
        return;
    }
    for (char& c : *rgb)
        if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
    st.rec.tab_color = std::move(*rgb);
}

void on_page_setup(SheetReadState& st, std::string_view a) {
    auto paper = parsed(a, "paperSize", xlsx::parse_u8_text);
    st.paper_size = paper && *paper != 0 ? paper : std::nullopt;
    st.landscape = attr(a, "orientation") == "landscape";
    // 100 is the normal scale and is left unset, so it does not by itself cause finish_sheet to
    // make a page record.
    if (auto scale = parsed(a, "scale", xlsx::parse_u16_text); scale && *scale != 100) st.scale = scale;
    st.fit_width = parsed(a, "fitToWidth", xlsx::parse_u16_text);
    st.fit_height = parsed(a, "fitToHeight", xlsx::parse_u16_text);
}

// The margins are taken as a set: if one of the six cannot be read, none is stored. A set equal to
// the defaults, within rounding, is left out too, so it does not by itself make a page record.
void on_margins(SheetReadState& st, std::string_view a) {
    static constexpr std::array<std::string_view, 6> names{"left", "right", "top", "bottom", "header", "footer"};
    static constexpr std::array<double, 6> defaults{0.7, 0.7, 0.75, 0.75, 0.3, 0.3};
    std::array<double, 6> m{};
    bool all_default = true;
    for (size_t i = 0; i < 6; ++i) {
        auto v = xlsx::number_attr(a, names[i]);
        if (!v.read) return;
        m[i] = v.value;
        all_default = all_default && std::fabs(v.value - defaults[i]) <= 1e-9;
    }
    if (!all_default) st.margins = m;
}

void on_print_options(SheetReadState& st, std::string_view a) {
    st.print_headings = flag(a, "headings");
    st.print_gridlines = flag(a, "gridLines");
    st.center_h = flag(a, "horizontalCentered");
    st.center_v = flag(a, "verticalCentered");
}

void on_break(SheetReadState& st, std::string_view a) {
    auto id = parsed(a, "id", xlsx::parse_u32_text);
    // which_breaks comes from the latest rowBreaks or colBreaks start. With neither seen, list
    // refers to the column breaks, but the test below then refuses the break.
    bool rows = st.which_breaks == SheetReadState::breaks::rows;
    auto& list = rows ? st.row_breaks : st.col_breaks;
    // A column break past the last column could not be written back.
    uint32_t most_id = rows ? sheet_rows - 1 : sheet_columns - 1;
    // Automatic breaks, which lack the man flag, are not stored; like an id out of range or one
    // too many, they are tallied as print settings.
    if (flag(a, "man") && id && *id >= 1 && *id <= most_id && st.which_breaks != SheetReadState::breaks::none &&
        list.size() < most_breaks)
        list.push_back(*id);
    else
        tally(st, print_settings);
}

void on_hyperlink(SheetReadState& st, std::string_view a) {
    auto link = link_of_hyperlink(a, st.ctx.rels);
    if (!link) {
        tally(st, link_loss);
        return;
    }
    // Linked cells are counted apart from styled ones, but what exceeds the limit goes into the
    // same excess_styled.
    place_link(st.rec, *link, most_styled_entries, st.linked_count, st.excess_styled);
}

void on_protection(SheetReadState& st, std::string_view a) {
    // An element that neither switches protection on nor carries a password attribute gives no
    // map, and the sheet is recorded as unprotected.
    auto read = sheet_protection_reader(a);
    st.rec.protect = std::move(read.map);
    if (read.passwords_dropped) tally(st, password_loss);
}

void on_ext(SheetReadState& st, std::string_view a) {
    std::string uri = attr(a, "uri").value_or("");
    if (xlsx::is_sparkline_ext(uri)) return;
    xlsx::note_loss(st.ctx.report, "sheet extensions (newer features)", 1, uri + " in " + st.rec.name);
}

void on_start(SheetReadState& st, const import::part_event& ev) {
    // The worksheet element is depth 1 and its direct children depth 2, which the tests for
    // unknown children and header parts rely on.
    ++st.depth;
    std::string_view n = xml::local_name(ev.name);
    if (st.depth == 2 && !is_known_child(n))
        xlsx::note_loss(st.ctx.report, "other sheet content", 1, std::string(n) + " in " + st.rec.name);
    // Comes before the switch, so the is element that opens an inline string is not itself passed
    // on, but everything inside it is.
    if (st.in_rich) rich_start(st.rich, n, ev.attrs, st.ctx.colours);
    elem e = element_of(n);
    if (has_settings(e)) {
        // Kept under the setting's key, so when an element occurs twice the later value replaces
        // the earlier.
        for (auto& s : xlsx::keep_settings(ev.name, ev.attrs, xlsx::sheet_setting_elements))
            st.rec.settings[std::move(s.key)] = std::move(s.value);
        // Print findings join the tally and come out as one note. Findings with a detail are noted
        // one by one, so that the detail is not lost.
        for (const auto& f : xlsx::audit_attributes(ev.name, ev.attrs)) {
            if (f.what == print_settings) tally(st, print_settings);
            else if (!f.detail.empty()) xlsx::note_loss(st.ctx.report, f.what, 1, f.detail + " in " + st.rec.name);
            else xlsx::note_loss_at(st.ctx.report, f.what, 1, st.rec.name);
        }
    }
    // The children of headerFooter are told apart only by name when their text arrives, so the
    // name is remembered here and nothing is dispatched.
    if (st.in_header_footer && st.depth >= 3 && !dispatched_in_header_footer(e)) {
        st.hf_part = std::string(n);
        return;
    }
    std::string_view a = ev.attrs;
    switch (e) {
        case elem::c: on_cell(st, a); break;
        case elem::v:
            // The text of a value is collected only when it can lead to rich text: the cell holds
            // a shared string and the workbook has rich ones. All other values are skipped without
            // a copy.
            if (st.cell_is_shared && !st.ctx.rich.empty()) {
                st.in_value = true;
                st.value.clear();
            }
            break;
        case elem::f: on_formula(st, a); break;
        case elem::is:
            st.in_rich = true;
            st.rich = RichState{};
            break;
        case elem::row: on_row(st, a); break;
        case elem::col: on_col(st, a); break;
        case elem::merge_cell: on_merge(st, a); break;
        case elem::sheet_view: {
            auto top = attr(a, "topLeftCell");
            // finish_sheet gives up frozen panes when this is set. With several sheetView elements
            // the last one decides.
            st.top_left_moved = top && !top->empty() && *top != "A1";
            break;
        }
        case elem::pane: on_pane(st, a); break;
        case elem::sheet_format: on_sheet_format(st, a); break;
        case elem::tab_color: on_tab_color(st, a); break;
        case elem::page_setup: on_page_setup(st, a); break;
        case elem::page_setup_pr: st.fit_to_page = flag(a, "fitToPage"); break;
        case elem::page_margins: on_margins(st, a); break;
        case elem::print_options: on_print_options(st, a); break;
        case elem::header_footer: st.in_header_footer = true; break;
        case elem::row_breaks: st.which_breaks = SheetReadState::breaks::rows; break;
        case elem::col_breaks: st.which_breaks = SheetReadState::breaks::cols; break;
        case elem::brk: on_break(st, a); break;
        case elem::filter_part: filter_start(st.filter, n, a, st.tally); break;
        case elem::hyperlink: on_hyperlink(st, a); break;
        case elem::cond_part: cond_start(st.cond, n, a, st.ctx.styles, st.ctx.colours, st.tally); break;
        case elem::validation_part: validation_start(st.validation, n, a, st.tally); break;
        case elem::sheet_protection: on_protection(st, a); break;
        case elem::ext: on_ext(st, a); break;
        default: break;
    }
}

// Text can come in several pieces, so the open buffers are appended to and are read only when
// their element ends.
void on_text(SheetReadState& st, std::string_view text) {
    if (st.in_rich) rich_text(st.rich, text);
    if (st.in_value) st.value.append(text);
    if (st.validation.at != validation_reading::slot::none) validation_text(st.validation, text);
    if (st.cond.in_formula) cond_text(st.cond, text);
    if (st.in_header_footer) {
        // hf_part still names the last part after it has ended, so white space between the parts
        // would otherwise be added to that header or footer.
        if (text.find_first_not_of(" \t\r\n") == text.npos) return;
        std::optional<std::string>* target = st.hf_part == "oddHeader" ? &st.header
                                             : st.hf_part == "oddFooter" ? &st.footer
                                                                         : nullptr;
        // Even-page and first-page headers and footers have no place in the record.
        if (!target) {
            tally(st, print_settings);
            return;
        }
        if (!*target) target->emplace();
        (*target)->append(text);
    }
}

void on_end(SheetReadState& st, std::string_view n) {
    // Stays at 0 when there are more ends than starts.
    if (st.depth) --st.depth;
    switch (element_of(n)) {
        case elem::cond_part: cond_end(st.cond, n, st.tally); break;
        case elem::validation_part: validation_end(st.validation, n, st.rec.validations, st.tally); break;
        case elem::filter_part: filter_end(st.filter, n, st.rec.autofilter, st.tally); break;
        case elem::header_footer: st.in_header_footer = false; break;
        default: break;
    }
    if (st.in_rich) rich_end(st.rich, n);
    // in_value is set only for values worth looking up, so most v ends stop here.
    if (n.size() == 1 && n[0] == 'v') {
        if (st.in_value) end_value(st);
    } else if (n == "is") {
        end_inline(st);
    }
}

}  // namespace

// Makes the shared copy of a string's runs on first request and hands the same object to every
// later caller. The result is null for a string without kept runs.
std::shared_ptr<const json_text> rich_shares::get(uint32_t index) {
    auto it = made_.find(index);
    if (it != made_.end()) return it->second;
    const json_text* runs = rich_.find(index);
    if (!runs) return nullptr;
    return made_.emplace(index, std::make_shared<const json_text>(*runs)).first->second;
}

SheetReadState::SheetReadState(const sheet_context& context, PackageSheet& record) : ctx(context), rec(record) {}

void sheet_part_reader(SheetReadState& st, const import::part_event& ev) {
    switch (ev.what) {
        case ev_kind::start: on_start(st, ev); break;
        case ev_kind::end: on_end(st, ev.name); break;
        case ev_kind::text: on_text(st, ev.text); break;
    }
}

// Moves what was gathered into the record and reports the losses. It runs once, as it moves the
// conditional rules out of the state. When whole is false, what was read before the break is still
// kept and one loss is noted.
void finish_sheet(SheetReadState& st, bool whole) {
    auto& rec = st.rec;
    auto& report = st.ctx.report;
    if (st.frozen && (st.x_split || st.y_split)) {
        if (st.top_left_moved)
            xlsx::note_loss_at(report, "frozen panes in a sheet scrolled away from A1", 1, rec.name);
        else  // at most all lines but the last, so the split can be written back
            rec.frozen = exchange::Frozen{std::min(st.y_split, sheet_rows - 1), std::min(st.x_split, sheet_columns - 1)};
    }
    // The page works out which rows under the header its filter hides.
    if (rec.autofilter && !rec.autofilter->columns.empty()) {
        // Entries 1 and 3 of the range are its first and last row. With a range over rows 0 to 9,
        // rows 1 to 9 are taken off the hidden list, while the header row 0 stays if it was
        // hidden.
        uint32_t first = rec.autofilter->range[1], last = rec.autofilter->range[3];
        std::erase_if(rec.hidden_rows, [&](uint32_t r) { return r > first && r <= last; });
    }
    rec.conditional = rules_in_order(std::move(st.cond.kept));

    for (uint32_t c = 0; c < sheet_columns; ++c) {
        // A negative width marks a column whose width was never set; 0 is a real width and is
        // kept.
        if (st.col_width[c] >= 0) rec.widths[c] = st.col_width[c];
        if (st.col_hidden[c]) rec.hidden_cols.insert(c);
        if (st.col_level[c]) rec.col_levels[c] = st.col_level[c];
    }

    for (const auto& [what, count] : st.tally) xlsx::note_loss_at(report, what, count, rec.name);
    // Empty when no look was ever used. Index i is a slot from take_look, the last one standing
    // for all indices outside the table.
    for (size_t i = 0; i < st.look_uses.size(); ++i)
        if (st.look_uses[i])
            report_look_losses(report, rec.name, cache_look(st.ctx.looks, i, st.ctx.styles, st.ctx.colours),
                               st.look_uses[i]);
    xlsx::note_loss_at(report, "styled cells beyond the first million", st.excess_styled, rec.name);

    // A page record is made only if something differs from the defaults; otherwise rec.page is
    // left untouched.
    if (st.landscape || st.fit_to_page || st.print_gridlines || st.print_headings || st.center_h || st.center_v ||
        st.paper_size || st.scale || st.fit_width || st.fit_height || st.margins || st.header || st.footer ||
        !st.row_breaks.empty() || !st.col_breaks.empty()) {
        exchange::Page p;
        p.paper_size = st.paper_size;
        p.landscape = st.landscape;
        p.scale = st.scale;
        p.fit_to_page = st.fit_to_page;
        p.fit_width = st.fit_width;
        p.fit_height = st.fit_height;
        p.margins = st.margins;
        p.print_gridlines = st.print_gridlines;
        p.print_headings = st.print_headings;
        p.center_h = st.center_h;
        p.center_v = st.center_v;
        p.header = st.header;
        p.footer = st.footer;
        p.row_breaks = st.row_breaks;
        p.col_breaks = st.col_breaks;
        rec.page = std::move(p);
    }

    // The default the sheet names comes first; the width of a long column run stands in for it
    // only when there is none.
    rec.default_col_px = st.default_col_width ? st.default_col_width : st.run_width_px;
    // A default height without customHeight is not recorded, though on_row has still compared row
    // heights with it.
    if (st.custom_height && st.default_row_height)
        rec.default_row_px = cut_u32(height_px(*st.default_row_height));
    if (!whole) xlsx::note_loss_at(report, "sheets whose formatting could not be read", 1, rec.name);
}

void read_sheet_part(const sheet_context& ctx, const std::string& part, PackageSheet& record) {
    // Room for the entries the part's size suggests (a styled cell takes
    // some 32 bytes), so they are not copied into fresh memory as they grow;
    // what is left over is given back once the part is read.
    if (auto found = ctx.pkg.find_part(part)) {
        // A part of 3,200,000 bytes suggests 100,000 entries. The cap keeps a very large part from
        // reserving more than the limit on styled cells.
        uint64_t guess = ctx.pkg.entries()[*found].unpacked / 32;
        record.cells.reserve(size_t(std::min<uint64_t>(guess, most_styled_entries)));
    }
    SheetReadState st(ctx, record);
    bool whole = import::read_part_events(ctx.pkg, part, [&](const import::part_event& ev) { sheet_part_reader(st, ev); });
    finish_sheet(st, whole);
    // Shrinking copies the entries, so it is done only when much is left over. With room for
    // 100,000, 40,000 entries are shrunk, as 84,096 is less, but 50,000 are left as they are.
    if (record.cells.capacity() > 2 * record.cells.size() + 4096) record.cells.shrink_to_fit();
}

}  // namespace qiro::xlsx_import
