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

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sheetread/workbook.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct generated {
    std::string path;
    uint64_t cells = 0;
    uint64_t xml_bytes = 0;  // unpacked size of every part
};

std::string col_name(unsigned c) {
    std::string s;
    for (unsigned v = c + 1; v > 0; v = (v - 1) / 26) s.insert(s.begin(), char('A' + (v - 1) % 26));
    return s;
}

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
    const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
         "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
         "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
         "</Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" + ns + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"" + ns + "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" + ns + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"" + ns + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/sharedStrings.xml", sst},
        {"xl/worksheets/sheet1.xml", std::move(sheet)},
    };
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    for (auto& [name, data] : parts) {
        g.xml_bytes += data.size();
        zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
        zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE);
    }
    zip_close(z);  // the buffers must live until here
    return g;
}

// Our reader: every sheet's values and formulas. The number of cells read.
uint64_t read_all(const std::string& path) {
    qiro::sheetread::read_options opts;
    opts.limits = qiro::zip::excel_package_anyway_limits();
    opts.max_cells = 100'000'000;
    auto book = qiro::sheetread::open_workbook(path, opts);
    if (!book) {
        std::fprintf(stderr, "%s\n", book.error().reason.c_str());
        return 0;
    }
    uint64_t cells = 0;
    for (size_t i = 0; i < (*book)->sheet_names().size(); ++i) {
        auto s = (*book)->read_sheet(i);
        if (!s) {
            std::fprintf(stderr, "%s\n", s.error().reason.c_str());
            continue;
        }
        cells += s->values.size();
    }
    return cells;
}

struct process_figures {
    double seconds = 0;
    long peak_kb = 0;
    bool ok = false;
};

// Runs a command as its own process tree; the peak is the largest process in it.
process_figures run_process(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    auto t0 = clock_type::now();
    pid_t watcher = fork();
    if (watcher == 0) {
        close(fds[0]);
        pid_t child = fork();
        if (child == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        struct rusage ru{};
        getrusage(RUSAGE_CHILDREN, &ru);
        long out[2] = {ru.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0};
        ssize_t w = write(fds[1], out, sizeof out);
        (void)w;
        _exit(0);
    }
    close(fds[1]);
    long in[2] = {0, 0};
    ssize_t r = read(fds[0], in, sizeof in);
    (void)r;
    close(fds[0]);
    waitpid(watcher, nullptr, 0);
    process_figures f;
    f.seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
    f.peak_kb = in[0];
    f.ok = in[1] == 1;
    return f;
}

void measure(const generated& g, const std::string& self, const std::string& dir, bool peers) {
    std::printf("file: %s, %llu cells, unpacked XML %.1f MB\n", g.path.c_str(),
                (unsigned long long)g.cells, g.xml_bytes / 1e6);
    auto t0 = clock_type::now();
    uint64_t cells = read_all(g.path);
    double alone = std::chrono::duration<double>(clock_type::now() - t0).count();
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
    process_figures lo = run_process({"soffice", "--headless", profile, "--convert-to", "csv",
                                      "--outdir", dir, g.path});
    if (lo.ok) {
        std::printf("  LibreOffice to CSV: %.3f s, peak %.1f MB; ours is %.1fx faster (process), "
                    "%.1fx (reading only)\n",
                    lo.seconds, lo.peak_kb / 1e3, lo.seconds / ours.seconds, lo.seconds / alone);
    } else {
        std::printf("  LibreOffice to CSV: did not run\n");
    }
    process_figures gn = run_process({"ssconvert", g.path, dir + "/gnumeric.csv"});
    if (gn.ok) {
        std::printf("  Gnumeric ssconvert to CSV: %.3f s, peak %.1f MB; ours is %.1fx faster (process)\n",
                    gn.seconds, gn.peak_kb / 1e3, gn.seconds / ours.seconds);
    } else {
        std::printf("  Gnumeric ssconvert: did not run\n");
    }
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
