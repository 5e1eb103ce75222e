/*
 * Turns parsed styles, sheets and defined names into the workbook-level records of an import: the
 * colour palette, named styles, default font and cell sizes, print settings and kept names. The
 * functions don't call for a fixed order among themselves, but styles and sheets must already be
 * read when they are passed in. keep_defined_names also writes into the sheets, because print
 * titles and print areas are stored as defined names yet belong to a sheet's page. What can't be
 * kept is noted in the report, and the rest of the import goes on.
 */
#include "xlsx_import/workbook_results.h"

#include <charconv>
#include <cmath>
#include <set>

#include "base/ascii.h"
#include "import_state/part_ops.h"
#include "xlsx_package/external_refs.h"

namespace qiro::xlsx_import {

namespace {

// Folds only `a`, and only ASCII letters, so `b` must be given in lower case.
bool equals_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        if (c != b[i]) return false;
    }
    return true;
}

// The result is a view into `s` and must not outlive its text.
std::string_view trim_space(std::string_view s) {
    auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && sp(s.front())) s.remove_prefix(1);
    while (!s.empty() && sp(s.back())) s.remove_suffix(1);
    return s;
}

// Gives one piece more than there are separators: empty text gives one empty piece, and "a," gives
// "a" and "". keep_defined_names relies on this when it counts pieces.
std::vector<std::string_view> split(std::string_view s, char at) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        size_t i = s.find(at, start);
        out.push_back(s.substr(start, i == s.npos ? s.npos : i - start));
        if (i == s.npos) return out;
        start = i + 1;
    }
}

// Takes a 1-based row with an optional plus sign and returns it still 1-based. The bound is tested
// after each digit, so the 64-bit value can't overflow however long the text is.
std::optional<uint32_t> row_number(std::string_view t) {
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    uint64_t v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + uint64_t(c - '0');
        if (v > 4294967295ull) return std::nullopt;
    }
    if (v < 1) return std::nullopt;
    return uint32_t(v);
}

// Reads letters as base 26 with A as 1, then subtracts one for a zero-based index: "A" gives 0,
// and "AB" gives 1 * 26 + 2 - 1 = 27.
std::optional<uint32_t> column_number(std::string_view t) {
    if (t.empty() || t.size() > 3) return std::nullopt;
    uint32_t v = 0;
    for (char c : t) {
        char l = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        if (l < 'a' || l > 'z') return std::nullopt;
        v = v * 26 + uint32_t(l - 'a' + 1);
    }
    return v - 1;
}

exchange::Page& page_of(PackageSheet& s) {
    if (!s.page) s.page = exchange::Page{};
    return *s.page;
}

}  // namespace

// Starts from the default palette, so a slot the workbook leaves empty keeps its default colour,
// and entries past the palette's size are ignored.
palette make_palette(const Styles& styles) {
    palette p = default_palette();
    for (size_t i = 0; i < styles.palette_colours.size() && i < p.size(); ++i)
        if (styles.palette_colours[i]) p[i] = *styles.palette_colours[i];
    return p;
}

void keep_named_styles(const Styles& styles, const ColourTables& colours, std::optional<exchange::Calc>& calc,
                       xlsx::LossReport& report) {
    std::vector<exchange::NamedStyle> kept;
    std::set<std::string> met;
    uint32_t left_out = 0;
    for (const auto& e : styles.cell_styles) {
        // The Normal style is skipped by id or by name, and isn't counted as a loss.
        if (e.builtin_id == 0u || equals_folded(e.name, "normal")) continue;
        // Names that differ only in ASCII case count as one, and the first wins. This comes before
        // the limit test so that a repeat isn't counted as left out.
        if (!met.insert(lower_ascii(e.name)).second) continue;
        if (kept.size() >= most_named_styles) {
            ++left_out;
            continue;
        }
        exchange::NamedStyle s;
        s.name = e.name;
        s.builtin = e.builtin_id;
        s.hidden = e.hidden;
        s.custom_builtin = e.custom_builtin;
        // A style that points past the format table is still kept, just without a look.
        if (e.xf_id < styles.style_xfs.size())
            s.look = look_of_format(styles, colours, styles.style_xfs[e.xf_id], false).keys;
        kept.push_back(std::move(s));
    }
    // With nothing to keep, calc is left as it was and isn't created.
    if (!kept.empty()) {
        if (!calc) calc = exchange::Calc{};
        calc->styles = std::move(kept);
    }
    // The text states the limit, so it has to change together with most_named_styles.
    xlsx::note_loss(report, "named cell styles past the limit of 512", left_out);
}

