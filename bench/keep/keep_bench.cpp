// The capture on import on a generated package of 400 keepable parts, 64 MiB
// in all (80 pivot tables over 8 sheets, each a table, a cache definition,
// their relationships parts and about 0.8 MB of cache records), deflated as
// Excel writes them. Timed beside the floor: reading the same 400 parts
// whole and Base64-encoding them with zip::package, in the same run.
//
//   bench_keep
//
// Then, in a child process, the reply holding that record is counted and
// written once, and the memory it takes is printed beside its bound: the
// reply plus one copy of the kept bytes as Base64.
//
// Prints one figure per line: seconds of each (best of 5) and the ratio.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "container/base64.h"
#include "exchange/reply.h"
#include "xlsx_keep/capture.h"

namespace {

using namespace qiro;

// Each table brings five kept parts: the table, its relationships, its cache definition, that
// definition's relationships, and its records. So 8 * 10 = 80 tables give 80 * 5 = 400 parts, and
// changing either factor changes that total.
constexpr int sheets = 8, tables_per_sheet = 10, tables = sheets * tables_per_sheet;
// Serves both as the r namespace of the generated XML and, with a suffix such as "/pivotTable", as
// the relationship type.
const std::string office = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string rels(const std::string& inner) {
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           "\n" R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
           inner + "</Relationships>";
}
// The arguments go into the attributes unescaped, so they must hold no quotes, ampersands or angle
// brackets. A target is relative to the folder of the part that owns the relationships, hence
// "../pivotCache/..." from a pivot table but a bare file name from a cache definition.
std::string rel(const std::string& id, const std::string& type, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
}

// Cache records of numbers and shared-item indexes, as Excel writes them.
std::string records(size_t bytes, std::mt19937_64& rng) {
    std::string o = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                    "\n" R"(<pivotCacheRecords xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="1">)";
    const std::string end = "</pivotCacheRecords>";
    // The longest row is 54 bytes, so stopping while 80 bytes may still be free means a row can't
    // overrun the requested size.
    while (o.size() + 80 + end.size() < bytes)
        o += "<r><x v=\"" + std::to_string(rng() % 40) + "\"/><n v=\"" + std::to_string(rng() % 1000000) + "." +
             std::to_string(rng() % 100) + "\"/><s v=\"item " + std::to_string(rng() % 5000) + "\"/></r>";
    // Spaces fill the part to exactly the requested size; once rows have been added, 27 to 80 of
    // them. The subtraction is unsigned, so bytes must be at least the length of the opening text
    // plus the closing tag.
    o.append(bytes - o.size() - end.size(), ' ');
    return o + end;
}

struct generated {
    std::string path;
    std::vector<std::string> kept;  // the 400 part names
    // Sheet name and part path in sheet order, such as "Sheet3" with "xl/worksheets/sheet3.xml";
    // handed unchanged to capture_opaque.
    std::vector<std::pair<std::string, std::string>> sheet_parts;
};

// Builds every part in memory first and writes the archive at the end, because the records can be
// sized only once the small parts are known. Any archive error aborts, so a returned package is
// complete.
generated make_package(const std::string& path) {
    // The seed is fixed so that repeated runs of one build measure the same content.
    std::mt19937_64 rng(7);
    std::vector<std::pair<std::string, std::string>> parts;
    generated g{path, {}, {}};
    std::string types = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                        "\n" R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)";
    std::string book = R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r=")" + office + "\"><sheets>";
    std::string book_rels, caches = "<pivotCaches>";
    // The small parts first, then records filling the 64 MiB exactly.
    std::vector<std::string> small;
    for (int t = 1; t <= tables; ++t) {
        std::string n = std::to_string(t);
        std::string table = "xl/pivotTables/pivotTable" + n + ".xml", def = "xl/pivotCache/pivotCacheDefinition" + n + ".xml";
        parts.push_back({table, R"(<pivotTableDefinition xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" name="PivotTable)" + n +
                                    R"(" cacheId=")" + n + R"(" dataCaption="Values"><location ref="A3:B20" firstHeaderRow="1" firstDataRow="1" firstDataCol="1"/></pivotTableDefinition>)"});
        // One link of the chain that leads to the records: sheet to table, table to cache
        // definition, definition to records. Each link sits in the relationships part of its
        // source.
        parts.push_back({"xl/pivotTables/_rels/pivotTable" + n + ".xml.rels",
                         rels(rel("rId1", office + "/pivotCacheDefinition", "../pivotCache/pivotCacheDefinition" + n + ".xml"))});
        parts.push_back({def, R"(<pivotCacheDefinition xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r=")" + office +
                                  R"(" r:id="rId1" refreshOnLoad="1" recordCount="1"><cacheSource type="worksheet"><worksheetSource ref="A1:C5000" sheet="Data"/></cacheSource><cacheFields count="0"/></pivotCacheDefinition>)"});
        parts.push_back({"xl/pivotCache/_rels/pivotCacheDefinition" + n + ".xml.rels",
                         rels(rel("rId1", office + "/pivotCacheRecords", "pivotCacheRecords" + n + ".xml"))});
        types += "<Override PartName=\"/" + table + "\" ContentType=\"" + std::string(xlsx_keep::ct::pivot_table) + "\"/>";
        types += "<Override PartName=\"/" + def + "\" ContentType=\"" + std::string(xlsx_keep::ct::pivot_cache_definition) + "\"/>";
        types += "<Override PartName=\"/xl/pivotCache/pivotCacheRecords" + n + ".xml\" ContentType=\"" +
                 std::string(xlsx_keep::ct::pivot_cache_records) + "\"/>";
        // Workbook relationships are shared by caches and sheets, so the prefixes "rc" and "rs"
        // keep their ids apart. The pivotCache element below must use the same id.
        book_rels += rel("rc" + n, office + "/pivotCacheDefinition", "pivotCache/pivotCacheDefinition" + n + ".xml");
        caches += "<pivotCache cacheId=\"" + n + "\" r:id=\"rc" + n + "\"/>";
    }
    uint64_t small_bytes = 0;
    for (const auto& p : parts) small_bytes += p.second.size();
    // Only part bodies count towards the limit, not names or content types. The subtraction is
    // unsigned, so the small parts must stay below most_kept_bytes.
    uint64_t room = xlsx_keep::most_kept_bytes - small_bytes;
    for (int t = 1; t <= tables; ++t) {
        // The last part takes the remainder of the division so the sizes add up to room. With room
        // = 1003, 79 parts would get 12 bytes and the last 12 + 43 = 55.
        uint64_t size = room / tables + (t == tables ? room % tables : 0);
        parts.push_back({"xl/pivotCache/pivotCacheRecords" + std::to_string(t) + ".xml", records(size, rng)});
    }
    for (int s = 1; s <= sheets; ++s) {
        std::string n = std::to_string(s), sheet_rels;
        for (int k = 1; k <= tables_per_sheet; ++k) {
            // Table numbers run on across sheets: sheet 3 with k = 4 gets (3 - 1) * 10 + 4 = 24.
            // Each table therefore belongs to exactly one sheet. The ids rp1 to rp10 can repeat,
            // since each sheet has its own relationships part.
            std::string t = std::to_string((s - 1) * tables_per_sheet + k);
            sheet_rels += rel("rp" + std::to_string(k), office + "/pivotTable", "../pivotTables/pivotTable" + t + ".xml");
        }
        std::string sheet_part = "xl/worksheets/sheet" + n + ".xml";
        parts.push_back({sheet_part, R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData></worksheet>)"});
        parts.push_back({"xl/worksheets/_rels/sheet" + n + ".xml.rels", rels(sheet_rels)});
        book += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rs" + n + "\"/>";
        book_rels += rel("rs" + n, office + "/worksheet", "worksheets/sheet" + n + ".xml");
        g.sheet_parts.push_back({"Sheet" + n, sheet_part});
    }
    parts.push_back({"xl/workbook.xml", book + "</sheets>" + caches + "</pivotCaches></workbook>"});
    parts.push_back({"xl/_rels/workbook.xml.rels", rels(book_rels)});
    parts.push_back({"[Content_Types].xml", types + "</Types>"});

    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) std::abort();
    for (const auto& p : parts) {
        // The final 0 tells libzip neither to copy nor to free the buffer. It reads the data
        // during zip_close, so parts must stay alive and unchanged until then.
        zip_source_t* src = zip_source_buffer(z, p.second.data(), p.second.size(), 0);
        if (!src || zip_file_add(z, p.first.c_str(), src, ZIP_FL_OVERWRITE) < 0) std::abort();
    }
    // Compression and writing happen here, so this is where a full disk or an unwritable path
    // shows up.
    if (zip_close(z) != 0) std::abort();
    // The prefix matches both xl/pivotTables and xl/pivotCache, with their _rels folders, and
    // leaves out the sheets, the workbook and the content types.
    for (const auto& p : parts)
        if (p.first.rfind("xl/pivot", 0) == 0) g.kept.push_back(p.first);
    return g;
}

// Returns the fastest of five runs, the one least disturbed by other load. Everything inside f is
// timed, its checks and the freeing of its locals included.
double seconds_of(const std::function<void()>& f) {
    double best = 1e30;
    for (int i = 0; i < 5; ++i) {
        auto a = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
    }
    return best;
}

// Gives the peak so far, in kilobytes on Linux, and not the current use. The figure doesn't fall
// when memory is freed, so only the difference of two calls says what happened in between.
long max_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

int main() {
    auto dir = std::filesystem::temp_directory_path() / ("bench_keep_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    generated g = make_package((dir / "kept.xlsx").string());
    auto opened = zip::package::open_file(g.path);
    if (!opened) return 1;
    // A reference into opened, which must therefore outlive each use of pkg, the one in the child
    // included.
    const zip::package& pkg = opened.value();
    std::printf("package: %zu kept parts, %.1f MB on disk\n", g.kept.size(),
                std::filesystem::file_size(g.path) / 1e6);

    size_t kept_parts = 0;
    double capture = seconds_of([&] {
        auto c = xlsx_keep::capture_opaque(pkg, g.sheet_parts);
        kept_parts = c.opaque.parts.size();
        // A loss would mean that less was kept than the floor encodes, and the ratio would compare
        // unequal work.
        if (!c.losses.empty()) std::abort();
    });
    double floor = seconds_of([&] {
        // The texts are held to the end, as any record of them must hold them.
        std::vector<std::string> texts;
        for (const auto& name : g.kept) {
            // The names come from the package just written, so the lookup is dereferenced
            // directly.
            auto bytes = pkg.read_part(*pkg.find_part(name), xlsx_keep::part_read_limit);
            texts.push_back(container::base64_encode(*bytes));
        }
        if (texts.size() != g.kept.size()) std::abort();
    });
    std::printf("capture_opaque: %.3f s (%zu parts kept)\n", capture, kept_parts);
    std::printf("floor (read and Base64 the same parts): %.3f s\n", floor);
    std::printf("ratio: %.2f (goal 1.3)\n", capture / floor);

    // The reply's memory, in a child so its peak is its own.
    std::fflush(stdout);
    // The flush just before matters: the child inherits unflushed output and would print it a
    // second time at its own flush.
    pid_t child = fork();
    if (child == 0) {
        // The baseline is taken before the capture, so memory already in use for the opened
        // package isn't charged to the reply.
        long before = max_rss_kb();
        exchange::XlsxOut out;
        out.kind = "xlsx";
        out.calc = exchange::Calc{};
        out.calc->opaque = xlsx_keep::capture_opaque(pkg, g.sheet_parts).opaque;
        uint64_t kept64 = 0;
        // The data is already Base64 text, so its length is about 4/3 of the raw size: 64 MiB
        // becomes roughly 89.5 MB.
        for (const auto& p : out.calc->opaque->parts) kept64 += p.data.size();
        uint64_t count = exchange::count_reply(out);
        std::string reply = exchange::write_reply(out, count);
        long after = max_rss_kb();
        // The count is passed to write_reply beforehand, so a different length means that the two
        // disagree; status 2 makes the parent return 1.
        if (reply.size() != count) std::_Exit(2);
        std::printf("reply: %.1f MB written once, as counted\n", reply.size() / 1e6);
        // Kilobytes become MiB and then MB, to match the bound: 102400 / 1024 = 100 MiB, times
        // 1.048576 is 104.9 MB.
        std::printf("memory of capture and reply: %.1f MB; bound (reply + kept bytes as Base64): %.1f MB\n",
                    (after - before) / 1024.0 * 1.048576, (reply.size() + kept64) / 1e6);
        std::fflush(stdout);
        // _Exit skips destructors and stdio flushing, which is why stdout is flushed by hand
        // first.
        std::_Exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Done after the wait, because the child still works on the package opened from this
    // directory.
    std::filesystem::remove_all(dir);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
