// Fuzzed kept records, read as the export book reads them, restored into a
// fixed small package for an .xlsx and an .xlsm target, the threads tied to
// notes made from the record (some moved, some edited): never a crash, never
// a failure (the package has every end the edits need), and every package
// given back passes the end check and opens.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "container/zip_writer.h"
#include "exchange/book.h"
#include "xlsx_keep/restore.h"
#include "xlsx_keep/threads.h"

namespace {

// Wraps the given elements in a relationships root. An empty body still yields separate opening
// and closing tags, so the text has an end tag that elements can be put before.
std::string rels(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + body +
           "</Relationships>";
}

// Builds the workbook in memory: sheet One has no relationships part while sheet Two has one with
// no entries, so a restore meets both cases. A failed write aborts, since no input has a part in
// it.
std::vector<uint8_t> small_package() {
    const std::string office = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
                              office + "\"><sheetData/></worksheet>";
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"[Content_Types].xml",
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>"},
        {"_rels/.rels", rels("<Relationship Id=\"rId1\" Type=\"" + office + "/officeDocument\" Target=\"xl/workbook.xml\"/>")},
        {"xl/workbook.xml", "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
                                office + "\"><sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Two\" "
                                         "sheetId=\"2\" r:id=\"rId2\"/></sheets><calcPr calcId=\"0\"/></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         rels("<Relationship Id=\"rId1\" Type=\"" + office + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
              "<Relationship Id=\"rId2\" Type=\"" + office + "/worksheet\" Target=\"worksheets/sheet2.xml\"/>")},
        {"xl/worksheets/sheet1.xml", sheet},
        {"xl/worksheets/sheet2.xml", sheet},
        {"xl/worksheets/_rels/sheet2.xml.rels", rels("")},
    };
    std::vector<uint8_t> out;
    qiro::container::memory_sink sink(out);
    qiro::container::zip_writer zip(sink);
    for (const auto& [name, data] : entries)
        if (!zip.add_deflated(name, data)) std::abort();
    // A zip's central directory comes after its entries, so the bytes are a whole archive only
    // once this has succeeded.
    if (!zip.finish()) std::abort();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first call and shared by the later ones; being const, it gives every input the
    // same starting package.
    static const std::vector<uint8_t> package = small_package();
    static const qiro::xlsx_keep::SheetPositions positions = {{"One", 1}, {"Two", 2}};
    // The input becomes the value of "opaque", and the three braces added after it close calc,
    // book and the outer object.
    std::string args = "{\"book\":{\"sheets\":[],\"calc\":{\"opaque\":";
    args.append(reinterpret_cast<const char*>(data), size);
    args += "}}}";
    auto book = exchange::read_export_book(args);
    // Input that does not read as a record is an ordinary outcome, so it ends the run without an
    // abort.
    if (!book || !book.value().calc || !book.value().calc->opaque) return 0;
    // A reference into `book`, which has to outlive both restores below.
    const auto& opaque = *book.value().calc->opaque;
    qiro::xlsx_keep::PreparedThreads prepared;
    for (const char* sheet : {"One", "Two"}) {
        qiro::xlsx_keep::SheetNotes notes;
        // Counts threads across all items and starts again for each sheet, so both sheets get
        // notes from the same threads.
        uint32_t k = 0;
        for (const auto& item : opaque.items)
            for (const auto& t : item.threads) {
                // Thread 0 stays and is edited, 1 moves down a row unedited, 2 is like 0, 3 is
                // untouched, 4 is moved and edited; the pattern repeats every six.
                std::pair<uint32_t, uint32_t> at{t.c, k % 3 == 1 ? t.r + 1 : t.r};
                // When two threads land on one cell, the later note replaces the earlier.
                notes.insert_or_assign(at, k % 2 ? t.text : t.text + "\nmore");
                ++k;
            }
        auto threads = qiro::xlsx_keep::prepare_kept_items(opaque, sheet, notes);
        // A sheet with no prepared threads gets no entry at all.
        if (threads && !threads->empty()) prepared.emplace(sheet, std::move(*threads));
    }
    for (bool macro : {false, true}) {
        // Both targets start from the same package and prepared threads, so neither run builds on
        // the other's result.
        auto got = qiro::xlsx_keep::restore_opaque_parts(package, opaque, positions, macro, prepared);
        if (!got) std::abort();
        if (!qiro::zip::check_zip_end_bytes(got->package)) std::abort();
        if (!qiro::zip::package::open_bytes(got->package)) std::abort();
    }
    return 0;
}
