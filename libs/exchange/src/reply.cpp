#include "exchange/reply.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "json_out.h"

namespace exchange {
namespace {

using detail::count_sink;
using detail::text_sink;

template <class S, std::size_t N>
inline void lit(S& s, const char (&t)[N]) {
    s.put(t, N - 1);
}

// Declared first: the container emitters below call them.
template <class S>
void emit(S& s, const ArrayRef& v);
template <class S>
void emit(S& s, const XlsxCell& v);
template <class S>
void emit(S& s, const Frozen& v);
template <class S>
void emit(S& s, const Run& v);
template <class S>
void emit(S& s, const Validation& v);
template <class S>
void emit(S& s, const CondRule& v);
template <class S>
void emit(S& s, const TableCol& v);
template <class S>
void emit(S& s, const Table& v);
template <class S>
void emit(S& s, const FilterColumn& v);
template <class S>
void emit(S& s, const SortCondition& v);
template <class S>
void emit(S& s, const SortState& v);
template <class S>
void emit(S& s, const AutoFilter& v);
template <class S>
void emit(S& s, const Page& v);
template <class S>
void emit(S& s, const ChartSeriesIn& v);
template <class S>
void emit(S& s, const ChartIn& v);
template <class S>
void emit(S& s, const PictureIn& v);
template <class S>
void emit(S& s, const LossItem& v);
template <class S>
void emit(S& s, const PkgName& v);
template <class S>
void emit(S& s, const Defaults& v);
template <class S>
void emit(S& s, const TextName& v);
template <class S>
void emit(S& s, const NamedStyle& v);
template <class S>
void emit(S& s, const ShapeLink& v);
template <class S>
void emit(S& s, const ThreadComment& v);
template <class S>
void emit(S& s, const ThreadRef& v);
template <class S>
void emit(S& s, const OpaquePart& v);
template <class S>
void emit(S& s, const OpaqueItem& v);
template <class S>
void emit(S& s, const Opaque& v);
template <class S>
void emit(S& s, const Calc& v);
template <class S>
void emit(S& s, const XlsxSheet& v);
template <class S>
void emit(S& s, const XlsxOut& v);
template <class S, class T>
void emit(S& s, const std::optional<T>& v);
template <class S, class T>
void emit(S& s, const std::vector<T>& v);
template <class S, class T, std::size_t N>
void emit(S& s, const std::array<T, N>& v);
template <class S, class V>
void emit(S& s, const std::map<std::uint32_t, V>& m);
template <class S>
void emit(S& s, const text_map& m);

// ---- values

template <class S>
void emit(S& s, const std::string& v) {
    detail::emit_string(s, v);
}
template <class S>
void emit(S& s, bool v) {
    if (v)
        lit(s, "true");
    else
        lit(s, "false");
}
template <class S>
void emit(S& s, std::uint32_t v) {
    detail::emit_uint(s, v);
}
template <class S>
void emit(S& s, std::uint16_t v) {
    detail::emit_uint(s, v);
}
template <class S>
void emit(S& s, std::uint8_t v) {
    detail::emit_uint(s, v);
}
template <class S>
void emit(S& s, double v) {
    detail::emit_double(s, v);
}
template <class S>
void emit(S& s, const json_text& v) {
    s.put(v.text());
}
template <class S, class T>
void emit(S& s, const std::optional<T>& v) {
    if (v)
        emit(s, *v);
    else
        lit(s, "null");
}
template <class S, class T>
void emit(S& s, const std::vector<T>& v) {
    s.put('[');
    bool first = true;
    for (const auto& e : v) {
        if (!first) s.put(',');
        first = false;
        emit(s, e);
    }
    s.put(']');
}
template <class S>
void emit(S& s, const std::vector<bool>& v) {
    s.put('[');
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) s.put(',');
        emit(s, static_cast<bool>(v[i]));
    }
    s.put(']');
}
template <class S, class T, std::size_t N>
void emit(S& s, const std::array<T, N>& v) {
    s.put('[');
    for (std::size_t i = 0; i < N; ++i) {
        if (i) s.put(',');
        emit(s, v[i]);
    }
    s.put(']');
}
// Index maps: keys as decimal text, ascending.
template <class S, class V>
void emit(S& s, const std::map<std::uint32_t, V>& m) {
    s.put('{');
    bool first = true;
    for (const auto& [k, v] : m) {
        if (!first) s.put(',');
        first = false;
        s.put('"');
        detail::emit_uint(s, k);
        lit(s, "\":");
        emit(s, v);
    }
    s.put('}');
}
// Text maps: keys in ascending byte order, which is std::string's order.
template <class S>
void emit(S& s, const text_map& m) {
    s.put('{');
    bool first = true;
    for (const auto& [k, v] : m) {
        if (!first) s.put(',');
        first = false;
        detail::emit_string(s, k);
        s.put(':');
        detail::emit_string(s, v);
    }
    s.put('}');
}

