// Where the writer put each chart of a sheet, the cell values the kept
// charts read, and their caches written afresh.

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "base/ascii.h"
#include "xlsx_keep/kept_charts.h"
#include "xml/attributes.h"
#include "xml/text.h"
#include "xml/tokenizer.h"

namespace qiro::xlsx_keep {

namespace {

// Types are compared as whole strings, so a relationship whose type is spelled otherwise is not
// followed.
constexpr std::string_view drawing_rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
constexpr std::string_view chart_rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart";

bool is_anchor(std::string_view local) {
    return local == "absoluteAnchor" || local == "oneCellAnchor" || local == "twoCellAnchor";
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// A from cell's column or row; -1 when it does not read or does not fit.
int32_t anchor_number(std::string_view raw) {
    // from_chars takes neither leading blanks nor a plus sign, so both are removed first. " +7 "
    // gives 7, while "-1", "7a" and an empty text give -1. 2147483648 fits the unsigned number but
    // not the result, so it gives -1 too.
    std::string_view t = trim(raw);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    uint32_t v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size() || v > INT32_MAX) return -1;
    return static_cast<int32_t>(v);
}

// Nothing here means the relationships could not be had, which differs from a list that is present
// and empty.
std::optional<std::vector<Relationship>> rels_of(const zip::package& pkg, std::string_view part) {
    auto text = read_package_entry(pkg, rels_part_path(part));
    if (!text) return std::nullopt;
    return read_relationships(*text);
}

}  // namespace

// Type and place are tested along with the id, so an entry of the same id that is external or no
// chart is stepped over and the search goes on.
const Relationship* find_chart_relationship(const std::vector<Relationship>& rels, std::string_view id) {
    for (const Relationship& r : rels)
        if (r.id == id && r.type == chart_rel && !r.external) return &r;
    return nullptr;
}

// Follows the chain from the sheet to its relationships, to the drawing, to the drawing's
// relationships and on to the chart parts. A missing link gives an empty list. Charts come in the
// order their anchors close in the drawing.
std::vector<DrawingChart> drawing_charts_of_sheet(const zip::package& pkg,
                                                  const std::set<std::string, std::less<>>& entry_names,
                                                  uint64_t sheet_number) {
    std::vector<DrawingChart> out;
    std::string sheet = "xl/worksheets/sheet" + std::to_string(sheet_number) + ".xml";
    auto sheet_rels = rels_of(pkg, sheet);
    if (!sheet_rels) return out;
    const Relationship* drawing = nullptr;
    // The first internal drawing relationship is taken and later ones are not looked at.
    for (const Relationship& r : *sheet_rels)
        if (r.type == drawing_rel && !r.external) {
            drawing = &r;
            break;
        }
    if (!drawing) return out;
    std::string drawing_part = resolve_part_target(sheet, drawing->target);
    auto drawing_rels = rels_of(pkg, drawing_part);
    if (!drawing_rels) return out;
    auto text = read_package_entry(pkg, drawing_part);
    if (!text) return out;

    // Local names of the open elements, innermost last, as views into the drawing's text, which
    // must outlive them.
    std::vector<std::string_view> open;
    std::optional<std::string> id;
    // An anchor that gives no from cell keeps -1 for both, which cannot be mistaken for a real
    // column or row.
    int32_t column = -1, row = -1;
    xml::tokenizer tok(*text);
    xml::event ev;
    // A tokenizer failure ends the loop like the end of the text does; charts found up to then are
    // still returned.
    while (tok.next(ev) && ev.kind != xml::kind::end) {
        switch (ev.kind) {
            case xml::kind::start_tag: {
                std::string_view local = xml::local_name(ev.name);
                open.push_back(local);
                // A new anchor starts blank, or it would take over the cell or chart id of the one
                // before.
                if (is_anchor(local)) {
                    id.reset();
                    column = row = -1;
                }
                break;
            }
            case xml::kind::empty_tag:
                // The reference is read from a self-closed chart element. With several in one
                // anchor, the last one's id stands.
                if (xml::local_name(ev.name) == "chart") id = xml::attr_value(ev.body, "id");
                break;
            case xml::kind::text:
                // Both enclosing names are needed: an anchor's to cell has col and row elements as
                // well, and those must not overwrite the from cell.
                if (open.size() >= 2 && open[open.size() - 2] == "from") {
                    if (open.back() == "col") column = anchor_number(ev.raw);
                    else if (open.back() == "row") row = anchor_number(ev.raw);
                }
                break;
            case xml::kind::end_tag: {
                if (!open.empty()) open.pop_back();
                // The chart is recorded when its anchor closes, by which time the cell and the id
                // have both been read, in whatever order they stood.
                if (!is_anchor(xml::local_name(ev.name)) || !id) break;
                if (const Relationship* rel = find_chart_relationship(*drawing_rels, *id)) {
                    std::string path = resolve_part_target(drawing_part, rel->target);
                    // A relationship may name a part the package does not hold; such a chart is
                    // left out.
                    if (entry_names.contains(path)) out.push_back({column, row, std::move(path)});
                }
                id.reset();
                break;
            }
            default: break;
        }
    }
    return out;
}

namespace {

using exchange::ChartRef;

// Rectangles met row by row: how many of them cover each column of the
// current row. Rows must be asked in order.
class row_cover {
  public:
    // Both corners are part of the rectangle, so a single cell has equal corners.
    void add(uint32_t c1, uint32_t r1, uint32_t c2, uint32_t r2) {
        if (c2 < c1 || r2 < r1) return;  // backwards: covers nothing
        rects_.push_back({c1, r1, c2, r2});
    }
    // Must run after the last add and before the first count: move_to takes rectangles in order of
    // their first row and does not go back.
    void start() {
        std::sort(rects_.begin(), rects_.end(), [](const exchange::rect& a, const exchange::rect& b) {
            return a[1] < b[1];
        });
    }
    bool empty() const { return rects_.empty(); }
    // The rectangles covering (c, r).
    uint32_t count(uint32_t c, uint32_t r) {
        move_to(r);
        // The last step at or left of the column holds its count; a column before the first step
        // is covered by nothing.
        auto it = std::upper_bound(steps_.begin(), steps_.end(), c,
                                   [](uint32_t col, const std::pair<uint32_t, uint32_t>& s) { return col < s.first; });
        return it == steps_.begin() ? 0 : std::prev(it)->second;
    }

