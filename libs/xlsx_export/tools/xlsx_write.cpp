// xlsx_write BOOK.json OUT.xlsx [--steps] [--writer-cells]: the export of one
// book record, as the page sends it, to a file. On failure the sentence goes
// to stderr; what was left out of the kept parts goes to stdout, one sentence
// a line. With --steps the seconds of reading the file, reading the book and
// writing the package go to stderr, for the save benchmark; --writer-cells
// has the xlsx writer write every cell, as before large sheets were written
// by the export itself, for the figure to compare. --steps also gives the
// process's peak memory (VmHWM) after reading the book and at the end, and
// the peak as the book arrived (its text read), in MB.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "base/large_pages.h"
#include "exchange/book.h"
#include "xlsx_export/write_workbook.h"

namespace {

double peak_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
}

double rss_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
}

// The peak from here on is the writing's own (the reading's is above it).
void reset_peak() {
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
}

}  // namespace

int main(int argc, char** argv) {
    bool steps = false, writer_cells = false, usage = argc < 3;
    for (int i = 3; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--steps") steps = true;
        else if (a == "--writer-cells") writer_cells = true;
        else usage = true;
    }
    if (usage) {
        std::cerr << "usage: xlsx_write BOOK.json OUT.xlsx [--steps] [--writer-cells]\n";
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    auto t0 = Clock::now();
    auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    // The book goes into the command's arguments as the page sends them.
    std::streamoff size = in.tellg();
    std::string args = "{\"book\":";
    size_t head = args.size();
    args.reserve(head + static_cast<size_t>(size) + 1);
    // As the host's joined uploads.
    qiro::advise_large_pages(args.data(), args.capacity());
    args.resize(head + static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(args.data() + head, size)) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    args += "}";
    auto t1 = Clock::now();
    double peak_text = peak_mb();
    auto book = exchange::read_export_book(args, "book", "export_xlsx", qiro::xlsx_export::streamed_sheet_cells);
    if (!book) {
        std::cerr << book.err().message << "\n";
        return 1;
    }
    auto t2 = Clock::now();
    double peak_read = peak_mb();
    // As in the host, the text goes before the writing.
    std::string().swap(args);
    malloc_trim(0);
    double peak_read_end = peak_mb();
    reset_peak();
    double rss_write = rss_mb();
    std::vector<std::string> left_out = book->dropped;
    if (writer_cells) {
        auto bytes = qiro::xlsx_export::build_workbook_package(argv[2], *book, false, &left_out, SIZE_MAX);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        if (!bytes || !out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()))) {
            std::cerr << (bytes ? std::string("cannot write ") + argv[2] : bytes.message()) << "\n";
            return 1;
        }
    } else if (auto written = qiro::xlsx_export::write_workbook_xlsx(argv[2], std::move(*book), &left_out); !written) {
        std::cerr << written.message() << "\n";
        return 1;
    }
    if (steps)
        std::cerr << "file " << seconds(t0, t1) << " read " << seconds(t1, t2) << " write " << seconds(t2, Clock::now())
                  << " peak_text " << peak_text << " peak_read " << peak_read << " peak " << std::max(peak_read_end, peak_mb()) << " write_from " << rss_write
                  << " write_peak " << peak_mb() << "\n";
    for (const auto& s : left_out) std::cout << s << "\n";
    return 0;
}
