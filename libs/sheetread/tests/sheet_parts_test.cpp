// The sheet part readers on XML written here: an xlsx worksheet with its
// shared strings, and an ods content.xml.

#include <tuple>
#include <gtest/gtest.h>

#include <string>

#include "../src/ods_content.h"
#include "../src/xlsx_parts.h"

using namespace qiro::sheetread;
using namespace qiro::sheetread::detail;

namespace {

// The main spreadsheet namespace as a ready attribute, which both xlsx helpers set into the root
// tag they build.
const char* ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// Builds what a sheet needs from the rest of the workbook: the string table, the date kind of each
// cell format and the cell limit. The items pass through the real shared strings reader, so a
// cell's string index counts them from 0. Without arguments the table is empty.
xlsx_context context(const std::string& sst = "", uint64_t max_cells = 5'000'000) {
    xlsx_context ctx;
    std::string doc = std::string("<sst ") + ns + ">" + sst + "</sst>";
    qiro::xml::tokenizer tok(doc);
    auto table = read_shared_strings(tok, "xl/sharedStrings.xml");
    EXPECT_TRUE(table.ok());
    ctx.strings = table.value();
    // Cell format 1 is a date, 2 a time of day, 3 an elapsed duration.
    ctx.cell_dates = {date_kind::none, date_kind::date, date_kind::date, date_kind::duration};
    ctx.max_cells = max_cells;
    return ctx;
}

// The document text ends with this call, while the tests read texts from the returned sheet
// afterwards, so nothing in the sheet may point into it.
result<sheet> xlsx_sheet(const std::string& data, const xlsx_context& ctx) {
    std::string doc = std::string("<worksheet ") + ns + "><sheetData>" + data + "</sheetData></worksheet>";
    qiro::xml::tokenizer tok(doc);
    return read_xlsx_sheet(tok, "xl/worksheets/sheet1.xml", ctx);
}

// What counts is that a run has an rPr element, not that the element sets something: an empty one
// gives true. One that stands outside the string items does not count.
TEST(SheetreadXlsxSheet, SharedStringsSayWhetherAnyRunHasSettings) {
    const std::pair<const char*, bool> rows[] = {
        {"<si><t>plain</t></si><si><r><t>a</t></r><r><t>b</t></r></si>", false},
        {"<si><t>plain</t></si><si><r><rPr><b/></rPr><t>a</t></r></si>", true},
        {"<si><r><rPr/><t>a</t></r></si>", true},
        {"<rPr/><si><t>a</t></si>", false},
    };
    for (const auto& [items, settings] : rows) EXPECT_EQ(context(items).strings->run_settings(), settings) << items;
}

// The cells A2 to R2 each show another form of cell. The getters take a zero-based row and column,
// so A2 is (1, 0) and R2 is (1, 17).
TEST(SheetreadXlsxSheet, CellTypes) {
    // Item 1 joins its runs and leaves out the phonetic text. In item 2 the escape _x000D_ is a
    // carriage return, and _x005F_ is an underscore, which keeps the x0041_ after it from being
    // read as a letter. The empty item 3 still takes a place, or index 4 would miss its text. In
    // item 4 the XML rules turn raw line ends into newlines, while the character reference remains
    // a carriage return.
    auto ctx = context("<si><t>plain</t></si>"
                       "<si><r><t>rich </t></r><r><rPr><b/></rPr><t>runs</t></r>"
                       "<rPh><t>PHONETIC</t></rPh></si>"
                       "<si><t>line_x000D_break _x005F_x0041_</t></si><si/>"
                       "<si><t>two\r\nlines\rand&#13;</t></si>");
    auto s = xlsx_sheet(
        "<row r=\"2\">"
        "<c r=\"A2\"><v>1.5</v></c>"
        "<c r=\"B2\" t=\"s\"><v>0</v></c>"
        "<c r=\"C2\" t=\"s\"><v>1</v></c>"
        "<c r=\"D2\" t=\"s\"><v>2</v></c>"
        "<c r=\"E2\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line &amp; more</t></r></is></c>"
        "<c r=\"F2\" t=\"b\"><v>1</v></c>"
        "<c r=\"G2\" t=\"e\"><v>#N/A</v></c>"
        "<c r=\"H2\" t=\"e\"><v>#GETTING_DATA</v></c>"
        "<c r=\"I2\" t=\"d\"><v>2024-03-15T10:00:00</v></c>"
        "<c r=\"J2\" s=\"1\"><v>45000</v></c>"
        "<c r=\"K2\" s=\"3\"><v>1.25</v></c>"
        "<c r=\"L2\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>"
        "<c r=\"M2\" t=\"s\"><v>99</v></c>"
        "<c r=\"N2\" t=\"s\"><v/></c>"
        "<c r=\"O2\" s=\"7\"><v>3</v></c>"
        "<c r=\"P2\"><v>12abc</v></c>"
        "<c r=\"Q2\" t=\"str\"><f>\"\"</f><v></v></c>"
        "<c r=\"R2\" t=\"s\"><v>4</v></c>"
        "</row>",
        ctx);
    ASSERT_TRUE(s.ok()) << s.error().reason;
    const value_range& v = s->values;
    EXPECT_EQ(v.get(1, 0).kind, value_kind::number);
    EXPECT_EQ(v.get(1, 0).number, 1.5);
    EXPECT_EQ(v.get(1, 1).text, "plain");
    EXPECT_EQ(v.get(1, 2).text, "rich runs");
    EXPECT_EQ(v.get(1, 3).text, "line\rbreak _x0041_");
    EXPECT_EQ(v.get(1, 4).text, "inline & more");
    EXPECT_EQ(v.get(1, 17).text, "two\nlines\nand\r");
    EXPECT_EQ(v.get(1, 5).kind, value_kind::boolean);
    EXPECT_TRUE(v.get(1, 5).truth);
    EXPECT_EQ(v.get(1, 6).kind, value_kind::error);
    EXPECT_EQ(v.get(1, 6).text, "#N/A");
    // This error changes its spelling on the way in, whereas #N/A above keeps the one in the file.
    EXPECT_EQ(v.get(1, 7).text, "#DATA!");
    EXPECT_EQ(v.get(1, 8).kind, value_kind::iso_date_time);
    // A cell of type d keeps its ISO text and is not turned into a serial number, unlike the
    // styled number in J2.
    EXPECT_EQ(v.get(1, 8).text, "2024-03-15T10:00:00");
    EXPECT_EQ(v.get(1, 9).kind, value_kind::date_time);
    // Style 1 leads to a date kind in the context, so the cell becomes a date, yet the serial
    // number stays as stored. Style 3 on K2 works the same way and sets the duration flag as well.
    EXPECT_EQ(v.get(1, 9).number, 45000);
    EXPECT_FALSE(v.get(1, 9).duration);
    EXPECT_EQ(v.get(1, 10).kind, value_kind::date_time);
    EXPECT_TRUE(v.get(1, 10).duration);
    EXPECT_EQ(v.get(1, 11).text, "ab");
    // Formulas lie in a range of their own under the same position as the value, here with the XML
    // escapes resolved.
    EXPECT_EQ(s->formulas.get(1, 11), "\"a\"&\"b\"");
    // A string index past the table, an empty index: nothing there.
    EXPECT_EQ(v.get(1, 12).kind, value_kind::empty);
    EXPECT_EQ(v.get(1, 13).kind, value_kind::empty);
    // A format index past the styles is no date.
    EXPECT_EQ(v.get(1, 14).kind, value_kind::number);
    // A number that does not read as one is kept as the text it is.
    EXPECT_EQ(v.get(1, 15).kind, value_kind::text);
    EXPECT_EQ(v.get(1, 15).text, "12abc");
    // A formula whose result is the empty text keeps that text.
    EXPECT_EQ(v.get(1, 16).kind, value_kind::text);
    EXPECT_EQ(s->formulas.get(1, 16), "\"\"");
    // Extents are zero-based and include their last row and column. Nothing stands in row 1 of the
    // sheet, so the first row is 1, not 0.
    EXPECT_EQ(v.extent().first_row, 1u);
    EXPECT_EQ(v.extent().first_col, 0u);
    EXPECT_EQ(v.extent().last_col, 17u);
}

// A cell without a reference goes one to the right of the cell before it, and a row without a
// number one below the row before it. After C2 the next cell is therefore D2, read back at (1, 3).
TEST(SheetreadXlsxSheet, PositionsWithoutReferencesOutOfOrderAndTwice) {
    auto s = xlsx_sheet("<row><c><v>1</v></c><c><v>2</v></c></row>"
                        "<row><c r=\"C2\"><v>3</v></c><c><v>4</v></c></row>"
                        "<row r=\"10\"><c r=\"B10\"><v>5</v></c></row>"
                        "<row r=\"3\"><c r=\"A3\"><v>6</v></c><c r=\"A3\"><v>7</v></c></row>",
                        context());
    ASSERT_TRUE(s.ok());
    const value_range& v = s->values;
    // Seven cells are written, but A3 comes twice and counts once.
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v.get(0, 1).number, 2);
    EXPECT_EQ(v.get(1, 3).number, 4);
    EXPECT_EQ(v.get(2, 0).number, 7);  // the later of two cells at one place
    // Stored in row, then column order whatever the part's order.
    EXPECT_EQ(v.row(4), 2u);
    // The stored order is A1, B1, C2, D2, A3, B10, so indexes 4 and 5 fall on rows 2 and 9, though
    // the part gives row 10 before row 3.
    EXPECT_EQ(v.row(5), 9u);
    EXPECT_EQ(v.extent().rows(), 10u);
    EXPECT_EQ(v.extent().cols(), 4u);
}