// ---- records, members in declared order

template <class S>
void emit(S& s, const ArrayRef& v) {
    lit(s, "{\"range\":");
    emit(s, v.range);
    lit(s, ",\"dynamic\":");
    emit(s, v.dynamic);
    s.put('}');
}

// A sheet has up to millions of these: members at their default are left
// out (the readers take a missing member as its default), which makes a
// plain cell about a third of the size to send and parse.
template <class S>
void emit(S& s, const XlsxCell& v) {
    lit(s, "{\"c\":");
    emit(s, v.c);
    lit(s, ",\"r\":");
    emit(s, v.r);
    lit(s, ",\"src\":");
    emit(s, v.source());
    if (v.value) {
        lit(s, ",\"value\":");
        emit(s, v.value);
    }
    if (v.pending) lit(s, ",\"pending\":true");
    if (v.array) lit(s, ",\"array\":true");
    if (v.array_ref) {
        lit(s, ",\"array_ref\":");
        emit(s, v.array_ref);
    }
    if (v.link) lit(s, ",\"link\":true");
    if (const json_text* st = v.look()) {
        lit(s, ",\"style\":");
        emit(s, *st);
    }
    s.put('}');
}

// A sheet's cells in the reply are columns, not a record each: the page
// reads a million cells as a few arrays. `runs` places the cells in order as
// triples [row, first column, how many cells side by side from there];
// `src` holds each cell's text (a plain number as a number, its decimals in
// `places`, below); `style` each cell's place in `styles` plus one
// (0 for none; an empty list when no cell has a style), so a look many
// cells share travels once; the members most cells leave at their default
// are lists of the cells that have them (`value_at` with `value`,
// `flag_at` with `flag`: 1 pending, 2 array anchor, 4 link; `array_at`
// with `array_ref`).
struct style_places {
    std::vector<const json_text*> table;
    std::vector<std::uint32_t> place;  // per cell, 0 for none
};

style_places places_of(const std::vector<XlsxCell>& cells) {
    style_places out;
    std::unordered_map<const json_text*, std::uint32_t> by_look;
    std::unordered_map<std::string_view, std::uint32_t> by_text;
    bool any = false;
    for (const auto& c : cells) any = any || c.look();
    if (!any) return out;
    out.place.resize(cells.size());
    // Neighbours mostly share a look: the last one is asked first.
    const json_text* last = nullptr;
    std::uint32_t last_place = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const json_text* st = cells[i].look();
        if (!st) continue;
        if (st != last) {
            auto [at, fresh] = by_look.try_emplace(st, 0);
            if (fresh) {
                auto [t, made] = by_text.try_emplace(st->text(), std::uint32_t(out.table.size() + 1));
                if (made) out.table.push_back(st);
                at->second = t->second;
            }
            last = st;
            last_place = at->second;
        }
        out.place[i] = last_place;
    }
    return out;
}

template <class S, class Has>
void emit_sparse(S& s, const std::vector<XlsxCell>& cells, Has has) {
    s.put('[');
    bool first = true;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (!has(cells[i])) continue;
        if (!first) s.put(',');
        first = false;
        detail::emit_uint(s, i);
    }
    s.put(']');
}

template <class S, class Has, class Put>
void emit_sparse_values(S& s, const std::vector<XlsxCell>& cells, Has has, Put put) {
    s.put('[');
    bool first = true;
    for (const auto& c : cells) {
        if (!has(c)) continue;
        if (!first) s.put(',');
        first = false;
        put(c);
    }
    s.put(']');
}

