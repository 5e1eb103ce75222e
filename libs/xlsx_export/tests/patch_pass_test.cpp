/*
 * Builds small packages in memory, sends them through patch_package and reads the parts back.
 * package_of packs named texts into bytes, part unpacks one of them again, and the two constant
 * texts serve as a sheet and a workbook with known places to change. The checks cover both sides
 * of the pass: listed changes must appear in the right parts, and the other parts must keep their
 * content. The rule that ties a part name to a sheet number is tested by itself at the end.
 */
#include "xlsx_export/patch_pass.h"

#include <gtest/gtest.h>

#include "container/zip_writer.h"
#include "zip/package.h"

namespace qiro::xlsx_export {
namespace {

std::vector<uint8_t> package_of(const std::vector<std::pair<std::string, std::string>>& parts) {
    std::vector<uint8_t> out;
    container::memory_sink sink(out);
    container::zip_writer zip(sink);
    for (const auto& [name, text] : parts) EXPECT_TRUE(zip.add_deflated(name, text));
    EXPECT_TRUE(zip.finish());
    return out;
}

// An absent name comes back as the text "(missing)", so a comparison fails with a readable message
// instead of reading through an empty index.
std::string part(const std::vector<uint8_t>& bytes, const std::string& name) {
    auto pkg = zip::package::open_bytes(bytes);
    auto i = pkg->find(name);
    return i ? pkg->read_part(*i, 1 << 20).value() : "(missing)";
}

const std::string k_sheet =
    "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><f>B1</f>"
    "<v>__QIROSHEET_RESULT_0__</v></c><c r=\"B1\"><v>0.3</v></c></row></sheetData></worksheet>";
const std::string k_workbook =
    "<workbook><bookViews/><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/><sheet "
    "name=\"T\" sheetId=\"2\" r:id=\"rId2\"/></sheets><calcPr calcId=\"1\"/></workbook>";

TEST(PatchPackage, RewritesOnlyWhatChanges) {
    auto bytes = package_of({{"[Content_Types].xml", "<Types/>"},
                             {"xl/worksheets/sheet1.xml", k_sheet},
                             {"xl/worksheets/sheet2.xml", k_sheet},
                             {"xl/worksheets/sheet1.xml.bin", k_sheet},
                             {"xl/workbook.xml", k_workbook}});
    exchange::XlsxOut book;
    book.calc = exchange::Calc{};
    book.calc->iterate = true;
    // Index 0 of this list answers the placeholder numbered 0 in k_sheet, and its less-than sign
    // must come out escaped.
    result_list results{{value_kind::text, "a<b"}};
    patch_lists lists;
    lists.sheets[1].placeholders = true;
    // Key 1 is the number in sheet1.xml, while the fix counts row and column from zero: row 0,
    // column 1 is B1, whose 0.3 gets the longer digits.
    lists.sheets[1].fixes.push_back({0, 1, {value_kind::number, "0.30000000000000004"}});
    lists.very_hidden.push_back(2);
    auto out = patch_package(bytes, book, results, lists);
    ASSERT_TRUE(out) << out.message();
    EXPECT_EQ(part(*out, "xl/worksheets/sheet1.xml"),
              "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><f>B1</f><v>a&lt;b</v></c>"
              "<c r=\"B1\"><v>0.30000000000000004</v></c></row></sheetData></worksheet>");
    // Nothing listed for sheet 2, and a name that only begins like a sheet part.
    EXPECT_EQ(part(*out, "xl/worksheets/sheet2.xml"), k_sheet);
    EXPECT_EQ(part(*out, "xl/worksheets/sheet1.xml.bin"), k_sheet);
    const std::string wb = part(*out, "xl/workbook.xml");
    EXPECT_NE(wb.find("<calcPr iterate=\"true\" calcId=\"1\"/>"), std::string::npos) << wb;
    EXPECT_NE(wb.find("sheetId=\"2\" r:id=\"rId2\" state=\"veryHidden\"/>"), std::string::npos) << wb;

    // Entries are kept in their order, and untouched ones with their packed bytes.
    auto before = zip::package::open_bytes(bytes);
    auto after = zip::package::open_bytes(*out);
    ASSERT_EQ(before->entries().size(), after->entries().size());
    for (size_t i = 0; i < before->entries().size(); ++i)
        EXPECT_EQ(before->entries()[i].name, after->entries()[i].name);
    const zip::entry& b2 = before->entries()[2];
    const zip::entry& a2 = after->entries()[2];
    EXPECT_EQ(b2.packed, a2.packed);
    // sheet1.xml lies before this entry and changed its length, so each side is read from its own
    // data_offset. The packed sizes are compared first because this comparison takes its length
    // from the old entry.
    EXPECT_TRUE(std::equal(bytes.begin() + b2.data_offset, bytes.begin() + b2.data_offset + b2.packed,
                           out->begin() + a2.data_offset));
}

TEST(PatchPackage, DamagedBytesGiveTheZipText) {
    std::vector<uint8_t> junk(100, 'x');
    auto out = patch_package(junk, exchange::XlsxOut{}, {}, {});
    ASSERT_FALSE(out);
    // rfind with start 0 can match at position 0 alone, which makes this a test of the prefix.
    EXPECT_EQ(out.message().rfind("invalid Zip archive: ", 0), 0u) << out.message();
}

TEST(SheetNumberOf, DecimalBetweenPrefixAndXml) {
    EXPECT_EQ(sheet_number_of("xl/worksheets/sheet12.xml"), 12u);
    // A plus sign is read as part of the number, a minus sign is refused, and the name must end
    // right after .xml.
    EXPECT_EQ(sheet_number_of("xl/worksheets/sheet+3.xml"), 3u);
    EXPECT_FALSE(sheet_number_of("xl/worksheets/sheet-3.xml"));
    EXPECT_FALSE(sheet_number_of("xl/worksheets/sheet.xml"));
    EXPECT_FALSE(sheet_number_of("xl/worksheets/sheet1.xml.rels"));
    EXPECT_FALSE(sheet_number_of("xl/worksheets/_rels/sheet1.xml.rels"));
}

}  // namespace
}  // namespace qiro::xlsx_export
