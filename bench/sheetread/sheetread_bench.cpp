// Spreadsheet reader speed and memory on generated xlsx files, against
// LibreOffice (soffice) and Gnumeric (ssconvert) converting the same file to
// CSV in the same run.
//
//   bench_sheetread [--full] [--no-peers]
//   bench_sheetread --make PATH CELLS | --read PATH
//
// Default: a workbook of 200,000 mixed cells (numbers, shared strings,
// formulas). --full: 1,000,000 mixed cells and 10,000,000 numbers. Each
// reader runs as a whole process (wall time, peak resident memory); ours is
// also timed inside this process, reading only. Prints one figure per line.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_tools.h"

namespace {

using namespace sheetread_bench;

struct generated {
    std::string path;
    uint64_t cells = 0;
    uint64_t xml_bytes = 0;  // unpacked size of every part
};

// Rows of ten cells: with `mixed`, a shared string, seven numbers, a formula
// and a shared formula; otherwise ten numbers.
generated make_xlsx(const std::string& path, uint64_t cells, bool mixed) {
    generated g{path, 0, 0};
    std::string sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetData>";
    const unsigned width = 10;
    uint64_t rows = (cells + width - 1) / width;
    uint64_t seed = 12345;
    char buf[256];
    std::string cols[width];
    for (unsigned c = 0; c < width; ++c) cols[c] = col_name(c);
    for (uint64_t r = 1; r <= rows; ++r) {
        sheet += "<row r=\"" + std::to_string(r) + "\">";
        for (unsigned c = 0; c < width && g.cells < cells; ++c, ++g.cells) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            unsigned v = unsigned(seed >> 40);
            int n;
            if (mixed && c == 0) {
                n = std::snprintf(buf, sizeof buf, "<c r=\"A%llu\" t=\"s\"><v>%u</v></c>",
                                  (unsigned long long)r, v % 5000);
            } else if (mixed && c == 8) {
                n = std::snprintf(buf, sizeof buf, "<c r=\"I%llu\"><f>SUM(B%llu:H%llu)</f><v>%u</v></c>",
                                  (unsigned long long)r, (unsigned long long)r,
                                  (unsigned long long)r, v);
            } else if (mixed && c == 9) {
                if (r == 1) {
                    n = std::snprintf(buf, sizeof buf,
                                      "<c r=\"J1\"><f t=\"shared\" ref=\"J1:J%llu\" si=\"0\">I1*2+$B$1</f><v>1</v></c>",
                                      (unsigned long long)rows);
                } else {
                    n = std::snprintf(buf, sizeof buf, "<c r=\"J%llu\"><f t=\"shared\" si=\"0\"/><v>%u</v></c>",
                                      (unsigned long long)r, v);
                }
            } else {
                n = std::snprintf(buf, sizeof buf, "<c r=\"%s%llu\"><v>%u.%02u</v></c>", cols[c].c_str(),
                                  (unsigned long long)r, v, v % 97);
            }
            sheet.append(buf, size_t(n));
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (int i = 0; i < 5000; ++i) sst += "<si><t>text number " + std::to_string(i) + "</t></si>";
    sst += "</sst>";
    g.xml_bytes = write_xlsx(path, std::move(sheet), std::move(sst));
    return g;
}

// Our reader: every sheet's values and formulas. The number of cells read.
uint64_t read_all(const std::string& path) {
    qiro::sheetread::read_options opts;
    opts.limits = qiro::zip::excel_package_anyway_limits();
    opts.max_cells = 100'000'000;
    return sheetread_bench::read_all(path, opts).cells;
}

void measure(const generated& g, const std::string& self, const std::string& dir, bool peers) {
    std::printf("file: %s, %llu cells, unpacked XML %.1f MB\n", g.path.c_str(),
                (unsigned long long)g.cells, g.xml_bytes / 1e6);
    auto t0 = clock_type::now();
    uint64_t cells = read_all(g.path);
    double alone = seconds_since(t0);
    std::printf("  ours, reading only: %.3f s, %.1f M cells/s (%llu cells)\n", alone,
                cells / alone / 1e6, (unsigned long long)cells);
    process_figures ours = run_process({self, "--read", g.path});
    double xml_mb = g.xml_bytes / 1e6;
    std::printf("  ours, whole process: %.3f s, peak %.1f MB (%.2f x the unpacked XML)\n",
                ours.seconds, ours.peak_kb / 1e3, ours.peak_kb / 1e3 / xml_mb);
    if (!peers) return;
    std::string profile = "-env:UserInstallation=file://" + dir + "/lo_profile";
    // A first run on a tiny file sets up the LibreOffice profile, which is not what is measured.
    run_process({"soffice", "--headless", profile, "--convert-to", "csv", "--outdir", dir,
                 make_xlsx(dir + "/warm_up.xlsx", 10, true).path});
    compare_with_peers(g.path, dir, profile, ours, alone);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return read_all(argv[2]) ? 0 : 1;
    // --make PATH CELLS: only writes a mixed workbook, for profiling by hand.
    if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
        make_xlsx(argv[2], std::strtoull(argv[3], nullptr, 10), true);
        return 0;
    }
    bool full = false, peers = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--full") == 0) full = true;
        if (std::strcmp(argv[i], "--no-peers") == 0) peers = false;
    }
    std::string self = std::filesystem::canonical("/proc/self/exe").string();
    auto dir = std::filesystem::temp_directory_path() / ("bench_sheetread." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::vector<generated> files;
    if (full) {
        files.push_back(make_xlsx((dir / "mixed_1m.xlsx").string(), 1'000'000, true));
        files.push_back(make_xlsx((dir / "numbers_10m.xlsx").string(), 10'000'000, false));
    } else {
        files.push_back(make_xlsx((dir / "mixed_200k.xlsx").string(), 200'000, true));
    }
    for (const auto& g : files) measure(g, self, dir.string(), peers);
    std::filesystem::remove_all(dir);
    return 0;
}
