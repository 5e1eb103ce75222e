// The kept-chart restore on export: a 1,000,000-cell sheet and 256 kept
// charts, each with its style and colour parts and a cache of 100,000
// points, put back over the writer's charts with their caches written
// afresh. Timed beside the floor, in the same run: the same chart texts
// decoded and copied unchanged through the tokenizer, and the package
// rebuilt with those copies in place of the writer's charts and every
// other entry copied raw.
//
//   bench_keep_charts [POINTS [CHARTS]]
//
// Prints one figure per line: seconds of each (best of 3) and the ratio.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "container/base64.h"
#include "xlsx_export/chart_export.h"
#include "xlsx_export/write_workbook.h"
#include "xlsx_keep/kept_charts.h"
#include "xml/tokenizer.h"

namespace {

using namespace qiro;

// Builds a workbook and its record of kept chart parts in memory, has the writer make the package
// once, and then times restore_kept_charts and a simpler floor on fresh copies of that package.
// Chart k is tied together across the structures by position and number: its request is at index
// k, its parts start at k * 4, and its kept number and part name use k + 1. The floor finds its
// chart texts by that position alone, so the order in which parts are pushed must not change.
constexpr uint32_t cols = 10, rows = 100000;
// The style and colour constants below are built from this one, so it has to stay above them:
// globals in a file are initialised in the order they are written.
const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Excel's part for a column chart of one series over column `col`.
std::string excel_chart(uint32_t col, uint32_t points) {
    // One letter is enough because callers pass k % cols, which stays within 0 to 9 and so A to J.
    // Column 1 with 3 points gives the reference Data!$B$1:$B$3.
    std::string letter(1, char('A' + col));
    std::string o = decl +
                    "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
                    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:roundedCorners val=\"0\"/>"
                    "<c:chart><c:autoTitleDeleted val=\"1\"/><c:plotArea><c:barChart><c:barDir val=\"col\"/>"
                    "<c:grouping val=\"clustered\"/><c:varyColors val=\"0\"/><c:ser><c:idx val=\"0\"/>"
                    "<c:order val=\"0\"/><c:val><c:numRef><c:f>Data!$" + letter + "$1:$" + letter + "$" +
                    std::to_string(points) + "</c:f><c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"" +
                    std::to_string(points) + "\"/>";
    // Cached values cycle below 1000 and end in .5: point 200 is 1400 % 1000, so 400.5. The sheet
    // holds whole numbers, so no cached point equals its cell and the cache is stale from the
    // start.
    for (uint32_t i = 0; i < points; ++i)
        o += "<c:pt idx=\"" + std::to_string(i) + "\"><c:v>" + std::to_string(i * 7 % 1000) + ".5</c:v></c:pt>";
    return o + "</c:numCache></c:numRef></c:val></c:ser><c:gapWidth val=\"150\"/><c:axId val=\"1\"/>"
               "<c:axId val=\"2\"/></c:barChart><c:catAx><c:axId val=\"1\"/><c:axPos val=\"b\"/><c:crossAx val=\"2\"/>"
               "</c:catAx><c:valAx><c:axId val=\"2\"/><c:axPos val=\"l\"/><c:crossAx val=\"1\"/></c:valAx>"
               "</c:plotArea><c:plotVisOnly val=\"1\"/></c:chart></c:chartSpace>";
}

const std::string style_xml =
    decl + "<cs:chartStyle xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/chartStyle\" id=\"201\"/>";
const std::string colour_xml =
    decl + "<cs:colorStyle xmlns:cs=\"http://schemas.microsoft.com/office/drawing/2012/chartStyle\" meth=\"cycle\" id=\"10\"/>";

// f does its own timing and returns seconds, which lets each caller leave its setup and its checks
// outside the clock.
template <class F>
double best_of_3(F&& f) {
    double best = 1e30;
    for (int i = 0; i < 3; ++i) best = std::min(best, f());
    return best;
}

double since(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t points = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 10)) : rows;
    uint32_t charts = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 256;
    // At least 1, because points - 1 further down is unsigned and would wrap at 0; at most rows,
    // so that the series stays on filled cells. An argument that is not a number parses as 0 and
    // becomes 1.
    points = std::clamp<uint32_t>(points, 1, rows);

    exchange::XlsxOut book;
    exchange::XlsxSheet sheet;
    sheet.name = "Data";
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < cols; ++c) {
            exchange::XlsxCell cell;
            cell.c = c;
            cell.r = r;
            cell.src = std::to_string(r + c);
            cell.value = exchange::json_text::integer(r + c);
            sheet.cells.push_back(std::move(cell));
        }
    exchange::Opaque opaque;
    for (uint32_t k = 0; k < charts; ++k) {
        exchange::ChartOut chart;
        chart.type = "column";
        // Charts stand to the right of the data, 15 rows tall and 20 rows apart, so they do not
        // overlap: chart 2 runs from row 40 to row 55.
        chart.from = {double(cols + 1), double(k * 20), 0, 0};
        chart.to = {double(cols + 9), double(k * 20 + 15), 0, 0};
        // Numbers start at 1 and match the one given to the opaque item below, which links this
        // chart to its kept part.
        chart.kept = k + 1;
        exchange::ChartSeriesOut s;
        // Columns and rows count from 0 here, so rows 0 to points - 1 are the same range as $1 to
        // $points in the chart's XML. Chart 13 reads column 3, which is D.
        s.values = {"Data", k % cols, 0, k % cols, points - 1};
        s.name = "Series 1";
        chart.series.push_back(s);
        sheet.charts.push_back(chart);
        std::string n = std::to_string(k + 1);
        opaque.items.push_back({"chart", "Data", "xl/charts/chart" + n + ".xml", std::nullopt, k + 1, {}, {}});
        // Each chart pushes four parts in a fixed order: the chart, its relationships, its style
        // and its colours. Their data is held as base64 text.
        opaque.parts.push_back({"xl/charts/chart" + n + ".xml", std::string(xlsx_keep::ct::chart),
                                container::base64_encode(excel_chart(k % cols, points))});
        // The targets are bare file names because a relationship target is resolved against the
        // folder of the part that owns it, here xl/charts.
        opaque.parts.push_back(
            {"xl/charts/_rels/chart" + n + ".xml.rels", "",
             container::base64_encode(decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                             "<Relationship Id=\"rId1\" Type=\"" + std::string(xlsx_keep::rel::chart_style) +
                                             "\" Target=\"style" + n + ".xml\"/><Relationship Id=\"rId2\" Type=\"" +
                                             std::string(xlsx_keep::rel::chart_color_style) + "\" Target=\"colors" + n +
                                             ".xml\"/></Relationships>")});
        opaque.parts.push_back({"xl/charts/style" + n + ".xml", std::string(xlsx_keep::ct::chart_style),
                                container::base64_encode(style_xml)});
        opaque.parts.push_back({"xl/charts/colors" + n + ".xml", std::string(xlsx_keep::ct::chart_color_style),
                                container::base64_encode(colour_xml)});
    }
    book.sheets.push_back(std::move(sheet));
    // The package as the export has it when the restore starts: written
    // without the kept record, which the restore is handed on its own.
    auto built = xlsx_export::build_workbook_package("bench.xlsx", book);
    if (!built) {
        std::fprintf(stderr, "%s\n", built.message().c_str());
        return 1;
    }
    std::vector<uint8_t> package = std::move(built).value();

    std::vector<std::string> written = {"Data"};
    // The sheet keeps its name in the package, so the resolver maps "Data" to itself and answers
    // nothing for other names.
    xlsx_export::sheet_name_resolver names = [](std::string_view n) -> std::optional<std::string> {
        if (n == "Data") return std::string(n);
        return std::nullopt;
    };
    std::vector<xlsx_keep::ChartKeepEntry> requests;
    for (uint32_t k = 0; k < charts; ++k)
        requests.push_back(*xlsx_export::chart_keep_entry(1, k * 20, cols + 1, book.sheets[0].charts[k], names));
    // This holds a pointer into book.sheets, so no sheet may be added to the book from here on:
    // growing the vector could move the one pointed at.
    xlsx_keep::NamedSheets sheets = {{"Data", &book.sheets[0]}};
    uint64_t chart_bytes = 0;
    // The decoded size is summed, since base64 text is about a third longer than the bytes it
    // stands for.
    for (const auto& p : opaque.parts) chart_bytes += container::base64_decoded_size(p.data);
    std::printf("%u cells, %u kept charts of %u points (%.1f MB of kept parts); package %.1f MB\n", rows * cols,
                charts, points, chart_bytes / 1e6, package.size() / 1e6);

    size_t grew = 0;
    double restore = best_of_3([&] {
        // The restore takes its package by move, so each run gets its own copy, made before the
        // clock starts, and the original stays intact for the next run.
        std::vector<uint8_t> copy = package;
        auto a = std::chrono::steady_clock::now();
        auto got = xlsx_keep::restore_kept_charts(std::move(copy), opaque, requests, sheets);
        double t = since(a);
        // The kept charts bring style and colour parts with them, so a package of unchanged size
        // is taken to mean that nothing was put back.
        if (!got || got->size() == package.size()) {
            std::fprintf(stderr, "the charts did not go back\n");
            std::abort();
        }
        grew = got->size();
        return t;
    });
    double floor = best_of_3([&] {
        std::vector<uint8_t> copy = package;
        auto a = std::chrono::steady_clock::now();
        auto pkg = zip::package::open_bytes(copy);
        // Sized once up front because put keeps views into these strings; growing the vector later
        // could move them and leave the views dangling.
        std::vector<std::string> texts(charts);
        std::map<std::string, std::string_view, std::less<>> put;
        for (uint32_t k = 0; k < charts; ++k) {
            std::string decoded;
            // The chart itself is the first of its four parts: k = 2 reads parts[8], which goes
            // back as chart3.xml.
            if (!container::base64_decode_into(decoded, opaque.parts[k * 4].data)) std::abort();
            xml::tokenizer tok(decoded);
            xml::event ev;
            // The copy is as long as its source, so one reservation spares the appends from
            // regrowing the string.
            texts[k].reserve(decoded.size());
            while (tok.next(ev) && ev.kind != xml::kind::end) texts[k].append(ev.raw);
            // The view is taken after the last append, since an append may move the text.
            put.emplace("xl/charts/chart" + std::to_string(k + 1) + ".xml", texts[k]);
        }
        auto got = xlsx_keep::rebuild_package(*pkg, copy, put, {});
        // The clock stops before the result is checked, and the chart texts and the new package
        // are freed after it, as in the restore above.
        double t = since(a);
        if (!got) std::abort();
        return t;
    });
    std::printf("restore_kept_charts: %.3f s (package now %.1f MB)\n", restore, grew / 1e6);
    std::printf("floor (decode, copy through the tokenizer, rebuild with raw copies): %.3f s\n", floor);
    // Both times are the best of three, so the ratio compares the least disturbed run of each.
    std::printf("ratio: %.2f (goal 2)\n", restore / floor);
    return 0;
}