  private:
    // Brings the steps to row r. They are rebuilt when a rectangle begins or one has ended, so
    // rows with the same cover share one set of steps.
    void move_to(uint32_t r) {
        if (built_ && r == row_) return;
        row_ = r;
        bool changed = !built_;
        built_ = true;
        while (next_ < rects_.size() && rects_[next_][1] <= r) {
            active_.push_back(next_++);
            changed = true;
        }
        // Up to the earliest last row among the active rectangles none can drop out, so with no
        // new one the steps still hold.
        if (!changed && r <= lowest_end_) return;
        std::erase_if(active_, [&](size_t i) { return rects_[i][3] < r; });
        // Where the count changes along the row, and to what.
        std::vector<std::pair<uint64_t, int>> edges;
        // With nothing active this stays at the maximum, so the empty steps are kept until the
        // next rectangle begins.
        lowest_end_ = UINT32_MAX;
        for (size_t i : active_) {
            if (rects_[i][1] > r) continue;
            edges.push_back({rects_[i][0], 1});
            // The count falls one column past the right edge. The 64-bit sum keeps an edge at the
            // largest column from wrapping round to 0.
            edges.push_back({uint64_t(rects_[i][2]) + 1, -1});
            lowest_end_ = std::min(lowest_end_, rects_[i][3]);
        }
        std::sort(edges.begin(), edges.end());
        steps_.clear();
        int64_t n = 0;
        for (size_t i = 0; i < edges.size();) {
            // Edges on one column are summed into one step, which keeps the steps strictly
            // increasing for the binary search. Columns 2 to 4 and 3 to 6 give the steps 2:1, 3:2,
            // 5:1 and 7:0, so column 4 is covered twice and column 6 once.
            uint64_t at = edges[i].first;
            while (i < edges.size() && edges[i].first == at) n += edges[i++].second;
            // A step beyond the largest column can never be asked for.
            if (at > UINT32_MAX) break;
            steps_.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(n)});
        }
    }

