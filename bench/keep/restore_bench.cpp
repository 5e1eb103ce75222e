// The restore on export of a kept record of 400 parts, 64 MiB in all (80
// pivot tables with their caches and records over 8 sheets, as the capture
// keeps them), into the package the export writes for 1,000,000 cells on
// those 8 sheets. Timed beside the floor, in the same run: the same parts
// decoded from Base64 and added to the same package rebuilt with every
// other entry copied raw.
//
//   bench_keep_restore
//
// Prints one figure per line: seconds of each (best of 5) and the ratio.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "container/base64.h"
#include "container/zip_writer.h"
#include "xlsx_export/write_workbook.h"
#include "xlsx_keep/capture.h"
#include "xlsx_keep/restore.h"

namespace {

using namespace qiro;

constexpr int sheets = 8, tables_per_sheet = 10, tables = sheets * tables_per_sheet;
// 125,000 cells on each of 8 sheets make the 1,000,000; at 10 columns that is 12,500 rows a sheet.
constexpr uint32_t cells_per_sheet = 125000, cols = 10;
const std::string office = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string rels(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + inner +
           "</Relationships>";
}
// Nothing is escaped here, so ids, types and targets must be plain text that can stand inside an
// attribute.
std::string rel(const std::string& id, const std::string& type, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
}

std::string records(size_t bytes, std::mt19937_64& rng) {
    std::string o = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                    "<pivotCacheRecords xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"1\">";
    const std::string end = "</pivotCacheRecords>";
    // A row takes at most 54 bytes, so the 80 held back guarantee that the closing tag still fits
    // after the last one.
    while (o.size() + 80 + end.size() < bytes)
        o += "<r><x v=\"" + std::to_string(rng() % 40) + "\"/><n v=\"" + std::to_string(rng() % 1000000) + "." +
             std::to_string(rng() % 100) + "\"/><s v=\"item " + std::to_string(rng() % 5000) + "\"/></r>";
    // Padding with spaces brings the part to the requested size to the byte, which lets
    // kept_record fill the limit exactly. A size smaller than the opening and closing text would
    // wrap around here.
    o.append(bytes - o.size() - end.size(), ' ');
    return o + end;
}

// The kept record, made by the capture itself from a package that holds
// the parts.
exchange::Opaque kept_record() {
    // A fixed seed gives every run of the same build the same record to restore.
    std::mt19937_64 rng(7);
    std::vector<std::pair<std::string, std::string>> parts;
    std::string types = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    std::string book = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" + office + "\"><sheets>";
    std::string book_rels, caches = "<pivotCaches>";
    for (int t = 1; t <= tables; ++t) {
        std::string n = std::to_string(t);
        std::string table = "xl/pivotTables/pivotTable" + n + ".xml", def = "xl/pivotCache/pivotCacheDefinition" + n + ".xml";
        parts.push_back({table, "<pivotTableDefinition xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" name=\"P" + n +
                                    "\" cacheId=\"" + n + "\"><location ref=\"A3:B20\" firstHeaderRow=\"1\" firstDataRow=\"1\" firstDataCol=\"1\"/></pivotTableDefinition>"});
        parts.push_back({"xl/pivotTables/_rels/pivotTable" + n + ".xml.rels",
                         rels(rel("rId1", office + "/pivotCacheDefinition", "../pivotCache/pivotCacheDefinition" + n + ".xml"))});
        parts.push_back({def, "<pivotCacheDefinition xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" + office +
                                  "\" r:id=\"rId1\" recordCount=\"1\"><cacheSource type=\"worksheet\"><worksheetSource ref=\"A1:C5000\" sheet=\"Sheet1\"/></cacheSource><cacheFields count=\"0\"/></pivotCacheDefinition>"});
        parts.push_back({"xl/pivotCache/_rels/pivotCacheDefinition" + n + ".xml.rels",
                         rels(rel("rId1", office + "/pivotCacheRecords", "pivotCacheRecords" + n + ".xml"))});
        types += "<Override PartName=\"/" + table + "\" ContentType=\"" + std::string(xlsx_keep::ct::pivot_table) + "\"/>";
        types += "<Override PartName=\"/" + def + "\" ContentType=\"" + std::string(xlsx_keep::ct::pivot_cache_definition) + "\"/>";
        types += "<Override PartName=\"/xl/pivotCache/pivotCacheRecords" + n + ".xml\" ContentType=\"" +
                 std::string(xlsx_keep::ct::pivot_cache_records) + "\"/>";
        // The id must match the r:id in the pivotCache element on the next line, and differ from
        // the "rs" ids the sheets add to the same relationships part.
        book_rels += rel("rc" + n, office + "/pivotCacheDefinition", "pivotCache/pivotCacheDefinition" + n + ".xml");
        caches += "<pivotCache cacheId=\"" + n + "\" r:id=\"rc" + n + "\"/>";
    }
    uint64_t small = 0;
    for (const auto& p : parts) small += p.second.size();
    // What the four small parts of each table leave for the records. Both values are unsigned, so
    // the small parts have to come to less than the limit.
    uint64_t room = xlsx_keep::most_kept_bytes - small;
    // Each records part gets an equal share and the last also the remainder: room = 805 would give
    // 79 parts of 10 bytes and one of 15.
    for (int t = 1; t <= tables; ++t)
        parts.push_back({"xl/pivotCache/pivotCacheRecords" + std::to_string(t) + ".xml",
                         records(room / tables + (t == tables ? room % tables : 0), rng)});
    std::vector<std::pair<std::string, std::string>> sheet_parts;
    for (int s = 1; s <= sheets; ++s) {
        std::string n = std::to_string(s), sheet_rels;
        // Sheet s takes ten consecutive tables: sheet 1 has 1 to 10, sheet 8 has 71 to 80.
        for (int k = 1; k <= tables_per_sheet; ++k)
            sheet_rels += rel("rp" + std::to_string(k), office + "/pivotTable",
                              "../pivotTables/pivotTable" + std::to_string((s - 1) * tables_per_sheet + k) + ".xml");
        std::string sheet_part = "xl/worksheets/sheet" + n + ".xml";
        parts.push_back({sheet_part, "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>"});
        parts.push_back({"xl/worksheets/_rels/sheet" + n + ".xml.rels", rels(sheet_rels)});
        book += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rs" + n + "\"/>";
        book_rels += rel("rs" + n, office + "/worksheet", "worksheets/sheet" + n + ".xml");
        sheet_parts.push_back({"Sheet" + n, sheet_part});
    }
    parts.push_back({"xl/workbook.xml", book + "</sheets>" + caches + "</pivotCaches></workbook>"});
    parts.push_back({"xl/_rels/workbook.xml.rels", rels(book_rels)});
    parts.push_back({"[Content_Types].xml", types + "</Types>"});
    std::vector<uint8_t> bytes;
    // The writer puts its output into bytes through the sink, so bytes must outlive both and isn't
    // opened until finish has succeeded.
    container::memory_sink sink(bytes);
    container::zip_writer zip(sink);
    for (const auto& [name, data] : parts)
        if (!zip.add_deflated(name, data)) std::abort();
    if (!zip.finish()) std::abort();
    auto pkg = zip::package::open_bytes(bytes);
    if (!pkg) std::abort();
    auto captured = xlsx_keep::capture_opaque(*pkg, sheet_parts);
    // 400 is 80 tables times five parts. A changed table count must be carried over here, or the
    // run aborts. The check also keeps a partly captured record from being timed as if it were
    // whole.
    if (captured.opaque.parts.size() != 400 || !captured.losses.empty()) std::abort();
    return captured.opaque;
}

// The export's own package of 1,000,000 numbers on the 8 sheets.
std::vector<uint8_t> exported_package() {
    // Only names and cells are filled in. The sheet names must equal those in kept_record, because
    // main maps both through one set of positions.
    exchange::XlsxOut book;
    std::mt19937_64 rng(11);
    for (int s = 1; s <= sheets; ++s) {
        exchange::XlsxSheet sheet;
        sheet.name = "Sheet" + std::to_string(s);
        for (uint32_t i = 0; i < cells_per_sheet; ++i) {
            exchange::XlsxCell cell;
            // Cells run row by row from zero: i = 27 is column 7 of row 2, and the last one, i =
            // 124999, is column 9 of row 12499.
            cell.c = i % cols;
            cell.r = i / cols;
            long v = static_cast<long>(rng() % 1000000);
            // Source text and value come from the same number, so the two agree in every cell.
            cell.src = std::to_string(v);
            cell.value = exchange::json_text::integer(v);
            sheet.cells.push_back(std::move(cell));
        }
        book.sheets.push_back(std::move(sheet));
    }
    auto bytes = xlsx_export::build_workbook_package("bench.xlsx", book);
    if (!bytes) {
        std::fprintf(stderr, "%s\n", bytes.message().c_str());
        std::abort();
    }
    // Calling value() on an rvalue lets the large buffer be moved out instead of copied.
    return std::move(bytes).value();
}

// Here f times itself and returns its seconds, so each run can make its copy of the package and
// check its result outside the measured span. The smallest of the five is kept.
template <class F>
double best_of_5(F&& f) {
    double best = 1e30;
    for (int i = 0; i < 5; ++i) best = std::min(best, f());
    return best;
}

double since(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

}  // namespace

int main() {
    // The record and the package are built once, before any timing, and both measurements use the
    // same two.
    exchange::Opaque opaque = kept_record();
    std::vector<uint8_t> package = exported_package();
    uint64_t kept = 0;
    // The parts hold Base64 text, so the raw size is worked out from it for the MiB figure.
    for (const auto& p : opaque.parts) kept += container::base64_decoded_size(p.data);
    std::printf("kept record: %zu parts, %.1f MiB; exported package: %u cells, %.1f MB\n", opaque.parts.size(),
                kept / 1048576.0, sheets * cells_per_sheet, package.size() / 1e6);
    // Positions count from 1, so "Sheet1" maps to 1 and "Sheet8" to 8.
    xlsx_keep::SheetPositions positions;
    for (int s = 1; s <= sheets; ++s) positions.emplace("Sheet" + std::to_string(s), s);

    size_t entries = 0;
    double restore = best_of_5([&] {
        // restore_opaque_parts is given its package by move, so each run needs a fresh copy, made
        // before the clock starts.
        std::vector<uint8_t> copy = package;
        auto a = std::chrono::steady_clock::now();
        auto got = xlsx_keep::restore_opaque_parts(std::move(copy), opaque, positions, false, {});
        double t = since(a);
        // Checked after the time is taken. A part left out would make the restore look faster than
        // it is, so it ends the run.
        if (!got || !got->left_out.empty()) std::abort();
        // Reopening the result shows that it reads as a package and gives the entry count; it
        // comes after t is set and so isn't timed.
        entries = zip::package::open_bytes(got->package)->entries().size();
        return t;
    });
    double floor = best_of_5([&] {
        std::vector<uint8_t> copy = package;
        auto a = std::chrono::steady_clock::now();
        auto pkg = zip::package::open_bytes(copy);
        // Sized once and not resized later, because added holds views into these strings; growing
        // the vector would move them and leave the views dangling.
        std::vector<std::string> decoded(opaque.parts.size());
        std::vector<std::pair<std::string_view, std::string_view>> added;
        for (size_t i = 0; i < opaque.parts.size(); ++i) {
            // Each string is decoded before its view is taken, since decoding may reallocate it.
            // Both steps count as floor time, because a restore can't avoid them.
            if (!container::base64_decode_into(decoded[i], opaque.parts[i].data)) std::abort();
            added.emplace_back(opaque.parts[i].path, decoded[i]);
        }
        // copy and decoded must both stay alive through this call: pkg was opened on the first,
        // and the added entries point into the second.
        auto got = xlsx_keep::rebuild_package(*pkg, copy, {}, added);
        double t = since(a);
        if (!got) std::abort();
        return t;
    });
    std::printf("restore_opaque_parts: %.3f s (%zu entries written)\n", restore, entries);
    std::printf("floor (decode the parts, rebuild with raw copies): %.3f s\n", floor);
    // Best run against best run, so the two figures needn't come from the same round.
    std::printf("ratio: %.2f (goal 1.2)\n", restore / floor);
    return 0;
}