// One cell of a shared group holds the formula text, and the others carry just the group number.
// The text is written for its own cell, so the others get it moved by their distance: A2*$C$1
// stands in B2, and B3, one row down, reads A3*$C$1. B1 comes before that text in the part, so its
// formula can be settled only once B2 has been read.
TEST(SheetreadXlsxSheet, SharedAndArrayFormulas) {
    auto s = xlsx_sheet(
        "<row r=\"1\"><c r=\"B1\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>"
        "<row r=\"2\"><c r=\"B2\"><f t=\"shared\" ref=\"B1:B4\" si=\"0\">A2*$C$1</f><v>2</v></c>"
        "<c r=\"C2\"><f t=\"array\" ref=\"C2:C3\">A2:A3*2</f><v>4</v></c></row>"
        "<row r=\"3\"><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>3</v></c><c r=\"C3\"><v>6</v></c></row>"
        "<row r=\"4\"><c r=\"B4\"><f t=\"shared\" si=\"0\"/></c><c r=\"D4\"><f t=\"shared\" si=\"9\"/></c>"
        "<c r=\"E4\"><f t=\"dataTable\" ref=\"E4:E5\" dt2D=\"0\" r1=\"A1\"/><v>1</v></c></row>",
        context());
    ASSERT_TRUE(s.ok());
    const formula_range& f = s->formulas;
    EXPECT_EQ(f.get(1, 1), "A2*$C$1");
    EXPECT_EQ(f.get(2, 1), "A3*$C$1");
    EXPECT_EQ(f.get(3, 1), "A4*$C$1");
    EXPECT_EQ(f.get(0, 1), "A1*$C$1");  // before its group's first cell in the part
    EXPECT_EQ(f.get(1, 2), "A2:A3*2");
    EXPECT_EQ(f.get(2, 2), "");  // the array's other cells hold only values
    EXPECT_EQ(f.get(3, 3), "");  // a group that is never defined
    EXPECT_EQ(f.get(3, 4), "");
    // B4 has a formula but no stored result, so a position may be in the formulas and missing from
    // the values.
    EXPECT_EQ(s->values.get(3, 1).kind, value_kind::empty);
    // Four cells of group 0 and the array formula in C2. The undefined group 9 and the data table
    // add no entry.
    EXPECT_EQ(f.size(), 5u);
    // Only the array formula is marked, with the block it was entered over.
    for (size_t i = 0; i < f.size(); ++i) EXPECT_EQ(f.is_array(i), f.at(i) == "A2:A3*2") << i;
    ASSERT_EQ(f.arrays().size(), 1u);
    // C2:C3 is rows 1 to 2 of column 2, counted from 0. The cell has no cm attribute, so the block
    // is not dynamic.
    const array_block& b = f.arrays()[0];
    EXPECT_EQ(std::make_tuple(b.row, b.col, b.first_row, b.first_col, b.last_row, b.last_col, b.dynamic),
              std::make_tuple(1u, 2u, 1u, 2u, 2u, 2u, false));
}

