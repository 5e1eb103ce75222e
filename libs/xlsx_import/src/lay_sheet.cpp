#include "xlsx_import/lay_sheet.h"

#include <algorithm>

namespace qiro::xlsx_import {

namespace {

using exchange::json_text;
using exchange::Run;
using members = std::vector<std::pair<std::string, json_text>>;

const json_text& plain_style() {
    static const json_text s = json_text::adopt_canonical(R"({"pl":true})");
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

void set_key(members& m, std::string key, json_text value) {
    erase_key(m, key);
    m.emplace_back(std::move(key), std::move(value));
}

struct span {
    uint32_t first, last;
};

std::vector<span> look_spans(const std::vector<Run>& runs) {
    std::vector<span> out;
    for (const auto& r : runs)
        if (has_visible_look(r.style)) out.push_back({r.first, r.last});
    std::stable_sort(out.begin(), out.end(), [](span a, span b) { return a.first < b.first; });
    return out;
}

// Whether x lies in one of the spans: the last span starting at or before x.
bool in_spans(const std::vector<span>& spans, uint32_t x) {
    auto it = std::upper_bound(spans.begin(), spans.end(), x,
                               [](uint32_t v, span s) { return v < s.first; });
    // Spans may overlap after sorting; look back over every span that starts at or before x.
    while (it != spans.begin()) {
        --it;
        if (x <= it->last) return true;
    }
    return false;
}

const Run* first_run_holding(const std::vector<Run>& runs, uint32_t x) {
    for (const auto& r : runs)
        if (r.first <= x && x <= r.last) return &r;
    return nullptr;
}

void merge_borders(const exchange::rect& m, cell_table& cells, const exchange::XlsxSheet& sheet) {
    uint32_t c0 = m[0], r0 = m[1], c1 = m[2], r1 = m[3];
    bool right_applies = c0 < c1, bottom_applies = r0 < r1;
    if (!right_applies && !bottom_applies) return;
    std::optional<json_text> right, bottom;
    if (right_applies) right = merged_edge_border(cells, c1, r0, "r");
    if (bottom_applies) bottom = merged_edge_border(cells, c0, r1, "b");

    json_text base_style = json_text::object();
    exchange::XlsxCell* anchor = cells.find(r0, c0);
    if (anchor && anchor->style) base_style = *anchor->style;
    else if (const Run* r = first_run_holding(sheet.row_styles, r0)) base_style = r->style;
    else if (const Run* c = first_run_holding(sheet.col_styles, c0)) base_style = c->style;
    members base = base_style.members();

    members borders;
    if (auto b = base_style.member("borders"); b && b->type() == json_text::kind::object)
        borders = b->members();
    json_text old = json_text::object_of(borders);
    auto apply = [&](bool applies, const std::optional<json_text>& v, const char* side) {
        if (!applies) return;
        if (v) set_key(borders, side, *v);
        else erase_key(borders, side);
    };
    apply(right_applies, right, "r");
    apply(bottom_applies, bottom, "b");
    if (json_text::object_of(borders) == old) return;
    if (!borders.empty()) {
        set_key(base, "borders", json_text::object_of(borders));
        erase_key(base, "pl");
    } else {
        erase_key(base, "borders");
    }
    if (!base.empty()) {
        cells.get_or_make(r0, c0).style = json_text::object_of(base);
    } else if (anchor) {
        if (first_run_holding(sheet.row_styles, r0) || first_run_holding(sheet.col_styles, c0))
            anchor->style = plain_style();
        else
            anchor->style.reset();
    }
}

}  // namespace

std::vector<Run> style_runs(std::vector<indexed_style> list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const indexed_style& a, const indexed_style& b) { return a.index < b.index; });
    std::vector<Run> runs;
    for (auto& item : list) {
        json_text style = item.style.is_null() ? json_text::object() : item.style;
        if (!runs.empty() && runs.back().last != UINT32_MAX && item.index == runs.back().last + 1 &&
            runs.back().style == style) {
            runs.back().last = item.index;
        } else {
            runs.push_back(Run{item.index, item.index, std::move(style)});
        }
    }
    return runs;
}

bool has_visible_look(const json_text& style) {
    if (style.member("fill") || style.member("borders")) return true;
    auto b = style.member("b");
    return b && b->as_bool() == true;
}

std::optional<json_text> merged_edge_border(const cell_table& cells, uint32_t col, uint32_t row,
                                            std::string_view side) {
    const exchange::XlsxCell* c = cells.find(row, col);
    if (!c || !c->style) return std::nullopt;
    auto borders = c->style->member("borders");
    if (!borders) return std::nullopt;
    return borders->member(side);
}

void lay_sheet(const PackageSheet& rec, cell_table& cells, exchange::XlsxSheet& sheet) {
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
    sheet.hidden_rows = rec.hidden_rows;
    sheet.hidden_cols = rec.hidden_cols;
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
    for (const auto& a : rec.array_ranges) {
        auto* c = cells.find(a.row, a.col);
        if (c && !c->src.empty() && c->src[0] == '=') c->array_ref = exchange::ArrayRef{a.range, a.dynamic};
    }

    auto col_spans = look_spans(sheet.col_styles);
    auto row_spans = look_spans(sheet.row_styles);
    for (const auto& p : rec.plain_cells) {
        exchange::XlsxCell* c = cells.find(p.row, p.col);
        if (c && c->style) continue;
        if (c && !c->source().empty()) {
            c->style = plain_style();
            continue;
        }
        if (in_spans(col_spans, p.col) || in_spans(row_spans, p.row))
            cells.get_or_make(p.row, p.col).style = plain_style();
    }

    for (const auto& [p, style] : rec.cell_styles) {
        auto m = style.members();
        if (m.size() == 1 && m[0].first == "cs" && !cells.find(p.row, p.col)) continue;
        exchange::XlsxCell& c = cells.get_or_make(p.row, p.col);
        if (!has_key(m, "fmt") && c.style) {
            if (auto fmt = c.style->member("fmt")) {
                m.emplace_back("fmt", *fmt);
                c.style = json_text::object_of(std::move(m));
                continue;
            }
        }
        c.style = style;
    }

    for (const auto& m : sheet.merges) merge_borders(m, cells, sheet);
}

void set_default_size(exchange::XlsxSheet& s, const PackageOut& package) {
    std::optional<uint32_t> book_col, book_row;
    if (package.defaults) {
        book_col = package.defaults->col_width_px;
        book_row = package.defaults->row_height_px;
    }
    auto pick = [](std::optional<uint32_t> own, std::optional<uint32_t> book,
                   uint32_t fallback) -> std::optional<uint32_t> {
        if (own) return book && *book == *own ? std::nullopt : own;
        return book ? std::optional<uint32_t>(fallback) : std::nullopt;
    };
    const PackageSheet* rec = package.sheet(s.name);
    s.default_col_px = pick(rec ? rec->default_col_px : std::nullopt, book_col, 64);
    s.default_row_px = pick(rec ? rec->default_row_px : std::nullopt, book_row, 20);
}

void set_default_sizes(std::vector<exchange::XlsxSheet>& sheets, const PackageOut& package) {
    for (auto& s : sheets) set_default_size(s, package);
}

}  // namespace qiro::xlsx_import
