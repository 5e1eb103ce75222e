// The capture of kept parts inside the whole import: what it keeps reaches
// the reply's calc and is not reported as parts no reader took; what it
// refuses is in the loss report; nothing it meets fails the import.

#include <gtest/gtest.h>

#include "small_book.h"

namespace qiro::xlsx_import::testing {
namespace {

// Builds one workbook with two sheets and imports it whole, so that parts which can be kept and
// parts which must be refused meet in the same run. The package is tied together by relationships:
// each sheet has its own list, and that is how a thread or pivot table is assigned to a sheet. The
// test then reads the reply from both ends, with what was kept in calc's opaque block and what was
// refused in the loss report under the sheet's name.
const std::string office = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string ms = "http://schemas.microsoft.com/office/2017/10/relationships";
const char* main_ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

std::string rels(const std::string& inner) {
    return R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" + inner + "</Relationships>";
}
// The values go into the XML as they are, without escaping, so callers pass only text that is
// valid inside an attribute.
std::string rel(const std::string& id, const std::string& type, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"/>";
}

// Sheet Data gets a small comment thread and a pivot table, sheet Two a thread that grows when
// read and the extension passed in. A failed import comes back as an object with a failed entry,
// so the caller's check on kind fails and prints the sentence.
json import_kept_book(const std::string& second_sheet_ext) {
    zip::testing::maker m;
    m.add("[Content_Types].xml",
          R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/>)"
          R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
          R"(<Override PartName="/xl/threadedComments/threadedComment1.xml" ContentType="application/vnd.ms-excel.threadedcomments+xml"/>)"
          R"(<Override PartName="/xl/threadedComments/threadedComment2.xml" ContentType="application/vnd.ms-excel.threadedcomments+xml"/>)"
          R"(<Override PartName="/xl/pivotTables/pivotTable1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.pivotTable+xml"/>)"
          R"(<Override PartName="/xl/pivotCache/pivotCacheDefinition1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml"/></Types>)");
    m.add("_rels/.rels", rels(rel("rId1", office + "/officeDocument", "xl/workbook.xml")));
    // The pivot cache is listed under the id -1, which is no usable id. That alone is meant to
    // keep the pivot table out, since its other parts are linked up completely.
    m.add("xl/workbook.xml", std::string("<workbook xmlns=\"") + main_ns + "\" xmlns:r=\"" + office +
                                 R"("><sheets><sheet name="Data" sheetId="1" r:id="rId1"/><sheet name="Two" sheetId="2" r:id="rId2"/></sheets>)"
                                 R"(<pivotCaches><pivotCache cacheId="-1" r:id="rId3"/></pivotCaches></workbook>)");
    m.add("xl/_rels/workbook.xml.rels", rels(rel("rId1", office + "/worksheet", "worksheets/sheet1.xml") +
                                             rel("rId2", office + "/worksheet", "worksheets/sheet2.xml") +
                                             rel("rId3", office + "/pivotCacheDefinition", "pivotCache/pivotCacheDefinition1.xml")));
    m.add("xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + main_ns +
                                          R"("><sheetData><row r="1"><c r="A1"><v>7</v></c></row></sheetData></worksheet>)");
    // Targets are relative to the folder of the sheet, so ../ leads back up to xl/.
    m.add("xl/worksheets/_rels/sheet1.xml.rels",
          rels(rel("rId1", ms + "/threadedComment", "../threadedComments/threadedComment1.xml") +
               rel("rId2", office + "/pivotTable", "../pivotTables/pivotTable1.xml")));
    m.add("xl/worksheets/sheet2.xml", std::string("<worksheet xmlns=\"") + main_ns + "\"><sheetData/><extLst>" +
                                          second_sheet_ext + "</extLst></worksheet>");
    m.add("xl/worksheets/_rels/sheet2.xml.rels", rels(rel("rId1", ms + "/threadedComment", "../threadedComments/threadedComment2.xml")));
    m.add("xl/threadedComments/threadedComment1.xml", R"(<ThreadedComments xmlns="http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments"/>)");
    // A short text that grows when its entities are replaced: a is 10 characters, b is ten of
    // those, c is ten of b, so the one reference in the body stands for 1,000 characters. The part
    // has to be refused and reported, and the import has to go on.
    m.add("xl/threadedComments/threadedComment2.xml",
          R"(<!DOCTYPE l [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]><ThreadedComments>&c;</ThreadedComments>)");
    m.add("xl/pivotTables/pivotTable1.xml", "<pivotTableDefinition/>");
    m.add("xl/pivotTables/_rels/pivotTable1.xml.rels", rels(rel("rId1", office + "/pivotCacheDefinition", "../pivotCache/pivotCacheDefinition1.xml")));
    m.add("xl/pivotCache/pivotCacheDefinition1.xml", R"(<pivotCacheDefinition><cacheSource type="worksheet"/></pivotCacheDefinition>)");
    temp_book f(m.build());
    auto text = import_reply(f.path, false);
    if (!text) return json{{"failed", text.sentence()}};
    return reply_records(text.value());
}

TEST(KeptImport, KeptPartsReachTheReplyAndRefusalsTheLossReport) {
    // The group list holds an element that is not a sparkline group, so the extension cannot be
    // kept and sheet Two has to report it.
    std::string spark = R"(<ext uri="{05C60535-1F16-4fd2-B633-F4F36F0B64E0}" xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main"><x14:sparklineGroups><x14:pivotTable/></x14:sparklineGroups></ext>)";
    json r = import_kept_book(spark);
    ASSERT_EQ(r["kind"], "xlsx") << r.dump();
    EXPECT_EQ(r["sheets"][0]["cells"][0]["src"], "7");
    const json& opaque = r["calc"]["opaque"];
    // One item proves both sides: the thread of Data was kept, and neither the second thread, the
    // pivot table nor the sparklines slipped in beside it.
    ASSERT_EQ(opaque["items"].size(), 1u) << opaque.dump();
    EXPECT_EQ(opaque["items"][0]["kind"], "threads");
    EXPECT_EQ(opaque["items"][0]["sheet"], "Data");
    EXPECT_EQ(opaque["parts"][0]["path"], "xl/threadedComments/threadedComment1.xml");
    // The workbook part is declared with the type of a plain workbook, without macros.
    EXPECT_EQ(opaque["macro_enabled"], false);

    // The kept thread is not counted again among the threads shown as notes.
    EXPECT_EQ(loss_count(r, "threaded comments (shown as one note per thread, replies in the same note)"), 0);
    // The refusal is counted once and names Two, the sheet whose relationships lead to the second
    // thread.
    EXPECT_EQ(loss_count(r, "threaded comments that are too large to keep"), 1);
    EXPECT_EQ(loss_detail(r, "threaded comments that are too large to keep"), "in Two");
    // The cache's id of -1 leaves it unlisted.
    EXPECT_EQ(loss_count(r, "pivot tables with an outside data source or parts QiroSheet does not know"), 1);
    // The pivot table is reported under Data, the sheet that shows it, though the unusable id is
    // in the workbook part.
    EXPECT_EQ(loss_detail(r, "pivot tables with an outside data source or parts QiroSheet does not know"), "in Data");
    EXPECT_EQ(loss_count(r, "sparklines of a kind QiroSheet cannot keep"), 1);
    EXPECT_EQ(loss_detail(r, "sparklines of a kind QiroSheet cannot keep"), "in Two");
}

}  // namespace
}  // namespace qiro::xlsx_import::testing