TEST(SheetreadXlsxSheet, ArrayBlocksAndDynamicMarks) {
    // A cell with metadata is Excel's spilled array; a ref that does not start
    // at its own cell, or does not read, names no block.
    auto s = xlsx_sheet(
        "<row r=\"1\"><c r=\"A1\" cm=\"1\"><f t=\"array\" ref=\"A1:B3\">B5:C7</f><v>1</v></c>"
        "<c r=\"D1\"><f t=\"array\" ref=\"A1:A2\">1</f><v>1</v></c>"
        "<c r=\"E1\"><f t=\"array\" ref=\"E1:nonsense\">2</f><v>2</v></c>"
        "<c r=\"F1\"><f t=\"array\">3</f><v>3</v></c></row>",
        context());
    ASSERT_TRUE(s.ok());
    const formula_range& f = s->formulas;
    ASSERT_EQ(f.size(), 4u);
    // Being an array formula does not depend on a usable ref. D1, E1 and F1 are marked too, though
    // just A1 gets a block below.
    for (size_t i = 0; i < f.size(); ++i) EXPECT_TRUE(f.is_array(i)) << i;
    ASSERT_EQ(f.arrays().size(), 1u);
    const array_block& b = f.arrays()[0];
    // A1:B3 ends at row 2 and column 1, counted from 0, and the cm attribute on A1 makes the block
    // dynamic.
    EXPECT_EQ(std::make_tuple(b.row, b.col, b.last_row, b.last_col, b.dynamic),
              std::make_tuple(0u, 0u, 2u, 1u, true));
}

