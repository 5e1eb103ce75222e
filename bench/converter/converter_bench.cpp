// qirooffice over the first workbooks of the excel-calc corpus, to csv and to
// pdf with one job and with eight, beside LibreOffice (one process, as it is
// usually run, and eight with private profiles) and Gnumeric's ssconvert per
// file, in the same run. Prints seconds and LibreOffice's time over ours.
//
//   bench_converter [CORPUS_FOLDER] [COUNT] [TIMEOUT]
// from the project root; defaults ../shared/corpus/excel-calc, 50, 120.
// Without a display, run it under xvfb-run -a.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Within single quotes the shell takes every character as it is except the quote itself. Each one
// therefore closes the text, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the command through the shell and waits for it. A nonzero exit is reported but the time is
// still given, so callers judge a run by the files it wrote. The message is cut at 120 characters
// because the commands can carry the whole list of workbooks.
double seconds_of(const std::string& command) {
    auto start = std::chrono::steady_clock::now();
    int rc = std::system(command.c_str());
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rc != 0) std::fprintf(stderr, "(exit %d) %s\n", rc, command.substr(0, 120).c_str());
    return s;
}

// Files in `folder` with the extension, counted.
std::size_t count_outputs(const fs::path& folder, const std::string& ext) {
    std::size_t n = 0;
    // With an error code, a folder that doesn't exist gives the end iterator instead of an
    // exception. A program that wrote nothing and made no folder then counts as 0 files.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         it != fs::recursive_directory_iterator(); ++it)
        if (it->path().extension() == ext) ++n;
    return n;
}

// The codes of the report lines that are not "ok", counted, such as
// " (failed: timeout 3)"; empty when every line is ok.
std::string failures_of(const fs::path& lines) {
    std::map<std::string, int> codes;
    std::ifstream in(lines);
    for (std::string line; std::getline(in, line);) {
        // The match is on the exact text, with no space after the colon. A line without it is
        // counted as a failure.
        if (line.find("\"status\":\"ok\"") != std::string::npos) continue;
        // Stays "?" when a failed line names no code, so the line is still counted.
        std::string code = "?";
        static const std::string key = "\"code\":\"";
        if (auto at = line.find(key); at != std::string::npos) {
            // The search starts behind the key, so it finds the quote that closes the value:
            // "code":"timeout" gives timeout.
            auto end = line.find('"', at + key.size());
            code = line.substr(at + key.size(), end - at - key.size());
        }
        ++codes[code];
    }
    if (codes.empty()) return "";
    std::string out = " (failed:";
    // The map keeps the codes sorted, so the same failures print the same text whatever order the
    // jobs ended in.
    for (const auto& [code, n] : codes) out += " " + code + " " + std::to_string(n);
    return out + ")";
}

}  // namespace

