#pragma once
// The chart step of the export: a sheet's charts from the book written as
// native Excel charts through the xlsx writer. The writer draws one plot of
// one kind per chart; each chart that combines two kinds or reads some
// series against a secondary axis gets a plot plan, which the patch pass
// applies to the chart part afterwards.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chart_xml/split_plots.h"
#include "exchange/records.h"
#include "xlsx_export/result.h"
#include "xlsx_keep/kept_charts.h"

struct lxw_chart;
struct lxw_workbook;
struct lxw_worksheet;

namespace qiro::xlsx_export {

struct patch_lists;

// A ChartRef's sheet as the sheet is written, or none when the book has no
// sheet of exactly that name.
using sheet_name_resolver = std::function<std::optional<std::string>(std::string_view)>;

// The writer's chart kind (lxw_chart_type) for the page's type and stacking.
uint8_t chart_type_of(std::string_view type, const std::optional<std::string>& stacked);
// "column", "line", "area" and "scatter" mix with one another.
bool is_mixable_chart(std::string_view type);
bool is_pie_type_chart(std::string_view type);
// The type a series is drawn with: its kind when the chart is mixable and
// the kind is one of the mixable four, else the chart's type.
std::string series_chart_type(bool mixable, const exchange::ChartOut& chart,
                              const exchange::ChartSeriesOut& series);

// One series into the writer's chart; `type` is the type text it is drawn
// with. The series' sheet must resolve.
void build_chart(const sheet_name_resolver& names, bool mixable, bool pie_type, lxw_chart* chart,
                 const exchange::ChartSeriesOut& series, std::string_view type, bool markers_only);

// "#" characters, then three hex digits (each doubled) or six: the colour
// as 0xRRGGBB; anything else none.
std::optional<uint32_t> series_colour(std::string_view text);
// The text with the control characters XML cannot hold (all below U+0020
// but tab, line feed and carriage return) left out.
std::string xml_safe_text(std::string_view text);

// What the chart keeping needs of a written chart that carries `kept`: where
// it stands and what the part the writer made reads back as.
struct chart_placement {
    size_t sheet = 0;  // the sheet's position in the book
    uint32_t row = 0;
    uint16_t column = 0;
    uint32_t kept = 0;
    std::string type;
    std::optional<std::string> stacked;
    // The series written, in order, their sheets as written; `kind` is the
    // type each is drawn with and `secondary` whether it reads against the
    // secondary axis.
    std::vector<exchange::ChartSeriesOut> series;
    bool operator==(const chart_placement&) const = default;
};

// A series as the chart keeping compares it, its sheets as written; none
// when its values' sheet does not resolve.
std::optional<xlsx_keep::KeptSeriesEntry> kept_series_entry(const exchange::ChartOut& chart,
                                                            const exchange::ChartSeriesOut& series,
                                                            const sheet_name_resolver& names);
// The request to put the kept chart back over a chart the writer has
// accepted at this anchor; none for a chart without `kept`.
std::optional<xlsx_keep::ChartKeepEntry> chart_keep_entry(uint64_t sheet_number, uint32_t anchor_row,
                                                          uint16_t anchor_column, const exchange::ChartOut& chart,
                                                          const sheet_name_resolver& names);

// Inserts the charts of the book's sheet `index` into `ws`; the plans go to
// `lists.chart_plans` (by sheet number, one per chart written, in anchor
// order, only for sheets where some plan changes its part) and the placements of
// charts with `kept` to `lists.kept_charts`, their requests to
// `lists.chart_keeps`. A chart the writer refuses ends
// the export with "a chart on {}: {}".
status write_sheet_charts(lxw_workbook* wb, lxw_worksheet* ws, const exchange::XlsxOut& book,
                          size_t index, const std::vector<std::string>& written_names,
                          patch_lists& lists);

// The kept charts of the book put back into the finished package; the
// sheets are paired with `written_names` in book order.
result<std::vector<uint8_t>> restore_book_charts(std::vector<uint8_t> package, const exchange::XlsxOut& book,
                                                 const std::vector<std::string>& written_names,
                                                 const std::vector<xlsx_keep::ChartKeepEntry>& requests);

}  // namespace qiro::xlsx_export