TEST(SheetreadXlsxSheet, DamageAndLimits) {
    // The second cell is never closed, so the end tag of the row does not match. The whole sheet
    // then fails, and the good first cell is not handed out alone.
    auto broken = xlsx_sheet("<row><c><v>1</v></c><c><v>2</v></row>", context());
    ASSERT_FALSE(broken.ok());
    EXPECT_NE(broken.error().reason.find("xl/worksheets/sheet1.xml is damaged at byte"),
              std::string::npos)
        << broken.error().reason;

    // The third cell goes past the limit of 2, and the message names the limit that was passed in.
    auto over = xlsx_sheet("<row><c><v>1</v></c><c><v>2</v></c><c><v>3</v></c></row>", context("", 2));
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().reason, "it has more than 2 cells, the most QiroSheet opens");

    // Shared strings that could not be read fail only a sheet that uses them.
    xlsx_context ctx = context();
    // The context still holds its empty table, so this text alone has to stop the second sheet.
    // Without it, index 0 would be past the table and give an empty cell, as index 99 does in
    // CellTypes.
    ctx.strings_failure = "xl/sharedStrings.xml is damaged at byte 9: A '<' begins no tag.";
    EXPECT_TRUE(xlsx_sheet("<row><c><v>1</v></c></row>", ctx).ok());
    auto uses = xlsx_sheet("<row><c t=\"s\"><v>0</v></c></row>", ctx);
    ASSERT_FALSE(uses.ok());
    EXPECT_EQ(uses.error().reason, "its shared strings cannot be read: " + *ctx.strings_failure);
}

// The opening tags down to the spreadsheet element, with the namespaces behind the prefixes the
// tables use. ods_tail closes the same three elements in reverse order.
const char* ods_head =
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\">"
    "<office:body><office:spreadsheet>";
const char* ods_tail = "</office:spreadsheet></office:body></office:document-content>";

// There are two levels of result: the outer one is for the document, and each table carries its
// own, so a table can fail while the call succeeds. Check both before reading cells.
result<std::vector<ods_table>> ods(const std::string& tables, uint64_t max_cells = 5'000'000) {
    std::string doc = ods_head + tables + ods_tail;
    qiro::xml::tokenizer tok(doc);
    return read_ods_content(tok, "content.xml", max_cells);
}

