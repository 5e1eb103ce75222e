// Writing a 1,000,000-cell import reply and reading a 1,000,000-cell export
// book, against simdjson's and nlohmann-json's parse of the same bytes.
// Usage: exchange_bench [cells]

#include <simdjson.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "exchange/book.h"
#include "exchange/reply.h"

namespace {

using namespace exchange;

// Builds the same synthetic sheet twice, once as an in-memory XlsxOut and once as hand-assembled
// JSON text, then times the reply functions on the first and three JSON readers on the second.
// Each figure comes from measure, which runs the workload once in a forked child for memory and
// then again in this process for time. The two builders share the width of 20 and the i % 4 and i
// % 10 patterns, so a change to one belongs in the other too. main reads the book back and checks
// its cell count before any reader is timed.
long status_kb(const char* field) {
    std::ifstream f("/proc/self/status");
    std::string line;
    std::size_t n = std::strlen(field);
    // The field name is passed with its colon, so n + 1 steps over the colon and the tab behind
    // it; atol skips the padding and stops at the unit. A field that is not found gives 0.
    while (std::getline(f, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return 0;
}

struct figure {
    double seconds;
    double peak_mb;  // above what the process held before the run
};

// Time: the better of two runs in this process. Peak memory: one run in a
// child process, above what the child held when it started, so each figure
// is that run's own.
figure measure(const std::function<void()>& fn, int runs = 2) {
    // The huge start value lets the first timed run replace it.
    figure best{1e9, 0};
    // the child runs first, before this process has freed memory of its own
    // that the run could reuse without it showing
    int fd[2];
    // The pipe has to exist before the fork so that both processes hold it: what the child stores
    // in its own memory never reaches the parent.
    if (pipe(fd) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        // Right after the fork the resident size counts the pages inherited from the parent, such
        // as the input already built, and subtracting it leaves them out. A base of 204800 and a
        // peak of 307200 give 100.0.
        long base = status_kb("VmRSS:");
        fn();
        double mb = (status_kb("VmHWM:") - base) / 1024.0;
        if (write(fd[1], &mb, sizeof mb) != sizeof mb) _exit(1);
        // _exit skips the stdio flush, so text the parent had printed but not yet flushed does not
        // come out a second time from the child.
        _exit(0);
    }
    // With the parent's write end closed, a child that dies before writing makes the read return 0
    // and the size check abort; left open, the read would wait forever.
    close(fd[1]);
    if (read(fd[0], &best.peak_mb, sizeof best.peak_mb) != sizeof best.peak_mb) std::abort();
    close(fd[0]);
    // Waiting here also means the child is gone before the clock starts, so the two do not compete
    // for the machine.
    waitpid(pid, nullptr, 0);
    for (int i = 0; i < runs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        fn();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s < best.seconds) best.seconds = s;
    }
    return best;
}

// A sheet of numbers, texts and formulas, every tenth cell styled.
XlsxOut make_reply(std::size_t cells) {
    XlsxOut b;
    b.kind = "xlsx";
    auto& s = b.sheets.emplace_back();
    s.name = "Data";
    s.cells.reserve(cells);
    const std::uint32_t width = 20;
    json_text style = json_text::object_of({{"b", json_text::boolean(true)},
                                            {"fill", json_text::string("#ffee00")},
                                            {"fmt", json_text::string("0.00")}});
    for (std::size_t i = 0; i < cells; ++i) {
        XlsxCell c;
        // Cells go row by row: i = 45 lands in column 5 of row 2. As 20 is a multiple of both 4
        // and 10, each column holds one kind of content, and the styled cells are columns 0 and
        // 10.
        c.c = static_cast<std::uint32_t>(i % width);
        c.r = static_cast<std::uint32_t>(i / width);
        switch (i % 4) {
            case 0:
                c.src = std::to_string(i * 0.25);
                break;
            case 1:
                c.src = "Item " + std::to_string(i);
                break;
            case 2:
                // Rows are counted from 0 in the cell but from 1 in a formula, hence the + 1. For
                // i = 6 this gives "=A1*2" with the value 3.
                c.src = "=A" + std::to_string(c.r + 1) + "*2";
                c.value = json_text::number(static_cast<double>(i) * 0.5);
                break;
            default:
                c.src = "=SUM(A1:A" + std::to_string(c.r + 1) + ")";
                c.value = json_text::number(static_cast<double>(i) / 3);
        }
        if (i % 10 == 0) c.style = style;
        s.cells.push_back(std::move(c));
    }
    return b;
}

// The same sheet as the page sends it back.
std::string make_book_args(std::size_t cells) {
    std::string out = R"({"book":{"sheets":[{"name":"Data","cells":[)";
    const std::uint32_t width = 20;
    for (std::size_t i = 0; i < cells; ++i) {
        // The comma goes before every cell but the first, so zero cells still give a valid empty
        // list.
        if (i) out += ',';
        std::uint32_t c = static_cast<std::uint32_t>(i % width),
                      r = static_cast<std::uint32_t>(i / width);
        out += R"({"c":)" + std::to_string(c) + R"(,"r":)" + std::to_string(r) + R"(,"src":")";
        switch (i % 4) {
            case 0:
                // to_string prints six decimals, so i = 4 gives "1.000000" as the source text and
                // 1.000000 as a bare number. Each case closes the quote that the src key opened.
                out += std::to_string(i * 0.25) + R"(","value":)" + std::to_string(i * 0.25);
                break;
            case 1:
                out +=
                    "Item " + std::to_string(i) + R"(","value":"Item )" + std::to_string(i) + "\"";
                break;
            case 2:
                out += "=A" + std::to_string(r + 1) + R"(*2","value":)" + std::to_string(i * 0.5);
                break;
            default:
                // The x delimiter is needed because the text itself holds a bracket followed by a
                // quote, which would end a plain raw string early.
                out += "=SUM(A1:A" + std::to_string(r + 1) + R"x()","pending":true)x";
        }
        out += R"(,"style":)";
        out += i % 10 == 0 ? R"({"b":true,"fill":"#ffee00","fmt":"0.00"})" : "null";
        out += '}';
    }
    out +=
        R"(],"widths":{"0":80.5,"3":120},"frozen":{"rows":1,"cols":0}}],"names":[],"calc":null}})";
    return out;
}

