#include "exchange/book.h"

#include <algorithm>
#include <span>

#include "book_key_order.h"
#include "kept_check.h"
#include "read_values.h"

namespace exchange {
namespace detail {

// ---- records: a table of members per record

enum : unsigned char {
    k_opt = 0,
    k_req = 1,       // must be present in either form
    k_in_array = 2,  // must be present in the array form (may be null)
};

template <class T>
struct field {
    std::string_view key;
    unsigned char flags;
    bool (*read)(read_ctx&, T&);
};

template <class T>
struct record_desc {
    record_desc(std::string_view name, std::vector<field<T>> f)
        : expect("struct " + std::string(name)),
          with_len(expect + " with " + std::to_string(f.size()) + " elements"),
          fields(std::move(f)) {
        for (std::size_t i = 0; i < fields.size(); ++i) sorted.push_back(i);
        std::sort(sorted.begin(), sorted.end(),
                  [&](std::size_t a, std::size_t b) { return fields[a].key < fields[b].key; });
    }
    int find(std::string_view k) const {
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].key == k) return static_cast<int>(i);
        return -1;
    }
    std::string expect;    // "struct XlsxCell"
    std::string with_len;  // "struct XlsxCell with 9 elements"
    std::vector<field<T>> fields;
    std::vector<std::size_t> sorted;  // member indexes in ascending key order
};

template <class T>
bool duplicate(read_ctx& c, const record_desc<T>& d, int idx) {
    return c.fail("duplicate field `" + std::string(d.fields[static_cast<std::size_t>(idx)].key) + "`");
}

// A member the record declares may be given once; one it does not declare is
// skipped however often it comes.
template <class T>
bool read_record(read_ctx& c, const record_desc<T>& d, T& out) {
    char ch = c.j.peek();
    if (ch == '{') {
        if (!c.j.begin_object()) return false;
        bool any;
        if (!c.j.first_member(&any)) return false;
        std::uint64_t seen = 0;
        if (!c.precise) {
            while (any) {
                std::string_view k;
                if (!c.j.read_key(&k)) return false;
                int idx = d.find(k);
                if (idx < 0) {
                    if (!c.j.skip_value()) return false;
                } else {
                    if (seen & (std::uint64_t{1} << idx)) return duplicate(c, d, idx);
                    if (!d.fields[static_cast<std::size_t>(idx)].read(c, out)) return false;
                    seen |= std::uint64_t{1} << idx;
                }
                if (!c.j.next_member(&any)) return false;
            }
        } else {
            const char* at[64] = {};
            int inner = c.j.depth();
            while (any) {
                std::string_view k;
                if (!c.j.read_key(&k)) return false;
                int idx = d.find(k);
                if (idx >= 0 && at[idx]) return duplicate(c, d, idx);
                if (idx >= 0) at[idx] = c.j.pos();
                if (!c.j.skip_value()) return false;
                if (!c.j.next_member(&any)) return false;
            }
            const char* after = c.j.pos();
            for (std::size_t idx : d.sorted) {
                if (!at[idx]) continue;
                c.j.seek(at[idx]);
                c.j.set_depth(inner);
                if (!d.fields[idx].read(c, out)) return false;
                seen |= std::uint64_t{1} << idx;
            }
            c.j.seek(after);
            c.j.set_depth(inner - 1);
        }
        for (std::size_t i = 0; i < d.fields.size(); ++i) {
            if ((d.fields[i].flags & k_req) && !(seen & (std::uint64_t{1} << i)))
                return c.fail("missing field `" + std::string(d.fields[i].key) + "`");
        }
        return true;
    }
    if (ch == '[') {
        if (!c.j.begin_array()) return false;
        bool any;
        if (!c.j.first_element(&any)) return false;
        std::size_t i = 0, n = d.fields.size();
        while (any && i < n) {
            if (!d.fields[i].read(c, out)) return false;
            ++i;
            if (!c.j.next_element(&any)) return false;
        }
        if (any) return too_long(c, n);
        for (std::size_t k = i; k < n; ++k) {
            if (d.fields[k].flags & (k_req | k_in_array))
                return c.fail("invalid length " + std::to_string(k) + ", expected " + d.with_len);
        }
        return true;
    }
    return type_error(c, d.expect);
}

// ---- the sheet's bounds

bool col_ok(read_ctx& c, std::uint32_t v, std::string_view member) {
    if (v <= k_last_col) return true;
    return c.fail("invalid value: integer `" + std::to_string(v) +
                  "`, expected a column from 0 to 16383 in `" + std::string(member) + "`");
}

bool row_ok(read_ctx& c, std::uint32_t v, std::string_view member) {
    if (v <= k_last_row) return true;
    return c.fail("invalid value: integer `" + std::to_string(v) +
                  "`, expected a row from 0 to 1048575 in `" + std::string(member) + "`");
}

bool rect_ok(read_ctx& c, const rect& r, std::string_view member) {
    if (r[0] <= r[2] && r[1] <= r[3] && r[2] <= k_last_col && r[3] <= k_last_row) return true;
    return c.fail("invalid value: range [" + std::to_string(r[0]) + ", " + std::to_string(r[1]) +
                  ", " + std::to_string(r[2]) + ", " + std::to_string(r[3]) +
                  "], expected columns from 0 to 16383 and rows from 0 to 1048575, the first "
                  "not after the last, in `" +
                  std::string(member) + "`");
}

bool rects_ok(read_ctx& c, const std::vector<rect>& v, std::string_view member) {
    for (const auto& r : v)
        if (!rect_ok(c, r, member)) return false;
    return true;
}

