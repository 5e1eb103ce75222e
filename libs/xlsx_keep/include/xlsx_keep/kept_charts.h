#pragma once
// Kept charts on export: an Excel chart the book still shows as it came
// goes back in place of the part the xlsx writer made for it, byte for byte
// as Excel wrote it but for its caches, which are written afresh from the
// cells. A chart that fails any test keeps the writer's rendering, silently.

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
#include "xlsx_keep/charts.h"
#include "xlsx_keep/package.h"
#include "xlsx_keep/package_edit.h"
#include "zip/package.h"

namespace qiro::xlsx_keep {

// One series of a written chart, its sheets as written.
struct KeptSeriesEntry {
    exchange::ChartRef values;
    std::string kind;  // the series' kind, else the chart's type
    std::optional<exchange::ChartRef> categories;
    // None, a text, or a reference; a reference whose sheet was not written
    // is the empty text.
    std::variant<std::monostate, std::string, exchange::ChartRef> name;
    bool secondary = false;
    bool operator==(const KeptSeriesEntry&) const = default;
};

// A written chart that stands for a kept chart part.
struct ChartKeepEntry {
    std::string type;
    std::vector<KeptSeriesEntry> series;
    std::optional<std::string> stacked;
    uint64_t sheet_number = 0;  // 1-based: "xl/worksheets/sheet{}.xml"
    uint32_t anchor_row = 0;
    uint32_t kept_id = 0;
    uint16_t anchor_column = 0;
    bool operator==(const ChartKeepEntry&) const = default;
};

// "$B$5" gives (1, 4): 1 to 3 letters and 1 to 7 digits, "$" anywhere
// before either, within A1:XFD1048576.
std::optional<std::pair<uint32_t, uint32_t>> parse_cell_reference(std::string_view text);
// "Sheet1!$B$5:$A$2" or "'It''s'!B2", corners ordered; no whole rows or
// columns, no other workbooks, no unions.
std::optional<exchange::ChartRef> parse_range_reference(std::string_view text);
// Both absent, or the text reads as the same rectangle on the same sheet
// (its name compared ignoring ASCII case).
bool reference_matches(const std::optional<std::string>& text, const std::optional<exchange::ChartRef>& ref);
// The chart part reads back as this chart: type, stacking, and every
// series' name, kind, axis and ranges.
bool chart_part_matches(std::string_view chart_text, const ChartKeepEntry& entry);

// A chart anchor of a sheet's drawing: its from cell (-1 when none) and the
// chart part it shows.
struct DrawingChart {
    int32_t column = -1;
    int32_t row = -1;
    std::string chart_part;
    bool operator==(const DrawingChart&) const = default;
};
// The first internal chart relationship of this id.
const Relationship* find_chart_relationship(const std::vector<Relationship>& rels, std::string_view id);
// The chart anchors of sheet N's first internal drawing, in document order,
// each pointing at an entry the package holds; never fails, a problem
// gives a shorter list.
std::vector<DrawingChart> drawing_charts_of_sheet(const zip::package& pkg,
                                                  const std::set<std::string, std::less<>>& entry_names,
                                                  uint64_t sheet_number);

// The exported sheets with the names they were written under, in book order.
using NamedSheets = std::vector<std::pair<std::string, const exchange::XlsxSheet*>>;

// The values of the cells some request's series reads, by lower-cased sheet
// name; a written sheet some request refers to has a map, maybe empty.
ChartCellValues chart_cell_values(const std::vector<ChartKeepEntry>& requests, const NamedSheets& sheets);
// The chart text with every cache of a series reference written afresh
// from the values (or dropped when it cannot be); nothing when the text
// does not read to its end.
std::optional<std::string> refresh_chart_caches(std::string_view chart_text, const ChartCellValues& values);

// A chart style or colour part that goes along with a kept chart.
struct GatheredPart {
    std::string type;  // the relationship type
    std::string ct;
    std::string bytes;
};
// The style and colour parts of the kept chart `chart_part` as its kept
// relationships name them; nothing when any of it may not go back.
std::optional<std::vector<GatheredPart>> gather_chart_companions(std::string_view chart_part,
                                                                 const std::vector<exchange::OpaquePart>& parts);

// The parts and content types a restore adds.
struct ChartAdditions {
    uint32_t next_style = 0;
    uint32_t next_colour = 0;
    std::vector<std::pair<std::string, std::string>> parts;  // path, bytes
    std::vector<std::pair<std::string, std::string>> types;  // path, content type
};
// The gathered parts under fresh numbers; gives the chart's relationships
// text.
std::string name_chart_companions(const std::vector<GatheredPart>& gathered, ChartAdditions& adds);
// "[Content_Types].xml" with an override for each added part before its
// first "</Types>".
restore_result<std::string> complete_content_types(const zip::package& pkg,
                                                   const std::vector<std::pair<std::string, std::string>>& types);

// The package with every kept chart that still fits put back; the package
// as it came when none is (unopened when no request or chart item exists).
restore_result<std::vector<uint8_t>> restore_kept_charts(std::vector<uint8_t> package,
                                                         const exchange::Opaque& opaque,
                                                         const std::vector<ChartKeepEntry>& requests,
                                                         const NamedSheets& sheets);

}  // namespace qiro::xlsx_keep
