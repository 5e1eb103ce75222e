#pragma once
// What the spreadsheet reader benchmarks share: the generated package around
// one sheet, our reader over every sheet, and the peers run as processes with
// their wall time and peak memory.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "sheetread/workbook.h"

namespace sheetread_bench {

using clock_type = std::chrono::steady_clock;

inline double seconds_since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

inline std::string col_name(unsigned c) {
    std::string s;
    for (unsigned v = c + 1; v > 0; v = (v - 1) / 26) s.insert(s.begin(), char('A' + (v - 1) % 26));
    return s;
}

// An xlsx of one sheet named Data, with a shared string table when `sst` is
// not empty. Answers the unpacked size of every part; exits when it cannot write.
inline uint64_t write_xlsx(const std::string& path, std::string sheet, std::string sst = {}) {
    const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const bool strings = !sst.empty();
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
         "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>" +
             std::string(strings ? "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
                                 : "") +
             "</Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" + ns + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"" + ns + "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" + ns + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
             std::string(strings ? "<Relationship Id=\"rId2\" Type=\"" + ns + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                                 : "") +
             "</Relationships>"},
    };
    if (strings) parts.emplace_back("xl/sharedStrings.xml", std::move(sst));
    parts.emplace_back("xl/worksheets/sheet1.xml", std::move(sheet));
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    uint64_t xml_bytes = 0;
    for (auto& [name, data] : parts) {
        xml_bytes += data.size();
        zip_file_add(z, name.c_str(), zip_source_buffer(z, data.data(), data.size(), 0), ZIP_FL_OVERWRITE);
    }
    zip_close(z);  // the buffers must live until here
    return xml_bytes;
}

struct read_counts {
    uint64_t cells = 0;
    uint64_t formulas = 0;
};

// Our reader: every sheet's values and formulas.
inline read_counts read_all(const std::string& path, const qiro::sheetread::read_options& opts) {
    read_counts n;
    auto book = qiro::sheetread::open_workbook(path, opts);
    if (!book) {
        std::fprintf(stderr, "%s\n", book.error().reason.c_str());
        return n;
    }
    for (size_t i = 0; i < (*book)->sheet_names().size(); ++i) {
        auto s = (*book)->read_sheet(i);
        if (!s) {
            std::fprintf(stderr, "%s\n", s.error().reason.c_str());
            continue;
        }
        n.cells += s->values.size();
        n.formulas += s->formulas.size();
    }
    return n;
}

struct process_figures {
    double seconds = 0;
    long peak_kb = 0;
    bool ok = false;
};

// Runs a command as its own process tree; the peak is the largest process in it.
inline process_figures run_process(const std::vector<std::string>& argv) {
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
    f.seconds = seconds_since(t0);
    f.peak_kb = in[0];
    f.ok = in[1] == 1;
    return f;
}

// LibreOffice (with the profile argument `profile`) and Gnumeric each convert
// `path` to CSV in `dir`; prints their figures against ours (the whole process
// and the read alone).
inline void compare_with_peers(const std::string& path, const std::string& dir, const std::string& profile,
                               const process_figures& ours, double alone) {
    process_figures lo =
        run_process({"soffice", "--headless", profile, "--convert-to", "csv", "--outdir", dir, path});
    if (lo.ok) {
        std::printf("  LibreOffice to CSV: %.3f s, peak %.1f MB; ours is %.1fx faster (process), "
                    "%.1fx (reading only)\n",
                    lo.seconds, lo.peak_kb / 1e3, lo.seconds / ours.seconds, lo.seconds / alone);
    } else {
        std::printf("  LibreOffice to CSV: did not run\n");
    }
    process_figures gn = run_process({"ssconvert", path, dir + "/gnumeric.csv"});
    if (gn.ok) {
        std::printf("  Gnumeric ssconvert to CSV: %.3f s, peak %.1f MB; ours is %.1fx faster (process)\n",
                    gn.seconds, gn.peak_kb / 1e3, gn.seconds / ours.seconds);
    } else {
        std::printf("  Gnumeric ssconvert: did not run\n");
    }
}

}  // namespace sheetread_bench