// mb is the size of the JSON in units of 10^6 bytes, while the peak was divided from KiB by 1024,
// so the two columns use slightly different megabytes.
void line(const char* what, double mb, const figure& f) {
    std::printf("%-34s %8.1f MB/s  %7.3f s  peak +%.0f MB\n", what, mb / f.seconds, f.seconds,
                f.peak_mb);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t cells = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;

    XlsxOut reply = make_reply(cells);
    std::uint64_t reply_bytes = count_reply(reply);
    double reply_mb = reply_bytes / 1e6;
    std::printf("import reply: %zu cells, %.1f MB of JSON\n", cells, reply_mb);
    // Storing the result in a volatile keeps the compiler from dropping a call whose answer nobody
    // reads.
    line("count_reply", reply_mb, measure([&] {
             volatile auto n = count_reply(reply);
             (void)n;
         }));
    line("write_reply (size known)", reply_mb, measure([&] {
             volatile auto n = write_reply(reply, reply_bytes).size();
             (void)n;
         }));
    line("write_reply (counts first)", reply_mb, measure([&] {
             volatile auto n = write_reply(reply).size();
             (void)n;
         }));

    std::string args = make_book_args(cells);
    double book_mb = args.size() / 1e6;
    std::printf("export book: %zu cells, %.1f MB of JSON\n", cells, book_mb);
    auto check = read_export_book(args);
    if (!check || check->sheets[0].cells.size() != cells) {
        std::printf("the book did not read: %s\n",
                    check ? "wrong cell count" : check.err().message.c_str());
        return 1;
    }
    // The result is destroyed inside the lambda, so the time covers freeing it as well as reading.
    figure ours = measure([&] {
        auto r = read_export_book(args);
        if (!r) std::abort();
    });
    line("read_export_book (records)", book_mb, ours);
    // simdjson needs readable bytes past the end of its input. The padded copy is made out here so
    // that neither its time nor its memory counts against the parse.
    simdjson::padded_string padded(args);
    // A new parser in each call means its buffers are allocated within the measured time. The
    // closing 1 asks for a single timed run after the child's.
    figure simd = measure(
        [&] {
            simdjson::dom::parser parser;
            simdjson::dom::element doc;
            if (parser.parse(padded).get(doc)) std::abort();
        },
        1);
    line("simdjson dom parse", book_mb, simd);
    simdjson::dom::parser warm;
    simdjson::dom::element first;
    // This first parse grows the parser's buffers before measuring, so they belong to the child's
    // base and the timed runs reuse them. Each later parse on the same parser invalidates the
    // earlier document, which is why first is not read again.
    if (warm.parse(padded).get(first)) std::abort();
    figure simd_warm = measure([&] {
        simdjson::dom::element doc;
        if (warm.parse(padded).get(doc)) std::abort();
    });
    line("simdjson dom parse, parser reused", book_mb, simd_warm);
    figure nl = measure(
        [&] {
            auto j = nlohmann::json::parse(args);
            if (!j.is_object()) std::abort();
        },
        1);
    line("nlohmann-json parse", book_mb, nl);
    // A ratio below 1 means read_export_book was the faster one.
    std::printf("read time / simdjson: %.2f\n", ours.seconds / simd.seconds);
    std::printf("read time / simdjson, parser reused: %.2f\n", ours.seconds / simd_warm.seconds);
    std::printf("read time / nlohmann-json: %.2f\n", ours.seconds / nl.seconds);
    return 0;
}
