#pragma once
// Charts kept whole: which chart parts and chart style parts may be kept,
// the keeping of a chart the drawings reader read (so that, unchanged, it
// goes back as Excel wrote it), and the series caches written afresh from
// the workbook's cells when a kept chart is exported.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "exchange/records.h"
#include "xlsx_keep/package.h"
#include "zip/package.h"

namespace qiro::xlsx_keep {

// What the drawings reader's chart keeping adds to one import's kept
// content, started from what the capture kept before it.
struct ChartKeepState {
    std::vector<exchange::OpaquePart> parts;
    std::vector<exchange::OpaqueItem> items;
    ContentTypes types;
    uint64_t kept_bytes = 0;      // raw bytes kept, the capture's included
    std::set<std::string> taken;  // kept part names, ASCII lower-cased
    size_t parts_before = 0;
    size_t items_before = 0;
};

inline constexpr size_t most_chart_items = 256;

// Keeps the chart part `chart_part` (its bytes `chart` as the drawings
// reader read them) with its relationships and its style and colour parts,
// and gives the new item's id (1, 2, 3 ... in one import); nothing when any
// of it may not be kept or a limit would be passed, the state unchanged.
std::optional<uint32_t> capture_charts(ChartKeepState& state, const zip::package& pkg,
                                       std::string_view chart_part, std::string_view chart,
                                       std::string_view sheet);

// Some relationship is an embedded package or OLE object.
bool has_embedded_package(const std::vector<Relationship>& rels);

// A chartSpace that points nowhere outside itself: no external data, no
// pivot source, no drawn shapes, no reference into another workbook in a
// formula, no attribute naming a part by relationship id; at most 16 MiB.
bool chart_xml_keepable(std::string_view bytes);
// The prefixes a text binds to a relationships namespace; nothing when it
// does not read.
std::optional<std::set<std::string>> rel_namespace_prefixes(std::string_view text);
// A chart style ("chartStyle") or colour style ("colorStyle") part for its
// relationship type, valid UTF-8, naming no part by relationship id.
bool chart_style_part_keepable(std::string_view rel_type, std::string_view bytes);

// A cell's value as the export collects them for chart caches.
using ChartCellValue = std::variant<double, std::string>;
// Sheet name -> (column, row), 0-based -> value.
using ChartCellValues = std::map<std::string, std::map<std::pair<uint32_t, uint32_t>, ChartCellValue>>;

inline constexpr uint64_t most_cache_points = 100000;

// A numCache or strCache element for one series range (one row or one
// column of at most 100,000 cells) from the cells' values; nothing when the
// prefix is not a plain name, the sheet is unknown or the range is not one
// line.
std::optional<std::string> rebuild_chart_cache(std::string_view prefix, bool number_cache,
                                               std::optional<std::string_view> format_code,
                                               const std::optional<exchange::ChartRef>& ref,
                                               const ChartCellValues& values);

}  // namespace qiro::xlsx_keep
