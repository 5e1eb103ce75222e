// An import is bounded by what it makes: a shared string that many cells
// use is held once until the reply is written, and the reply's running
// count stops the import while the cells are being made.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "exchange/reply.h"
#include "xlsx_import/import_workbook.h"
#include "reply_records.h"
#include "zip_maker.h"

namespace qiro::xlsx_import {
namespace {

struct temp_book {
    std::string path;
    explicit temp_book(const std::string& bytes) {
        std::string dir = (std::filesystem::temp_directory_path() / "bounded_import_testXXXXXX").string();
        path = std::string(mkdtemp(dir.data())) + "/long.xlsx";
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~temp_book() {
        std::remove(path.c_str());
        rmdir(path.substr(0, path.rfind('/')).c_str());
    }
};

const std::string long_text(200, 'x');

// Two sheets; each of `cells` rows holds in A the shared string 0 (long),
// in B the shared string 1 (a number as text), in C a formula whose last
// result is shared string 0.
std::string long_strings_book(int cells) {
    std::string data;
    for (int r = 1; r <= cells; ++r) {
        std::string n = std::to_string(r);
        data += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>0</v></c><c r=\"B" + n +
                "\" t=\"s\"><v>1</v></c><c r=\"C" + n + "\" t=\"str\"><f>A" + n + "</f><v>" + long_text +
                "</v></c></row>";
    }
    std::string sheet = R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
                        data + "</sheetData></worksheet>";
    zip::testing::maker m;
    m.add("[Content_Types].xml", R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>)");
    m.add("_rels/.rels", R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
    m.add("xl/workbook.xml", R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="One" sheetId="1" r:id="rId1"/><sheet name="Two" sheetId="2" r:id="rId2"/></sheets></workbook>)");
    m.add("xl/_rels/workbook.xml.rels", R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)");
    m.add("xl/sharedStrings.xml", R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>)" + long_text +
                                      "</t></si><si><t>0012345678901234567</t></si></sst>");
    m.add("xl/worksheets/sheet1.xml", sheet);
    m.add("xl/worksheets/sheet2.xml", sheet);
    return m.build();
}

TEST(BoundedImport, SharedStringsAreHeldOnce) {
    temp_book f(long_strings_book(500));
    auto book = import_workbook(f.path, false);
    ASSERT_TRUE(book.ok()) << book.sentence();
    std::set<const std::string*> held;
    size_t texts = 0;
    for (const auto& s : book->sheets) {
        for (const auto& c : s.cells) {
            if (c.c == 2) {
                // A formula keeps its own src and its text result.
                EXPECT_EQ(c.src, "=A" + std::to_string(c.r + 1));
                EXPECT_EQ(c.value->as_string(), long_text);
                continue;
            }
            ASSERT_TRUE(c.shared_src) << c.c << "," << c.r;
            EXPECT_TRUE(c.src.empty());
            EXPECT_EQ(c.source(), c.c == 0 ? long_text : "'0012345678901234567");
            held.insert(c.shared_src.get());
            ++texts;
        }
    }
    EXPECT_EQ(texts, 2000u);
    // Once per text of each sheet, whatever the number of cells.
    EXPECT_EQ(held.size(), 4u);

    // The reply writes each cell's own text, and counts what it writes.
    auto text = import_reply(f.path, false);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text->size(), exchange::count_reply(book.value()));
    auto reply = testing::reply_records(text.value());
    EXPECT_EQ(reply["sheets"][1]["cells"][3]["src"], long_text);
    EXPECT_EQ(reply["sheets"][1]["cells"][4]["src"], "'0012345678901234567");
}

TEST(BoundedImport, TheRunningCountStopsWhileCellsAreMade) {
    temp_book f(long_strings_book(500));
    auto whole = import_reply(f.path, false);
    ASSERT_TRUE(whole.ok());
    uint64_t n = whole->size();
    EXPECT_TRUE(import_reply(f.path, false, n).ok());

    // Limits inside the first sheet, inside the second, and just under the whole.
    for (uint64_t limit : {uint64_t(1000), n / 4, n * 3 / 4, n - 1}) {
        auto refused = import_reply(f.path, false, limit);
        ASSERT_FALSE(refused.ok()) << limit;
        EXPECT_EQ(refused.sentence().rfind("this workbook is too large for the window to open: reading it gives about ", 0), 0u);
        EXPECT_NE(refused.sentence().find(", and the window can take " + std::to_string(limit / 1'000'000) + " MB."),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace qiro::xlsx_import