bool span_ok(read_ctx& c, std::uint32_t first, std::uint32_t last, bool cols,
             std::string_view member) {
    std::uint32_t max = cols ? k_last_col : k_last_row;
    if (first <= last && last <= max) return true;
    return c.fail("invalid value: [" + std::to_string(first) + ", " + std::to_string(last) +
                  "], expected " + (cols ? "columns from 0 to 16383" : "rows from 0 to 1048575") +
                  ", the first not after the last, in `" + std::string(member) + "`");
}

bool cols_ok(read_ctx& c, const std::vector<std::uint32_t>& v, std::string_view member) {
    for (auto x : v)
        if (!col_ok(c, x, member)) return false;
    return true;
}

bool rows_ok(read_ctx& c, const std::vector<std::uint32_t>& v, std::string_view member) {
    for (auto x : v)
        if (!row_ok(c, x, member)) return false;
    return true;
}

template <class V>
bool col_keys_ok(read_ctx& c, const std::map<std::uint32_t, V>& m, std::string_view member) {
    return m.empty() || col_ok(c, m.rbegin()->first, member);
}

template <class V>
bool row_keys_ok(read_ctx& c, const std::map<std::uint32_t, V>& m, std::string_view member) {
    return m.empty() || row_ok(c, m.rbegin()->first, member);
}

bool runs_ok(read_ctx& c, const std::vector<Run>& v, bool cols, std::string_view member) {
    for (const auto& r : v)
        if (!span_ok(c, r.first, r.last, cols, member)) return false;
    return true;
}

bool ref_ok(read_ctx& c, const ChartRef& r, std::string_view member) {
    return rect_ok(c, rect{r.c1, r.r1, r.c2, r.r2}, member);
}

// ---- record readers

bool rd(read_ctx& c, ArrayRef& v);
bool rd(read_ctx& c, XlsxCell& v);
bool rd(read_ctx& c, Frozen& v);
bool rd(read_ctx& c, Run& v);
bool rd(read_ctx& c, Validation& v);
bool rd(read_ctx& c, CondRule& v);
bool rd(read_ctx& c, TableCol& v);
bool rd(read_ctx& c, Table& v);
bool rd(read_ctx& c, FilterColumn& v);
bool rd(read_ctx& c, SortCondition& v);
bool rd(read_ctx& c, SortState& v);
bool rd(read_ctx& c, AutoFilter& v);
bool rd(read_ctx& c, Page& v);
bool rd(read_ctx& c, ChartRef& v);
bool rd(read_ctx& c, ChartAxisOut& v);
bool rd(read_ctx& c, ChartSeriesOut& v);
bool rd(read_ctx& c, ChartOut& v);
bool rd(read_ctx& c, PictureOut& v);
bool rd(read_ctx& c, PkgName& v);
bool rd(read_ctx& c, Defaults& v);
bool rd(read_ctx& c, TextName& v);
bool rd(read_ctx& c, NamedStyle& v);
bool rd(read_ctx& c, ShapeLink& v);
bool rd(read_ctx& c, ThreadComment& v);
bool rd(read_ctx& c, ThreadRef& v);
bool rd(read_ctx& c, OpaquePart& v);
bool rd(read_ctx& c, OpaqueItem& v);
bool rd(read_ctx& c, Opaque& v);
bool rd(read_ctx& c, Calc& v);
bool rd(read_ctx& c, XlsxSheet& v);
bool rd(read_ctx& c, XlsxOut& v);

// A member reader: reads the member into o and runs the checks after it.
#define M(T, key, flags, ...)                                             \
    field<T> {                                                            \
        key, flags, [](read_ctx& c, T& o) -> bool { return __VA_ARGS__; } \
    }
// A record member of a record: starts from its default state.
template <class R>
bool fresh(read_ctx& c, R& r) {
    r = R{};
    return rd(c, r);
}

bool rd(read_ctx& c, ArrayRef& v) {
    static const record_desc<ArrayRef> d("ArrayRef",
                                         {
                                             M(ArrayRef, "range", k_req, rd(c, o.range)),
                                             M(ArrayRef, "dynamic", k_opt, rd(c, o.dynamic)),
                                         });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, XlsxCell& v) {
    static const record_desc<XlsxCell> d(
        "XlsxCell",
        {
            M(XlsxCell, "c", k_req, rd(c, o.c) && col_ok(c, o.c, "c")),
            M(XlsxCell, "r", k_req, rd(c, o.r) && row_ok(c, o.r, "r")),
            M(XlsxCell, "src", k_req, rd(c, o.src)),
            M(XlsxCell, "value", k_opt, rd_any(c, o.value)),
            M(XlsxCell, "pending", k_opt, rd(c, o.pending)),
            M(XlsxCell, "array", k_opt, rd(c, o.array)),
            M(XlsxCell, "array_ref", k_opt,
              rd(c, o.array_ref) && (!o.array_ref || rect_ok(c, o.array_ref->range, "array_ref"))),
            M(XlsxCell, "link", k_opt, rd(c, o.link)),
            M(XlsxCell, "style", k_opt, rd(c, o.style)),
        });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, Frozen& v) {
    static const record_desc<Frozen> d(
        "Frozen", {
                      M(Frozen, "rows", k_req, rd(c, o.rows) && row_ok(c, o.rows, "rows")),
                      M(Frozen, "cols", k_req, rd(c, o.cols) && col_ok(c, o.cols, "cols")),
                  });
    return read_record(c, d, v);
}

