/*
 * Puts the formatting and layout read from a workbook's package onto a sheet whose cells are
 * already converted. lay_sheet copies the sheet-wide settings, joins row and column styles into
 * runs, gives each styled position its style text, and last moves the far borders of merged areas
 * to their top-left cells. That order matters: the cell step reads the runs, and the merge step
 * reads both the runs and the finished cell styles. A reply budget, when given, is charged for the
 * cell styles, and passing it stops the work with false. Default column and row sizes are set by a
 * separate call that finds the package's record by sheet name.
 */
#include "xlsx_import/lay_sheet.h"

#include <algorithm>
#include <memory>

namespace qiro::xlsx_import {

namespace {

using exchange::json_text;
using exchange::Run;
using members = std::vector<std::pair<std::string, json_text>>;

// One text for the whole process, so every cell marked plain points at the same object.
const std::shared_ptr<const json_text>& plain_style() {
    static const auto s = std::make_shared<const json_text>(json_text::adopt_canonical(R"({"pl":true})"));
    return s;
}

bool has_key(const members& m, std::string_view key) {
    for (const auto& [k, v] : m)
        if (k == key) return true;
    return false;
}

void erase_key(members& m, std::string_view key) {
    std::erase_if(m, [&](const auto& kv) { return kv.first == key; });
}

// A replaced key moves to the end of the list, and no key set this way appears twice.
void set_key(members& m, std::string key, json_text value) {
    erase_key(m, key);
    m.emplace_back(std::move(key), std::move(value));
}

struct span {
    uint32_t first, last;
};

// Only runs with a visible look are kept, ordered by start as the binary search in in_spans
// requires.
std::vector<span> look_spans(const std::vector<Run>& runs) {
    std::vector<span> out;
    for (const auto& r : runs)
        if (has_visible_look(r.style)) out.push_back({r.first, r.last});
    std::stable_sort(out.begin(), out.end(), [](span a, span b) { return a.first < b.first; });
    return out;
}

// Whether x lies in one of the spans: the last span starting at or before x.
bool in_spans(const std::vector<span>& spans, uint32_t x) {
    // With spans 0-9 and 2-3 and x = 5, the search lands past both; 2-3 ends too early, and the
    // step back to 0-9 finds it. Looking at the nearest span alone would answer no.
    auto it = std::upper_bound(spans.begin(), spans.end(), x,
                               [](uint32_t v, span s) { return v < s.first; });
    // Spans may overlap after sorting; look back over every span that starts at or before x.
    while (it != spans.begin()) {
        --it;
        if (x <= it->last) return true;
    }
    return false;
}

// Where runs overlap, the earliest in the list wins.
const Run* first_run_holding(const std::vector<Run>& runs, uint32_t x) {
    for (const auto& r : runs)
        if (r.first <= x && x <= r.last) return &r;
    return nullptr;
}

// The rectangle is column, row, column, row. For {1, 1, 3, 3} the right border comes from column 3
// of row 1 and the bottom border from column 1 of row 3, and both go to the cell at row 1, column
// 1. A merge one column wide leaves the right side alone, and one a single row high leaves the
// bottom alone.
void merge_borders(const exchange::rect& m, cell_table& cells, const exchange::XlsxSheet& sheet) {
    uint32_t c0 = m[0], r0 = m[1], c1 = m[2], r1 = m[3];
    bool right_applies = c0 < c1, bottom_applies = r0 < r1;
    if (!right_applies && !bottom_applies) return;
    std::optional<json_text> right, bottom;
    if (right_applies) right = merged_edge_border(cells, c1, r0, "r");
    if (bottom_applies) bottom = merged_edge_border(cells, c0, r1, "b");

    json_text base_style = json_text::object();
    exchange::XlsxCell* anchor = cells.find(r0, c0);
    // The anchor's own style comes first, then the row's, then the column's, so a cell made here
    // for its borders also carries the look it showed through its row or column.
    if (anchor && anchor->look()) base_style = *anchor->look();
    else if (const Run* r = first_run_holding(sheet.row_styles, r0)) base_style = r->style;
    else if (const Run* c = first_run_holding(sheet.col_styles, c0)) base_style = c->style;
    members base = base_style.members();

    members borders;
    if (auto b = base_style.member("borders"); b && b->type() == json_text::kind::object)
        borders = b->members();
    json_text old = json_text::object_of(borders);
    auto apply = [&](bool applies, const std::optional<json_text>& v, const char* side) {
        // A side that applies but has no border at the far edge loses the one the anchor had
        // there.
        if (!applies) return;
        if (v) set_key(borders, side, *v);
        else erase_key(borders, side);
    };
    apply(right_applies, right, "r");
    apply(bottom_applies, bottom, "b");
    // Nothing changed, so no cell is made and a shared style stays shared.
    if (json_text::object_of(borders) == old) return;
    // A style with borders is no longer plain, so the mark goes when they are added.
    if (!borders.empty()) {
        set_key(base, "borders", json_text::object_of(borders));
        erase_key(base, "pl");
    } else {
        erase_key(base, "borders");
    }
    if (!base.empty()) {
        cells.get_or_make(r0, c0).set_style(json_text::object_of(base));
    } else if (anchor) {
        // Nothing is left of the style. Under a row or column run the anchor needs the plain mark
        // to stand apart from that run; elsewhere it simply has no style.
        if (first_run_holding(sheet.row_styles, r0) || first_run_holding(sheet.col_styles, c0))
            anchor->share_style(plain_style());
        else
            anchor->share_style(nullptr);
    }
}

// The entries by position, each field taken from the last entry of the
// position that sets it; the plain mark holds when any entry set it.
std::vector<cell_entry> settled(const std::vector<cell_entry>& list) {
    auto before = [](const cell_entry& a, const cell_entry& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    };
    std::vector<cell_entry> sorted = list;
    // The sort must be stable: entries of one position keep their list order, which is what lets
    // the later one win below.
    if (!std::is_sorted(sorted.begin(), sorted.end(), before))
        std::stable_sort(sorted.begin(), sorted.end(), before);
    std::vector<cell_entry> out;
    out.reserve(sorted.size());
    for (const cell_entry& e : sorted) {
        if (out.empty() || out.back().row != e.row || out.back().col != e.col) {
            out.push_back(e);
            continue;
        }
        cell_entry& o = out.back();
        // A later entry without a field leaves the earlier value. A look of 3 followed by an entry
        // with only link 5 settles to look 3 and link 5.
        if (e.look != no_entry) o.look = e.look;
        if (e.rich != no_entry) o.rich = e.rich;
        if (e.link != no_entry) o.link = e.link;
        if (e.note != no_entry) o.note = e.note;
        o.plain = o.plain || e.plain;
    }
    return out;
}

// An index past the table's end gives null, which lay_cells takes as the cell having no such item.
const json_text* table_item(const std::vector<json_text>& table, uint32_t i) {
    return i < table.size() ? &table[i] : nullptr;
}

// A look's members, worked out once per look of the sheet.
struct look_parts {
    members m;
    bool has_fmt = false;
    bool name_only = false;  // only a named cell style: nothing to show on an empty cell
};

// Writes each entry's style once: the look's text as it stands when nothing
// joins it, else its members with the conversion's date format, the plain
// mark, the link, the note and the rich text. False when the styles made
// pass the budget; the cell is then left as it was.
bool lay_cells(const PackageSheet& rec, cell_table& cells, const exchange::XlsxSheet& sheet,
               reply_budget* budget) {
    if (rec.cells.empty()) return true;
    auto col_spans = look_spans(sheet.col_styles);
    auto row_spans = look_spans(sheet.row_styles);
    // Filled on first use, so a look that no cell needs taken apart is never split into members.
    std::vector<std::optional<look_parts>> parts(rec.looks.size());
    // Cells of one look share its text: a million cells, a few hundred texts.
    std::vector<std::shared_ptr<const json_text>> shared(rec.looks.size());
    auto shared_of = [&](uint32_t i) -> const std::shared_ptr<const json_text>& {
        if (!shared[i]) shared[i] = std::make_shared<const json_text>(rec.looks[i]);
        return shared[i];
    };
    auto parts_of = [&](uint32_t i) -> const look_parts& {
        if (!parts[i]) {
            look_parts p;
            p.m = rec.looks[i].members();
            p.has_fmt = has_key(p.m, "fmt");
            p.name_only = p.m.size() == 1 && p.m[0].first == "cs";
            parts[i] = std::move(p);
        }
        return *parts[i];
    };
    uint64_t made = 0;
    // The bytes are added before the test, so after a refusal the total includes the cell that did
    // not fit and the caller can report a size above the limit. Without a budget it always agrees.
    auto spend = [&](uint64_t bytes) {
        made += bytes;
        return !budget || budget->used + made <= budget->limit;
    };
    bool within = true;
    // What a cell's style adds to the reply at least: its place, unless it
    // had a style already, and a cell made for it its column and text.
    auto place_cost = [](const exchange::XlsxCell* c) -> uint64_t { return c ? (c->look() ? 0 : 2) : 7; };
    // Kept from one entry to the next, as settled returns them in row and column order.
    size_t at = 0;
    for (const cell_entry& e : settled(rec.cells)) {
        const json_text* look = e.look < rec.looks.size() ? &rec.looks[e.look] : nullptr;
        const json_text* rich = e.rich < rec.runs.size() && rec.runs[e.rich] ? rec.runs[e.rich].get() : nullptr;
        const json_text* link = table_item(rec.links, e.link);
        const json_text* note = table_item(rec.notes, e.note);
        exchange::XlsxCell* c = cells.find_from(at, e.row, e.col);
        bool extras = rich || link || note;
        if (!look && !extras) {
            // A plain mark does not replace a style the conversion gave the cell, such as a date
            // format.
            if (!e.plain || (c && c->look())) continue;
            // The mark is worth writing on a cell with content, or over a visible row or column
            // style that would otherwise show. An empty plain cell in a bare column is skipped.
            if (!(c && !c->source().empty()) && !in_spans(col_spans, e.col) && !in_spans(row_spans, e.row))
                continue;
            if (!spend(place_cost(c))) { within = false; break; }
            (c ? *c : cells.get_or_make(e.row, e.col)).share_style(plain_style());
            continue;
        }
        const look_parts* lp = look ? &parts_of(e.look) : nullptr;
        if (lp && lp->name_only && !extras && !c) continue;
        std::optional<json_text> fmt;
        // The conversion's format must be carried over, since the new style replaces the old one
        // whole; a format in the look itself takes precedence.
        if (c && c->look() && !(lp && lp->has_fmt)) fmt = c->look()->member("fmt");
        if (look && !extras && !fmt) {
            // the look's text goes once, among the sheet's styles
            if (!spend(place_cost(c))) { within = false; break; }
            (c ? *c : cells.get_or_make(e.row, e.col)).share_style(shared_of(e.look));
            continue;
        }
        // Eight bytes cover a comma, a quoted four-letter key and its colon, and ten cover the
        // plain mark with its comma. An unstyled existing cell with a look of 40 bytes and a link
        // of 20 costs 2 + 40 + 28 = 70.
        uint64_t size = place_cost(c) + (look ? look->text().size() : 2) + (fmt ? 8 + fmt->text().size() : 0) +
                        (rich ? 8 + rich->text().size() : 0) + (link ? 8 + link->text().size() : 0) +
                        (note ? 8 + note->text().size() : 0) + (e.plain && !look ? 10 : 0);
        if (!spend(size)) { within = false; break; }
        // A copy, because the cached members serve later cells of the same look.
        members m = lp ? lp->m : members{};
        if (fmt) m.emplace_back("fmt", std::move(*fmt));
        if (e.plain && !look) m.emplace_back("pl", json_text::boolean(true));
        if (rich) m.emplace_back("rich", *rich);
        if (link) m.emplace_back("link", *link);
        if (note) m.emplace_back("note", *note);
        (c ? *c : cells.get_or_make(e.row, e.col)).set_style(json_text::object_of(std::move(m)));
    }
    // Charged on refusal too, so the caller sees how far the count went.
    if (budget) budget->used += made;
    return within;
}

}  // namespace

// Items that touch and have equal styles become one run: 0-2 and 3-3 of one style give 0-3. A null
// style counts as an empty object, and a last below its index is raised to it. Items that overlap
// stay separate runs, in list order where they start together.
std::vector<Run> style_runs(std::vector<indexed_style> list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const indexed_style& a, const indexed_style& b) { return a.index < b.index; });
    std::vector<Run> runs;
    for (auto& item : list) {
        json_text style = item.style.is_null() ? json_text::object() : item.style;
        uint32_t last = std::max(item.index, item.last);
        // The test against UINT32_MAX comes first because adding one to it would wrap to 0.
        if (!runs.empty() && runs.back().last != UINT32_MAX && item.index == runs.back().last + 1 &&
            runs.back().style == style) {
            runs.back().last = last;
        } else {
            runs.push_back(Run{item.index, last, std::move(style)});
        }
    }
    return runs;
}

