// The sheet part reader against its floor: the same sheet part, already
// unpacked, pumped through the import's event loop in 8 KiB reads into the
// sheet reader, and into a handler that walks every attribute of every start
// tag and does nothing more. Prints MB/s of each and the ratio (best of
// seven, the two taking turns so a busy machine weighs on both alike), then
// the whole package reader on the book against its own floor: the sheet
// part read from the package and pumped into a handler that does nothing.
//
//   bench_xlsx_sheet BOOK.xlsx [PART]   (default part xl/worksheets/sheet1.xml)

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "dribble.h"
#include "import_state/part_ops.h"
#include "xlsx_import/package_reader.h"
#include "xlsx_import/sheet_reader.h"
#include "xlsx_import/workbook_results.h"
#include "xml/attributes.h"

namespace {

using namespace qiro;
using namespace qiro::xlsx_import;
using clock_type = std::chrono::steady_clock;

double seconds(const std::function<void()>& run) {
    auto t0 = clock_type::now();
    run();
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

template <class F>
void pump(const std::string& bytes, F each) {
    xml::dribble src(bytes, 8192);
    import::pump_part_events(src, {}, [&](const import::part_event& ev) { each(ev); });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_xlsx_sheet BOOK.xlsx [PART]\n");
        return 2;
    }
    std::string part_name = argc > 2 ? argv[2] : "xl/worksheets/sheet1.xml";
    auto opened = zip::package::open_file(argv[1]);
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().message.c_str());
        return 1;
    }
    const zip::package& pkg = opened.value();
    auto index = pkg.find_part(part_name);
    if (!index) {
        std::fprintf(stderr, "no part %s\n", part_name.c_str());
        return 1;
    }
    auto bytes = pkg.read_part(*index, uint64_t(1) << 32);
    if (!bytes) {
        std::fprintf(stderr, "%s\n", bytes.error().message.c_str());
        return 1;
    }
    const std::string& part = bytes.value();
    double mb = double(part.size()) / 1e6;

    uint64_t seen = 0;
    auto floor_run = [&] {
        pump(part, [&](const import::part_event& ev) {
            if (ev.what != import::part_event::kind::start) return;
            xml::attribute_cursor cur(ev.attrs);
            xml::attribute a;
            while (cur.next(a)) seen += a.value.size();
        });
    };

    xlsx::LossReport report;
    Styles styles = read_styles_part(pkg, report);
    ColourTables colours{read_theme_part(pkg), make_palette(styles)};
    RichStrings rich = read_rich_strings(pkg, colours);
    LookCache looks;
    rich_shares shares(rich);
    import::rel_map rels = import::read_rels(pkg, import::rels_part_path(part_name));
    size_t entries = 0;
    auto reader_run = [&] {
        xlsx::LossReport r;
        sheet_context ctx{pkg, styles, colours, r, looks, rich, &shares, &rels};
        PackageSheet rec;
        rec.name = "Data";
        // As read_sheet_part does: room for the entries the part's size suggests.
        rec.cells.reserve(std::min<size_t>(part.size() / 32, most_styled_entries));
        SheetReadState st(ctx, rec);
        pump(part, [&](const import::part_event& ev) { sheet_part_reader(st, ev); });
        finish_sheet(st, true);
        entries = rec.cells.size();
    };
    bool read_ok = true;
    auto package_run = [&] { read_ok = package_reader(argv[1]).ok() && read_ok; };
    uint64_t events = 0;
    auto empty_run = [&] {
        auto book = zip::package::open_file(argv[1]);
        if (book) import::read_part_events(book.value(), part_name, [&](const import::part_event&) { ++events; });
    };
    double floor = 1e300, reader = 1e300, package = 1e300, empty = 1e300;
    for (int i = 0; i < 7; ++i) {
        floor = std::min(floor, seconds(floor_run));
        reader = std::min(reader, seconds(reader_run));
        package = std::min(package, seconds(package_run));
        empty = std::min(empty, seconds(empty_run));
    }

    std::printf("sheet part: %.1f MB, %zu cell entries\n", mb, entries);
    std::printf("floor (every attribute walked): %.3f s, %.0f MB/s\n", floor, mb / floor);
    std::printf("sheet reader: %.3f s, %.0f MB/s\n", reader, mb / reader);
    std::printf("ratio reader / floor: %.2f (goal at most 1.5)\n", reader / floor);
    std::printf("package reader, whole book: %.3f s\n", package);
    std::printf("part read from the package into an empty handler: %.3f s\n", empty);
    std::printf("ratio package reader / that floor: %.2f (goal at most 2 for the keep records' book)\n", package / empty);
    return seen == 0 || events == 0 || !read_ok;
}