    std::vector<exchange::rect> rects_;
    std::vector<size_t> active_;
    std::vector<std::pair<uint32_t, uint32_t>> steps_;
    size_t next_ = 0;
    uint32_t row_ = 0, lowest_end_ = 0;
    // Row 0 equals the initial row_, so without this flag a first question about row 0 would find
    // no steps built.
    bool built_ = false;
};

// The word must be given in lower case. Comparing sizes first spares lowering long texts.
bool equals_word(std::string_view s, std::string_view word) {
    return s.size() == word.size() && lower_ascii(s) == word;
}

// A decimal floating-point number, optionally signed, "inf", "infinity"
// and "nan" included; the whole text.
std::optional<double> decimal_number(std::string_view t) {
    if (t.empty()) return std::nullopt;
    bool negative = false;
    if (t.front() == '+' || t.front() == '-') {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    // from_chars would accept a minus after the sign removed above, and a nan with a bracketed
    // tail; "+-1" and "nan(1)" are refused here.
    if (t.empty() || t.front() == '+' || t.front() == '-' || t.find('(') != std::string_view::npos)
        return std::nullopt;
    double v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (end != t.data() + t.size()) return std::nullopt;
    // from_chars leaves v unset when the number is out of range, while strtod gives the limit:
    // "1e999" becomes infinity and "1e-999" becomes 0. strtod needs a terminated text, hence the
    // copy.
    if (ec == std::errc::result_out_of_range) v = std::strtod(std::string(t).c_str(), nullptr);
    else if (ec != std::errc()) return std::nullopt;
    return negative ? -v : v;
}

// The value a chart sees for a cell, judged by its source in a fixed order: forced text, formula,
// truth value, number, then plain text. Nothing means the cell adds no value.
std::optional<ChartCellValue> cell_value(const exchange::XlsxCell& cell) {
    const std::string& src = cell.source();
    if (src.empty()) return std::nullopt;
    // A leading apostrophe marks text and is not part of it: '12 gives the text 12, not a number.
    if (src.front() == '\'') return ChartCellValue(src.substr(1));
    if (src.front() == '=') {
        // A formula counts by its stored result; one that is pending or has none gives nothing, as
        // it is not calculated here.
        if (cell.pending || !cell.value) return std::nullopt;
        const exchange::json_text& v = *cell.value;
        switch (v.type()) {
            case exchange::json_text::kind::boolean:
                return ChartCellValue(std::string(*v.as_bool() ? "TRUE" : "FALSE"));
            case exchange::json_text::kind::number: return ChartCellValue(*v.as_number());
            case exchange::json_text::kind::string: return ChartCellValue(*v.as_string());
            case exchange::json_text::kind::object:
                // An error result is an object, and its error text is taken as the cell's text.
                if (auto e = v.member("error"))
                    if (auto t = e->as_string()) return ChartCellValue(*t);
                return std::nullopt;
            default: return std::nullopt;
        }
    }
    if (equals_word(src, "true")) return ChartCellValue(std::string("TRUE"));
    if (equals_word(src, "false")) return ChartCellValue(std::string("FALSE"));
    if (cell.value && cell.value->type() == exchange::json_text::kind::number)
        return ChartCellValue(*cell.value->as_number());
    // Blanks are trimmed for the number test alone: " 12 " gives the number 12, but " a " stays
    // text with its blanks.
    if (auto d = decimal_number(trim(src))) return ChartCellValue(*d);
    return ChartCellValue(src);
}

bool is_date(const exchange::XlsxCell& cell) {
    if (!cell.style) return false;
    auto fmt = cell.style->member("fmt");
    return fmt && fmt->as_string() == "date";
}

}  // namespace

