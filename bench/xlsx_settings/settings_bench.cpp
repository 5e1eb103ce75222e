// What the settings keeper and the attribute audit cost a sheet reader that
// calls both on every start tag: the start tags of a generated sheet part
// (rows of cells with values, a few settings elements) are walked once with
// only their local names taken, once with the keeper and the audit added.
//
//   bench_xlsx_settings [million tags]   (default 50)
//
// Prints the nanoseconds per tag of each walk and their ratio.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "xlsx_package/settings.h"
#include "xml/tokenizer.h"

namespace {

struct tag {
    std::string name, attrs;
};

double seconds_of(const std::vector<tag>& tags, size_t rounds, bool full, size_t& sink) {
    auto start = std::chrono::steady_clock::now();
    for (size_t r = 0; r < rounds; ++r)
        for (const auto& t : tags) {
            sink += qiro::xml::local_name(t.name).size();
            if (!full) continue;
            sink += qiro::xlsx::keep_settings(t.name, t.attrs, qiro::xlsx::sheet_setting_elements).size();
            sink += qiro::xlsx::audit_attributes(t.name, t.attrs).size();
        }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    double millions = argc > 1 ? std::atof(argv[1]) : 50;
    // One row of ten cells, each a c and a v, as a sheet part holds them.
    std::vector<tag> tags;
    tags.push_back({"row", R"(r="1" spans="1:10" x14ac:dyDescent="0.25")"});
    for (int i = 0; i < 10; ++i) {
        tags.push_back({"c", R"(r="A1" s="3" t="s")"});
        tags.push_back({"v", ""});
    }
    tags.push_back({"sheetData", ""});
    tags.push_back({"mergeCell", R"(ref="A1:B2")"});
    size_t rounds = size_t(millions * 1e6 / double(tags.size())) + 1;
    size_t sink = 0;
    (void)seconds_of(tags, rounds / 10 + 1, true, sink);  // warm up
    double bare = seconds_of(tags, rounds, false, sink);
    double full = seconds_of(tags, rounds, true, sink);
    double n = double(rounds) * double(tags.size());
    std::printf("tags: %.0f\n", n);
    std::printf("local name only: %.2f ns/tag\n", bare * 1e9 / n);
    std::printf("with keeper and audit: %.2f ns/tag\n", full * 1e9 / n);
    std::printf("keeper and audit cost: %.2f ns/tag (ratio %.2f)\n", (full - bare) * 1e9 / n, full / bare);

    // The twelve known elements, for scale: a sheetView with its settings.
    std::vector<tag> views{{"sheetView", R"(showGridLines="0" zoomScale="85" tabSelected="1" workbookViewId="0")"}};
    size_t view_rounds = size_t(millions * 1e5) + 1;
    double v = seconds_of(views, view_rounds, true, sink);
    std::printf("a sheetView with four settings: %.1f ns\n", v * 1e9 / double(view_rounds));
    return sink == 42 ? 1 : 0;
}
