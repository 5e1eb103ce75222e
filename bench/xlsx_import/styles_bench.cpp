// The styles part and the shared strings against their floor: the same part
// pumped through the import's event loop into a handler that does nothing.
// Prints one figure per line: seconds of each and the ratio (best of five).
//
//   bench_xlsx_styles [FORMATS] [STRINGS] [RICH]   (defaults: 60000 5000000 100000)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "import_state/part_ops.h"
#include "xlsx_import/looks.h"
#include "xlsx_import/rich_strings.h"
#include "xlsx_import/styles.h"
#include "xlsx_import/workbook_results.h"
#include "zip_maker.h"

namespace {

using namespace qiro;
using namespace qiro::xlsx_import;
using clock_type = std::chrono::steady_clock;

// The minimum is kept because other load on the machine can only add time. The callable runs five
// times, so whatever it accumulates has to be reset inside it.
double best_of_five(const std::function<void()>& run) {
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        auto t0 = clock_type::now();
        run();
        best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
    }
    return best;
}

// The sizes of the lists built here (100 number formats, 1,000 fonts, 502 fills, 200 borders) are
// the moduli of the cellXfs loop at the end. Shrinking a list without its modulus would leave
// formats pointing past its end.
std::string styles_part(size_t formats) {
    std::string s = R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts>)";
    // Custom number formats start at id 164 because the lower ids are kept for built-in ones.
    for (int i = 0; i < 100; ++i) s += "<numFmt numFmtId=\"" + std::to_string(164 + i) + "\" formatCode=\"#,##0." + std::string(i % 6, '0') + "\"/>";
    s += "</numFmts><fonts>";
    // Weight, size, theme colour and name repeat together every 420 fonts, so the 1,000 records
    // hold 420 different ones.
    for (int i = 0; i < 1000; ++i)
        s += "<font>" + std::string(i % 2 ? "<b/>" : "") + "<sz val=\"" + std::to_string(8 + i % 12) +
             "\"/><color theme=\"" + std::to_string(i % 10) + "\" tint=\"0.3999\"/><name val=\"Font " + std::to_string(i % 7) + "\"/></font>";
    // The format reserves the first two fills for none and gray125. The 500 solid fills therefore
    // take ids 2 to 501.
    s += "</fonts><fills><fill><patternFill/></fill><fill><patternFill patternType=\"gray125\"/></fill>";
    for (int i = 0; i < 500; ++i)
        s += "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF" + std::to_string(100000 + i) + "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
    s += "</fills><borders>";
    for (int i = 0; i < 200; ++i)
        s += "<border><left style=\"thin\"><color indexed=\"" + std::to_string(i % 64) + "\"/></left><right style=\"medium\"/><top/><bottom style=\"dashed\"><color theme=\"4\"/></bottom><diagonal/></border>";
    s += "</borders><cellStyleXfs><xf/></cellStyleXfs><cellXfs count=\"" + std::to_string(formats) + "\">";
    // Format 1234 gets number format 198, font 234, fill 230 and border 34. The four ids recur
    // together only after 251,000 formats, so at the default 60,000 no two have the same set.
    for (size_t i = 0; i < formats; ++i)
        s += "<xf numFmtId=\"" + std::to_string(164 + i % 100) + "\" fontId=\"" + std::to_string(i % 1000) + "\" fillId=\"" +
             std::to_string(i % 502) + "\" borderId=\"" + std::to_string(i % 200) +
             "\" xfId=\"0\" applyFont=\"1\" applyFill=\"1\"><alignment horizontal=\"center\" vertical=\"top\" wrapText=\"1\"/></xf>";
    return s + "</cellXfs><cellStyles><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>";
}

std::string strings_part(size_t strings, size_t rich) {
    std::string s = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
    // A plain entry takes about 24 bytes and the default has one rich entry in 50, so 40 bytes
    // each is enough there to spare the string from regrowing.
    s.reserve(strings * 40);
    // With the defaults this is 50, making strings 0, 50, 100 and so on rich. The spacing is
    // rounded down, so 10 strings with 3 rich gives a step of 3 and four rich ones: 0, 3, 6 and 9.
    // Zero rich skips both the division and the remainder below.
    size_t every = rich ? strings / rich : strings + 1;
    for (size_t i = 0; i < strings; ++i) {
        // A rich entry has one run without properties and one with them, so both forms are read.
        if (rich && i % every == 0)
            s += "<si><r><t>item </t></r><r><rPr><b/><sz val=\"11\"/><color theme=\"4\"/><rFont val=\"Calibri\"/></rPr><t>" + std::to_string(i) + "</t></r></si>";
        else
            s += "<si><t>s" + std::to_string(i) + "</t></si>";
    }
    return s + "</sst>";
}