// Gathers the ranges wanted from each sheet first, then passes once over that sheet's cells. Sheet
// names are lowered on both sides, so they match whatever their case, and the result is keyed by
// the lowered name.
ChartCellValues chart_cell_values(const std::vector<ChartKeepEntry>& requests, const NamedSheets& sheets) {
    std::map<std::string, row_cover> wanted;
    auto want = [&](const ChartRef& r) { wanted[lower_ascii(r.sheet)].add(r.c1, r.r1, r.c2, r.r2); };
    for (const ChartKeepEntry& q : requests)
        for (const KeptSeriesEntry& s : q.series) {
            want(s.values);
            if (s.categories) want(*s.categories);
            // A series name can be something other than a reference; then there is no cell to read
            // for it.
            if (const ChartRef* n = std::get_if<ChartRef>(&s.name)) want(*n);
        }
    ChartCellValues out;
    for (const auto& [name, sheet] : sheets) {
        auto w = wanted.find(lower_ascii(name));
        if (w == wanted.end() || !sheet) continue;
        // The entry is made before any cell is read, so a sheet that was found appears in the
        // result even when it yields no values.
        auto& cells = out[w->first];
        row_cover& refs = w->second;
        if (refs.empty()) continue;
        refs.start();
        row_cover merges;
        // How many merges have their top left cell at each position, to be held against how many
        // cover it. Backwards merges are left out here just as row_cover leaves them out, so the
        // two counts agree.
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> corners;
        for (const exchange::rect& m : sheet->merges) {
            merges.add(m[0], m[1], m[2], m[3]);
            if (m[0] <= m[2] && m[1] <= m[3]) ++corners[{m[0], m[1]}];
        }
        merges.start();
        // Row by row, a row's cells in list order, so a later cell of one
        // position still replaces an earlier one.
        const auto& list = sheet->cells;
        // Positions are sorted instead of the cells, which belong to the sheet and stay where they
        // are.
        std::vector<uint32_t> order(list.size());
        for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        auto by_row = [&](uint32_t a, uint32_t b) { return list[a].r < list[b].r; };
        if (!std::is_sorted(order.begin(), order.end(), by_row)) std::stable_sort(order.begin(), order.end(), by_row);
        for (uint32_t i : order) {
            const exchange::XlsxCell& cell = list[i];
            if (!refs.count(cell.c, cell.r)) continue;
            // A cell shows its value if each merge over it starts at it. With B2:C3 merged, B2 is
            // covered once and is a corner once, so it is read; C3 is covered once and is no
            // corner, so it is skipped.
            if (uint32_t covered = merges.count(cell.c, cell.r)) {
                auto corner = corners.find({cell.c, cell.r});
                if (covered > (corner == corners.end() ? 0 : corner->second)) continue;
            }
            auto v = cell_value(cell);
            // A cell without a value stores nothing, so a value already read for that position
            // stays.
            if (!v) continue;
            cells.insert_or_assign({cell.c, cell.r}, std::move(*v));
        }
    }
    return out;
}

