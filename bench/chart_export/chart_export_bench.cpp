// The chart step and the plot pass against the xlsx writer alone, in the
// same run: a workbook of 500 charts of 5 series each (combined plots and
// secondary axes, so that every chart part goes through the pass) written
// by the export, and the same cells and charts written by the writer with
// each chart as one plot of its main kind (the floor).
//
//   bench_chart_export [charts] [rounds]   (default 500 and 5)
//
// Prints the best time of each over the rounds and the export's time over
// the floor's.

#include <malloc.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "exchange/records.h"
#include "xlsx_export/write_workbook.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr uint32_t rows = 40, cols = 6;
const char* const kinds[] = {"column", "line", "area", "scatter"};

exchange::ChartRef column_ref(uint32_t c) { return {"Data", c, 1, c, rows}; }

// `combined` false: every chart a column chart of one plot, which the pass
// leaves alone.
exchange::XlsxOut make_book(size_t charts, bool combined) {
    exchange::XlsxOut book;
    exchange::XlsxSheet sheet;
    sheet.name = "Data";
    for (uint32_t r = 0; r <= rows; ++r)
        for (uint32_t c = 0; c < cols; ++c) {
            exchange::XlsxCell cell;
            cell.c = c;
            cell.r = r;
            cell.src = r == 0 ? "S" + std::to_string(c) : std::to_string((r * 7 + c * 13) % 50);
            sheet.cells.push_back(std::move(cell));
        }
    for (size_t i = 0; i < charts; ++i) {
        exchange::ChartOut ch;
        ch.type = combined ? kinds[i % 4] : "column";
        ch.title = "Chart " + std::to_string(i + 1);
        ch.legend = "bottom";
        for (uint32_t s = 1; s <= 5; ++s) {
            exchange::ChartSeriesOut ser;
            ser.values = column_ref(s);
            ser.categories = column_ref(0);
            ser.name_ref = exchange::ChartRef{"Data", s, 0, s, 0};
            ser.colour = "#3366cc";
            if (combined && s == 2) ser.kind = ch.type == "line" ? "column" : "line";
            if (combined && s == 4) ser.secondary = true;
            ch.series.push_back(std::move(ser));
        }
        ch.y2.title = "Second";
        double row = double(i / 2) * 16 + rows + 2, col = double(i % 2) * 8;
        ch.from = {col, row, 0, 0};
        ch.to = {col + 7, row + 15, 0, 0};
        sheet.charts.push_back(std::move(ch));
    }
    book.sheets.push_back(std::move(sheet));
    return book;
}

uint8_t writer_kind(const std::string& type) {
    if (type == "line") return LXW_CHART_LINE;
    if (type == "area") return LXW_CHART_AREA;
    if (type == "scatter") return LXW_CHART_SCATTER;
    return LXW_CHART_COLUMN;
}

// The same workbook through the writer alone, read back as bytes as the
// export reads its own.
size_t writer_alone(const exchange::XlsxOut& book, const std::string& folder) {
    std::string file = folder + "/floor.xlsx";
    lxw_workbook_options opts{};
    opts.tmpdir = const_cast<char*>(folder.c_str());
    lxw_workbook* wb = workbook_new_opt(file.c_str(), &opts);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Data");
    const exchange::XlsxSheet& sheet = book.sheets[0];
    for (const auto& cell : sheet.cells) {
        if (cell.r == 0) worksheet_write_string(ws, cell.r, static_cast<lxw_col_t>(cell.c), cell.src.c_str(), nullptr);
        else worksheet_write_number(ws, cell.r, static_cast<lxw_col_t>(cell.c), std::atof(cell.src.c_str()), nullptr);
    }
    for (const auto& ch : sheet.charts) {
        lxw_chart* chart = workbook_add_chart(wb, writer_kind(ch.type));
        for (const auto& s : ch.series) {
            lxw_chart_series* ser = chart_add_series(chart, nullptr, nullptr);
            chart_series_set_values(ser, "Data", s.values.r1, static_cast<lxw_col_t>(s.values.c1), s.values.r2,
                                    static_cast<lxw_col_t>(s.values.c2));
            chart_series_set_categories(ser, "Data", 1, 0, rows, 0);
            chart_series_set_name_range(ser, "Data", 0, static_cast<lxw_col_t>(s.values.c1));
            lxw_chart_fill fill{};
            fill.color = 0x3366CC;
            chart_series_set_fill(ser, &fill);
        }
        chart_title_set_name(chart, ch.title->c_str());
        chart_legend_set_position(chart, LXW_CHART_LEGEND_BOTTOM);
        lxw_chart_options o{};
        o.x_scale = 7 * 64 / 480.0;
        o.y_scale = 15 * 20 / 288.0;
        std::string descr = "Chart";
        o.description = descr.data();
        worksheet_insert_chart_opt(ws, static_cast<lxw_row_t>(ch.from[1]), static_cast<lxw_col_t>(ch.from[0]), chart, &o);
    }
    if (workbook_close(wb) != LXW_NO_ERROR) return 0;
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.size();
}

double seconds_since(clock_type::time_point t) {
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
    size_t charts = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    // Without these the heap's top is given back and taken again over and
    // over, which makes either side's time a matter of where the other left
    // the heap.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 64 << 20);
    exchange::XlsxOut book = make_book(charts, true);
    exchange::XlsxOut plain = make_book(charts, false);
    std::string folder = (std::filesystem::temp_directory_path() / ("bench-chart-export-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);

    double best_export = 1e9, best_floor = 1e9, best_plain = 1e9;
    size_t export_bytes = 0, floor_bytes = 0;
    for (int i = 0; i < rounds; ++i) {
        auto t = clock_type::now();
        auto bytes = qiro::xlsx_export::build_workbook_package(folder + "/out.xlsx", book);
        double e = seconds_since(t);
        if (!bytes) {
            std::fprintf(stderr, "export failed: %s\n", bytes.message().c_str());
            return 1;
        }
        export_bytes = bytes->size();
        best_export = std::min(best_export, e);
        if (std::getenv("QIRO_BENCH_EXPORT_ONLY")) continue;  // for a profiler
        t = clock_type::now();
        floor_bytes = writer_alone(book, folder);
        best_floor = std::min(best_floor, seconds_since(t));
        t = clock_type::now();
        auto one_plot = qiro::xlsx_export::build_workbook_package(folder + "/plain.xlsx", plain);
        best_plain = std::min(best_plain, seconds_since(t));
        if (!one_plot) return 1;
    }
    std::filesystem::remove_all(folder);
    std::printf("charts: %zu of 5 series\n", charts);
    std::printf("export (chart step and plot pass): %.1f ms, %zu bytes\n", best_export * 1000, export_bytes);
    std::printf("export of the same charts as one-plot columns (no pass): %.1f ms\n", best_plain * 1000);
    std::printf("xlsx writer alone (floor): %.1f ms, %zu bytes\n", best_floor * 1000, floor_bytes);
    std::printf("ratio: %.2fx\n", best_export / best_floor);
    return 0;
}
