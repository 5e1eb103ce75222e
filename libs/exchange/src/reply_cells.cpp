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
    auto runs = list(cols, "runs");
    if (runs.size() % 3) return bad("have a run without its column or count");
    for (std::size_t k = 0; k < runs.size(); k += 3) {
        auto r = index_of(runs[k]), c = index_of(runs[k + 1]), n = index_of(runs[k + 2]);
        if (!r || !c || !n || *c + *n > 4294967296.0) return bad("have a run that is not an index");
        for (std::uint64_t j = 0; j < *n; ++j) {
            XlsxCell& x = cells.emplace_back();
            x.r = static_cast<std::uint32_t>(*r);
            x.c = static_cast<std::uint32_t>(*c + j);
        }
    }
    auto src = list(cols, "src"), styles = list(cols, "styles"), style = list(cols, "style");
    if (src.size() != cells.size() || (!style.empty() && style.size() != cells.size()))
        return bad("have columns of different lengths");
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // A plain number goes as itself: its text is the number as written.
        auto s = src[i].type() == json_text::kind::number ? std::optional<std::string>(src[i].text()) : src[i].as_string();
        if (!s) return bad("have a text of the wrong kind");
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