std::uint32_t flags_of(const XlsxCell& c) { return (c.pending ? 1 : 0) | (c.array ? 2 : 0) | (c.link ? 4 : 0); }

// A cell text the page stores as a plain number without reading the text
// goes as that JSON number, which the page parses without making a million
// strings: an optional "-", digits without a needless leading 0, at most
// one "." with digits after it, at most 15 digits and 16 characters, and no
// signed zero (kept as typed). The decimals the text shows are what the page
// cannot tell from the number: a text with a "." is listed in `places`, and
// one whose decimals are all 0 stays a text, since its number reads as whole.
// Answers the places (0 for a whole number), or -1 for a text that stays one.
int number_places(std::string_view s) {
    const std::size_t n = s.size();
    if (n == 0 || n > 16) return -1;
    const std::size_t sign = s[0] == '-' ? 1 : 0;
    if (sign >= n || s[sign] < '0' || s[sign] > '9') return -1;
    if (s[sign] == '0' && sign + 1 < n && s[sign + 1] != '.') return -1;
    std::size_t dot = std::string_view::npos;
    bool nonzero = false, fraction = false;
    for (std::size_t j = sign; j < n; ++j) {
        const char ch = s[j];
        if (ch == '.' && dot == std::string_view::npos) {
            dot = j;
            continue;
        }
        if (ch < '0' || ch > '9') return -1;
        if (ch != '0') {
            nonzero = true;
            fraction = fraction || dot != std::string_view::npos;
        }
    }
    if (dot == n - 1) return -1;
    const std::size_t digits = n - sign - (dot == std::string_view::npos ? 0 : 1);
    if (digits > 15 || (sign && !nonzero)) return -1;
    if (dot == std::string_view::npos) return 0;
    return fraction ? static_cast<int>(n - dot - 1) : -1;
}

template <class S>
void emit_cells(S& s, const std::vector<XlsxCell>& cells) {
    lit(s, "{\"runs\":[");
    for (std::size_t i = 0; i < cells.size();) {
        std::size_t j = i + 1;
        while (j < cells.size() && cells[j].r == cells[i].r && cells[j].c == cells[j - 1].c + 1) ++j;
        if (i) s.put(',');
        detail::emit_uint(s, cells[i].r);
        s.put(',');
        detail::emit_uint(s, cells[i].c);
        s.put(',');
        detail::emit_uint(s, j - i);
        i = j;
    }
    lit(s, "],\"src\":[");
    std::vector<unsigned char> places;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i) s.put(',');
        const std::string& src = cells[i].source();
        const int p = number_places(src);
        if (p < 0) {
            detail::emit_string(s, src);
            continue;
        }
        s.put(src);
        if (p > 0) places.push_back(static_cast<unsigned char>(p));
    }
    lit(s, "],\"places\":[");
    for (std::size_t k = 0; k < places.size(); ++k) {
        if (k) s.put(',');
        detail::emit_uint(s, places[k]);
    }
    style_places st = places_of(cells);
    lit(s, "],\"styles\":[");
    for (std::size_t k = 0; k < st.table.size(); ++k) {
        if (k) s.put(',');
        s.put(st.table[k]->text());
    }
    lit(s, "],\"style\":[");
    for (std::size_t i = 0; i < st.place.size(); ++i) {
        if (i) s.put(',');
        detail::emit_uint(s, st.place[i]);
    }
    auto has_value = [](const XlsxCell& c) { return c.value.has_value(); };
    auto has_flag = [](const XlsxCell& c) { return flags_of(c) != 0; };
    auto has_array = [](const XlsxCell& c) { return c.array_ref.has_value(); };
    lit(s, "],\"value_at\":");
    emit_sparse(s, cells, has_value);
    lit(s, ",\"value\":");
    emit_sparse_values(s, cells, has_value, [&](const XlsxCell& c) { emit(s, *c.value); });
    lit(s, ",\"flag_at\":");
    emit_sparse(s, cells, has_flag);
    lit(s, ",\"flag\":");
    emit_sparse_values(s, cells, has_flag, [&](const XlsxCell& c) { detail::emit_uint(s, flags_of(c)); });
    lit(s, ",\"array_at\":");
    emit_sparse(s, cells, has_array);
    lit(s, ",\"array_ref\":");
    emit_sparse_values(s, cells, has_array, [&](const XlsxCell& c) { emit(s, *c.array_ref); });
    s.put('}');
}

