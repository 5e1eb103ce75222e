// The table part reader on small parts, and the keeping of tables through
// the whole import: names once per workbook in any letter case, the sheet's
// edge, damaged and repeated parts.

#include "xlsx_import/table_part.h"

#include <gtest/gtest.h>

#include "small_book.h"
#include "xlsx_import/package_reader.h"

namespace qiro::xlsx_import {
namespace {

using namespace testing;

// Goes onto the root tag that table_xml builds. It holds no spaces of its own at either end, so
// table_xml puts them around it.
const char* ns = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";

// A table part: the table tag's attributes, then its children.
std::string table_xml(const std::string& attrs, const std::string& inner) {
    // The sum starts from a std::string because two char pointers cannot be added. attrs and inner
    // go in unescaped, so a caller writes entities such as &amp; itself. The id is 1 in every part
    // made here, so the import tests that keep several tables also show that tables with the same
    // id do not clash.
    return std::string("<table ") + ns + " id=\"1\" " + attrs + ">" + inner + "</table>";
}

// Two columns wide, to fit ranges such as A1:B3. The import tests refuse a table whose range and
// column count disagree, so a change here has to be matched in the ranges used with it.
const std::string two_columns =
    R"(<tableColumns count="2"><tableColumn id="1" name="Item"/><tableColumn id="2" name="Amount"/></tableColumns>)";

// Starts from a fresh table_reading and lets the reader fill it event by event; what has to be
// remembered between events lives in that one object.
table_reading read_text(const std::string& text) {
    table_reading s;
    // The text has to be well formed, so broken parts are tested through import_book further down.
    // The check is an EXPECT because an ASSERT cannot stand in a function that returns a value; on
    // failure the text is printed and the partial reading is still returned.
    EXPECT_TRUE(pump_text(text, [&](const import::part_event& ev) { table_part_reader(s, ev); })) << text;
    return s;
}

// A refusal does not stop the reading: header and totals are compared on refused rows too. A value
// that cannot be read as a count falls back to the default, so headerRowCount="x" keeps the header
// and totalsRowCount="-1" means no totals row, while a readable 2 refuses the table. For
// connectionId its presence is enough, even with the value 0, and an empty tableType counts as a
// worksheet table.
TEST(TablePart, RefusalsAndDefaults) {
    struct row {
        std::string attrs, inner;
        bool keepable, header, totals;
    } rows[] = {
        {R"(name="T" ref="A1:B3")", two_columns, true, true, false},
        {R"(name="T" ref="A1:B3" tableType="queryTable")", two_columns, false, true, false},
        {R"(name="T" ref="A1:B3" tableType="xml")", two_columns, false, true, false},
        {R"(name="T" ref="A1:B3" tableType="worksheet")", two_columns, true, true, false},
        {R"(name="T" ref="A1:B3" tableType="")", two_columns, true, true, false},
        {R"(name="T" ref="A1:B3" tableType="worksheet" connectionId="0")", two_columns, false, true, false},
        {R"(name="T" ref="A1:B3 D1:E3")", two_columns, false, true, false},
        {R"(name="T")", two_columns, false, true, false},
        {R"(name="T" ref="A1:B")", two_columns, false, true, false},
        {R"(name="T" ref="A1:B3" headerRowCount="0")", two_columns, true, false, false},
        {R"(name="T" ref="A1:B3" headerRowCount="2")", two_columns, false, false, false},
        {R"(name="T" ref="A1:B3" headerRowCount="x")", two_columns, true, true, false},
        {R"(name="T" ref="A1:B3" totalsRowCount="1")", two_columns, true, true, true},
        {R"(name="T" ref="A1:B3" totalsRowCount="2")", two_columns, false, true, false},
        {R"(name="T" ref="A1:B3" totalsRowCount="-1")", two_columns, true, true, false},
        {R"(name="T" ref="A1:B3")", two_columns + R"(<tableColumn name="Extra"><xmlColumnPr mapId="1" xpath="/a"/></tableColumn>)",
         false, true, false},
    };
    for (const auto& r : rows) {
        auto s = read_text(table_xml(r.attrs, r.inner));
        EXPECT_EQ(s.keepable, r.keepable) << r.attrs;
        EXPECT_EQ(s.table.header, r.header) << r.attrs;
        EXPECT_EQ(s.table.totals, r.totals) << r.attrs;
    }
}

// displayName wins over name, and name is used when it stands alone. With neither, the reader
// leaves the name empty; KeepRules shows that the import then refuses the table.
TEST(TablePart, NamesRangeAndStyle) {
    auto s = read_text(table_xml(R"(name="Inner" displayName="Sales" ref="$C$5:B2")",
                                 two_columns + R"(<tableStyleInfo name="TableStyleMedium9" showFirstColumn="1" showLastColumn="true" showRowStripes="TRUE" showColumnStripes="0"/>)"));
    EXPECT_TRUE(s.keepable);
    EXPECT_EQ(s.table.name, "Sales");
    // The rect is zero-based in the order column, row, column, row. $C$5:B2 loses its dollar signs
    // and has its corners sorted into B2:C5, so B and C become 1 and 2, and rows 2 and 5 become 1
    // and 4.
    EXPECT_EQ(s.table.range, (exchange::rect{1, 1, 2, 4}));
    EXPECT_EQ(s.table.style, "TableStyleMedium9");
    EXPECT_FALSE(s.style_dropped);
    // The four flags try different spellings: "1" and "true" switch a flag on, "TRUE" and "0"
    // leave it off, so the comparison respects case.
    EXPECT_TRUE(s.table.first_col);
    EXPECT_TRUE(s.table.last_col);
    EXPECT_FALSE(s.table.row_stripes);
    EXPECT_FALSE(s.table.col_stripes);
    ASSERT_EQ(s.table.columns.size(), 2u);
    EXPECT_EQ(s.table.columns[1].name, "Amount");

    EXPECT_EQ(read_text(table_xml(R"(name="Only" ref="A1:B3")", two_columns)).table.name, "Only");
    EXPECT_EQ(read_text(table_xml(R"(ref="A1:B3")", two_columns)).table.name, "");

    // A style name that is not kept costs the table its style and nothing else: style_dropped
    // records the loss, the stripes flag still comes through and the table stays keepable.
    auto custom = read_text(table_xml(R"(name="T" ref="A1:B3")", two_columns + R"(<tableStyleInfo name="Company Style" showRowStripes="1"/>)"));
    EXPECT_TRUE(custom.keepable);
    EXPECT_TRUE(custom.style_dropped);
    EXPECT_EQ(custom.table.style, std::nullopt);
    EXPECT_TRUE(custom.table.row_stripes);
}

// Function names respect case, so "Sum" is refused like the unknown "median", while "none" reads
// the same as no function. An empty label is kept as an empty text, but an empty formula counts as
// absent. The \r\n inside a formula arrives as \n, as XML parsing requires.
TEST(TablePart, ColumnsTotalsAndFormulas) {
    // One character over the limit. The rows below keep a formula of 8192 characters and refuse
    // the table at 8193, for both kinds of formula.
    std::string long_formula(8193, 'x');
    // An empty pair of braces in a row means the field must be absent, which differs from "" in
    // the empty label row.
    struct row {
        std::string column;
        bool keepable;
        std::optional<std::string> total, label, total_formula, formula;
    } rows[] = {
        {R"(<tableColumn name="A" totalsRowFunction="stdDev"/>)", true, "stdDev", {}, {}, {}},
        {R"(<tableColumn name="A" totalsRowFunction="countNums"/>)", true, "countNums", {}, {}, {}},
        {R"(<tableColumn name="A" totalsRowFunction="none"/>)", true, {}, {}, {}, {}},
        {R"(<tableColumn name="A" totalsRowFunction="median"/>)", false, {}, {}, {}, {}},
        {R"(<tableColumn name="A" totalsRowFunction="Sum"/>)", false, {}, {}, {}, {}},
        {R"(<tableColumn name="A" totalsRowLabel="Total"/>)", true, {}, "Total", {}, {}},
        {R"(<tableColumn name="A" totalsRowLabel=""/>)", true, {}, "", {}, {}},
        {R"(<tableColumn name="A" totalsRowFunction="custom"><totalsRowFormula>SUBTOTAL(109,[A])&amp;""</totalsRowFormula></tableColumn>)",
         true, "custom", {}, R"(SUBTOTAL(109,[A])&"")", {}},
        {R"(<tableColumn name="A"><calculatedColumnFormula>Sales[[#This Row],[B]]*2</calculatedColumnFormula></tableColumn>)",
         true, {}, {}, {}, "Sales[[#This Row],[B]]*2"},
        {R"(<tableColumn name="A"><calculatedColumnFormula></calculatedColumnFormula></tableColumn>)", true, {}, {}, {}, {}},
        {"<tableColumn name=\"A\"><calculatedColumnFormula>1+\r\n2</calculatedColumnFormula></tableColumn>", true, {}, {}, {}, "1+\n2"},
        {"<tableColumn name=\"A\"><calculatedColumnFormula>" + std::string(8192, 'x') + "</calculatedColumnFormula></tableColumn>",
         true, {}, {}, {}, std::string(8192, 'x')},
        {"<tableColumn name=\"A\"><calculatedColumnFormula>" + long_formula + "</calculatedColumnFormula></tableColumn>",
         false, {}, {}, {}, {}},
        {"<tableColumn name=\"A\"><totalsRowFormula>" + long_formula + "</totalsRowFormula></tableColumn>",
         false, {}, {}, {}, {}},
    };
    for (const auto& r : rows) {
        auto s = read_text(table_xml(R"(name="T" ref="A1:A3")", "<tableColumns>" + r.column + "</tableColumns>"));
        EXPECT_EQ(s.keepable, r.keepable) << r.column.substr(0, 90);
        // The column is recorded even when its function or formula refuses the table, so its
        // fields can be compared on refused rows too. Its presence is asserted first because the
        // next line indexes into the list.
        ASSERT_EQ(s.table.columns.size(), 1u) << r.column.substr(0, 90);
        const auto& c = s.table.columns[0];
        EXPECT_EQ(c.name, "A");
        EXPECT_EQ(c.total, r.total) << r.column.substr(0, 90);
        EXPECT_EQ(c.total_label, r.label) << r.column.substr(0, 90);
        EXPECT_EQ(c.total_formula, r.total_formula) << r.column.substr(0, 90);
        EXPECT_EQ(c.formula, r.formula) << r.column.substr(0, 90);
    }
    // A formula outside a column is not read; a column opened inside another drops the first.
    auto s = read_text(table_xml(R"(name="T" ref="A1:A3")",
                                 R"(<calculatedColumnFormula>1</calculatedColumnFormula><tableColumns><tableColumn name="A"><tableColumn name="B"/></tableColumn></tableColumns>)"));
    ASSERT_EQ(s.table.columns.size(), 1u);
    EXPECT_EQ(s.table.columns[0].name, "B");
    // The stray formula came before any column was open, so its text must not turn up on the
    // column opened later.
    EXPECT_EQ(s.table.columns[0].formula, std::nullopt);
}

// autofilter and filter_conditions are separate findings. A bare autoFilter sets the first, a
// sortState alone sets the second, and a filterColumn inside an autoFilter sets both. Conditions
// do not make the table unkeepable.
TEST(TablePart, FiltersAndLaterTables) {
    auto s = read_text(table_xml(R"(name="T" ref="A1:B3")",
                                 R"(<autoFilter ref="A1:B3"><filterColumn colId="0"><filters><filter val="x"/></filters></filterColumn></autoFilter>)" + two_columns));
    EXPECT_TRUE(s.table.autofilter);
    EXPECT_TRUE(s.filter_conditions);
    EXPECT_TRUE(s.keepable);
    auto sorted = read_text(table_xml(R"(name="T" ref="A1:B3")", R"(<sortState ref="A2:B3"/>)" + two_columns));
    EXPECT_FALSE(sorted.table.autofilter);
    EXPECT_TRUE(sorted.filter_conditions);
    auto plain = read_text(table_xml(R"(name="T" ref="A1:B3")", R"(<autoFilter ref="A1:B3"/>)" + two_columns));
    EXPECT_TRUE(plain.table.autofilter);
    EXPECT_FALSE(plain.filter_conditions);

    // Excel 2010's alternative text and any other later table change nothing.
    auto once = read_text(table_xml(R"(name="T" ref="A1:B3")", two_columns));
    // Both pieces are placed inside the first table, after its columns. The second carries a
    // queryTable type and an xmlColumnPr, each a reason for refusal in the first test, so an
    // unchanged result shows that the inner table is passed over as a whole.
    for (std::string later : {
             R"(<extLst><ext uri="{504A1905-F514-4f6f-8877-14C23A59335A}"><x14:table xmlns:x14="x14" altText="Sales"/></ext></extLst>)",
             R"(<table name="Other" ref="A1:A3" tableType="queryTable"><tableColumns><tableColumn name="Z"/></tableColumns><xmlColumnPr/></table>)"}) {
        auto twice = read_text(table_xml(R"(name="T" ref="A1:B3")", two_columns + later));
        EXPECT_EQ(twice.table, once.table) << later;
        EXPECT_EQ(twice.keepable, once.keepable) << later;
    }
}

TEST(TablePart, ColumnCountIsBounded) {
    std::string cols;
    // One column more than a sheet has: XFD is 24*676 + 6*26 + 4 = 16384, and this makes 16385.
    for (int i = 0; i < 16385; ++i) cols += "<tableColumn name=\"c" + std::to_string(i) + "\"/>";
    auto s = read_text(table_xml(R"(name="T" ref="A1:XFD3")", "<tableColumns>" + cols + "</tableColumns>"));
    EXPECT_FALSE(s.keepable);
    // Columns past the bound are not stored, so a part with an endless column list cannot make the
    // reading grow without end; the table is refused as well.
    EXPECT_EQ(s.table.columns.size(), most_table_columns);
}

// Folding has to reach beyond ASCII, as Ü and É show. The ß is the same on both sides, so nothing
// is said here about ß against SS.
TEST(TablePart, NamesCompareIgnoringCase) {
    EXPECT_EQ(name_key("Sales"), name_key("sALES"));
    EXPECT_EQ(name_key("Über_Straße"), name_key("über_STRAßE"));
    EXPECT_EQ(name_key("ÉTÉ"), name_key("été"));
    EXPECT_NE(name_key("Sales1"), name_key("Sales2"));
}

// ---- Through the whole import

std::string table_part(const std::string& name, const std::string& ref, const std::string& columns,
                       const std::string& extra = "") {
    std::string cols;
    size_t i = 0;
    // The test is <= so that a trailing comma yields a last, empty name. "Item," has length 5: the
    // first round takes "Item" and sets at to 5, and the second takes the empty rest. With < the
    // empty column would be lost, and the KeepRules row for it would test a different fault.
    for (size_t at = 0; at <= columns.size(); ++i) {
        size_t comma = columns.find(',', at);
        if (comma == std::string::npos) comma = columns.size();
        cols += "<tableColumn id=\"" + std::to_string(i + 1) + "\" name=\"" + columns.substr(at, comma - at) + "\"/>";
        at = comma + 1;
    }
    // name and displayName get the same value, so the import tests do not depend on which of them
    // wins.
    return table_xml("name=\"" + name + "\" displayName=\"" + name + "\" ref=\"" + ref + "\"", "<tableColumns>" + cols + "</tableColumns>" + extra);
}

// Just A1 and A2 hold anything. Tables over D1:D3 or H1:H3 are still expected to be kept, so the
// import does not ask for header cells that match the column names.
const std::string cells3 = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Item</t></is></c></row><row r="2"><c r="A2"><v>1</v></c></row>)";

// Keeps the order of the reply, so comparing against a list also checks the order of the tables.
std::vector<std::string> table_names(const json& sheet) {
    std::vector<std::string> out;
    for (const auto& t : sheet["tables"]) out.push_back(t["name"]);
    return out;
}

// Must equal the import's wording letter for letter, because the losses are looked up by this
// text.
const std::string not_kept = "tables of a kind QiroSheet cannot keep";

// The sheet that comes first takes the name, so "sales" and "COSTS" on the second sheet are
// refused and counted there, while "Über" is new and stays. The relationships mix relative and
// absolute targets, and both forms must lead to the part.
TEST(TableKeeping, NamesAreTheWorkbooksOnceInAnyCase) {
    json r = import_book(
        {{"First", cells3, {{"/table", "../tables/table1.xml"}, {"/table", "../tables/table2.xml"}}},
         {"Second", cells3, {{"/table", "/xl/tables/table3.xml"}, {"/table", "../tables/table4.xml"}, {"/table", "../tables/table5.xml"}}}},
        {{"xl/tables/table1.xml", table_part("Sales", "A1:B3", "Item,Amount")},
         {"xl/tables/table2.xml", table_part("Costs", "D1:D3", "Cost")},
         {"xl/tables/table3.xml", table_part("sales", "A1:B3", "Item,Amount")},
         {"xl/tables/table4.xml", table_part("COSTS", "D1:D3", "Cost")},
         {"xl/tables/table5.xml", table_part("Über", "F1:F3", "Ärger")}});
    ASSERT_EQ(r["sheets"].size(), 2u) << r.dump();
    EXPECT_EQ(table_names(r["sheets"][0]), (std::vector<std::string>{"Sales", "Costs"}));
    EXPECT_EQ(table_names(r["sheets"][1]), (std::vector<std::string>{"Über"}));
    EXPECT_EQ(loss_count(r, not_kept), 2);
    EXPECT_EQ(loss_detail(r, not_kept), "in Second");
    const json& sales = r["sheets"][0]["tables"][0];
    // Zero-based column, row, column, row: A1:B3 runs from 0,0 to 1,2.
    EXPECT_EQ(sales["range"], json::parse("[0,0,1,2]"));
    EXPECT_EQ(sales["columns"][1]["name"], "Amount");
}

// Each row is imported as a book of its own, so the name T is free every time. The edge row ends
// exactly on XFD1048576, the last cell of a sheet; the two rows named "past" reach one column or
// one row beyond it.
TEST(TableKeeping, KeepRules) {
    struct row {
        const char* why;
        std::string part;
        bool kept;
    } rows[] = {
        {"kept", table_part("T", "A1:B3", "Item,Amount"), true},
        {"columns named alike in another case", table_part("T", "A1:B3", "Amount,AMOUNT"), false},
        {"an empty column name", table_part("T", "A1:B3", "Item,"), false},
        {"narrower than its columns", table_part("T", "A1:A3", "Item,Amount"), false},
        {"wider than its columns", table_part("T", "A1:C3", "Item,Amount"), false},
        {"only a header row", table_part("T", "A1:B1", "Item,Amount"), false},
        {"a name the writer refuses", table_part("A1", "A1:B3", "Item,Amount"), false},
        {"no name", table_xml(R"(ref="A1:B3")", two_columns), false},
        {"past the last column", table_part("T", "XFD1:XFE3", "Item,Amount"), false},
        {"past the last row", table_part("T", "A1048575:B1048577", "Item,Amount"), false},
        {"at the edge", table_part("T", "XFC1048574:XFD1048576", "Item,Amount"), true},
        {"more than 5,000,000 cells", table_part("T", "A1:B2500001", "Item,Amount"), false},
        {"a custom total without its formula",
         table_xml(R"(name="T" ref="A1:A3")", R"(<tableColumns><tableColumn name="A" totalsRowFunction="custom"/></tableColumns>)"), false},
        {"a query table", table_xml(R"(name="T" ref="A1:B3" tableType="queryTable")", two_columns), false},
        {"malformed", table_part("T", "A1:B3", "Item,Amount") + "<", false},
        {"cut short", table_part("T", "A1:B3", "Item,Amount").substr(0, 120), false},
    };
    for (const auto& r : rows) {
        // The malformed part has a complete table before its stray "<" and is refused all the
        // same. The one cut at 120 characters ends just inside the tableColumns tag, after the
        // name and the range have been given.
        json got = import_book({{"S", cells3, {{"/table", "../tables/table1.xml"}, {"/table", "../tables/table2.xml"}}}},
                               {{"xl/tables/table1.xml", r.part}, {"xl/tables/table2.xml", table_part("After", "H1:H3", "Z")}});
        ASSERT_EQ(got["sheets"].size(), 1u) << r.why << got.dump();
        // The table after a refused one is read and kept all the same.
        std::vector<std::string> want = r.kept ? std::vector<std::string>{"T", "After"} : std::vector<std::string>{"After"};
        EXPECT_EQ(table_names(got["sheets"][0]), want) << r.why;
        EXPECT_EQ(loss_count(got, not_kept), r.kept ? 0 : 1) << r.why;
    }
}

// The table itself is kept, so not_kept stays at zero; what is lost from it is told under two
// texts of its own, one for the filter conditions and one for the style.
TEST(TableKeeping, FilterAndStyleNotes) {
    json r = import_book({{"S", cells3, {{"/table", "../tables/table1.xml"}}}},
                         {{"xl/tables/table1.xml",
                           table_xml(R"(name="T" ref="A1:B3")", R"(<autoFilter ref="A1:B3"><filterColumn colId="1"><customFilters><customFilter operator="greaterThan" val="3"/></customFilters></filterColumn></autoFilter>)" +
                                                                    two_columns + R"(<tableStyleInfo name="Mine" showRowStripes="1"/>)")}});
    ASSERT_EQ(r["sheets"][0]["tables"].size(), 1u) << r.dump();
    const json& t = r["sheets"][0]["tables"][0];
    EXPECT_EQ(t["autofilter"], true);
    EXPECT_TRUE(t["style"].is_null());
    EXPECT_EQ(t["row_stripes"], true);
    EXPECT_EQ(loss_count(r, "table filter conditions QiroSheet cannot keep (the filter arrows are kept)"), 1);
    EXPECT_EQ(loss_detail(r, "table filter conditions QiroSheet cannot keep (the filter arrows are kept)"), "in S");
    EXPECT_EQ(loss_count(r, "table styles QiroSheet cannot keep (the table is kept without a style)"), 1);
    EXPECT_EQ(loss_count(r, not_kept), 0);
}

TEST(TableKeeping, OnePartNamedManyTimesIsReadOnce) {
    std::vector<std::pair<std::string, std::string>> rels;
    // The relationships alternate between two spellings of one part, relative and absolute, which
    // also differ in letter case. One table results, and the other 299 mentions are counted as not
    // kept.
    for (int i = 0; i < 300; ++i) rels.emplace_back("/table", i % 2 ? "../tables/table1.xml" : "/xl/TABLES/Table1.xml");
    json r = import_book({{"S", cells3, rels}}, {{"xl/tables/table1.xml", table_part("T", "A1:B3", "Item,Amount")}});
    EXPECT_EQ(table_names(r["sheets"][0]), (std::vector<std::string>{"T"}));
    EXPECT_EQ(loss_count(r, not_kept), 299);
}

TEST(TableKeeping, AtMost256TablesOnASheet) {
    std::vector<std::pair<std::string, std::string>> rels, parts;
    for (int i = 0; i < 260; ++i) {
        std::string n = std::to_string(i + 1);
        rels.emplace_back("/table", "../tables/table" + n + ".xml");
        // The tables run A1:A3, A2:A4 and so on, so they overlap, and that alone does not refuse
        // them. The underscore in the name matters: Tab1 would be a cell address in column TAB,
        // and KeepRules shows that a name like A1 is refused.
        parts.emplace_back("xl/tables/table" + n + ".xml", table_part("Tab_" + n, "A" + n + ":A" + std::to_string(i + 3), "C"));
    }
    json r = import_book({{"S", cells3, rels}}, parts);
    EXPECT_EQ(r["sheets"][0]["tables"].size(), most_sheet_tables);
    // 260 tables less the 256 that fit leaves 4 to be counted.
    EXPECT_EQ(loss_count(r, not_kept), 4);
}

}  // namespace
}  // namespace qiro::xlsx_import
