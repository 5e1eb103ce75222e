#include "xlsx_import/package_losses.h"

#include "base/ascii.h"
#include <algorithm>
#include <vector>

#include "xlsx_package/package_parts.h"

namespace qiro::xlsx_import {

namespace {

bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

constexpr std::string_view passed = "";

}  // namespace

std::optional<std::string_view> part_loss_kind(std::string_view n) {
    if (ends(n, ".rels")) return passed;
    if (n == "xl/metadata.xml" || n == "docprops/app.xml" || n == "xl/calcchain.xml") return passed;
    if (n == "xl/connections.xml") return "data connections";
    if (n == "[content_types].xml" || n == "docprops/custom.xml" || n == "xl/sharedstrings.xml")
        return passed;
    if (starts(n, "docprops/thumbnail") || starts(n, "xl/charts/")) return passed;
    if (starts(n, "xl/chartsheets/")) return ends(n, ".xml") ? "chart sheets" : passed;
    if (starts(n, "xl/drawings/") || starts(n, "xl/comments") || starts(n, "xl/threadedcomments/"))
        return passed;
    if (starts(n, "xl/media/")) return "pictures";
    if (starts(n, "xl/persons/")) return passed;
    if (starts(n, "xl/pivottables/")) return "pivot tables";
    if (starts(n, "xl/pivotcache/")) return passed;
    if (starts(n, "xl/externallinks/")) return "links to other workbooks";
    if (n.find("vbaproject") != std::string_view::npos) return "macros";
    if (starts(n, "xl/tables/")) return passed;
    if (starts(n, "xl/embeddings/") || starts(n, "xl/activex/") || starts(n, "xl/ctrlprops/"))
        return "embedded objects and form controls";
    if (starts(n, "xl/slicers/") || starts(n, "xl/slicercaches/") || starts(n, "xl/timelines/") ||
        starts(n, "xl/timelinecaches/"))
        return "slicers and timelines";
    if (starts(n, "xl/printersettings/")) return "printer driver settings";
    if (starts(n, "xl/theme/")) return passed;
    return std::nullopt;
}

std::string other_content_place(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    std::string out;
    size_t shown = std::min<size_t>(names.size(), 8);
    for (size_t i = 0; i < shown; ++i) {
        if (i) out += ", ";
        out += names[i];
    }
    if (names.size() > 8) out += ", and " + std::to_string(names.size() - 8) + " more";
    return out;
}

void note_parts_not_read(const zip::package& pkg, const parts_taken& taken, uint64_t placed,
                         xlsx::LossReport& report) {
    std::vector<std::string> other;
    for (const auto& e : pkg.entries()) {
        std::string low = lower_ascii(e.name);
        if (taken.pictures.count(low) || taken.kept.count(low) || taken.read.count(low)) continue;
        if (ends(low, "/")) continue;  // a folder entry holds nothing
        auto kind = part_loss_kind(low);
        if (!kind) other.push_back(e.name);
        else if (!kind->empty()) xlsx::note_loss(report, *kind, 1);
    }
    uint64_t legacy = 0, threaded = 0;
    for (const auto& e : pkg.entries()) {
        std::string low = lower_ascii(e.name);
        if (!ends(low, ".xml")) continue;
        if (starts(low, "xl/comments")) legacy += xlsx::count_elements(pkg, e.name, {"comment"});
        else if (starts(low, "xl/threadedcomments/") && !taken.kept.count(low))
            threaded += xlsx::count_elements(pkg, e.name, {"threadedComment"});
    }
    auto clamp32 = [](uint64_t n) { return uint32_t(std::min<uint64_t>(n, UINT32_MAX)); };
    if (legacy > placed) xlsx::note_loss(report, "cell comments QiroSheet could not place", clamp32(legacy - placed));
    xlsx::note_loss(report, "threaded comments (shown as one note per thread, replies in the same note)",
                    clamp32(threaded));
    if (!other.empty()) {
        uint32_t n = clamp32(other.size());
        xlsx::note_loss(report, "other content in the file", n, other_content_place(std::move(other)));
    }
}

}  // namespace qiro::xlsx_import