// A look run: [first, last, style object].
bool rd(read_ctx& c, Run& v) {
    static const std::string_view expected = "a tuple of size 3";
    if (c.j.peek() != '[') return type_error(c, expected);
    if (!c.j.begin_array()) return false;
    bool any;
    if (!c.j.first_element(&any)) return false;
    for (int i = 0; i < 3; ++i) {
        if (!any)
            return c.fail("invalid length " + std::to_string(i) + ", expected " +
                          std::string(expected));
        bool ok = i == 0 ? rd(c, v.first) : i == 1 ? rd(c, v.last) : rd(c, v.style);
        if (!ok || !c.j.next_element(&any)) return false;
    }
    if (any) return too_long(c, 3);
    return true;
}

bool rd(read_ctx& c, Validation& v) {
    static const record_desc<Validation> d(
        "Validation",
        {
            M(Validation, "ranges", k_req, rd(c, o.ranges) && rects_ok(c, o.ranges, "ranges")),
            M(Validation, "kind", k_req, rd(c, o.kind)),
            M(Validation, "operator", k_opt, rd(c, o.operator_)),
            M(Validation, "formula1", k_req, rd(c, o.formula1)),
            M(Validation, "formula2", k_opt, rd(c, o.formula2)),
            M(Validation, "allow_blank", k_opt, rd(c, o.allow_blank)),
            M(Validation, "show_input", k_opt, rd(c, o.show_input)),
            M(Validation, "show_error", k_opt, rd(c, o.show_error)),
            M(Validation, "error_style", k_opt, rd(c, o.error_style)),
            M(Validation, "input_title", k_opt, rd(c, o.input_title)),
            M(Validation, "input_message", k_opt, rd(c, o.input_message)),
            M(Validation, "error_title", k_opt, rd(c, o.error_title)),
            M(Validation, "error_message", k_opt, rd(c, o.error_message)),
            M(Validation, "hide_dropdown", k_opt, rd(c, o.hide_dropdown)),
        });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, CondRule& v) {
    static const record_desc<CondRule> d(
        "CondRule",
        {
            M(CondRule, "ranges", k_req, rd(c, o.ranges) && rects_ok(c, o.ranges, "ranges")),
            M(CondRule, "kind", k_req, rd(c, o.kind)),
            M(CondRule, "operator", k_opt, rd(c, o.operator_)),
            M(CondRule, "formulas", k_opt, rd(c, o.formulas)),
            M(CondRule, "text", k_opt, rd(c, o.text)),
            M(CondRule, "rank", k_opt, rd(c, o.rank)),
            M(CondRule, "percent", k_opt, rd(c, o.percent)),
            M(CondRule, "bottom", k_opt, rd(c, o.bottom)),
            M(CondRule, "below", k_opt, rd(c, o.below)),
            M(CondRule, "equal_average", k_opt, rd(c, o.equal_average)),
            M(CondRule, "std_dev", k_opt, rd(c, o.std_dev)),
            M(CondRule, "stop", k_opt, rd(c, o.stop)),
            M(CondRule, "look", k_opt, rd(c, o.look)),
            M(CondRule, "points", k_opt, rd(c, o.points)),
            M(CondRule, "colors", k_opt, rd(c, o.colors)),
            M(CondRule, "hide_value", k_opt, rd(c, o.hide_value)),
            M(CondRule, "reverse", k_opt, rd(c, o.reverse)),
            M(CondRule, "strict", k_opt, rd(c, o.strict)),
        });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, TableCol& v) {
    static const record_desc<TableCol> d(
        "TableCol", {
                        M(TableCol, "name", k_req, rd(c, o.name)),
                        M(TableCol, "total", k_opt, rd(c, o.total)),
                        M(TableCol, "total_label", k_opt, rd(c, o.total_label)),
                        M(TableCol, "total_formula", k_opt, rd(c, o.total_formula)),
                        M(TableCol, "formula", k_opt, rd(c, o.formula)),
                    });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, Table& v) {
    static const record_desc<Table> d(
        "Table", {
                     M(Table, "name", k_req, rd(c, o.name)),
                     M(Table, "range", k_req, rd(c, o.range) && rect_ok(c, o.range, "range")),
                     M(Table, "header", k_opt, rd(c, o.header)),
                     M(Table, "totals", k_opt, rd(c, o.totals)),
                     M(Table, "style", k_opt, rd(c, o.style)),
                     M(Table, "first_col", k_opt, rd(c, o.first_col)),
                     M(Table, "last_col", k_opt, rd(c, o.last_col)),
                     M(Table, "row_stripes", k_opt, rd(c, o.row_stripes)),
                     M(Table, "col_stripes", k_opt, rd(c, o.col_stripes)),
                     M(Table, "autofilter", k_opt, rd(c, o.autofilter)),
                     M(Table, "columns", k_opt, rd(c, o.columns)),
                 });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, FilterColumn& v) {
    static const record_desc<FilterColumn> d(
        "FilterColumn", {
                            M(FilterColumn, "col", k_req, rd(c, o.col) && col_ok(c, o.col, "col")),
                            M(FilterColumn, "list", k_opt, rd(c, o.list)),
                            M(FilterColumn, "blanks", k_opt, rd(c, o.blanks)),
                            M(FilterColumn, "custom", k_opt, rd(c, o.custom)),
                            M(FilterColumn, "or", k_opt, rd(c, o.or_)),
                        });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, SortCondition& v) {
    static const record_desc<SortCondition> d(
        "SortCondition",
        {
            M(SortCondition, "col", k_req, rd(c, o.col) && col_ok(c, o.col, "col")),
            M(SortCondition, "descending", k_opt, rd(c, o.descending)),
        });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, SortState& v) {
    static const record_desc<SortState> d(
        "SortState",
        {
            M(SortState, "range", k_req, rd(c, o.range) && rect_ok(c, o.range, "range")),
            M(SortState, "conditions", k_opt, rd(c, o.conditions)),
            M(SortState, "case_sensitive", k_opt, rd(c, o.case_sensitive)),
        });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, AutoFilter& v) {
    static const record_desc<AutoFilter> d(
        "AutoFilter",
        {
            M(AutoFilter, "range", k_req, rd(c, o.range) && rect_ok(c, o.range, "range")),
            M(AutoFilter, "columns", k_opt, rd(c, o.columns)),
            M(AutoFilter, "sort", k_opt, rd(c, o.sort)),
        });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, Page& v) {
    static const record_desc<Page> d(
        "Page",
        {
            M(Page, "paper_size", k_opt, rd(c, o.paper_size)),
            M(Page, "landscape", k_opt, rd(c, o.landscape)),
            M(Page, "scale", k_opt, rd(c, o.scale)),
            M(Page, "fit_to_page", k_opt, rd(c, o.fit_to_page)),
            M(Page, "fit_width", k_opt, rd(c, o.fit_width)),
            M(Page, "fit_height", k_opt, rd(c, o.fit_height)),
            M(Page, "margins", k_opt, rd(c, o.margins)),
            M(Page, "print_gridlines", k_opt, rd(c, o.print_gridlines)),
            M(Page, "print_headings", k_opt, rd(c, o.print_headings)),
            M(Page, "center_h", k_opt, rd(c, o.center_h)),
            M(Page, "center_v", k_opt, rd(c, o.center_v)),
            M(Page, "header", k_opt, rd(c, o.header)),
            M(Page, "footer", k_opt, rd(c, o.footer)),
            M(Page, "print_area", k_opt,
              rd(c, o.print_area) && (!o.print_area || rect_ok(c, *o.print_area, "print_area"))),
            M(Page, "repeat_rows", k_opt,
              rd(c, o.repeat_rows) &&
                  (!o.repeat_rows ||
                   span_ok(c, (*o.repeat_rows)[0], (*o.repeat_rows)[1], false, "repeat_rows"))),
            M(Page, "repeat_cols", k_opt,
              rd(c, o.repeat_cols) &&
                  (!o.repeat_cols ||
                   span_ok(c, (*o.repeat_cols)[0], (*o.repeat_cols)[1], true, "repeat_cols"))),
            M(Page, "row_breaks", k_opt,
              rd(c, o.row_breaks) && rows_ok(c, o.row_breaks, "row_breaks")),
            M(Page, "col_breaks", k_opt,
              rd(c, o.col_breaks) && cols_ok(c, o.col_breaks, "col_breaks")),
        });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, ChartRef& v) {
    static const record_desc<ChartRef> d("ChartRef",
                                         {
                                             M(ChartRef, "sheet", k_req, rd(c, o.sheet)),
                                             M(ChartRef, "c1", k_req, rd(c, o.c1)),
                                             M(ChartRef, "r1", k_req, rd(c, o.r1)),
                                             M(ChartRef, "c2", k_req, rd(c, o.c2)),
                                             M(ChartRef, "r2", k_req, rd(c, o.r2)),
                                         });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, ChartAxisOut& v) {
    static const record_desc<ChartAxisOut> d("ChartAxisOut",
                                             {
                                                 M(ChartAxisOut, "title", k_opt, rd(c, o.title)),
                                                 M(ChartAxisOut, "min", k_opt, rd(c, o.min)),
                                                 M(ChartAxisOut, "max", k_opt, rd(c, o.max)),
                                                 M(ChartAxisOut, "grid", k_opt, rd(c, o.grid)),
                                             });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, ChartSeriesOut& v) {
    static const record_desc<ChartSeriesOut> d(
        "ChartSeriesOut",
        {
            M(ChartSeriesOut, "values", k_req, fresh(c, o.values) && ref_ok(c, o.values, "values")),
            M(ChartSeriesOut, "categories", k_opt,
              rd(c, o.categories) && (!o.categories || ref_ok(c, *o.categories, "categories"))),
            M(ChartSeriesOut, "name_ref", k_opt,
              rd(c, o.name_ref) && (!o.name_ref || ref_ok(c, *o.name_ref, "name_ref"))),
            M(ChartSeriesOut, "name", k_opt, rd(c, o.name)),
            M(ChartSeriesOut, "colour", k_opt, rd(c, o.colour)),
            M(ChartSeriesOut, "kind", k_opt, rd(c, o.kind)),
            M(ChartSeriesOut, "secondary", k_opt, rd(c, o.secondary)),
        });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, ChartOut& v) {
    static const record_desc<ChartOut> d("ChartOut",
                                         {
                                             M(ChartOut, "type", k_req, rd(c, o.type)),
                                             M(ChartOut, "stacked", k_opt, rd(c, o.stacked)),
                                             M(ChartOut, "title", k_opt, rd(c, o.title)),
                                             M(ChartOut, "legend", k_opt, rd(c, o.legend)),
                                             M(ChartOut, "series", k_req, rd(c, o.series)),
                                             M(ChartOut, "x", k_opt, fresh(c, o.x)),
                                             M(ChartOut, "y", k_opt, fresh(c, o.y)),
                                             M(ChartOut, "y2", k_opt, fresh(c, o.y2)),
                                             M(ChartOut, "from", k_req, rd(c, o.from)),
                                             M(ChartOut, "to", k_req, rd(c, o.to)),
                                             M(ChartOut, "kept", k_opt, rd(c, o.kept)),
                                         });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, PictureOut& v) {
    static const record_desc<PictureOut> d("PictureOut",
                                           {
                                               M(PictureOut, "name", k_opt, rd(c, o.name)),
                                               M(PictureOut, "descr", k_opt, rd(c, o.descr)),
                                               M(PictureOut, "data", k_req, rd(c, o.data)),
                                               M(PictureOut, "from", k_req, rd(c, o.from)),
                                               M(PictureOut, "to", k_req, rd(c, o.to)),
                                           });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, PkgName& v) {
    static const record_desc<PkgName> d("PkgName",
                                        {
                                            M(PkgName, "name", k_req, rd(c, o.name)),
                                            M(PkgName, "sheet", k_in_array, rd(c, o.sheet)),
                                            M(PkgName, "c1", k_req, rd(c, o.c1)),
                                            M(PkgName, "r1", k_req, rd(c, o.r1)),
                                            M(PkgName, "c2", k_req, rd(c, o.c2)),
                                            M(PkgName, "r2", k_req, rd(c, o.r2)),
                                            M(PkgName, "text", k_opt, rd(c, o.text)),
                                        });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, Defaults& v) {
    static const record_desc<Defaults> d(
        "Defaults", {
                        M(Defaults, "font_name", k_opt, rd(c, o.font_name)),
                        M(Defaults, "font_size", k_opt, rd(c, o.font_size)),
                        M(Defaults, "col_width_px", k_opt, rd(c, o.col_width_px)),
                        M(Defaults, "row_height_px", k_opt, rd(c, o.row_height_px)),
                    });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, TextName& v) {
    static const record_desc<TextName> d("TextName",
                                         {
                                             M(TextName, "name", k_req, rd(c, o.name)),
                                             M(TextName, "sheet", k_in_array, rd(c, o.sheet)),
                                             M(TextName, "text", k_req, rd(c, o.text)),
                                         });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, NamedStyle& v) {
    static const record_desc<NamedStyle> d(
        "NamedStyle", {
                          M(NamedStyle, "name", k_req, rd(c, o.name)),
                          M(NamedStyle, "builtin", k_opt, rd(c, o.builtin)),
                          M(NamedStyle, "hidden", k_opt, rd(c, o.hidden)),
                          M(NamedStyle, "custom_builtin", k_opt, rd(c, o.custom_builtin)),
                          M(NamedStyle, "look", k_opt, rd(c, o.look)),
                      });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, ShapeLink& v) {
    static const record_desc<ShapeLink> d("ShapeLink",
                                          {
                                              M(ShapeLink, "token", k_req, rd(c, o.token)),
                                              M(ShapeLink, "target", k_req, rd(c, o.target)),
                                              M(ShapeLink, "external", k_opt, rd(c, o.external)),
                                          });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, ThreadComment& v) {
    static const record_desc<ThreadComment> d("ThreadComment",
                                              {
                                                  M(ThreadComment, "id", k_req, rd(c, o.id)),
                                                  M(ThreadComment, "who", k_opt, rd(c, o.who)),
                                                  M(ThreadComment, "text", k_req, rd(c, o.text)),
                                              });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, ThreadRef& v) {
    static const record_desc<ThreadRef> d(
        "ThreadRef", {
                         M(ThreadRef, "c", k_req, rd(c, o.c) && col_ok(c, o.c, "c")),
                         M(ThreadRef, "r", k_req, rd(c, o.r) && row_ok(c, o.r, "r")),
                         M(ThreadRef, "id", k_req, rd(c, o.id)),
                         M(ThreadRef, "text", k_req, rd(c, o.text)),
                         M(ThreadRef, "comments", k_opt, rd(c, o.comments)),
                     });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, OpaquePart& v) {
    static const record_desc<OpaquePart> d("OpaquePart",
                                           {
                                               M(OpaquePart, "path", k_req, rd(c, o.path)),
                                               M(OpaquePart, "ct", k_opt, rd(c, o.ct)),
                                               M(OpaquePart, "data", k_req, rd(c, o.data)),
                                           });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, OpaqueItem& v) {
    static const record_desc<OpaqueItem> d("OpaqueItem",
                                           {
                                               M(OpaqueItem, "kind", k_req, rd(c, o.kind)),
                                               M(OpaqueItem, "sheet", k_opt, rd(c, o.sheet)),
                                               M(OpaqueItem, "part", k_opt, rd(c, o.part)),
                                               M(OpaqueItem, "xml", k_opt, rd(c, o.xml)),
                                               M(OpaqueItem, "id", k_opt, rd(c, o.id)),
                                               M(OpaqueItem, "threads", k_opt, rd(c, o.threads)),
                                               M(OpaqueItem, "links", k_opt, rd(c, o.links)),
                                           });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, Opaque& v) {
    static const record_desc<Opaque> d(
        "Opaque", {
                      M(Opaque, "parts", k_opt, rd(c, o.parts)),
                      M(Opaque, "items", k_opt, rd(c, o.items)),
                      M(Opaque, "macro_enabled", k_opt, rd(c, o.macro_enabled)),
                  });
    return read_record(c, d, v);
}