// Fill, borders and bold set to true count; a bold of false does not.
bool has_visible_look(const json_text& style) {
    if (style.member("fill") || style.member("borders")) return true;
    auto b = style.member("b");
    return b && b->as_bool() == true;
}

// A missing cell, style, border set or side all give none, which merge_borders treats as an edge
// without a border.
std::optional<json_text> merged_edge_border(const cell_table& cells, uint32_t col, uint32_t row,
                                            std::string_view side) {
    const exchange::XlsxCell* c = cells.find(row, col);
    if (!c || !c->look()) return std::nullopt;
    auto borders = c->look()->member("borders");
    if (!borders) return std::nullopt;
    return borders->member(side);
}

// On false the sheet's settings and some cell styles are already in place, while the merges have
// not been handled, so the sheet is only partly laid.
bool lay_sheet(const PackageSheet& rec, cell_table& cells, exchange::XlsxSheet& sheet, reply_budget* budget) {
    sheet.widths = rec.widths;
    sheet.heights = rec.heights;
    sheet.frozen = rec.frozen;
    sheet.col_styles = style_runs(rec.col_styles);
    sheet.row_styles = style_runs(rec.row_styles);
    sheet.merges = rec.merges;
    sheet.page = rec.page;
    sheet.protect = rec.protect;
    sheet.settings = rec.settings;
    sheet.tab_color = rec.tab_color;
    sheet.hidden_rows.assign(rec.hidden_rows.begin(), rec.hidden_rows.end());
    sheet.hidden_cols.assign(rec.hidden_cols.begin(), rec.hidden_cols.end());
    sheet.row_levels = rec.row_levels;
    sheet.col_levels = rec.col_levels;
    sheet.validations = rec.validations;
    sheet.autofilter = rec.autofilter;
    sheet.conditional = rec.conditional;
    sheet.tables = rec.tables;
    sheet.charts_in = rec.charts;
    sheet.pictures_in = rec.pictures;
    sheet.hidden = rec.hidden;
    sheet.very_hidden = rec.very_hidden;

    for (const auto& p : rec.array_cells)
        if (auto* c = cells.find(p.row, p.col)) c->array = true;
    // The cell reader's own block of an array formula stands; the sheet
    // part's fills the cells it gave none.
    for (const auto& a : rec.array_ranges) {
        // The range goes only to an existing cell whose source starts with an equals sign; a
        // position holding a plain value takes none.
        auto* c = cells.find(a.row, a.col);
        if (c && !c->array_ref && !c->src.empty() && c->src[0] == '=')
            c->array_ref = exchange::ArrayRef{a.range, a.dynamic};
    }

    if (!lay_cells(rec, cells, sheet, budget)) return false;
    for (const auto& m : sheet.merges) merge_borders(m, cells, sheet);
    return true;
}

