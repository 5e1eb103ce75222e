// Putting kept Excel charts back over the charts the writer made.

#include <algorithm>

#include "xlsx_keep/kept_charts.h"
#include "xml/text.h"

namespace qiro::xlsx_keep {

namespace {

// Upper limit on the opaque items searched for each request; a kept chart listed after the first
// 1000 is not found.
constexpr size_t most_looked_items = 1000;

restore_error failed(std::string text) { return restore_error{std::move(text)}; }

// The largest N of "xl/charts/{stem}N.xml" among the entries; 0 when none.
uint32_t largest_number(const std::set<std::string, std::less<>>& names, std::string_view stem) {
    // Starting at 0 makes the first added part number 1 when the package has no part with this
    // stem.
    uint32_t top = 0;
    for (const std::string& n : names)
        if (auto k = numbered_part_number(n, stem)) top = std::max(top, *k);
    return top;
}

}  // namespace

// Collects the style and colour parts that the kept chart's relationships name. An empty list
// means the chart has no relationships part and can be kept alone; nullopt means that something
// about them is not acceptable and the caller must leave the chart out.
std::optional<std::vector<GatheredPart>> gather_chart_companions(std::string_view chart_part,
                                                                 const std::vector<exchange::OpaquePart>& parts) {
    std::vector<GatheredPart> out;
    std::string rels_path = rels_part_path(chart_part);
    auto rels_part = find_kept_part(parts, rels_path);
    if (!rels_part) return out;
    // The relationships part must carry no content type of its own, and its targets must pass the
    // name and type rules for charts.
    if (!rels_part->ct.empty() || !is_keepable_rels(rels_path, rels_part->bytes)) return std::nullopt;
    auto rels = read_relationships(xml::repair_utf8(rels_part->bytes));
    if (!rels) return std::nullopt;
    std::set<std::string> seen;
    for (const Relationship& r : *rels) {
        // A second relationship of the same type is refused, so the result holds at most one style
        // and one colour part.
        if (r.external || !seen.insert(r.type).second) return std::nullopt;
        auto part = find_kept_part(parts, resolve_part_target(chart_part, r.target));
        if (!part) return std::nullopt;
        // The relationship type and the content type of the part must agree; a style relationship
        // to a colour part is refused.
        bool style = r.type == rel::chart_style && part->ct == ct::chart_style;
        bool colour = r.type == rel::chart_color_style && part->ct == ct::chart_color_style;
        if (!style && !colour) return std::nullopt;
        if (!chart_style_part_keepable(r.type, part->bytes)) return std::nullopt;
        out.push_back({r.type, std::move(part->ct), std::move(part->bytes)});
    }
    return out;
}

// Gives the companions fresh names, queues their bytes and content types in adds, and returns the
// text of a relationships part that points at them. The targets are bare file names because the
// chart lies in xl/charts/ as well.
std::string name_chart_companions(const std::vector<GatheredPart>& gathered, ChartAdditions& adds) {
    std::string text = empty_relationships_text;
    // Cuts off the closing tag so that entries can be appended; it relies on the empty text ending
    // in exactly that tag, which the return puts back.
    text.erase(text.size() - std::string_view("</Relationships>").size());
    size_t k = 0;
    for (const GatheredPart& g : gathered) {
        // The counters hold the last number in use and are raised first: with style3.xml present,
        // the next one is style4.xml.
        std::string name = g.type == rel::chart_style ? "style" + std::to_string(++adds.next_style) + ".xml"
                                                      : "colors" + std::to_string(++adds.next_colour) + ".xml";
        text += "<Relationship Id=\"rId" + std::to_string(++k) + "\" Type=\"" + g.type + "\" Target=\"" + name +
                "\"/>";
        adds.parts.push_back({"xl/charts/" + name, g.bytes});
        adds.types.push_back({"xl/charts/" + name, g.ct});
    }
    return text + "</Relationships>";
}

// Returns the content types text with one Override per added part, placed just before the closing
// tag. The paths come without a leading slash, which PartName needs, so it is added here.
restore_result<std::string> complete_content_types(const zip::package& pkg,
                                                   const std::vector<std::pair<std::string, std::string>>& types) {
    auto text = read_package_entry(pkg, "[Content_Types].xml");
    if (!text) return failed("[Content_Types].xml is missing");
    std::string entries;
    for (const auto& [path, ct] : types) entries += "<Override PartName=\"/" + path + "\" ContentType=\"" + ct + "\"/>";
    size_t at = text->find("</Types>");
    if (at == std::string::npos) return failed("[Content_Types].xml has no end");
    text->insert(at, entries);
    return std::move(*text);
}

// For each request, finds the written chart at the anchor cell, finds the kept chart by id, and
// puts the kept one under the written one's name with refreshed caches. A request that fails a
// test is skipped and its written chart stays; only trouble with the package as a whole gives an
// error.
restore_result<std::vector<uint8_t>> restore_kept_charts(std::vector<uint8_t> package,
                                                         const exchange::Opaque& opaque,
                                                         const std::vector<ChartKeepEntry>& requests,
                                                         const NamedSheets& sheets) {
    auto is_chart = [](const exchange::OpaqueItem& i) { return i.kind == "chart"; };
    if (requests.empty() || std::none_of(opaque.items.begin(), opaque.items.end(), is_chart)) return package;

    if (auto end = zip::check_zip_end_bytes(package); !end) return failed("i/o error: " + end.error().message);
    auto opened = zip::package::open_bytes(package);
    if (!opened) return failed(zip_error_text(opened.error()));
    const zip::package& pkg = *opened;
    std::set<std::string, std::less<>> names;
    for (const zip::entry& e : pkg.entries()) names.insert(e.name);

    ChartCellValues values = chart_cell_values(requests, sheets);
    ChartAdditions adds;
    // Starting from the largest numbers already in the package keeps added style and colour parts
    // from taking the name of an existing one.
    adds.next_style = largest_number(names, "xl/charts/style");
    adds.next_colour = largest_number(names, "xl/charts/colors");
    std::map<uint64_t, std::vector<DrawingChart>> drawn;
    std::map<std::string, std::string, std::less<>> replacements;
    size_t kept = 0;

    const size_t looked = std::min(opaque.items.size(), most_looked_items);
    for (const ChartKeepEntry& q : requests) {
        auto at = drawn.find(q.sheet_number);
        // The charts of a sheet are looked up once and shared by later requests for the same
        // sheet.
        if (at == drawn.end())
            at = drawn.emplace(q.sheet_number, drawing_charts_of_sheet(pkg, names, q.sheet_number)).first;
        const std::vector<DrawingChart>& charts = at->second;
        auto here = [&](const DrawingChart& d) {
            // The sign is tested before the cast, since a negative row would turn into a large
            // unsigned one.
            return d.column == int32_t(q.anchor_column) && d.row >= 0 && uint32_t(d.row) == q.anchor_row;
        };
        auto found = std::find_if(charts.begin(), charts.end(), here);
        // Exactly one chart may be anchored at the cell; with two there is no telling which of
        // them the request means.
        if (found == charts.end() || std::find_if(std::next(found), charts.end(), here) != charts.end()) continue;
        const std::string& written = found->chart_part;
        // An earlier request has already replaced this chart part, and the first one wins.
        if (replacements.contains(written)) continue;
        auto written_text = read_package_entry(pkg, written);
        // The written chart must still show what the request describes, otherwise the kept chart
        // would cover a different one.
        if (!written_text || !chart_part_matches(*written_text, q)) continue;

        const exchange::OpaqueItem* item = nullptr;
        size_t matching = 0;
        for (size_t i = 0; i < looked; ++i) {
            const exchange::OpaqueItem& it = opaque.items[i];
            if (it.kind == "chart" && it.id == q.kept_id) {
                item = &it;
                ++matching;
            }
        }
        // The id must be found exactly once among the items looked at; on a duplicate the written
        // chart stays.
        if (matching != 1 || !item->part) continue;
        const std::string& own = *item->part;
        if (!is_keepable_part_name(own) || !numbered_part_number(own, "xl/charts/chart")) continue;
        auto chart = find_kept_part(opaque.parts, own);
        if (!chart || chart->ct != ct::chart || !xml::is_valid_utf8(chart->bytes) || !chart_xml_keepable(chart->bytes))
            continue;
        auto companions = gather_chart_companions(own, opaque.parts);
        // The kept chart is held against the same entry as the written one, so the two agree with
        // each other in type, series and references.
        if (!companions || !chart_part_matches(chart->bytes, q)) continue;
        auto refreshed = refresh_chart_caches(chart->bytes, values);
        if (!refreshed || !is_single_root_xml(*refreshed)) continue;

        // Comes after the last test because it raises the counters and queues parts: a chart
        // refused earlier leaves no unreferenced part behind.
        std::string rels = name_chart_companions(*companions, adds);
        // The relationships go beside the written chart's name, not the kept one's, as that is
        // where the chart's bytes will be.
        if (!companions->empty()) replacements.insert_or_assign(rels_part_path(written), std::move(rels));
        replacements.insert_or_assign(written, std::move(*refreshed));
        ++kept;
    }
    if (kept == 0) return package;

    // Only added companions need new content types; a replaced chart keeps its part name and so
    // its existing entry.
    if (!adds.types.empty()) {
        auto types = complete_content_types(pkg, adds.types);
        if (!types) return types.error();
        replacements.insert_or_assign("[Content_Types].xml", std::move(types).value());
    }
    std::map<std::string, std::string_view, std::less<>> put;
    // The views point into replacements and adds.parts, so neither may change or go away before
    // rebuild_package returns.
    for (const auto& [name, text] : replacements) put.emplace(name, text);
    std::vector<std::pair<std::string_view, std::string_view>> more;
    for (const auto& [name, bytes] : adds.parts) more.push_back({name, bytes});
    return rebuild_package(pkg, package, put, more);
}

}  // namespace qiro::xlsx_keep