bool rd(read_ctx& c, Calc& v) {
    static const record_desc<Calc> d("Calc",
                                     {
                                         M(Calc, "mode", k_opt, rd(c, o.mode)),
                                         M(Calc, "iterate", k_opt, rd(c, o.iterate)),
                                         M(Calc, "iterate_count", k_opt, rd(c, o.iterate_count)),
                                         M(Calc, "iterate_delta", k_opt, rd(c, o.iterate_delta)),
                                         M(Calc, "full_precision", k_opt, rd(c, o.full_precision)),
                                         M(Calc, "settings", k_opt, rd(c, o.settings)),
                                         M(Calc, "active", k_opt, rd(c, o.active)),
                                         M(Calc, "protect", k_opt, rd(c, o.protect)),
                                         M(Calc, "xnames", k_opt, rd(c, o.xnames)),
                                         M(Calc, "opaque", k_opt, rd(c, o.opaque)),
                                         M(Calc, "custom", k_opt, rd(c, o.custom)),
                                         M(Calc, "styles", k_opt, rd(c, o.styles)),
                                     });
    return read_record(c, d, v);
}

// The page's common cell, [c, r, "text"] or [c, r, "text", number], with no
// space, its text printable ASCII without escapes and its number without an
// exponent, straight into `packed`. Anything else, and every fault, is left
// to the record reader (false, nothing read), so refusals keep their sentences.
bool pack_plain_cell(read_ctx& c, PackedCells& packed) {
    std::string_view all = c.j.text();
    const char* p = c.j.pos();
    const char* end = all.data() + all.size();
    auto digit = [&] { return p < end && *p >= '0' && *p <= '9'; };
    auto index = [&](std::uint32_t max, std::uint32_t& v) {
        if (!digit()) return false;
        std::uint32_t n = 0;
        if (*p == '0') {
            ++p;
        } else {
            for (int digits = 0; digit(); ++p) {
                if (++digits > 7) return false;
                n = n * 10 + static_cast<std::uint32_t>(*p - '0');
            }
        }
        if (digit() || n > max) return false;
        v = n;
        return true;
    };
    std::uint32_t col, row;
    if (p == end || *p++ != '[' || !index(k_last_col, col) || p == end || *p++ != ',' ||
        !index(k_last_row, row) || p == end || *p++ != ',' || p == end || *p++ != '"')
        return false;
    const char* src = p;
    while (p < end && *p != '"') {
        if (*p < 0x20 || *p > 0x7E || *p == '\\') return false;
        ++p;
    }
    if (p == end) return false;
    std::string_view text(src, static_cast<std::size_t>(p - src));
    ++p;
    std::string_view value;
    if (p < end && *p == ',') {
        const char* v = ++p;
        if (p < end && *p == '-') ++p;
        if (!digit()) return false;
        if (*p == '0') {
            ++p;
            if (digit()) return false;
        } else {
            while (digit()) ++p;
        }
        if (p < end && *p == '.') {
            ++p;
            if (!digit()) return false;
            while (digit()) ++p;
        }
        // Short enough that no number of this shape is out of range.
        if (p - v > 24) return false;
        value = std::string_view(v, static_cast<std::size_t>(p - v));
    }
    if (p == end || *p++ != ']') return false;
    packed.push_plain(row, col, text, value);
    c.j.seek(p);
    return true;
}