template <class S>
void emit(S& s, const Frozen& v) {
    lit(s, "{\"rows\":");
    emit(s, v.rows);
    lit(s, ",\"cols\":");
    emit(s, v.cols);
    s.put('}');
}

template <class S>
void emit(S& s, const Run& v) {
    s.put('[');
    emit(s, v.first);
    s.put(',');
    emit(s, v.last);
    s.put(',');
    emit(s, v.style);
    s.put(']');
}

template <class S>
void emit(S& s, const Validation& v) {
    lit(s, "{\"ranges\":");
    emit(s, v.ranges);
    lit(s, ",\"kind\":");
    emit(s, v.kind);
    lit(s, ",\"operator\":");
    emit(s, v.operator_);
    lit(s, ",\"formula1\":");
    emit(s, v.formula1);
    lit(s, ",\"formula2\":");
    emit(s, v.formula2);
    lit(s, ",\"allow_blank\":");
    emit(s, v.allow_blank);
    lit(s, ",\"show_input\":");
    emit(s, v.show_input);
    lit(s, ",\"show_error\":");
    emit(s, v.show_error);
    lit(s, ",\"error_style\":");
    emit(s, v.error_style);
    lit(s, ",\"input_title\":");
    emit(s, v.input_title);
    lit(s, ",\"input_message\":");
    emit(s, v.input_message);
    lit(s, ",\"error_title\":");
    emit(s, v.error_title);
    lit(s, ",\"error_message\":");
    emit(s, v.error_message);
    lit(s, ",\"hide_dropdown\":");
    emit(s, v.hide_dropdown);
    s.put('}');
}

template <class S>
void emit(S& s, const CondRule& v) {
    lit(s, "{\"ranges\":");
    emit(s, v.ranges);
    lit(s, ",\"kind\":");
    emit(s, v.kind);
    lit(s, ",\"operator\":");
    emit(s, v.operator_);
    lit(s, ",\"formulas\":");
    emit(s, v.formulas);
    lit(s, ",\"text\":");
    emit(s, v.text);
    lit(s, ",\"rank\":");
    emit(s, v.rank);
    lit(s, ",\"percent\":");
    emit(s, v.percent);
    lit(s, ",\"bottom\":");
    emit(s, v.bottom);
    lit(s, ",\"below\":");
    emit(s, v.below);
    lit(s, ",\"equal_average\":");
    emit(s, v.equal_average);
    lit(s, ",\"std_dev\":");
    emit(s, v.std_dev);
    lit(s, ",\"stop\":");
    emit(s, v.stop);
    lit(s, ",\"look\":");
    emit(s, v.look);
    lit(s, ",\"points\":");
    emit(s, v.points);
    lit(s, ",\"colors\":");
    emit(s, v.colors);
    lit(s, ",\"hide_value\":");
    emit(s, v.hide_value);
    lit(s, ",\"reverse\":");
    emit(s, v.reverse);
    lit(s, ",\"strict\":");
    emit(s, v.strict);
    s.put('}');
}

template <class S>
void emit(S& s, const TableCol& v) {
    lit(s, "{\"name\":");
    emit(s, v.name);
    lit(s, ",\"total\":");
    emit(s, v.total);
    lit(s, ",\"total_label\":");
    emit(s, v.total_label);
    lit(s, ",\"total_formula\":");
    emit(s, v.total_formula);
    lit(s, ",\"formula\":");
    emit(s, v.formula);
    s.put('}');
}