zip::package package_of(const std::string& name, const std::string& part) {
    zip::testing::maker m;
    m.add(name, part);
    std::string z = m.build();
    // The bytes are handed over in a vector of their own because z ends with this function while
    // the package is returned.
    auto pkg = zip::package::open_owned(std::vector<uint8_t>(z.begin(), z.end()));
    if (!pkg) {
        std::fprintf(stderr, "cannot open the package made here\n");
        std::exit(1);
    }
    return std::move(pkg).value();
}

}  // namespace

int main(int argc, char** argv) {
    size_t formats = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 60000;
    size_t strings = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 5000000;
    size_t rich = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 100000;
    auto floor_of = [](const zip::package& pkg, const char* part) {
        return best_of_five([&] {
            // The count proves that the part was really pumped: without a single event the program
            // stops rather than print a ratio against an empty floor.
            uint64_t events = 0;
            import::read_part_events(pkg, part, [&](const import::part_event&) { ++events; });
            if (!events) std::exit(1);
        });
    };

    zip::package styles_pkg = package_of("xl/styles.xml", styles_part(formats));
    double styles_floor = floor_of(styles_pkg, "xl/styles.xml");
    size_t looks = 0;
    double styles_ours = best_of_five([&] {
        xlsx::LossReport report;
        Styles s = read_styles_part(styles_pkg, report);
        // The fonts name theme colours 0 to 9, hence ten entries. The palette comes from the
        // styles just read, so making it belongs to the timed work.
        ColourTables colours{{"#000000", "#ffffff", "#44546a", "#e7e6e6", "#4472c4", "#ed7d31", "#a5a5a5", "#ffc000",
                              "#5b9bd5", "#70ad47"},
                             make_palette(s)};
        // A new cache for each run makes every run start cold; one kept outside would let the
        // later four reuse looks, and the best time would measure lookups.
        LookCache cache;
        looks = 0;
        for (size_t i = 0; i < s.cell_xfs.size(); ++i) looks += cache_look(cache, i, s, colours).keys.text().size();
    });
    std::printf("cell formats: %zu\n", formats);
    std::printf("styles part pumped (floor): %.3f s\n", styles_floor);
    // Timing the read alone lets the cost of computing the looks be had by subtraction from
    // styles_ours. The ratio uses the larger figure, with the looks included.
    double read_only = best_of_five([&] {
        xlsx::LossReport report;
        (void)read_styles_part(styles_pkg, report);
    });
    std::printf("styles part read: %.3f s\n", read_only);
    std::printf("styles part read, every look computed: %.3f s\n", styles_ours);
    std::printf("ratio styles / floor: %.2f (goal: at most 2)\n", styles_ours / styles_floor);

    zip::package strings_pkg = package_of("xl/sharedStrings.xml", strings_part(strings, rich));
    double strings_floor = floor_of(strings_pkg, "xl/sharedStrings.xml");
    size_t kept = 0;
    double strings_ours = best_of_five([&] {
        // The generated runs name only theme colour 4, so five entries reach far enough.
        ColourTables colours{{"#000000", "#ffffff", "#44546a", "#e7e6e6", "#4472c4"}, default_palette()};
        kept = read_rich_strings(strings_pkg, colours).size();
    });
    std::printf("shared strings: %zu, rich: %zu (kept %zu)\n", strings, rich, kept);
    std::printf("shared strings pumped (floor): %.3f s\n", strings_floor);
    std::printf("shared strings' runs read: %.3f s\n", strings_ours);
    std::printf("ratio strings / floor: %.2f (goal: at most 1.5)\n", strings_ours / strings_floor);
    // The goals are only printed; missing one does not change the exit code.
    return 0;
}