// A cell to be read again: absent members take their defaults; the texts
// keep their room.
void clear_cell(XlsxCell& cell) {
    cell.c = cell.r = 0;
    cell.src.clear();
    cell.value.reset();
    cell.pending = cell.array = cell.link = false;
    cell.array_ref.reset();
    cell.style.reset();
}

// The nesting of a cell record in the arguments: {"book": {"sheets": [{"cells": [.
constexpr int k_cell_depth = 5;

// The cell records of a run read ahead that starts here, in place of reading
// them: 1 when taken (`any` as after the last), 0 when none starts here, -1
// on a fault after it. Only the fast pass takes runs: a fault anywhere sends
// the book to the precise reading, which reads every record.
int take_run_ahead(read_ctx& c, PackedCells& packed, bool* any) {
    const std::size_t here = c.j.offset();
    while (c.ahead_next < c.ahead_count && c.ahead[c.ahead_next].at + c.ahead[c.ahead_next].run->from < here)
        ++c.ahead_next;
    if (c.precise || c.ahead_next == c.ahead_count || c.j.depth() != k_cell_depth) return 0;
    const RunAt& a = c.ahead[c.ahead_next];
    if (a.at + a.run->from != here || a.at + a.run->to > c.j.text().size()) return 0;
    ++c.ahead_next;
    c.j.seek(c.j.text().data() + a.at + a.run->to);
    packed.append(std::move(a.run->cells));
    if (a.run->comma) return 1;
    return c.j.next_element(any) ? 1 : -1;
}

