// xls reading speed: a generated xlsx is turned into xls by LibreOffice
// (not timed), then read by our reader, by LibreOffice and by Gnumeric
// (ssconvert) to CSV in the same run. Prints one figure per line.
//
//   bench_sheetread_bin [--full] [--no-peers]
//   bench_sheetread_bin --read PATH
//
// Default: 200,000 cells (20 columns, 10,000 rows of numbers, texts and
// formulas); --full: 1,000,000 cells (50,000 rows). xls holds 65,536 rows,
// hence the width. LibreOffice writes no xlsb, so only xls is measured.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_tools.h"

namespace {

using namespace sheetread_bench;

// Each row: a text, seventeen numbers, a SUM over them and a formula reading the row above.
void make_xlsx(const std::string& path, uint64_t rows) {
    const unsigned width = 20;
    std::string sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    uint64_t seed = 7;
    char buf[200];
    for (uint64_t r = 1; r <= rows; ++r) {
        sheet += "<row r=\"" + std::to_string(r) + "\">";
        for (unsigned c = 0; c < width; ++c) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            unsigned v = unsigned(seed >> 40);
            std::string ref = col_name(c) + std::to_string(r);
            int n;
            if (c == 0) {
                n = std::snprintf(buf, sizeof buf, "<c r=\"%s\" t=\"inlineStr\"><is><t>item %u</t></is></c>",
                                  ref.c_str(), v % 5000);
            } else if (c == 18) {
                n = std::snprintf(buf, sizeof buf, "<c r=\"%s\"><f>SUM(B%llu:R%llu)</f></c>", ref.c_str(),
                                  (unsigned long long)r, (unsigned long long)r);
            } else if (c == 19) {
                n = std::snprintf(buf, sizeof buf, "<c r=\"%s\"><f>S%llu*2+$B$1</f></c>", ref.c_str(),
                                  (unsigned long long)r);
            } else {
                n = std::snprintf(buf, sizeof buf, "<c r=\"%s\"><v>%u.%02u</v></c>", ref.c_str(), v,
                                  v % 97);
            }
            sheet.append(buf, size_t(n));
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    write_xlsx(path, std::move(sheet));
}

read_counts read_all(const std::string& path) {
    qiro::sheetread::read_options opts;
    opts.max_cells = 100'000'000;
    return sheetread_bench::read_all(path, opts);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return read_all(argv[2]).cells ? 0 : 1;
    bool full = false, peers = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--full") == 0) full = true;
        if (std::strcmp(argv[i], "--no-peers") == 0) peers = false;
    }
    uint64_t rows = full ? 50'000 : 10'000;
    std::string self = std::filesystem::canonical("/proc/self/exe").string();
    auto dir = std::filesystem::temp_directory_path() / ("bench_sheetread_bin." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string profile = "-env:UserInstallation=file://" + dir.string() + "/lo_profile";
    std::string xlsx = (dir / "cells.xlsx").string();
    std::string xls = (dir / "cells.xls").string();
    make_xlsx(xlsx, rows);
    // LibreOffice makes the xls; this run also sets its profile up, and is not measured.
    auto made = run_process({"soffice", "--headless", profile, "--convert-to", "xls", "--outdir",
                             dir.string(), xlsx});
    if (!made.ok || !std::filesystem::exists(xls)) {
        std::printf("soffice could not make the xls file; nothing measured\n");
        std::filesystem::remove_all(dir);
        return 1;
    }
    std::printf("file: %s, %llu cells, %.1f MB\n", xls.c_str(), (unsigned long long)(rows * 20),
                std::filesystem::file_size(xls) / 1e6);
    auto t0 = clock_type::now();
    read_counts n = read_all(xls);
    double alone = seconds_since(t0);
    std::printf("  ours, reading only: %.3f s, %.2f M cells/s (%llu cells, %llu formulas)\n", alone,
                n.cells / alone / 1e6, (unsigned long long)n.cells, (unsigned long long)n.formulas);
    process_figures ours = run_process({self, "--read", xls});
    std::printf("  ours, whole process: %.3f s, peak %.1f MB\n", ours.seconds, ours.peak_kb / 1e3);
    if (peers) {
        compare_with_peers(xls, dir.string(), profile, ours, alone);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