template <class S>
void emit(S& s, const Table& v) {
    lit(s, "{\"name\":");
    emit(s, v.name);
    lit(s, ",\"range\":");
    emit(s, v.range);
    lit(s, ",\"header\":");
    emit(s, v.header);
    lit(s, ",\"totals\":");
    emit(s, v.totals);
    lit(s, ",\"style\":");
    emit(s, v.style);
    lit(s, ",\"first_col\":");
    emit(s, v.first_col);
    lit(s, ",\"last_col\":");
    emit(s, v.last_col);
    lit(s, ",\"row_stripes\":");
    emit(s, v.row_stripes);
    lit(s, ",\"col_stripes\":");
    emit(s, v.col_stripes);
    lit(s, ",\"autofilter\":");
    emit(s, v.autofilter);
    lit(s, ",\"columns\":");
    emit(s, v.columns);
    s.put('}');
}

template <class S>
void emit(S& s, const FilterColumn& v) {
    lit(s, "{\"col\":");
    emit(s, v.col);
    lit(s, ",\"list\":");
    emit(s, v.list);
    lit(s, ",\"blanks\":");
    emit(s, v.blanks);
    lit(s, ",\"custom\":");
    emit(s, v.custom);
    lit(s, ",\"or\":");
    emit(s, v.or_);
    s.put('}');
}

template <class S>
void emit(S& s, const SortCondition& v) {
    lit(s, "{\"col\":");
    emit(s, v.col);
    lit(s, ",\"descending\":");
    emit(s, v.descending);
    s.put('}');
}

template <class S>
void emit(S& s, const SortState& v) {
    lit(s, "{\"range\":");
    emit(s, v.range);
    lit(s, ",\"conditions\":");
    emit(s, v.conditions);
    lit(s, ",\"case_sensitive\":");
    emit(s, v.case_sensitive);
    s.put('}');
}

// The sort is left out when there is none.
template <class S>
void emit(S& s, const AutoFilter& v) {
    lit(s, "{\"range\":");
    emit(s, v.range);
    lit(s, ",\"columns\":");
    emit(s, v.columns);
    if (v.sort) {
        lit(s, ",\"sort\":");
        emit(s, *v.sort);
    }
    s.put('}');
}

template <class S>
void emit(S& s, const Page& v) {
    lit(s, "{\"paper_size\":");
    emit(s, v.paper_size);
    lit(s, ",\"landscape\":");
    emit(s, v.landscape);
    lit(s, ",\"scale\":");
    emit(s, v.scale);
    lit(s, ",\"fit_to_page\":");
    emit(s, v.fit_to_page);
    lit(s, ",\"fit_width\":");
    emit(s, v.fit_width);
    lit(s, ",\"fit_height\":");
    emit(s, v.fit_height);
    lit(s, ",\"margins\":");
    emit(s, v.margins);
    lit(s, ",\"print_gridlines\":");
    emit(s, v.print_gridlines);
    lit(s, ",\"print_headings\":");
    emit(s, v.print_headings);
    lit(s, ",\"center_h\":");
    emit(s, v.center_h);
    lit(s, ",\"center_v\":");
    emit(s, v.center_v);
    lit(s, ",\"header\":");
    emit(s, v.header);
    lit(s, ",\"footer\":");
    emit(s, v.footer);
    lit(s, ",\"print_area\":");
    emit(s, v.print_area);
    lit(s, ",\"repeat_rows\":");
    emit(s, v.repeat_rows);
    lit(s, ",\"repeat_cols\":");
    emit(s, v.repeat_cols);
    lit(s, ",\"row_breaks\":");
    emit(s, v.row_breaks);
    lit(s, ",\"col_breaks\":");
    emit(s, v.col_breaks);
    s.put('}');
}

template <class S>
void emit(S& s, const ChartSeriesIn& v) {
    lit(s, "{\"name\":");
    emit(s, v.name);
    lit(s, ",\"name_ref\":");
    emit(s, v.name_ref);
    lit(s, ",\"cat_ref\":");
    emit(s, v.cat_ref);
    lit(s, ",\"val_ref\":");
    emit(s, v.val_ref);
    lit(s, ",\"colour\":");
    emit(s, v.colour);
    lit(s, ",\"kind\":");
    emit(s, v.kind);
    lit(s, ",\"secondary\":");
    emit(s, v.secondary);
    s.put('}');
}