// A sheet's cells; a long list is checked cell by cell into one cell and
// kept packed, so a refused cell fails the book as it does unpacked.
bool rd_cells(read_ctx& c, XlsxSheet& o) {
    if (c.pack_from == SIZE_MAX) return rd(c, o.cells);
    std::vector<XlsxCell>& v = o.cells;
    v.clear();
    o.packed = PackedCells{};
    if (c.j.peek() != '[') return type_error(c, "a sequence");
    if (!c.j.begin_array()) return false;
    bool any;
    if (!c.j.first_element(&any)) return false;
    bool packing = false;
    XlsxCell cell;
    while (any) {
        // The list's length is known once counted, at its 1024th cell (or
        // sooner, for a mark below that), as far as the mark: a fault past
        // it is found by the reading (and the whole text is checked before
        // any fault is told).
        if (!packing && v.size() == std::min<std::size_t>(1024, c.pack_from)) {
            std::size_t n;
            if (!count_rest(c, &n, c.pack_from - v.size())) return false;
            if (v.size() + n >= c.pack_from) {
                packing = true;
                for (const XlsxCell& x : v) o.packed.push(x);
                std::vector<XlsxCell>().swap(v);
            } else {
                v.reserve(v.size() + n);
            }
        }
        if (packing && c.ahead_next < c.ahead_count) {
            int took = take_run_ahead(c, o.packed, &any);
            if (took < 0) return false;
            if (took > 0) continue;
        }
        if (packing && c.j.peek() == '[' && pack_plain_cell(c, o.packed)) {
            // Taken whole.
        } else if (packing) {
            clear_cell(cell);
            if (!rd(c, cell)) return false;
            o.packed.push(cell);
        } else if (!rd(c, v.emplace_back())) {
            return false;
        }
        if (!c.j.next_element(&any)) return false;
    }
    return true;
}

