#pragma once
// The drawings of a sheet: each drawing part's anchors, read as a stream of
// events, and the pictures and charts they place on the sheet's cells.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/records.h"
#include "import_state/part_ops.h"
#include "xlsx_import/keep_state.h"
#include "xlsx_import/package_out.h"
#include "xlsx_package/loss_report.h"
#include "zip/package.h"

namespace qiro::xlsx_import {

// One anchor of a drawing part; lengths are EMUs / 9525, in pixels, unrounded.
struct DrawingAnchor {
    std::string kind;  // twoCellAnchor, oneCellAnchor or absoluteAnchor
    std::optional<std::array<double, 2>> ext;
    std::string name;
    std::string descr;
    std::optional<std::string> chart_rel;
    std::optional<std::string> embed_rel;
    exchange::corner from{};
    exchange::corner to{};
    std::array<double, 2> pos{};
    bool cropped = false;
    bool in_picture = false;
};

// The reading state of one drawing part. Only the open elements the rules
// look at keep their name; the others stand as `other`.
struct drawing_reading {
    enum class open : uint8_t { other, anchor_one_or_abs, anchor_abs, from, to, col, row, col_off, row_off };
    std::optional<DrawingAnchor> current;
    std::vector<open> stack;
    std::vector<DrawingAnchor> finished;  // with a chart or picture id, in end-tag order
    // When set, takes each finished anchor instead of the list, so a drawing
    // of a million anchors never holds them all.
    std::function<void(const DrawingAnchor&)> on_finished;
};

// One event of a drawing part through the anchor rules.
void drawing_event(drawing_reading& state, const import::part_event& ev);

// ---- Pictures

inline constexpr uint64_t picture_budget = 104'857'600;     // per workbook
inline constexpr uint64_t most_picture_bytes = 26'214'400;  // one picture
inline constexpr uint64_t most_picture_pixels = 100'000'000;

// "image/png" and the rest by the path's extension in any case; none for others.
std::optional<std::string_view> picture_mime(std::string_view path);

// Width and height from a PNG, GIF, BMP or JPEG header, whichever the bytes
// begin with; none when no header reads or a side is 0.
std::optional<std::array<uint64_t, 2>> picture_pixels(std::string_view bytes);

// ---- Charts

// The chart reader and the keeping of chart parts, as the chart step calls
// them; tests put their own in their place.
using chart_parser = std::function<std::optional<exchange::ChartIn>(std::string_view text)>;
using chart_keeper = std::function<std::optional<uint32_t>(
    KeepState& keep, const zip::package& pkg, std::string_view path, std::string_view text,
    std::string_view sheet)>;

// The chart part reader with `drawing_colour` as its colour rule.
std::optional<exchange::ChartIn> parse_chart_xml(std::string_view text);
// Keeps an unchanged chart part for the export and gives its identifier, or
// declines (xlsx_keep::capture_charts).
std::optional<uint32_t> capture_charts(KeepState& keep, const zip::package& pkg,
                                       std::string_view path, std::string_view text,
                                       std::string_view sheet);

inline constexpr uint64_t most_chart_bytes = 16'777'216;

inline constexpr std::string_view chart_not_drawn =
    "charts of a kind QiroSheet does not draw (radar, stock, bubble, surface, histogram, waterfall and the like)";
inline constexpr std::string_view chart_3d = "the 3-D look of charts (drawn flat)";
inline constexpr std::string_view chart_mixing =
    "charts mixing bars across, or slices, with another kind (drawn as one kind)";
inline constexpr std::string_view picture_cropped = "pictures cropped in Excel (kept whole)";

// What one chart part gave, read and parsed once per import.
struct chart_part_read {
    std::optional<exchange::ChartIn> chart;  // none: not drawn
    std::shared_ptr<const std::string> text;
    bool three_d = false;
    bool mixing = false;
};

// What one import's drawings share across sheets.
struct drawings_state {
    drawings_state(uint64_t& bytes, std::set<std::string>& used, const std::set<std::string>& kept,
                   KeepState& keep_state)
        : picture_bytes(bytes), used_media(used), kept_parts(kept), keep(keep_state) {}
    uint64_t& picture_bytes;
    std::set<std::string>& used_media;       // lower-cased media paths that became pictures
    const std::set<std::string>& kept_parts;  // lower-cased parts kept whole
    KeepState& keep;
    chart_parser parse = parse_chart_xml;
    chart_keeper capture = capture_charts;
    std::set<std::string> drawings_read;                // lower-cased drawing parts already read
    std::map<std::string, chart_part_read> charts_read;  // by lower-cased chart path
};

// Adds the pictures and charts of the sheet part `part`'s drawings to
// `sheet`; reports its losses and fails nothing.
void drawings_reader(const zip::package& pkg, const std::string& part, PackageSheet& sheet,
                     xlsx::LossReport& report, drawings_state& state);

}  // namespace qiro::xlsx_import