// Copies the chart token by token and swaps each cache inside a reference for one built from the
// values. A reference's formula has to come before its cache, since the range is taken from the
// text gathered so far. A text that does not tokenize to its end gives nothing.
std::optional<std::string> refresh_chart_caches(std::string_view chart_text, const ChartCellValues& values) {
    std::string out;
    out.reserve(chart_text.size());
    std::string_view active;  // the open numRef, strRef or multiLvlStrRef
    bool in_formula = false;
    std::string formula;
    // State while inside an old cache, where nothing is copied. The depth counts open elements and
    // starts at 1 for the cache itself, so 0 means its end tag has been met.
    struct skipping {
        std::string prefix;
        bool numeric = false;
        bool no_ref = false;
        uint32_t depth = 1;
        bool in_format = false;
        std::optional<std::string> format;
    };
    std::optional<skipping> skip;
    // The format code exists, maybe empty, once some text of it is seen.
    auto format_text = [&]() -> std::string& {
        if (!skip->format) skip->format.emplace();
        return *skip->format;
    };
    auto reference = [&]() -> std::optional<ChartRef> { return parse_range_reference(formula); };
    // The new cache has to carry the same prefix as the old: "c:numCache" gives "c", and a name
    // without a colon gives an empty prefix.
    auto prefix_of = [](std::string_view name) {
        size_t colon = name.find(':');
        return std::string(colon == std::string_view::npos ? std::string_view() : name.substr(0, colon));
    };

    xml::tokenizer tok(chart_text);
    xml::event ev;
    for (;;) {
        if (!tok.next(ev)) return std::nullopt;
        if (ev.kind == xml::kind::end) break;
        if (skip) {
            switch (ev.kind) {
                case xml::kind::start_tag:
                    // At depth 1 the element is a direct child of the cache; a formatCode nested
                    // deeper is ignored.
                    if (skip->depth == 1 && xml::local_name(ev.name) == "formatCode") skip->in_format = true;
                    ++skip->depth;
                    break;
                case xml::kind::text:
                    if (skip->in_format) format_text().append(ev.raw);
                    break;
                case xml::kind::entity_ref:
                case xml::kind::char_ref:
                    // References are put back in their written form so that the whole code is
                    // unescaped in one go at the end.
                    if (skip->in_format) (format_text() += "&").append(ev.name) += ";";
                    break;
                case xml::kind::end_tag:
                    --skip->depth;
                    skip->in_format = false;
                    if (skip->depth == 0) {
                        std::optional<std::string> fc;
                        if (skip->format) fc = xml::unescape_xml(*skip->format);
                        std::optional<ChartRef> ref;
                        if (!skip->no_ref && !active.empty()) ref = reference();
                        // If no cache can be built, the old one is gone and nothing takes its
                        // place.
                        if (auto cache = rebuild_chart_cache(skip->prefix, skip->numeric, fc, ref, values))
                            out += *cache;
                        skip.reset();
                    }
                    break;
                default: break;
            }
            continue;
        }
        std::string_view local = xml::local_name(ev.name);
        switch (ev.kind) {
            case xml::kind::start_tag:
                // An f element outside a reference is copied without being gathered.
                if (local == "f" && !active.empty()) in_formula = true;
                if (local == "numRef" || local == "strRef" || local == "multiLvlStrRef") {
                    // The name is taken from literals, so it does not depend on the tokenizer's
                    // buffer. Clearing the formula keeps a reference without one from using the
                    // range of the reference before.
                    active = local == "numRef" ? "numRef" : local == "strRef" ? "strRef" : "multiLvlStrRef";
                    formula.clear();
                } else if (!active.empty() && (local == "numCache" || local == "strCache")) {
                    skip = skipping{prefix_of(ev.name), local == "numCache"};
                    // Skips the copy at the bottom of the loop, so the old start tag does not
                    // reach the output.
                    continue;
                } else if (!active.empty() && local == "multiLvlStrCache") {
                    skip = skipping{};
                    skip->no_ref = true;
                    continue;
                }
                break;
            case xml::kind::empty_tag:
                // A self-closed cache has no inside to skip and no format code to carry over, so
                // it is replaced at once.
                if (!active.empty() && (local == "numCache" || local == "strCache")) {
                    if (auto cache = rebuild_chart_cache(prefix_of(ev.name), local == "numCache", std::nullopt,
                                                         reference(), values))
                        out += *cache;
                    continue;
                }
                if (!active.empty() && local == "multiLvlStrCache") continue;
                break;
            case xml::kind::text:
                // The formula may arrive in several pieces, split at its references; it is
                // gathered here and still copied below.
                if (in_formula && !active.empty()) formula.append(ev.raw);
                break;
            case xml::kind::entity_ref:
            case xml::kind::char_ref:
                if (in_formula && !active.empty()) (formula += "&").append(ev.name) += ";";
                break;
            case xml::kind::end_tag:
                if (local == "f" && in_formula) {
                    // Unescaped once, when complete: 'A&amp;B'!$A$1 becomes 'A&B'!$A$1 before it
                    // is read as a range.
                    if (!active.empty()) formula = xml::unescape_xml(formula);
                    in_formula = false;
                }
                if (!active.empty() && local == active) active = {};
                break;
            default: break;
        }
        out.append(ev.raw);
    }
    // Copied text and fresh values meet in the output, so its encoding is checked as a whole
    // before it is handed back.
    if (!xml::is_valid_utf8(out)) return std::nullopt;
    return out;
}

}  // namespace qiro::xlsx_keep