// Ten cells in one row, at columns 0 to 9. Numbers, dates, times and truth values come from the
// office attributes, and the paragraph is just the shown form. A string without such an attribute
// is put together from its paragraphs.
TEST(SheetreadOdsContent, ValueTypesTextAndFormulas) {
    auto t = ods(
        "<table:table table:name=\"First &amp; only\"><table:table-column/>"
        "<table:table-row>"
        "<table:table-cell office:value-type=\"float\" office:value=\"2.5\"><text:p>2.5</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"percentage\" office:value=\"0.15\"/>"
        "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-03-15\"/>"
        "<table:table-cell office:value-type=\"time\" office:time-value=\"PT12H30M00S\"/>"
        "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/>"
        "<table:table-cell office:value-type=\"string\"><text:p>two<text:s text:c=\"3\"/>"
        "<text:span>words</text:span><text:tab/>x</text:p><text:p>next</text:p>"
        "<office:annotation><text:p>a note</text:p></office:annotation></table:table-cell>"
        "<table:table-cell table:formula=\"of:=1/0\" office:value-type=\"float\" office:value=\"0\" "
        "calcext:value-type=\"error\"><text:p>#DIV/0!</text:p></table:table-cell>"
        "<table:table-cell table:formula=\"of:=SUM([.A1];[.B1])\" office:value-type=\"float\" "
        "office:value=\"2.65\"/>"
        "<table:table-cell><draw:frame><draw:text-box><text:p>shape</text:p></draw:text-box>"
        "</draw:frame></table:table-cell>"
        "<table:table-cell office:value-type=\"string\" office:string-value=\"given\"><text:p>shown</text:p>"
        "</table:table-cell>"
        "</table:table-row></table:table>");
    ASSERT_TRUE(t.ok()) << t.error().reason;
    ASSERT_EQ(t->size(), 1u);
    EXPECT_EQ((*t)[0].name, "First & only");
    ASSERT_TRUE((*t)[0].cells.ok());
    const sheet& s = (*t)[0].cells.value();
    EXPECT_EQ(s.values.get(0, 0).number, 2.5);
    EXPECT_EQ(s.values.get(0, 1).number, 0.15);
    EXPECT_EQ(s.values.get(0, 2).kind, value_kind::iso_date_time);
    EXPECT_EQ(s.values.get(0, 2).text, "2024-03-15");
    EXPECT_EQ(s.values.get(0, 3).kind, value_kind::iso_duration);
    EXPECT_EQ(s.values.get(0, 3).text, "PT12H30M00S");
    EXPECT_TRUE(s.values.get(0, 4).truth);
    // The s element with a count of 3 gives three spaces, the tab element a tab, and the second
    // paragraph starts after a newline. The note's paragraph lies in the same cell but must not
    // join the text.
    EXPECT_EQ(s.values.get(0, 5).text, "two   words\tx\nnext");
    EXPECT_EQ(s.values.get(0, 6).kind, value_kind::error);
    // The office type calls this cell a float with value 0. The calcext type overrides that, and
    // the error's name is taken from the paragraph.
    EXPECT_EQ(s.values.get(0, 6).text, "#DIV/0!");
    EXPECT_EQ(s.formulas.get(0, 6), "1/0");
    EXPECT_EQ(s.formulas.get(0, 7), "SUM(A1,B1)");
    EXPECT_EQ(s.values.get(0, 8).kind, value_kind::empty);  // a drawing's text is not the cell's
    // With both a string-value attribute and a paragraph present, the attribute wins.
    EXPECT_EQ(s.values.get(0, 9).text, "given");
}

// A run of empty cells or rows must move the position on without storing anything. The closing
// rows reach far past the end of a sheet, yet they neither fail the table nor widen its extent.
TEST(SheetreadOdsContent, RepeatsAndCoveredCells) {
    auto t = ods(
        "<table:table table:name=\"S\">"
        "<table:table-row table:number-rows-repeated=\"2\">"
        "<table:table-cell table:number-columns-repeated=\"2\"/>"
        "<table:table-cell office:value-type=\"float\" office:value=\"7\" "
        "table:number-columns-repeated=\"3\"/></table:table-row>"
        "<table:table-row><table:table-cell table:number-columns-spanned=\"2\" "
        "office:value-type=\"string\"><text:p>merged</text:p></table:table-cell>"
        "<table:covered-table-cell office:value-type=\"float\" office:value=\"9\"/></table:table-row>"
        // What LibreOffice writes after the last row: empty to the end of the sheet.
        "<table:table-row table:number-rows-repeated=\"1048573\">"
        "<table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"4000000000\"/>"
        "</table:table>"
        "<table:table table:name=\"T\"><table:table-row><table:table-cell/></table:table-row></table:table>");
    ASSERT_TRUE(t.ok());
    ASSERT_EQ(t->size(), 2u);
    const sheet& s = (*t)[0].cells.value();
    // Two rows of three sevens make six cells, and the merged cell and the covered one beside it
    // make eight.
    EXPECT_EQ(s.values.size(), 8u);
    EXPECT_EQ(s.values.get(1, 4).number, 7);
    EXPECT_EQ(s.values.get(0, 1).kind, value_kind::empty);
    EXPECT_EQ(s.values.get(2, 0).text, "merged");
    // A cell hidden under a merge keeps the value it has in the file.
    EXPECT_EQ(s.values.get(2, 1).number, 9);
    EXPECT_EQ(s.values.extent().rows(), 3u);
    // The sevens start at column 2, so it is the merged cell that brings the first column to 0.
    EXPECT_EQ(s.values.extent().first_col, 0u);
    EXPECT_TRUE((*t)[1].cells.value().values.extent().empty);
}