// A piece's records, read as rd_cells reads a long list's.
std::unique_ptr<CellRun> read_run(std::string_view piece) {
    auto run = std::make_unique<CellRun>();
    read_ctx c(piece);
    c.j.set_depth(k_cell_depth);
    const char* end = piece.data() + piece.size();
    if (!piece.empty() && piece.front() == ',') c.j.seek(piece.data() + 1);
    run->from = c.j.offset();
    XlsxCell cell;
    for (;;) {
        const char next = c.j.peek();
        if (next == 0) return nullptr;
        if (next == '[' && pack_plain_cell(c, run->cells)) {
            // Taken whole.
        } else {
            clear_cell(cell);
            if (!rd(c, cell) || c.failed()) return nullptr;
            run->cells.push(cell);
        }
        const char* p = c.j.pos();
        if (p == end || *p != ',') {
            if (p != end) return nullptr;
            break;
        }
        c.j.seek(++p);
        if (p == end) {
            run->comma = true;
            break;
        }
    }
    run->to = c.j.offset();
    return run;
}

bool rd(read_ctx& c, XlsxSheet& v) {
    static const record_desc<XlsxSheet> d(
        "XlsxSheet",
        {
            M(XlsxSheet, "name", k_req, rd(c, o.name)),
            M(XlsxSheet, "cells", k_req, rd_cells(c, o)),
            M(XlsxSheet, "widths", k_opt, rd(c, o.widths) && col_keys_ok(c, o.widths, "widths")),
            M(XlsxSheet, "heights", k_opt,
              rd(c, o.heights) && row_keys_ok(c, o.heights, "heights")),
            M(XlsxSheet, "frozen", k_opt, rd(c, o.frozen)),
            M(XlsxSheet, "col_styles", k_opt,
              rd(c, o.col_styles) && runs_ok(c, o.col_styles, true, "col_styles")),
            M(XlsxSheet, "row_styles", k_opt,
              rd(c, o.row_styles) && runs_ok(c, o.row_styles, false, "row_styles")),
            M(XlsxSheet, "merges", k_opt, rd(c, o.merges) && rects_ok(c, o.merges, "merges")),
            M(XlsxSheet, "page", k_opt, rd(c, o.page)),
            M(XlsxSheet, "hidden", k_opt, rd(c, o.hidden)),
            M(XlsxSheet, "very_hidden", k_opt, rd(c, o.very_hidden)),
            M(XlsxSheet, "settings", k_opt, rd(c, o.settings)),
            M(XlsxSheet, "default_col_px", k_opt, rd(c, o.default_col_px)),
            M(XlsxSheet, "default_row_px", k_opt, rd(c, o.default_row_px)),
            M(XlsxSheet, "tab_color", k_opt, rd(c, o.tab_color)),
            M(XlsxSheet, "hidden_rows", k_opt,
              rd(c, o.hidden_rows) && rows_ok(c, o.hidden_rows, "hidden_rows")),
            M(XlsxSheet, "hidden_cols", k_opt,
              rd(c, o.hidden_cols) && cols_ok(c, o.hidden_cols, "hidden_cols")),
            M(XlsxSheet, "row_levels", k_opt,
              rd(c, o.row_levels) && row_keys_ok(c, o.row_levels, "row_levels")),
            M(XlsxSheet, "col_levels", k_opt,
              rd(c, o.col_levels) && col_keys_ok(c, o.col_levels, "col_levels")),
            M(XlsxSheet, "protect", k_opt, rd(c, o.protect)),
            M(XlsxSheet, "validations", k_opt, rd(c, o.validations)),
            M(XlsxSheet, "autofilter", k_opt, rd(c, o.autofilter)),
            M(XlsxSheet, "filter_hidden", k_opt,
              rd(c, o.filter_hidden) && rows_ok(c, o.filter_hidden, "filter_hidden")),
            M(XlsxSheet, "conditional", k_opt, rd(c, o.conditional)),
            M(XlsxSheet, "tables", k_opt, rd(c, o.tables)),
            M(XlsxSheet, "charts", k_opt, rd(c, o.charts)),
            M(XlsxSheet, "pictures", k_opt, rd(c, o.pictures)),
        });
    return read_record(c, d, v);
}

bool names_ok(read_ctx& c, const std::vector<PkgName>& v) {
    for (const auto& n : v)
        if (!rect_ok(c, rect{n.c1, n.r1, n.c2, n.r2}, "names")) return false;
    return true;
}