// Records only what differs from Calibri at size 11, plus the default cell sizes of the first
// sheet. Returns nothing when there is no such value.
std::optional<exchange::Defaults> workbook_defaults(const Styles& styles,
                                                    const std::vector<PackageSheet>& sheets) {
    exchange::Defaults d;
    if (!styles.fonts.empty()) {
        const auto& f = styles.fonts.front();
        if (!f.name.empty() && f.name != "Calibri") d.font_name = f.name;
        double size = 0;
        auto r = std::from_chars(f.size.data(), f.size.data() + f.size.size(), size);
        // The whole text must be a finite number: "12" is stored, "12pt" is ignored, and "11.0"
        // counts as the default.
        if (r.ec == std::errc() && r.ptr == f.size.data() + f.size.size() && std::isfinite(size) &&
            std::fabs(size - 11) > 1e-9)
            d.font_size = size;
    }
    if (!sheets.empty()) {
        d.col_width_px = sheets.front().default_col_px;
        d.row_height_px = sheets.front().default_row_px;
    }
    if (!d.font_name && !d.font_size && !d.col_width_px && !d.row_height_px) return std::nullopt;
    return d;
}

// Reads at most one row span and one column span, in either order. "S!$A:$B,S!$1:$2" gives columns
// 0 to 1 and rows 0 to 1. A second span of the same sort, or a piece that is neither, refuses the
// whole formula.
std::optional<print_titles> read_print_titles(std::string_view formula) {
    print_titles out;
    for (std::string_view piece : split(formula, ',')) {
        size_t bang = piece.rfind('!');
        std::string_view ref_view = bang == piece.npos ? piece : piece.substr(bang + 1);
        std::string ref;
        for (char c : ref_view)
            if (c != '$') ref += c;
        size_t colon = ref.find(':');
        // Without a colon both ends are the same text, so "$3" gives the single row 2. Both views
        // point into `ref`, which must stay unchanged while they are in use.
        std::string_view a = std::string_view(ref).substr(0, colon);
        std::string_view b = colon == std::string::npos ? a : std::string_view(ref).substr(colon + 1);
        if (auto ra = row_number(a), rb = row_number(b); ra && rb) {
            if (out.rows) return std::nullopt;
            // Rows become zero-based here, while column_number has already done so. Reversed ends
            // are put in order: "$5:$2" gives 1 to 4.
            out.rows = exchange::index_pair{std::min(*ra, *rb) - 1, std::max(*ra, *rb) - 1};
        } else if (auto ca = column_number(a), cb = column_number(b); ca && cb) {
            if (out.cols) return std::nullopt;
            out.cols = exchange::index_pair{std::min(*ca, *cb), std::max(*ca, *cb)};
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// Sorts each name into one of three outcomes: a built-in name becomes a page setting or is
// counted, a plain range is kept as coordinates, and anything else is kept as formula text or
// dropped with a loss.
std::vector<exchange::PkgName> keep_defined_names(const std::vector<defined_name_entry>& entries,
                                                  size_t sheet_entries,
                                                  std::vector<PackageSheet>& sheets,
                                                  uint32_t kept_links, xlsx::LossReport& report) {
    std::vector<exchange::PkgName> kept;
    std::vector<std::string> dropped, failed_print;
    uint32_t passed_over = 0;
    for (const auto& e : entries) {
        // Null both for a workbook-wide name and for a sheet index out of range; e.scoped tells
        // the two apart further down.
        PackageSheet* scope =
            e.scoped && e.sheet_index < sheets.size() ? &sheets[e.sheet_index] : nullptr;
        const std::string& n = e.name;
        if (n.rfind("_xlnm.", 0) == 0) {
            if (n == "_xlnm._FilterDatabase") {
                // A filter range is no loss when its sheet already has its autofilter.
                if (!(scope && scope->autofilter)) ++passed_over;
            } else if (n == "_xlnm.Print_Titles") {
                if (!scope) {
                    ++passed_over;
                } else if (auto t = read_print_titles(e.formula)) {
                    auto& page = page_of(*scope);
                    page.repeat_rows = t->rows;
                    page.repeat_cols = t->cols;
                } else {
                    failed_print.push_back(scope->name);
                }
            } else if (n == "_xlnm.Print_Area") {
                if (!scope) {
                    ++passed_over;
                    continue;
                }
                // A comma alone doesn't prove several areas, since a quoted sheet name may hold
                // one. "S!$A$1:$B$2,S!$D$1:$E$2" splits at "!" into three pieces and is refused,
                // while a single area gives two and goes on to the parser.
                bool several = e.formula.find(',') != std::string::npos && split(e.formula, '!').size() > 2;
                auto range = several ? std::nullopt : import::parse_range_reference(e.formula);
                if (range)
                    page_of(*scope).print_area =
                        exchange::rect{range->first_col, range->first_row, range->last_col, range->last_row};
                else
                    failed_print.push_back(scope->name);
            } else {
                ++passed_over;
            }
            continue;
        }
        if (auto range = import::parse_range_reference(e.formula)) {
            bool same_sheet = scope && range->sheet == scope->name;
            bool only_sheet = !e.scoped && !scope && sheet_entries == 1;
            // Coordinates are used only when the sheet is beyond doubt: the range lies on the
            // name's own sheet, or the workbook has a single sheet. A workbook-wide name in a book
            // of two sheets falls through and is kept as text.
            if (same_sheet || only_sheet) {
                exchange::PkgName p;
                p.name = n;
                if (same_sheet) p.sheet = scope->name;
                p.c1 = range->first_col;
                p.r1 = range->first_row;
                p.c2 = range->last_col;
                p.r2 = range->last_row;
                kept.push_back(std::move(p));
                continue;
            }
        }
        std::string_view trimmed = trim_space(e.formula);
        bool ok = !trimmed.empty() && e.formula.size() <= most_name_formula_bytes;
        if (ok) {
            // Each "[" must belong to a reference to another workbook, and each such reference
            // must point to a kept link. With two kept links, a reference numbered 3 drops the
            // name.
            auto refs = xlsx::external_book_refs(e.formula);
            size_t brackets = std::count(e.formula.begin(), e.formula.end(), '[');
            ok = brackets == refs.size();
            for (uint32_t r : refs)
                if (r > kept_links) ok = false;
        }
        // Without this, a name scoped to a sheet that isn't there would be kept as if it were
        // workbook-wide.
        if (ok && e.scoped && !scope) ok = false;
        if (!ok) {
            dropped.push_back(n);
            continue;
        }
        while (!trimmed.empty() && trimmed[0] == '=') trimmed.remove_prefix(1);
        exchange::PkgName p;
        p.name = n;
        if (scope) p.sheet = scope->name;
        p.text = std::string(trimmed);
        kept.push_back(std::move(p));
    }
    // Dropped names are noted one by one with their name, while passed-over built-in names are
    // given only as a total.
    for (const auto& d : dropped) xlsx::note_loss(report, "defined names QiroSheet has no place for", 1, d);
    xlsx::note_loss(report, "filter ranges and other built-in names", passed_over);
    for (const auto& s : failed_print)
        xlsx::note_loss(report, "print areas or repeated rows that could not be kept (several parts)", 1, s);
    return kept;
}

}  // namespace qiro::xlsx_import