// `kept` only when the chart part was set aside, `kept_refused` only when true.
template <class S>
void emit(S& s, const ChartIn& v) {
    lit(s, "{\"type\":");
    emit(s, v.type);
    lit(s, ",\"stacked\":");
    emit(s, v.stacked);
    lit(s, ",\"title\":");
    emit(s, v.title);
    lit(s, ",\"title_deleted\":");
    emit(s, v.title_deleted);
    lit(s, ",\"legend\":");
    emit(s, v.legend);
    lit(s, ",\"x_title\":");
    emit(s, v.x_title);
    lit(s, ",\"y_title\":");
    emit(s, v.y_title);
    lit(s, ",\"x_min\":");
    emit(s, v.x_min);
    lit(s, ",\"x_max\":");
    emit(s, v.x_max);
    lit(s, ",\"y_min\":");
    emit(s, v.y_min);
    lit(s, ",\"y_max\":");
    emit(s, v.y_max);
    lit(s, ",\"y_grid\":");
    emit(s, v.y_grid);
    lit(s, ",\"y2_title\":");
    emit(s, v.y2_title);
    lit(s, ",\"y2_min\":");
    emit(s, v.y2_min);
    lit(s, ",\"y2_max\":");
    emit(s, v.y2_max);
    lit(s, ",\"series\":");
    emit(s, v.series);
    lit(s, ",\"from\":");
    emit(s, v.from);
    lit(s, ",\"to\":");
    emit(s, v.to);
    if (v.kept) {
        lit(s, ",\"kept\":");
        emit(s, *v.kept);
    }
    if (v.kept_refused) lit(s, ",\"kept_refused\":true");
    s.put('}');
}

template <class S>
void emit(S& s, const PictureIn& v) {
    lit(s, "{\"name\":");
    emit(s, v.name);
    lit(s, ",\"descr\":");
    emit(s, v.descr);
    lit(s, ",\"mime\":");
    emit(s, v.mime);
    lit(s, ",\"data\":");
    emit(s, v.data);
    lit(s, ",\"from\":");
    emit(s, v.from);
    lit(s, ",\"to\":");
    emit(s, v.to);
    s.put('}');
}

template <class S>
void emit(S& s, const LossItem& v) {
    lit(s, "{\"what\":");
    emit(s, v.what);
    lit(s, ",\"count\":");
    emit(s, v.count);
    lit(s, ",\"detail\":");
    emit(s, v.detail);
    lit(s, ",\"kept\":");
    emit(s, v.kept);
    s.put('}');
}

template <class S>
void emit(S& s, const PkgName& v) {
    lit(s, "{\"name\":");
    emit(s, v.name);
    lit(s, ",\"sheet\":");
    emit(s, v.sheet);
    lit(s, ",\"c1\":");
    emit(s, v.c1);
    lit(s, ",\"r1\":");
    emit(s, v.r1);
    lit(s, ",\"c2\":");
    emit(s, v.c2);
    lit(s, ",\"r2\":");
    emit(s, v.r2);
    lit(s, ",\"text\":");
    emit(s, v.text);
    s.put('}');
}

template <class S>
void emit(S& s, const Defaults& v) {
    lit(s, "{\"font_name\":");
    emit(s, v.font_name);
    lit(s, ",\"font_size\":");
    emit(s, v.font_size);
    lit(s, ",\"col_width_px\":");
    emit(s, v.col_width_px);
    lit(s, ",\"row_height_px\":");
    emit(s, v.row_height_px);
    s.put('}');
}

template <class S>
void emit(S& s, const TextName& v) {
    lit(s, "{\"name\":");
    emit(s, v.name);
    lit(s, ",\"sheet\":");
    emit(s, v.sheet);
    lit(s, ",\"text\":");
    emit(s, v.text);
    s.put('}');
}

// Only what differs from a plain style someone made is written.
template <class S>
void emit(S& s, const NamedStyle& v) {
    lit(s, "{\"name\":");
    emit(s, v.name);
    if (v.builtin) {
        lit(s, ",\"builtin\":");
        emit(s, *v.builtin);
    }
    if (v.hidden) lit(s, ",\"hidden\":true");
    if (v.custom_builtin) lit(s, ",\"custom_builtin\":true");
    lit(s, ",\"look\":");
    emit(s, v.look);
    s.put('}');
}