void set_default_size(exchange::XlsxSheet& s, const PackageOut& package) {
    std::optional<uint32_t> book_col, book_row;
    if (package.defaults) {
        book_col = package.defaults->col_width_px;
        book_row = package.defaults->row_height_px;
    }
    auto pick = [](std::optional<uint32_t> own, std::optional<uint32_t> book,
                   uint32_t fallback) -> std::optional<uint32_t> {
        // With a book default of 80, a sheet's own 80 is left out as already said and its own 100
        // is kept. A sheet with no size of its own gets the fallback, so that the book's 80 is not
        // applied to it. With no size in either place, nothing is written.
        if (own) return book && *book == *own ? std::nullopt : own;
        return book ? std::optional<uint32_t>(fallback) : std::nullopt;
    };
    // The sheet's name must be set before this call; with no record of that name, the sheet counts
    // as having no sizes of its own.
    const PackageSheet* rec = package.sheet(s.name);
    s.default_col_px = pick(rec ? rec->default_col_px : std::nullopt, book_col, 64);
    s.default_row_px = pick(rec ? rec->default_row_px : std::nullopt, book_row, 20);
}

void set_default_sizes(std::vector<exchange::XlsxSheet>& sheets, const PackageOut& package) {
    for (auto& s : sheets) set_default_size(s, package);
}

}  // namespace qiro::xlsx_import
