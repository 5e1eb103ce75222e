// Kept threads on export, on generated data.
//
//   bench_keep_threads
//
// Timed in the same run, best of 5 each:
// - prepare_kept_items over 100,000 threads whose 100,000 notes all moved
//   (each found again by its text), beside building the notes map alone
//   (the floor; goal: within 2x);
// - rewrite_threaded_comments on a 32 MiB threaded-comments part, every
//   comment moved and every tenth one's text changed with its mention moved,
//   beside the tokenizer copying the part unchanged through the writer (the
//   floor; goal: within 1.5x).
//
// Prints one figure per line: seconds of each and the ratios.

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "xlsx_keep/threads.h"
#include "xml/tokenizer.h"
#include "xml/writer.h"

namespace {

using namespace qiro;

constexpr uint32_t threads = 100000;
constexpr size_t part_bytes = 32u << 20;

double best_of(int n, const std::function<void()>& f) {
    double best = 1e30;
    for (int i = 0; i < n; ++i) {
        auto a = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
    }
    return best;
}

std::string id_of(uint32_t i) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "{%08X-0000-4000-8000-%012u}", i, i);
    return buf;
}

std::string comment_text(uint32_t i) { return "Looks right to me, see row " + std::to_string(i) + " @Ann Lee"; }

}  // namespace

int main() {
    // As in an export, which has built and freed large texts before it gets
    // here, freed memory stays with the process instead of being handed
    // back and faulted in again on every run.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    // Threads on column A, their notes moved to column F with the same texts.
    exchange::Opaque opaque;
    opaque.parts = {{"xl/threadedComments/threadedComment1.xml", "application/vnd.ms-excel.threadedcomments+xml", ""}};
    exchange::OpaqueItem item;
    item.kind = "threads";
    item.sheet = "Sheet1";
    item.part = opaque.parts[0].path;
    std::vector<std::pair<std::pair<uint32_t, uint32_t>, std::string>> cells;
    for (uint32_t i = 0; i < threads; ++i) {
        exchange::ThreadComment c{id_of(i), "Ann Lee", comment_text(i)};
        item.threads.push_back({0, i, c.id, "Ann Lee: " + c.text, {c}});
        cells.push_back({{5, i}, "Ann Lee: " + c.text});
    }
    opaque.items = {item};

    xlsx_keep::SheetNotes notes;
    double notes_floor = best_of(5, [&] {
        xlsx_keep::SheetNotes built;
        for (const auto& [at, text] : cells) built.insert_or_assign(at, text);
        notes = std::move(built);
    });
    size_t tied = 0;
    double prepare = best_of(5, [&] {
        auto got = xlsx_keep::prepare_kept_items(opaque, "Sheet1", notes);
        tied = got ? got->size() : 0;
    });
    if (tied != threads) std::abort();
    std::printf("notes map, %u notes (floor): %.3f s\n", threads, notes_floor);
    std::printf("prepare_kept_items, %u threads moved: %.3f s\n", threads, prepare);
    std::printf("ratio prepare / floor: %.2fx (goal 2x)\n", prepare / notes_floor);
    std::fflush(stdout);

    // A part of 32 MiB: as many comments as fit, each as Excel writes them.
    std::string part =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<ThreadedComments "
        "xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments\" "
        "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    std::vector<xlsx_keep::PreparedThread> prepared;
    for (uint32_t i = 0; part.size() < part_bytes - 1024; ++i) {
        std::string id = id_of(i), text = comment_text(i);
        std::string one = "<threadedComment ref=\"A" + std::to_string(i + 1) +
                          "\" dT=\"2023-04-05T06:07:08.09\" personId=\"{7305E7A7-E410-8C4C-A5C1-67489F9B7D76}\" id=\"" +
                          id + "\"><text>" + text + "</text><mentions><mention mentionpersonId=\"{7305E7A7-E410-8C4C-"
                          "A5C1-67489F9B7D76}\" mentionId=\"{00000000-0000-4000-8000-000000000001}\" startIndex=\"" +
                          std::to_string(text.size() - 8) + "\" length=\"8\"/></mentions></threadedComment>";
        if (part.size() + one.size() > part_bytes - 64) break;
        part += one;
        std::optional<std::string> changed;
        if (i % 10 == 0) changed = "Thanks @Ann Lee, " + text;
        prepared.push_back({id, "", {{id, changed}}, {0, i}, {5, i}});
    }
    part += "</ThreadedComments>";

    size_t copied = 0;
    double copy_floor = best_of(5, [&] {
        std::string out;
        out.reserve(part.size());
        xml::writer w(out);
        xml::tokenizer tok{std::string_view(part)};
        xml::event ev;
        while (tok.next(ev) && ev.kind != xml::kind::end) w.copy(ev);
        copied = out.size();
    });
    if (copied != part.size()) std::abort();
    size_t rewritten = 0;
    double rewrite = best_of(5, [&] {
        auto got = xlsx_keep::rewrite_threaded_comments(part, prepared);
        rewritten = got ? got->size() : 0;
    });
    if (rewritten == 0) std::abort();
    std::printf("threaded-comments part: %zu comments, %.1f MiB\n", prepared.size(), part.size() / 1048576.0);
    std::printf("tokenizer copying the part (floor): %.3f s\n", copy_floor);
    std::printf("rewrite_threaded_comments: %.3f s\n", rewrite);
    std::printf("ratio rewrite / floor: %.2fx (goal 1.5x)\n", rewrite / copy_floor);
    return 0;
}