template <class S>
void emit(S& s, const ShapeLink& v) {
    lit(s, "{\"token\":");
    emit(s, v.token);
    lit(s, ",\"target\":");
    emit(s, v.target);
    lit(s, ",\"external\":");
    emit(s, v.external);
    s.put('}');
}

template <class S>
void emit(S& s, const ThreadComment& v) {
    lit(s, "{\"id\":");
    emit(s, v.id);
    lit(s, ",\"who\":");
    emit(s, v.who);
    lit(s, ",\"text\":");
    emit(s, v.text);
    s.put('}');
}

template <class S>
void emit(S& s, const ThreadRef& v) {
    lit(s, "{\"c\":");
    emit(s, v.c);
    lit(s, ",\"r\":");
    emit(s, v.r);
    lit(s, ",\"id\":");
    emit(s, v.id);
    lit(s, ",\"text\":");
    emit(s, v.text);
    lit(s, ",\"comments\":");
    emit(s, v.comments);
    s.put('}');
}

template <class S>
void emit(S& s, const OpaquePart& v) {
    lit(s, "{\"path\":");
    emit(s, v.path);
    lit(s, ",\"ct\":");
    emit(s, v.ct);
    lit(s, ",\"data\":");
    emit(s, v.data);
    s.put('}');
}

template <class S>
void emit(S& s, const OpaqueItem& v) {
    lit(s, "{\"kind\":");
    emit(s, v.kind);
    lit(s, ",\"sheet\":");
    emit(s, v.sheet);
    lit(s, ",\"part\":");
    emit(s, v.part);
    lit(s, ",\"xml\":");
    emit(s, v.xml);
    lit(s, ",\"id\":");
    emit(s, v.id);
    lit(s, ",\"threads\":");
    emit(s, v.threads);
    lit(s, ",\"links\":");
    emit(s, v.links);
    s.put('}');
}

template <class S>
void emit(S& s, const Opaque& v) {
    lit(s, "{\"parts\":");
    emit(s, v.parts);
    lit(s, ",\"items\":");
    emit(s, v.items);
    lit(s, ",\"macro_enabled\":");
    emit(s, v.macro_enabled);
    s.put('}');
}

// `opaque` only when something is kept, `styles` only when not empty.
template <class S>
void emit(S& s, const Calc& v) {
    lit(s, "{\"mode\":");
    emit(s, v.mode);
    lit(s, ",\"iterate\":");
    emit(s, v.iterate);
    lit(s, ",\"iterate_count\":");
    emit(s, v.iterate_count);
    lit(s, ",\"iterate_delta\":");
    emit(s, v.iterate_delta);
    lit(s, ",\"full_precision\":");
    emit(s, v.full_precision);
    lit(s, ",\"settings\":");
    emit(s, v.settings);
    lit(s, ",\"active\":");
    emit(s, v.active);
    lit(s, ",\"protect\":");
    emit(s, v.protect);
    lit(s, ",\"xnames\":");
    emit(s, v.xnames);
    if (v.opaque) {
        lit(s, ",\"opaque\":");
        emit(s, *v.opaque);
    }
    lit(s, ",\"custom\":");
    emit(s, v.custom);
    if (!v.styles.empty()) {
        lit(s, ",\"styles\":");
        emit(s, v.styles);
    }
    s.put('}');
}