bool rd(read_ctx& c, XlsxOut& v) {
    static const record_desc<XlsxOut> d(
        "XlsxOut", {
                       M(XlsxOut, "sheets", k_req, rd(c, o.sheets)),
                       M(XlsxOut, "names", k_opt, rd(c, o.names) && names_ok(c, o.names)),
                       M(XlsxOut, "title", k_opt, rd(c, o.title)),
                       M(XlsxOut, "author", k_opt, rd(c, o.author)),
                       M(XlsxOut, "created", k_opt, rd(c, o.created)),
                       M(XlsxOut, "calc", k_opt, rd(c, o.calc)),
                       M(XlsxOut, "defaults", k_opt, rd(c, o.defaults)),
                   });
    return read_record(c, d, v);
}

#undef M

// ---- binding one member of the arguments object

template <class T>
bool bind(read_ctx& c, std::string_view member, std::string_view command, T& out) {
    if (c.j.peek() != '{') {
        if (!c.j.skip_value()) return false;
        if (!c.j.at_end()) return c.j.fail_syntax("trailing characters");
        c.j.seek(c.j.text().data());
        return type_error(c, "a map");
    }
    if (!c.j.begin_object()) return false;
    bool any;
    if (!c.j.first_member(&any)) return false;
    bool found = false;
    if (!c.precise) {
        while (any) {
            std::string_view k;
            if (!c.j.read_key(&k)) return false;
            if (k == member) {
                out = T{};
                if (!rd(c, out)) return false;
                found = true;
            } else if (!c.j.skip_value()) {
                return false;
            }
            if (!c.j.next_member(&any)) return false;
        }
    } else {
        const char* at = nullptr;
        while (any) {
            std::string_view k;
            if (!c.j.read_key(&k)) return false;
            if (k == member) at = c.j.pos();
            if (!c.j.skip_value()) return false;
            if (!c.j.next_member(&any)) return false;
        }
        if (at) {
            const char* after = c.j.pos();
            c.j.seek(at);
            c.j.set_depth(1);
            out = T{};
            if (!rd(c, out)) return false;
            c.j.seek(after);
            c.j.set_depth(0);
            found = true;
        }
    }
    if (!c.j.at_end()) return c.j.fail_syntax("trailing characters");
    if (!found)
        return c.fail("command " + std::string(command) + " missing required key " +
                      std::string(member));
    return true;
}

template <class T>
result<T> read_member(std::string_view args, std::string_view member, std::string_view command,
                      bool only_precise = false, std::size_t pack_from = SIZE_MAX,
                      const std::vector<RunAt>* ahead = nullptr) {
    auto refusal = [&](std::string reason, std::uint64_t at) {
        return error{std::string(member), at,
                     "invalid args `" + std::string(member) + "` for command `" +
                         std::string(command) + "`: " + reason};
    };
    if (!only_precise) {
        read_ctx c(args);
        c.pack_from = pack_from;
        if (ahead) {
            c.ahead = ahead->data();
            c.ahead_count = ahead->size();
        }
        T out;
        if (bind(c, member, command, out)) return out;
        if (c.j.failed()) return refusal(c.j.syntax_message(), c.j.syntax_offset());
    }
    // A fault in a record. The whole text must parse before any record
    // fault counts, and the fault to report is the first in key order.
    {
        read_ctx v(args);
        if (!v.j.skip_value() || !v.j.at_end()) {
            if (!v.j.failed()) v.j.fail_syntax("trailing characters");
            return refusal(v.j.syntax_message(), v.j.syntax_offset());
        }
    }
    read_ctx p(args);
    p.precise = true;
    p.pack_from = pack_from;
    T out;
    if (bind(p, member, command, out)) return out;  // the fault was under a repeated key
    if (p.j.failed()) return refusal(p.j.syntax_message(), p.j.syntax_offset());
    return refusal(p.reason, p.reason_at);
}

result<XlsxOut> read_book_in_key_order(std::string_view args) {
    auto r = read_member<XlsxOut>(args, "book", "export_xlsx", true);
    if (r && r->calc && r->calc->opaque) admit_kept(*r->calc->opaque, &r->dropped);
    return r;
}

}  // namespace detail

std::unique_ptr<CellRun> read_cell_run(std::string_view piece) { return detail::read_run(piece); }

result<XlsxOut> read_export_book(std::string_view args, std::string_view member,
                                 std::string_view command, std::size_t packed_from,
                                 const std::vector<RunAt>* ahead) {
    auto r = detail::read_member<XlsxOut>(args, member, command, false, packed_from, ahead);
    if (r && r->calc && r->calc->opaque) detail::admit_kept(*r->calc->opaque, &r->dropped);
    // A chart's caches are made from whole cells, at the end of the writing.
    if (r && std::any_of(r->sheets.begin(), r->sheets.end(), [](const XlsxSheet& s) { return !s.charts.empty(); }))
        for (XlsxSheet& s : r->sheets)
            if (!s.packed.empty()) {
                s.cells = s.packed.unpack();
                s.packed = PackedCells{};
            }
    return r;
}

result<XlsxSheet> read_sheet_arg(std::string_view args, std::string_view member,
                                 std::string_view command) {
    return detail::read_member<XlsxSheet>(args, member, command);
}

result<Calc> read_calc_arg(std::string_view args, std::string_view member,
                           std::string_view command) {
    return detail::read_member<Calc>(args, member, command);
}

result<Defaults> read_defaults_arg(std::string_view args, std::string_view member,
                                   std::string_view command) {
    return detail::read_member<Defaults>(args, member, command);
}

result<XlsxCell> read_cell_arg(std::string_view args, std::string_view member,
                               std::string_view command) {
    return detail::read_member<XlsxCell>(args, member, command);
}

}  // namespace exchange