// A repeated cell's text and formula are kept once for the whole run: the
// cells share one text id, and the range holds one copy.
TEST(SheetreadOdsContent, RepeatedTextsAreKeptOnce) {
    // Copied into each of the 90,000 cells, this text would take 900 million characters.
    std::string long_text(10000, 'x');
    auto t = ods("<table:table table:name=\"R\"><table:table-row table:number-rows-repeated=\"300\">"
                 "<table:table-cell table:number-columns-repeated=\"300\" office:value-type=\"string\" "
                 "table:formula=\"of:=1\"><text:p>" + long_text + "</text:p></table:table-cell>"
                 "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-03-15\"/>"
                 "</table:table-row></table:table>");
    ASSERT_TRUE(t.ok());
    const sheet& s = (*t)[0].cells.value();
    // Each of the 300 rows has 300 texts and one date.
    ASSERT_EQ(s.values.size(), 300u * 301);
    // One id for the long text and one for the date, which is kept as ISO text and so needs an id
    // too.
    EXPECT_EQ(s.values.text_ids(), 2u);
    EXPECT_EQ(s.values.get(0, 0).text, long_text);
    EXPECT_EQ(s.values.get(299, 299).text_id, s.values.get(0, 0).text_id);
    EXPECT_NE(s.values.get(299, 300).text_id, s.values.get(0, 0).text_id);
    EXPECT_EQ(s.values.get(299, 300).text, "2024-03-15");
    // The date cells have no formula, so they are missing from this count.
    EXPECT_EQ(s.formulas.size(), 300u * 300);
    EXPECT_EQ(s.formulas.get(299, 299), "1");
}

TEST(SheetreadOdsContent, LimitsAndDamage) {
    // A filled run far past the limit is refused before it is laid out.
    auto big = ods("<table:table table:name=\"Big\"><table:table-row table:number-rows-repeated=\"1048576\">"
                   "<table:table-cell office:value-type=\"float\" office:value=\"1\" "
                   "table:number-columns-repeated=\"16384\"/></table:table-row></table:table>"
                   "<table:table table:name=\"Small\"><table:table-row><table:table-cell "
                   "office:value-type=\"float\" office:value=\"1\"/></table:table-row></table:table>",
                   1000);
    // The limit applies to each table by itself. Big asks for 1048576 times 16384 cells, about 17
    // billion, and fails alone, while Small after it is still read.
    ASSERT_TRUE(big.ok());
    ASSERT_EQ(big->size(), 2u);
    ASSERT_FALSE((*big)[0].cells.ok());
    EXPECT_EQ((*big)[0].cells.error().reason, "it has more than 1,000 cells, the most QiroSheet opens");
    EXPECT_TRUE((*big)[1].cells.ok());

    // Cells that hold only a formula count as well.
    auto formulas = ods("<table:table table:name=\"F\"><table:table-row table:number-rows-repeated=\"600\">"
                        "<table:table-cell table:formula=\"of:=1\" table:number-columns-repeated=\"2\"/>"
                        "</table:table-row></table:table>",
                        1000);
    ASSERT_TRUE(formulas.ok());
    // 600 rows of 2 formulas are 1,200 cells against a limit of 1,000, with no value among them.
    EXPECT_FALSE((*formulas)[0].cells.ok());

    // The text breaks off inside an open cell and has no ods_tail. The damage is charged to the
    // table being read at that point, and the tables finished before it stay usable.
    std::string doc = std::string(ods_head) +
                      "<table:table table:name=\"Good\"></table:table>"
                      "<table:table table:name=\"Cut\"><table:table-row><table:table-cell>";
    qiro::xml::tokenizer tok(doc);
    auto cut = read_ods_content(tok, "content.xml", 100);
    ASSERT_TRUE(cut.ok());
    ASSERT_EQ(cut->size(), 2u);
    EXPECT_TRUE((*cut)[0].cells.ok());
    ASSERT_FALSE((*cut)[1].cells.ok());
    EXPECT_NE((*cut)[1].cells.error().reason.find("content.xml is damaged at byte"), std::string::npos);

    // Here the body holds a text document. With no table to carry the error, the outer result
    // fails.
    std::string text_doc = "<office:document-content xmlns:office=\"o\"><office:body><office:text/>"
                           "</office:body></office:document-content>";
    qiro::xml::tokenizer tok2(text_doc);
    auto not_sheet = read_ods_content(tok2, "content.xml", 100);
    ASSERT_FALSE(not_sheet.ok());
    EXPECT_EQ(not_sheet.error().reason, "content.xml holds no spreadsheet");
}

}  // namespace
