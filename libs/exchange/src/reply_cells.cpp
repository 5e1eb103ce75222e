#include <cmath>

#include "exchange/reply.h"

namespace exchange {
namespace {

error bad(std::string why) { return error{"cells", 0, "the reply's cells " + why}; }

std::optional<std::uint64_t> index_of(const json_text& v) {
    auto n = v.as_number();
    if (!n || *n < 0 || *n > 4294967295.0 || std::floor(*n) != *n) return std::nullopt;
    return static_cast<std::uint64_t>(*n);
}

std::vector<json_text> list(const json_text& cols, std::string_view key) {
    auto m = cols.member(key);
    return m ? m->elements() : std::vector<json_text>{};
}

}  // namespace

result<std::vector<XlsxCell>> read_reply_cells(std::string_view text) {
    auto parsed = json_text::parse(text);
    if (!parsed) return parsed.err();
    const json_text& cols = *parsed;
    if (cols.type() != json_text::kind::object) return bad("are not an object");
    std::vector<XlsxCell> cells;
    auto rows = list(cols, "rows");
    if (rows.size() % 2) return bad("have a row without its count");
    for (std::size_t k = 0; k < rows.size(); k += 2) {
        auto r = index_of(rows[k]), n = index_of(rows[k + 1]);
        if (!r || !n) return bad("have a row that is not an index");
        for (std::uint64_t j = 0; j < *n; ++j) cells.emplace_back().r = static_cast<std::uint32_t>(*r);
    }
    auto c = list(cols, "c"), src = list(cols, "src"), styles = list(cols, "styles"), style = list(cols, "style");
    if (c.size() != cells.size() || src.size() != cells.size() || (!style.empty() && style.size() != cells.size()))
        return bad("have columns of different lengths");
    for (std::size_t i = 0; i < cells.size(); ++i) {
        auto col = index_of(c[i]);
        auto s = src[i].as_string();
        if (!col || !s) return bad("have a column or text of the wrong kind");
        cells[i].c = static_cast<std::uint32_t>(*col);
        cells[i].src = std::move(*s);
        if (style.empty()) continue;
        auto k = index_of(style[i]);
        if (!k || *k > styles.size()) return bad("name a style that is not listed");
        if (*k) cells[i].style = styles[*k - 1];
    }
    // Lists of the cells that carry a member, beside the member's values.
    auto each = [&](std::string_view at_key, std::string_view key, auto take) -> std::optional<error> {
        auto at = list(cols, at_key), vals = list(cols, key);
        if (at.size() != vals.size()) return bad("have a list of cells of another length than its values");
        for (std::size_t k = 0; k < at.size(); ++k) {
            auto i = index_of(at[k]);
            if (!i || *i >= cells.size()) return bad("name a cell that is not there");
            if (!take(cells[*i], vals[k])) return bad("have a member of the wrong kind");
        }
        return std::nullopt;
    };
    if (auto e = each("value_at", "value", [](XlsxCell& x, const json_text& v) { x.value = v; return true; })) return *e;
    if (auto e = each("flag_at", "flag", [](XlsxCell& x, const json_text& v) {
            auto f = index_of(v);
            if (!f) return false;
            x.pending = *f & 1;
            x.array = *f & 2;
            x.link = *f & 4;
            return true;
        }))
        return *e;
    if (auto e = each("array_at", "array_ref", [](XlsxCell& x, const json_text& v) {
            auto range = v.member("range");
            auto dynamic = v.member("dynamic");
            auto g = range ? range->elements() : std::vector<json_text>{};
            if (g.size() != 4 || !dynamic || !dynamic->as_bool()) return false;
            ArrayRef ref;
            for (int j = 0; j < 4; ++j) {
                auto n = index_of(g[j]);
                if (!n) return false;
                ref.range[j] = static_cast<std::uint32_t>(*n);
            }
            ref.dynamic = *dynamic->as_bool();
            x.array_ref = ref;
            return true;
        }))
        return *e;
    return cells;
}

}  // namespace exchange
