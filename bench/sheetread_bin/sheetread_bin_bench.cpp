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

std::string col_name(unsigned c) {
    std::string s;
    for (unsigned v = c + 1; v > 0; v = (v - 1) / 26) s.insert(s.begin(), char('A' + (v - 1) % 26));
    return s;
}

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
    const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
         "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
         "</Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" + ns + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"" + ns + "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" + ns + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", std::move(sheet)},
    };
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    for (auto& [name, data] : parts) {
        zip_file_add(z, name.c_str(), zip_source_buffer(z, data.data(), data.size(), 0), ZIP_FL_OVERWRITE);
    }
    zip_close(z);
}

uint64_t read_all(const std::string& path, uint64_t* formulas = nullptr) {
    qiro::sheetread::read_options opts;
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
        if (formulas) *formulas += s->formulas.size();
    }
    return cells;
}

struct process_figures {
    double seconds = 0;
    long peak_kb = 0;
    bool ok = false;
};

// Runs a command as its own process; the peak is of the largest process in its tree.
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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--read") == 0) return read_all(argv[2]) ? 0 : 1;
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
    uint64_t formulas = 0;
    uint64_t cells = read_all(xls, &formulas);
    double alone = std::chrono::duration<double>(clock_type::now() - t0).count();
    std::printf("  ours, reading only: %.3f s, %.2f M cells/s (%llu cells, %llu formulas)\n", alone,
                cells / alone / 1e6, (unsigned long long)cells, (unsigned long long)formulas);
    process_figures ours = run_process({self, "--read", xls});
    std::printf("  ours, whole process: %.3f s, peak %.1f MB\n", ours.seconds, ours.peak_kb / 1e3);
    if (peers) {
        process_figures lo = run_process({"soffice", "--headless", profile, "--convert-to", "csv",
                                          "--outdir", dir.string(), xls});
        if (lo.ok) {
            std::printf("  LibreOffice to CSV: %.3f s, peak %.1f MB; ours is %.1fx faster (process), "
                        "%.1fx (reading only)\n",
                        lo.seconds, lo.peak_kb / 1e3, lo.seconds / ours.seconds, lo.seconds / alone);
        } else {
            std::printf("  LibreOffice to CSV: did not run\n");
        }
        process_figures gn = run_process({"ssconvert", xls, (dir / "gnumeric.csv").string()});
        if (gn.ok) {
            std::printf("  Gnumeric ssconvert to CSV: %.3f s, peak %.1f MB; ours is %.1fx faster (process)\n",
                        gn.seconds, gn.peak_kb / 1e3, gn.seconds / ours.seconds);
        } else {
            std::printf("  Gnumeric ssconvert: did not run\n");
        }
    }
    std::filesystem::remove_all(dir);
    return 0;
}
