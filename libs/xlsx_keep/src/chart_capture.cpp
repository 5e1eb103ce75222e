// Keeping a chart the drawings reader read, whole, with its style and colour
// parts: every test passes before anything is added, so a refused chart
// leaves the state as it was.

#include "base/ascii.h"
#include "container/base64.h"
#include "xlsx_keep/capture.h"
#include "xlsx_keep/charts.h"
#include "xlsx_keep/xml_tests.h"
#include "xml/text.h"

namespace qiro::xlsx_keep {

namespace {

// Only the end of the type is compared, so the same kind of relationship is found under either the
// transitional or the strict namespace.
bool ends_with(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

struct new_part {
    std::string name;
    std::string_view type;
    std::string bytes;
};

}  // namespace

bool has_embedded_package(const std::vector<Relationship>& rels) {
    for (const auto& r : rels)
        if (ends_with(r.type, "/package") || ends_with(r.type, "/oleObject")) return true;
    return false;
}

std::optional<uint32_t> capture_charts(ChartKeepState& st, const zip::package& pkg, std::string_view chart_part,
                                       std::string_view chart, std::string_view sheet) {
    // Chart items are bounded by themselves and also together with the items captured before them.
    if (st.items.size() >= most_chart_items || st.items_before + st.items.size() >= 1000) return std::nullopt;
    if (!is_keepable_part_name(chart_part)) return std::nullopt;
    if (content_type_of(st.types, chart_part) != ct::chart) return std::nullopt;
    if (!chart_xml_keepable(chart)) return std::nullopt;

    std::vector<new_part> list;
    list.push_back({std::string(chart_part), ct::chart, std::string(chart)});
    std::string rels_name = rels_part_path(chart_part);
    // If no relationships bytes come back, the chart is stored alone, with no relationships part.
    if (auto rels_bytes = read_package_part(pkg, rels_name, chart_read_limit)) {
        auto rels = read_relationships(xml::repair_utf8(*rels_bytes));
        if (!rels || has_embedded_package(*rels) || !is_keepable_rels(rels_name, *rels_bytes)) return std::nullopt;
        for (const auto& r : *rels) {
            if (r.external) return std::nullopt;
            std::string target = resolve_part_target(chart_part, r.target);
            std::string type = content_type_of(st.types, target);
            // Only style and colour style targets are accepted. One relationship of another kind
            // refuses the whole chart, since dropping the target would leave its relationship
            // pointing at nothing.
            if (!is_chart_style_part(r.type, type) || !is_keepable_part_name(target)) return std::nullopt;
            auto bytes = read_package_part(pkg, target, chart_read_limit);
            if (!bytes || !chart_style_part_keepable(r.type, *bytes)) return std::nullopt;
            // new_part holds its type as a view, and `type` is a string that ends with this
            // iteration, so the view must point at the lasting constant instead.
            std::string_view known = type == ct::chart_style ? ct::chart_style : ct::chart_color_style;
            list.push_back({std::move(target), known, std::move(*bytes)});
        }
        // The relationships are stored as read; the repaired text above served only for the tests.
        list.push_back({rels_name, "", std::move(*rels_bytes)});
    }

    // A part kept before (a style shared with another chart) is not stored
    // again; nor is one named twice here, as a package holds a name once.
    std::vector<const new_part*> fresh;
    std::set<std::string> chosen;
    uint64_t sum = 0;
    for (const auto& p : list) {
        std::string low = lower_ascii(p.name);
        if (st.taken.count(low) || !chosen.insert(low).second) continue;
        // These pointers lead into `list`, which must not grow from here on.
        fresh.push_back(&p);
        sum += p.bytes.size();
    }
    // The limits are tested for all new parts at once, before the first change to the state. If a
    // chart's style is already taken, only the chart and its relationships part count.
    if (st.kept_bytes + sum > most_kept_bytes ||
        st.parts_before + st.parts.size() + fresh.size() > most_kept_parts)
        return std::nullopt;
    for (const new_part* p : fresh) {
        st.taken.insert(lower_ascii(p->name));
        st.parts.push_back({p->name, std::string(p->type), container::base64_encode(p->bytes)});
    }
    st.kept_bytes += sum;

    exchange::OpaqueItem item;
    item.kind = "chart";
    item.sheet = std::string(sheet);
    item.part = std::string(chart_part);
    // Ids start at 1 and follow the order of capture: the first chart finds an empty list and gets
    // 0 + 1.
    item.id = uint32_t(st.items.size() + 1);
    st.items.push_back(std::move(item));
    return st.items.back().id;
}

}  // namespace qiro::xlsx_keep