// The reply's 26 members of a sheet.
template <class S>
void emit(S& s, const XlsxSheet& v) {
    lit(s, "{\"name\":");
    emit(s, v.name);
    lit(s, ",\"cells\":");
    emit_cells(s, v.cells);
    lit(s, ",\"widths\":");
    emit(s, v.widths);
    lit(s, ",\"heights\":");
    emit(s, v.heights);
    lit(s, ",\"frozen\":");
    emit(s, v.frozen);
    lit(s, ",\"col_styles\":");
    emit(s, v.col_styles);
    lit(s, ",\"row_styles\":");
    emit(s, v.row_styles);
    lit(s, ",\"merges\":");
    emit(s, v.merges);
    lit(s, ",\"page\":");
    emit(s, v.page);
    lit(s, ",\"hidden\":");
    emit(s, v.hidden);
    lit(s, ",\"very_hidden\":");
    emit(s, v.very_hidden);
    lit(s, ",\"settings\":");
    emit(s, v.settings);
    lit(s, ",\"default_col_px\":");
    emit(s, v.default_col_px);
    lit(s, ",\"default_row_px\":");
    emit(s, v.default_row_px);
    lit(s, ",\"tab_color\":");
    emit(s, v.tab_color);
    lit(s, ",\"hidden_rows\":");
    emit(s, v.hidden_rows);
    lit(s, ",\"hidden_cols\":");
    emit(s, v.hidden_cols);
    lit(s, ",\"row_levels\":");
    emit(s, v.row_levels);
    lit(s, ",\"col_levels\":");
    emit(s, v.col_levels);
    lit(s, ",\"protect\":");
    emit(s, v.protect);
    lit(s, ",\"validations\":");
    emit(s, v.validations);
    lit(s, ",\"autofilter\":");
    emit(s, v.autofilter);
    lit(s, ",\"conditional\":");
    emit(s, v.conditional);
    lit(s, ",\"tables\":");
    emit(s, v.tables);
    lit(s, ",\"charts_in\":");
    emit(s, v.charts_in);
    lit(s, ",\"pictures_in\":");
    emit(s, v.pictures_in);
    s.put('}');
}

template <class S>
void emit(S& s, const XlsxOut& v) {
    lit(s, "{\"sheets\":");
    emit(s, v.sheets);
    lit(s, ",\"problems\":");
    emit(s, v.problems);
    lit(s, ",\"names\":");
    emit(s, v.names);
    lit(s, ",\"lost\":");
    emit(s, v.lost);
    lit(s, ",\"title\":");
    emit(s, v.title);
    lit(s, ",\"author\":");
    emit(s, v.author);
    if (v.created) {
        lit(s, ",\"created\":");
        emit(s, *v.created);
    }
    lit(s, ",\"calc\":");
    emit(s, v.calc);
    lit(s, ",\"defaults\":");
    emit(s, v.defaults);
    lit(s, ",\"kind\":");
    emit(s, v.kind);
    s.put('}');
}

template <class T>
std::string write_any(const T& v, std::uint64_t size_hint = 0) {
    std::string out;
    {
        text_sink s{&out, size_hint};
        emit(s, v);
    }
    return out;
}

template <class T>
std::uint64_t count_any(const T& v) {
    count_sink s;
    emit(s, v);
    return s.n;
}

}  // namespace

std::string write_reply(const XlsxOut& book, std::uint64_t expected_size) {
    // Counting costs a tenth of writing and spares every regrowth of a
    // buffer that may be hundreds of megabytes.
    return write_any(book, expected_size ? expected_size : count_any(book));
}

std::uint64_t count_reply(const XlsxOut& book) { return count_any(book); }

std::string empty_reply_cells() {
    std::string out;
    {
        text_sink s{&out};
        emit_cells(s, std::vector<XlsxCell>{});
    }
    return out;
}

std::optional<std::string> reply_too_large(const XlsxOut& book, std::uint64_t limit) {
    return reply_too_large_count(count_any(book), limit);
}

std::optional<std::string> reply_too_large_count(std::uint64_t n, std::uint64_t limit) {
    if (n <= limit) return std::nullopt;
    return "this workbook is too large for the window to open: reading it gives about " +
           std::to_string(n / 1'000'000) + " MB of cells and formatting, and the window can take " +
           std::to_string(limit / 1'000'000) + " MB. It was not opened and the file is unchanged.";
}

std::string write_json(const XlsxSheet& v) { return write_any(v); }
std::string write_json(const XlsxCell& v) { return write_any(v); }
std::string write_json(const Calc& v) { return write_any(v); }
std::string write_json(const Defaults& v) { return write_any(v); }
std::string write_json(const PkgName& v) { return write_any(v); }
std::string write_json(const LossItem& v) { return write_any(v); }
std::uint64_t count_json(const XlsxSheet& v) { return count_any(v); }
std::uint64_t count_json(const XlsxCell& v) { return count_any(v); }
std::uint64_t count_json(const Calc& v) { return count_any(v); }

}  // namespace exchange