int main(int argc, char** argv) {
    fs::path corpus = argc > 1 ? argv[1] : "../shared/corpus/excel-calc";
    // Line buffering shows each figure as soon as it is measured, even when the output goes to a
    // pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::size_t count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 50;
    std::string timeout = argc > 3 ? argv[3] : "120";

    std::vector<fs::path> books;
    for (const auto& e : fs::recursive_directory_iterator(corpus))
        if (e.is_regular_file() && e.path().extension() == ".xlsx") books.push_back(e.path());
    // A folder is listed in no fixed order. Sorting before the cut makes the first `count` books
    // the same ones on each run.
    std::sort(books.begin(), books.end());
    if (books.size() > count) books.resize(count);
    if (books.empty()) {
        std::fprintf(stderr, "no workbooks in %s\n", corpus.c_str());
        return 1;
    }

    std::string tmpl = (fs::temp_directory_path() / "bench-converter-XXXXXX").string();
    fs::path root = ::mkdtemp(tmpl.data());
    fs::path in = root / "in";
    fs::create_directories(in);
    // Numbered, so that two workbooks of one name in different folders stay two.
    std::string list;
    for (std::size_t i = 0; i < books.size(); ++i) {
        // The fourth book, b.xlsx, becomes 1003-b.xlsx. The shares for the eight processes below
        // build these names again, so both places must keep the same pattern.
        fs::path to = in / (std::to_string(1000 + i) + "-" + books[i].filename().string());
        fs::copy_file(books[i], to);
        // Each path is quoted here and has a space before it, so the list can be added to a
        // command as it is.
        list += " " + shell_quoted(to.string());
    }
    std::printf("workbooks\t%zu\n", books.size());

    for (std::string target : {"csv", "pdf"}) {
        std::string ext = "." + target;
        bool all_written = true;
        // One timed run with the given number of jobs. Each number has its own output folder and
        // report file, so the count for eight jobs can't include files left by the run with one.
        // It also clears `all_written` when files are lacking, which drops the ratios for this
        // target.
        auto ours = [&](int jobs) {
            fs::path out = root / ("qo-" + target + "-" + std::to_string(jobs));
            fs::path lines = root / ("qo-" + target + "-" + std::to_string(jobs) + ".lines");
            // Standard output goes to the report file that failures_of reads afterwards.
            double s = seconds_of(std::string(QIRO_OFFICE) + " convert --to " + target +
                                  " --jobs " + std::to_string(jobs) + " --timeout " + timeout +
                                  " --out-dir " + shell_quoted(out.string()) + " " +
                                  shell_quoted(in.string()) + " >" +
                                  shell_quoted(lines.string()) + " 2>/dev/null");
            std::size_t written = count_outputs(out, ext);
            std::printf("qirooffice %s --jobs %d\t%.2f s\t%zu files%s\n", target.c_str(), jobs, s,
                        written, failures_of(lines).c_str());
            all_written = all_written && written >= books.size();
            return s;
        };
        double one = ours(1), eight = ours(8);

        fs::path lo_out = root / ("lo-" + target);
        // A profile of its own keeps this run apart from a LibreOffice the user may have open,
        // which could otherwise take over the conversion.
        std::string profile = "-env:UserInstallation=file://" + (root / "lo-profile").string();
        double lo =
            seconds_of("soffice --headless " + shell_quoted(profile) + " --convert-to " + target +
                       " --outdir " + shell_quoted(lo_out.string()) + list + " >/dev/null 2>&1");
        std::printf("soffice %s, one process\t%.2f s\t%zu files\n", target.c_str(), lo,
                    count_outputs(lo_out, ext));

        fs::path lo8_out = root / ("lo8-" + target);
        std::string lo8;
        for (int p = 0; p < 8; ++p) {
            std::string files;
            // Deals the books out in steps of 8, so process 0 gets books 0, 8, 16 and so on. Of 50
            // books, processes 0 and 1 get 7 and the other six get 6.
            for (std::size_t i = p; i < books.size(); i += 8)
                files += " " + shell_quoted((in / (std::to_string(1000 + i) + "-" +
                                                   books[i].filename().string()))
                                                .string());
            // With fewer than 8 books the last shares are empty, and no process is started for
            // them.
            if (files.empty()) continue;
            // LibreOffice allows one running instance per profile, so processes sharing one would
            // not work side by side.
            std::string own = "-env:UserInstallation=file://" +
                              (root / ("lo-profile-" + std::to_string(p))).string();
            lo8 += "(soffice --headless " + shell_quoted(own) + " --convert-to " + target +
                   " --outdir " + shell_quoted(lo8_out.string()) + files + " >/dev/null 2>&1) & ";
        }
        // Each command runs in the background, and wait holds the shell until the last has ended.
        // The exit code doesn't show whether one of them failed; the number of files does.
        double lo_eight = seconds_of(lo8 + "wait");
        std::printf("soffice %s, 8 processes\t%.2f s\t%zu files\n", target.c_str(), lo_eight,
                    count_outputs(lo8_out, ext));

        fs::path gn_out = root / ("gn-" + target);
        // The loop below names each output file itself, so the folder must be there first.
        fs::create_directories(gn_out);
        // Starts ssconvert once per book, one after another. basename takes off the folder and
        // .xlsx, so 1003-b.xlsx is written as 1003-b.csv.
        std::string gn = "for f in" + list + "; do ssconvert \"$f\" " +
                         shell_quoted(gn_out.string()) + "/\"$(basename \"$f\" .xlsx)" + ext +
                         "\" >/dev/null 2>&1; done";
        double gnumeric = seconds_of(gn);
        std::printf("ssconvert %s, per file\t%.2f s\t%zu files\n", target.c_str(), gnumeric,
                    count_outputs(gn_out, ext));

        // A run that converted less than every file has no time worth comparing.
        if (!all_written) {
            std::printf("ratios %s\tnone: qirooffice did not write every file\n", target.c_str());
            continue;
        }
        // The other program's seconds over ours, so above 1 means qirooffice took less time: 40 s
        // against 10 s gives 4.00.
        std::printf("ratio soffice/qirooffice %s --jobs 8\t%.2f\n", target.c_str(), lo / eight);
        std::printf("ratio soffice 8 processes/qirooffice %s --jobs 8\t%.2f\n", target.c_str(),
                    lo_eight / eight);
        std::printf("ratio ssconvert/qirooffice %s --jobs 8\t%.2f\n", target.c_str(),
                    gnumeric / eight);
        // The gain from running eight jobs; 8.00 would mean that the work divides perfectly.
        std::printf("ratio qirooffice %s --jobs 1/--jobs 8\t%.2f\n", target.c_str(), one / eight);
    }
    // The error code keeps a failed removal from ending the bench with an exception after its
    // figures are printed.
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
