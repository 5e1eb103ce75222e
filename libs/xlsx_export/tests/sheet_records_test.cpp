/*
 * Tests what a sheet carries beyond its cells: tables, validations, filter, protection and
 * conditional formats, mostly by exporting a whole book and searching the XML. book_of turns JSON
 * into a book, export_book writes the package and returns its parts by name, and sheet_xml joins
 * the two for a book of one sheet. Helpers that turn one record into writer values are also called
 * directly, so a wrong mapping shows without the XML. The last test gives hand-made XML to the
 * text patches, which must find their places by priority, column id or position.
 */
#include "xlsx_export/sheet_records.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <map>
#include <regex>

#include "exchange/book.h"
#include "xlsx_export/write_workbook.h"
#include "zip/package.h"

namespace qiro::xlsx_export {
namespace {

// A book that cannot be read is reported but does not stop the test: an empty book comes back, so
// callers can go on without touching the error. A test that indexes into the sheets should check
// their number first.
exchange::XlsxOut book_of(const std::string& json) {
    auto book = exchange::read_export_book("{\"book\":" + json + "}");
    EXPECT_TRUE(book) << (book ? "" : book.err().message);
    return book ? *book : exchange::XlsxOut{};
}

std::map<std::string, std::string> export_book(const exchange::XlsxOut& book) {
    std::map<std::string, std::string> out;
    // A failed build leaves the map empty, and looking up a part with [] then yields an empty
    // text. Checks for absent pieces would pass on that, so the expectations in this function are
    // what reports the failure.
    auto bytes = build_workbook_package("book.xlsx", book);
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.message());
    if (!bytes) return out;
    auto pkg = zip::package::open_bytes(*bytes);
    EXPECT_TRUE(pkg);
    if (!pkg) return out;
    for (size_t i = 0; i < pkg->entries().size(); ++i)
        out[pkg->entries()[i].name] = pkg->read_part(i, 1u << 30).value();
    return out;
}

// The first sheet part of a book of one sheet with these members.
std::string sheet_xml(const std::string& members) {
    // The members are spliced in behind the cells, so they must be JSON members separated by
    // commas, with no comma at either end. Cell A1 is there in each such sheet.
    return export_book(book_of(R"J({"sheets":[{"name":"S","cells":[{"c":0,"r":0,"src":"1"}],)J" +
                               members + "}]}"))["xl/worksheets/sheet1.xml"];
}

bool has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

size_t count_of(const std::string& text, const std::string& piece) {
    size_t n = 0;
    // The search moves on by one character, so overlapping matches count. A piece such as
    // "<dataValidation " ends in a space because the bare name would also count the
    // dataValidations element around it.
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// A leading = goes, and so do outer braces when the text begins with one; a brace that merely ends
// the text belongs to an array constant. Newer functions are put in upper case and given _xlfn.,
// but a text that already has the prefix is taken as done, which is why textjoin stays as typed in
// the CONCAT row.
TEST(WriterFormula, BracesEqualsAndPrefixes) {
    struct row {
        const char* in;
        const char* out;
    } rows[] = {
        {"=TODAY()", "TODAY()"},
        {"{=$A$1:$A$5}", "$A$1:$A$5"},
        {"{$A$1}", "$A$1"},
        {"=A1*{1,2}", "A1*{1,2}"},  // an array constant at the end keeps its brace
        {"SUM(A1:A2)*{1;2}", "SUM(A1:A2)*{1;2}"},
        {"=xlookup(1,A1:A2,B1:B2)", "_xlfn.XLOOKUP(1,A1:A2,B1:B2)"},
        {"_xlfn.CONCAT(A1)&textjoin(\",\",1,A1)", "_xlfn.CONCAT(A1)&textjoin(\",\",1,A1)"},
        {"", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(writer_formula(r.in), r.out) << r.in;
    // The column comes before the row and both count from zero: column 2, row 6 is C7, and 16383,
    // 1048575 is the last cell a sheet can have. Ranges write both ends even for a single cell, as
    // in E5:E5.
    EXPECT_EQ(a1_ref_text(2, 6), "C7");
    EXPECT_EQ(a1_ref_text(16383, 1048575), "XFD1048576");
    EXPECT_EQ(a1_ref_text(26, 0), "AA1");
    EXPECT_EQ(sqref_text({{0, 0, 2, 2}, {4, 4, 4, 4}}), "A1:C3 E5:E5");
}

// Part of the export: tables, validations, the filter and the protection.
TEST(SheetRecords, EdgeCases) {
    // Ranges are first column, first row, last column, last row from zero, so [1,0,1,4] is B1:B5.
    // A validation is left out whole if its kind is any, if its input title passes 32 characters,
    // or if a comparing kind has no operator it knows; Equal fails because case counts. notBetween
    // with one formula gets 0 as its second bound.
    struct row {
        const char* what;
        // These are raw strings with the delimiter J, because a formula that ends in a closing
        // bracket is followed by a quote, and that pair would end a plain raw string.
        const char* members;
        // In the filter cases, the first two of three custom conditions are written, and the and
        // flag is left off when or is set. A sort condition outside the sort columns is dropped:
        // with [0,1,2,9], column 7 goes while columns 1 and 2 stay. The sort state is not written
        // if no condition is left or if its range leaves the filter, as column 3 does against
        // A1:C10.
        std::vector<const char*> present;
        // Absent pieces show that a refused filter column stops what follows it: column 8 lies
        // outside A1:C10, so the c of column 2 and the sort state must not appear, while the a
        // written before it stays. For the protection, an empty saltValue and scenarios set to 0
        // leave no attribute, whereas formatCells set to 0 is written.
        std::vector<const char*> absent;
    } rows[] = {
        {"list source without braces",
         R"J("validations":[{"ranges":[[1,0,1,4]],"kind":"list","formula1":"{=$A$1:$A$5}"}])J",
         {"type=\"list\"", "<formula1>$A$1:$A$5</formula1>", "sqref=\"B1:B5\""}, {}},
        {"kind any is not written",
         R"J("validations":[{"ranges":[[1,0,1,4]],"kind":"any","formula1":"","show_input":true,"input_message":"hi"}])J",
         {}, {"<dataValidation"}},
        {"input title of 33 characters leaves the validation out",
         R"J("validations":[{"ranges":[[1,0,1,4]],"kind":"custom","formula1":"A1>0","input_title":"123456789012345678901234567890123"}])J",
         {}, {"<dataValidation"}},
        {"title of 32 is written",
         R"J("validations":[{"ranges":[[1,0,1,4]],"kind":"custom","formula1":"A1>0","input_title":"12345678901234567890123456789012"}])J",
         {"promptTitle=\"12345678901234567890123456789012\"", "type=\"custom\"", "<formula1>A1&gt;0</formula1>"}, {}},
        {"two ranges written once with both",
         R"J("validations":[{"ranges":[[0,0,0,2],[2,0,2,2]],"kind":"whole","operator":"between","formula1":"1","formula2":"10"}])J",
         {"sqref=\"A1:A3 C1:C3\"", "type=\"whole\"", "<formula1>1</formula1><formula2>10</formula2>"}, {}},
        {"switches, error style and texts",
         R"J("validations":[{"ranges":[[0,0,0,0]],"kind":"decimal","operator":"notBetween","formula1":"1","allow_blank":true,"show_input":false,"show_error":true,"hide_dropdown":true,"error_style":"warning","error_title":"E","error_message":"no"}])J",
         {"type=\"decimal\"", "errorStyle=\"warning\"", "operator=\"notBetween\"", "allowBlank=\"1\"",
          "showDropDown=\"1\"", "showErrorMessage=\"1\"", "errorTitle=\"E\"", "error=\"no\"",
          "<formula2>0</formula2>"},
         {"showInputMessage"}},
        {"date rule with a newer function",
         R"J("validations":[{"ranges":[[0,0,0,0]],"kind":"date","operator":"greaterThan","formula1":"=xlookup(1,B1:B2,C1:C2)"}])J",
         {"type=\"date\"", "<formula1>_xlfn.XLOOKUP(1,B1:B2,C1:C2)</formula1>"}, {}},
        {"comparison without an operator is left out",
         R"J("validations":[{"ranges":[[0,0,0,0]],"kind":"textLength","formula1":"3"},{"ranges":[[0,1,0,1]],"kind":"textLength","operator":"Equal","formula1":"3"}])J",
         {}, {"<dataValidation"}},
        {"filter with three custom conditions writes two; a number and texts",
         R"J("autofilter":{"range":[0,0,2,9],"columns":[{"col":0,"custom":[["greaterThan","10"],["lessThan","10 "],["equal","ten"]],"or":true},{"col":1,"list":["East","West"],"blanks":true}]})J",
         {"<autoFilter ref=\"A1:C10\">", "<filterColumn colId=\"0\"><customFilters>",
          "<customFilter operator=\"greaterThan\" val=\"10\"/>",
          "<customFilter operator=\"lessThan\" val=\"10 \"/>", "<filters blank=\"1\"><filter val=\"East\"/><filter val=\"West\"/>"},
         {"ten", "and=\"1\""}},
        {"two conditions without or are joined with and",
         R"J("autofilter":{"range":[0,0,2,9],"columns":[{"col":2,"custom":[["greaterThanOrEqual","1"],["notEqual","x"]]}]})J",
         {"<filterColumn colId=\"2\"><customFilters and=\"1\">", "operator=\"notEqual\" val=\"x\""}, {}},
        {"sort state inside the filter",
         R"J("autofilter":{"range":[0,0,2,9],"sort":{"range":[0,1,2,9],"conditions":[{"col":1,"descending":true},{"col":2},{"col":7}],"case_sensitive":true}})J",
         {"<sortState caseSensitive=\"1\" ref=\"A2:C10\"><sortCondition descending=\"1\" ref=\"B2:B10\"/><sortCondition ref=\"C2:C10\"/></sortState></autoFilter>"},
         {"H2:H10"}},
        {"sort state beyond the filter is not written",
         R"J("autofilter":{"range":[0,0,2,9],"sort":{"range":[0,1,3,9],"conditions":[{"col":1}]}})J",
         {"<autoFilter ref=\"A1:C10\"/>"}, {"sortState"}},
        {"sort state whose conditions lie outside its columns",
         R"J("autofilter":{"range":[0,0,5,9],"sort":{"range":[0,1,2,9],"conditions":[{"col":4}]}})J",
         {}, {"sortState"}},
        {"a refused filter column stops the columns and the sort",
         R"J("autofilter":{"range":[0,0,2,9],"columns":[{"col":1,"list":["a"]},{"col":8,"list":["b"]},{"col":2,"list":["c"]}],"sort":{"range":[0,1,2,9],"conditions":[{"col":1}]}})J",
         {"<filter val=\"a\"/>"}, {"val=\"b\"", "val=\"c\"", "sortState"}},
        {"filtered rows are hidden",
         R"J("autofilter":{"range":[0,0,2,9]},"filter_hidden":[3,5])J",
         {"<row r=\"4\" hidden=\"1\"/>", "<row r=\"6\" hidden=\"1\"/>"}, {}},
        {"filtered rows are hidden without a filter too", R"J("filter_hidden":[2])J",
         {"<row r=\"3\" hidden=\"1\"/>"}, {"autoFilter"}},
        {"protection with only formatCells 0",
         R"J("protect":{"formatCells":"0"})J",
         {"<sheetProtection sheet=\"1\" formatCells=\"0\"/>"}, {"objects=", "scenarios=", "selectLockedCells"}},
        {"protection with its flags and hash; an empty salt is not written",
         R"J("protect":{"selectLockedCells":"1","objects":"1","scenarios":"0","sort":"0","algorithmName":"SHA-512","hashValue":"abc=","saltValue":"","spinCount":"100000"})J",
         {"<sheetProtection algorithmName=\"SHA-512\" hashValue=\"abc=\" spinCount=\"100000\" sheet=\"1\" objects=\"1\" selectLockedCells=\"1\" sort=\"0\"/>"},
         {"saltValue", "scenarios"}},
    };
    for (const auto& r : rows) {
        std::string xml = sheet_xml(r.members);
        for (const char* p : r.present) EXPECT_TRUE(has(xml, p)) << r.what << ": " << p << "\n" << xml;
        for (const char* a : r.absent) EXPECT_FALSE(has(xml, a)) << r.what << ": " << a << "\n" << xml;
    }
}

TEST(SheetRecords, TablesAndTheirParts) {
    // Table parts are numbered over the whole book, counting the tables that are written. Short
    // spans the three columns 4 to 6 but names two, so it is dropped, Plain on the same sheet
    // becomes table2.xml and Dark on sheet B becomes table3.xml.
    auto parts = export_book(book_of(R"J({"sheets":[
        {"name":"A","cells":[{"c":0,"r":0,"src":"H1"},{"c":1,"r":0,"src":"H2"},{"c":1,"r":4,"src":"=SUM(B2:B4)*2"}],
         "tables":[{"name":"Sales","range":[0,0,1,4],"header":true,"totals":true,"style":"TableStyleMedium9",
                    "row_stripes":true,"autofilter":true,
                    "columns":[{"name":"H1","total_label":"Total"},{"name":"H2","total":"custom","total_formula":"=SUM(Sales[H2])*2"}]},
                   {"name":"Short","range":[4,0,6,3],"header":true,"columns":[{"name":"a"},{"name":"b"}]},
                   {"name":"Plain","range":[8,0,9,3],"header":true,"style":"TableStyleMedium29",
                    "columns":[{"name":"x","formula":"{=xlookup(1,A1:A2,B1:B2)}"},{"name":"y","total":"Sum"}]}]},
        {"name":"B","cells":[],"tables":[{"name":"Dark","range":[0,0,0,3],"header":true,"style":"TableStyleLight+3","columns":[{"name":"z","total":"average"}],"totals":true}]}]})J"));
    // This reference stays valid while later lookups with [] add parts, since std::map does not
    // move its elements.
    const std::string& t1 = parts["xl/tables/table1.xml"];
    EXPECT_TRUE(has(t1, "name=\"Sales\"")) << t1;
    EXPECT_TRUE(has(t1, "ref=\"A1:B5\" totalsRowCount=\"1\"")) << t1;
    EXPECT_TRUE(has(t1, "<tableColumn id=\"1\" name=\"H1\" totalsRowLabel=\"Total\"/>")) << t1;
    // totalsRowFunction stands first and the formula has lost its =, which is the form
    // add_custom_totals gives an element.
    EXPECT_TRUE(has(t1, "<tableColumn totalsRowFunction=\"custom\" id=\"2\" name=\"H2\"><totalsRowFormula>SUM(Sales[H2])*2</totalsRowFormula></tableColumn>")) << t1;
    EXPECT_TRUE(has(t1, "TableStyleMedium9")) << t1;
    // The columns of Short do not match its range: it is left out.
    const std::string& t2 = parts["xl/tables/table2.xml"];
    EXPECT_TRUE(has(t2, "name=\"Plain\"")) << t2;
    EXPECT_TRUE(has(t2, "<calculatedColumnFormula>_xlfn.XLOOKUP(1,A1:A2,B1:B2)</calculatedColumnFormula>")) << t2;
    // Sum with a capital is not a known function name, so no function is written for column y.
    EXPECT_FALSE(has(t2, "totalsRowFunction")) << t2;
    // 29 is past the last medium style, 28, so the name is not passed on.
    EXPECT_FALSE(has(t2, "TableStyleMedium")) << t2;
    const std::string& t3 = parts["xl/tables/table3.xml"];
    EXPECT_TRUE(has(t3, "TableStyleLight3")) << t3;
    EXPECT_TRUE(has(t3, "totalsRowFunction=\"average\"")) << t3;
    // count is used because [] would create the very entry whose absence is checked.
    EXPECT_EQ(parts.count("xl/tables/table4.xml"), 0u);
    // The page's cell in the totals row stands over the writer's.
    EXPECT_TRUE(has(parts["xl/worksheets/sheet1.xml"], "<f>SUM(B2:B4)*2</f>"));
}

TEST(SheetRecords, TableStylesAndColumns) {
    // A name past medium 28 or dark 11, with number 0, with trailing characters or with another
    // prefix falls back to the light type with number 0, the same answer as for no style at all;
    // the writer takes that pair as a table without a style. A plus sign before the number is
    // read, so TableStyleLight+3 gives 3.
    struct row {
        std::optional<std::string> style;
        uint8_t type, number;
    } styles[] = {
        {"TableStyleMedium9", LXW_TABLE_STYLE_TYPE_MEDIUM, 9},
        {"TableStyleMedium29", LXW_TABLE_STYLE_TYPE_LIGHT, 0},
        {"TableStyleMedium0", LXW_TABLE_STYLE_TYPE_LIGHT, 0},
        {"TableStyleLight+3", LXW_TABLE_STYLE_TYPE_LIGHT, 3},
        {"TableStyleLight21", LXW_TABLE_STYLE_TYPE_LIGHT, 21},
        {"TableStyleDark11", LXW_TABLE_STYLE_TYPE_DARK, 11},
        {"TableStyleDark12", LXW_TABLE_STYLE_TYPE_LIGHT, 0},
        {"TableStyleDark1x", LXW_TABLE_STYLE_TYPE_LIGHT, 0},
        {"PivotStyleLight1", LXW_TABLE_STYLE_TYPE_LIGHT, 0},
        {std::nullopt, LXW_TABLE_STYLE_TYPE_LIGHT, 0},
    };
    for (const auto& s : styles) {
        auto got = table_style(s.style);
        EXPECT_EQ(got.type, s.type) << s.style.value_or("none");
        EXPECT_EQ(got.number, s.number) << s.style.value_or("none");
    }

    // The fields after the name are the total function, its label, the total formula and the
    // column formula. Function names are matched with their case, so Sum yields none while count
    // and countNums are found.
    std::vector<exchange::TableCol> cols = {
        {"a", "Sum", std::nullopt, std::nullopt, std::nullopt},
        {"b", "custom", std::nullopt, "=SUM(T[b])", std::nullopt},
        {"c", "custom", std::nullopt, std::nullopt, "{=A1*2}"},
        {"d", "count", "n", std::nullopt, "_xlfn.CONCAT(A1)&xlookup(1,A:A,B:B)"},
        {"e", "countNums", std::nullopt, std::nullopt, "=A1*{1,2}"},
    };
    auto out = table_columns(cols);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].total_function, LXW_TABLE_FUNCTION_NONE);
    EXPECT_EQ(out[1].total_function, LXW_TABLE_FUNCTION_NONE);
    // custom maps to the function NONE, and its formula travels separately in custom_total,
    // without the =. With no total formula, as for column c, custom_total stays empty, though the
    // column formula still loses its braces and =.
    EXPECT_EQ(out[1].custom_total, "SUM(T[b])");
    EXPECT_FALSE(out[2].custom_total);
    EXPECT_EQ(out[2].formula, "A1*2");
    EXPECT_EQ(out[3].total_function, LXW_TABLE_FUNCTION_COUNT);
    EXPECT_EQ(out[3].total_label, "n");
    EXPECT_EQ(out[3].formula, "_xlfn.CONCAT(A1)&xlookup(1,A:A,B:B)");
    EXPECT_EQ(out[4].total_function, LXW_TABLE_FUNCTION_COUNT_NUMS);
    EXPECT_EQ(out[4].formula, "A1*{1,2}");
}

TEST(SheetRecords, ValidationRules) {
    struct row {
        const char* op;
        std::optional<std::string> f2;
        // No criteria here means that validation_rule returns nothing for the operator. Names are
        // matched exactly, so Equal and the empty text are refused.
        std::optional<uint8_t> criteria;
        // Null means no second value: of these operators between and notBetween have one, and a
        // missing second formula becomes 0. For equal the given 9 is dropped.
        const char* v2;
    } rows[] = {
        {"between", "10", LXW_VALIDATION_CRITERIA_BETWEEN, "10"},
        {"notBetween", std::nullopt, LXW_VALIDATION_CRITERIA_NOT_BETWEEN, "0"},
        {"equal", "9", LXW_VALIDATION_CRITERIA_EQUAL_TO, nullptr},
        {"notEqual", std::nullopt, LXW_VALIDATION_CRITERIA_NOT_EQUAL_TO, nullptr},
        {"greaterThan", std::nullopt, LXW_VALIDATION_CRITERIA_GREATER_THAN, nullptr},
        {"greaterThanOrEqual", std::nullopt, LXW_VALIDATION_CRITERIA_GREATER_THAN_OR_EQUAL_TO, nullptr},
        {"lessThan", std::nullopt, LXW_VALIDATION_CRITERIA_LESS_THAN, nullptr},
        {"lessThanOrEqual", std::nullopt, LXW_VALIDATION_CRITERIA_LESS_THAN_OR_EQUAL_TO, nullptr},
        {"Equal", std::nullopt, std::nullopt, nullptr},
        {"", std::nullopt, std::nullopt, nullptr},
    };
    for (const auto& r : rows) {
        exchange::Validation v;
        v.kind = "whole";
        v.operator_ = r.op;
        v.formula1 = "=TODAY()";
        v.formula2 = r.f2;
        auto got = validation_rule(v);
        // Stops the test when the two sides disagree, so that neither optional is read while
        // empty.
        ASSERT_EQ(got.has_value(), r.criteria.has_value()) << r.op;
        if (!got) continue;
        EXPECT_EQ(got->criteria, *r.criteria) << r.op;
        EXPECT_EQ(got->value1, "TODAY()") << r.op;
        EXPECT_EQ(got->value2.has_value(), r.v2 != nullptr) << r.op;
        if (r.v2) EXPECT_EQ(*got->value2, r.v2) << r.op;
    }
    exchange::Validation none;
    // A formula alone is not enough: with neither kind nor operator set there is no rule.
    none.formula1 = "1";
    EXPECT_FALSE(validation_rule(none));
}

TEST(SheetRecords, OneSqrefForManyRanges) {
    exchange::XlsxOut book;
    book.sheets.emplace_back();
    book.sheets[0].name = "S";
    exchange::Validation v;
    v.kind = "custom";
    v.formula1 = "TRUE";
    // i % 100 is the column and i / 100 the row, so i = 99999 is column 99, row 999, written
    // CV1000. The 100000 single cells fill columns A to CV over 1000 rows without repeating one.
    for (uint32_t i = 0; i < 100000; ++i) v.ranges.push_back({i % 100, i / 100, i % 100, i / 100});
    book.sheets[0].validations.push_back(v);
    v.ranges = {{0, 2000, 0, 2000}, {1, 2001, 1, 2001}};
    book.sheets[0].validations.push_back(v);
    std::string xml = export_book(book)["xl/worksheets/sheet1.xml"];
    // The piece has no closing quote because the list goes on, and the message is cut to 400
    // characters since the sheet holds 100000 references.
    EXPECT_TRUE(has(xml, "sqref=\"A1:A1 B1:B1 C1:C1")) << xml.substr(0, 400);
    EXPECT_TRUE(has(xml, "CV1000:CV1000\"><formula1>TRUE</formula1>"));
    EXPECT_TRUE(has(xml, "sqref=\"A2001:A2001 B2002:B2002\""));
    EXPECT_EQ(count_of(xml, "<dataValidation "), 2u);
}

// One conditional format and what must come of it, checked twice: by a direct call for the failure
// text and through a full export for the XML.
struct cf_row {
    const char* what;
    // A text rule puts its text inside a formula, so a quote is doubled, and the formula refers to
    // the first cell of the range: [0,2,0,4] gives A3. Lengths for LEFT and RIGHT count UTF-16
    // units and not bytes: two accented letters are 2, and x followed by a character beyond the
    // basic plane is 1 + 2 = 3.
    const char* rule;
    // The refused operator is appended to the message, so a cell rule without one leaves a
    // trailing space after the word operator. The text for rank 0 is the writer's own error
    // message, passed on as it is.
    std::optional<std::string> failure;  // none when written
    // A data bar takes the first of its colours, and hide_value becomes showValue="0". A strict
    // icon point gets gte="0", which means the value must lie above the threshold and not just
    // reach it.
    std::vector<const char*> present;
};

// Part of the export: conditional formats, one rule a row on a fresh sheet.
TEST(ConditionalFormats, EdgeCases) {
    // Counts must agree before a rule is written: three colour points need three colours, 3Flags
    // needs three strict flags, and 4Rating needs four points. 3Stars takes another road: it goes
    // to the extension list as x14 elements, where a threshold is a child element instead of a val
    // attribute and both ranges share one xm:sqref. That place is needed because the older iconSet
    // element does not know the name.
    cf_row rows[] = {
        {"three ranges", R"J({"ranges":[[0,0,0,4],[2,2,2,2],[3,0,4,1]],"kind":"containsBlanks"})J", {},
         {"<conditionalFormatting sqref=\"A1:A5 C3:C3 D1:E2\"><cfRule type=\"containsBlanks\""}},
        {"one range", R"J({"ranges":[[0,0,0,4]],"kind":"notContainsBlanks"})J", {},
         {"<conditionalFormatting sqref=\"A1:A5\"><cfRule type=\"notContainsBlanks\""}},
        {"no range", R"J({"ranges":[],"kind":"containsBlanks"})J", "conditional format with no range", {}},
        {"between with one formula", R"J({"ranges":[[0,0,0,4]],"kind":"cellIs","operator":"between","formulas":["1"]})J",
         "conditional format without its formula", {}},
        {"between", R"J({"ranges":[[0,0,0,4]],"kind":"cellIs","operator":"notBetween","formulas":["1","=xlookup(1,B:B,C:C)"],"look":{"bold":true},"stop":true})J", {},
         {"operator=\"notBetween\"", "<formula>1</formula><formula>_xlfn.XLOOKUP(1,B:B,C:C)</formula>", "dxfId=\"0\"", "stopIfTrue=\"1\""}},
        {"cell rule operator", R"J({"ranges":[[0,0,0,4]],"kind":"cellIs","operator":"bigger","formulas":["1"]})J", "cell rule operator bigger", {}},
        {"cell rule without operator", R"J({"ranges":[[0,0,0,4]],"kind":"cellIs","formulas":["1"]})J", "cell rule operator ", {}},
        {"array constant keeps its brace", R"J({"ranges":[[0,0,0,4]],"kind":"cellIs","operator":"equal","formulas":["=SUM(A1:A2*{1;2})"]})J", {},
         {"<formula>SUM(A1:A2*{1;2})</formula>"}},
        {"date rule", R"J({"ranges":[[0,0,0,4]],"kind":"timePeriod","operator":"last7Days"})J", {}, {"timePeriod=\"last7Days\""}},
        {"date rule unknown", R"J({"ranges":[[0,0,0,4]],"kind":"timePeriod","operator":"someday"})J", "date rule someday", {}},
        {"text rule", R"J({"ranges":[[0,0,0,4]],"kind":"beginsWith","text":"ab"})J", {}, {"type=\"beginsWith\"", "text=\"ab\""}},
        {"text with a quote", R"J({"ranges":[[0,2,0,4]],"kind":"containsText","text":"a\"b<"})J", {},
         {"<formula>NOT(ISERROR(SEARCH(\"a\"\"b&lt;\",A3)))</formula>"}},
        {"text of two-byte characters", R"J({"ranges":[[1,0,1,4]],"kind":"beginsWith","text":"éé"})J", {},
         {"<formula>LEFT(B1,2)=\"éé\"</formula>"}},
        {"text beyond the basic plane", R"J({"ranges":[[1,0,1,4]],"kind":"endsWith","text":"x😀"})J", {},
         {"<formula>RIGHT(B1,3)=\"x😀\"</formula>"}},
        {"text not contained", R"J({"ranges":[[1,0,1,4]],"kind":"notContainsText","text":"\""})J", {},
         {"<formula>ISERROR(SEARCH(\"\"\"\",B1))</formula>"}},
        {"text rule without text", R"J({"ranges":[[0,0,0,4]],"kind":"notContainsText"})J", "text rule without its text", {}},
        {"two deviations below", R"J({"ranges":[[0,0,0,4]],"kind":"aboveAverage","std_dev":2,"below":true})J", {},
         {"aboveAverage=\"0\" stdDev=\"2\""}},
        {"five deviations is three below", R"J({"ranges":[[0,0,0,4]],"kind":"aboveAverage","std_dev":5})J", {},
         {"aboveAverage=\"0\" stdDev=\"3\""}},
        {"equal or above", R"J({"ranges":[[0,0,0,4]],"kind":"aboveAverage","equal_average":true})J", {},
         {"equalAverage=\"1\""}},
        {"bottom percent", R"J({"ranges":[[0,0,0,4]],"kind":"top10","rank":65541,"percent":true,"bottom":true})J", {},
         {"type=\"top10\"", "percent=\"1\" bottom=\"1\" rank=\"5\""}},
        {"unique", R"J({"ranges":[[0,0,0,4]],"kind":"uniqueValues"})J", {}, {"type=\"uniqueValues\""}},
        {"errors", R"J({"ranges":[[0,0,0,4]],"kind":"notContainsErrors"})J", {}, {"type=\"notContainsErrors\""}},
        {"expression", R"J({"ranges":[[0,0,0,4]],"kind":"expression","formulas":["=MOD(ROW(),2)=0","X"]})J", {},
         {"type=\"expression\"", "<formula>MOD(ROW(),2)=0</formula></cfRule>"}},
        {"expression without formula", R"J({"ranges":[[0,0,0,4]],"kind":"expression"})J", "conditional format without its formula", {}},
        {"three points and two colours", R"J({"ranges":[[0,0,0,4]],"kind":"colorScale","points":[["min",""],["percentile","50"],["max",""]],"colors":["#ff0000","#00ff00"]})J",
         "conditional format of kind colorScale", {}},
        {"colour scale", R"J({"ranges":[[0,0,0,4]],"kind":"colorScale","points":[["num","=A1"],["formula","=$B$1*2"]],"colors":["#00ff00","##1F4E79"]})J", {},
         {"<cfvo type=\"num\" val=\"A1\"/><cfvo type=\"formula\" val=\"$B$1*2\"/><color rgb=\"FF00FF00\"/><color rgb=\"FF1F4E79\"/>"}},
        {"colour above FFFFFF", R"J({"ranges":[[0,0,0,4]],"kind":"colorScale","points":[["min",""],["max",""]],"colors":["#1000000","#ffffff"]})J", "colour", {}},
        {"unreadable colour", R"J({"ranges":[[0,0,0,4]],"kind":"colorScale","points":[["min",""],["max",""]],"colors":["","#ffffff"]})J", "colour", {}},
        {"bad point", R"J({"ranges":[[0,0,0,4]],"kind":"colorScale","points":[["low",""],["max",""]],"colors":["#000000","#ffffff"]})J", "colour scale point", {}},
        {"data bar", R"J({"ranges":[[0,0,0,4]],"kind":"dataBar","points":[["min",""],["percent","90"]],"colors":["#638ec6","#000000"],"hide_value":true})J", {},
         {"<dataBar showValue=\"0\"><cfvo type=\"min\" val=\"0\"/><cfvo type=\"percent\" val=\"90\"/><color rgb=\"FF638EC6\"/></dataBar>"}},
        {"data bar without colour", R"J({"ranges":[[0,0,0,4]],"kind":"dataBar","points":[["min",""],["max",""]]})J", "conditional format of kind dataBar", {}},
        {"icon set with its points", R"J({"ranges":[[0,0,0,4]],"kind":"iconSet","operator":"3Flags","points":[["percent","0"],["num","=B1"],["percentile","80"]],"strict":[false,true,false],"reverse":true,"hide_value":true})J", {},
         {"<iconSet iconSet=\"3Flags\" reverse=\"1\" showValue=\"0\"><cfvo type=\"percent\" val=\"0\"/><cfvo type=\"num\" val=\"B1\" gte=\"0\"/><cfvo type=\"percentile\" val=\"80\"/></iconSet>"}},
        {"icon set named outside the table", R"J({"ranges":[[0,0,0,4]],"kind":"iconSet","operator":"3Hearts","points":[["percent","0"],["percent","33"],["percent","67"]],"strict":[false,false,false]})J", "icon set 3Hearts", {}},
        {"icon set with fewer strict flags", R"J({"ranges":[[0,0,0,4]],"kind":"iconSet","operator":"3Flags","points":[["percent","0"],["percent","33"],["percent","67"]],"strict":[false]})J", "conditional format of kind iconSet", {}},
        {"icon set whose points do not match its icons", R"J({"ranges":[[0,0,0,4]],"kind":"iconSet","operator":"4Rating","points":[["percent","0"],["percent","33"],["percent","67"]],"strict":[false,false,false]})J", "conditional format of kind iconSet", {}},
        {"three stars in the extension list", R"J({"ranges":[[0,0,0,4],[2,0,2,0]],"kind":"iconSet","operator":"3Stars","points":[["percent","0"],["percent","33"],["formula","=A1<2"]],"strict":[false,true,false]})J", {},
         {"<extLst><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD8990133}\"", "<x14:iconSet iconSet=\"3Stars\"><x14:cfvo type=\"percent\"><xm:f>0</xm:f></x14:cfvo><x14:cfvo type=\"percent\" gte=\"0\"><xm:f>33</xm:f></x14:cfvo><x14:cfvo type=\"formula\"><xm:f>A1&lt;2</xm:f></x14:cfvo></x14:iconSet>", "<xm:sqref>A1:A5 C1:C1</xm:sqref>"}},
        {"unknown kind", R"J({"ranges":[[0,0,0,4]],"kind":"sparkle"})J", "conditional format of kind sparkle", {}},
        {"writer refuses rank 0", R"J({"ranges":[[0,0,0,4]],"kind":"top10","rank":0})J", "Function parameter validation error.", {}},
    };
    for (const auto& r : rows) {
        auto rec = book_of(R"J({"sheets":[{"name":"S","cells":[],"conditional":[)J" + std::string(r.rule) + "]}]}");
        // Both sizes must be 1 before the rule is indexed, as book_of returns an empty book when
        // the JSON cannot be read.
        ASSERT_EQ(rec.sheets.size(), 1u) << r.what;
        ASSERT_EQ(rec.sheets[0].conditional.size(), 1u) << r.what;
        // The failure text as the rule's own call gives it.
        lxw_workbook* wb = workbook_new(nullptr);
        // The sheet belongs to wb, so freeing the workbook releases it too. workbook_close is not
        // called because the return value and the counter are what is wanted, not a finished file.
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        sheet_patch_list patches;
        uint32_t written = 0;
        auto failure = write_conditional_format(ws, rec.sheets[0].conditional[0], nullptr, written, patches);
        lxw_workbook_free(wb);
        EXPECT_EQ(failure, r.failure) << r.what;
        EXPECT_EQ(written, r.failure ? 0u : 1u) << r.what;
        std::string xml = export_book(rec)["xl/worksheets/sheet1.xml"];
        // One failed rule does not make the export fail; the sheet is written without it.
        if (r.failure) EXPECT_FALSE(has(xml, "cfRule")) << r.what << "\n" << xml;
        for (const char* p : r.present) EXPECT_TRUE(has(xml, p)) << r.what << ": " << p << "\n" << xml;
    }
}

TEST(ConditionalFormats, FailuresLeaveTheOtherRulesAndTheirPatches) {
    // Written rules get the priorities 1 to 4: 5Boxes 1, 3Arrows 2, 3Triangles 3 and
    // duplicateValues 4. The between rule lacks its second formula and takes no number. Patches
    // find their rule by priority, so counting the failed one would send the 3Arrows points to the
    // wrong rule.
    std::string xml = sheet_xml(R"J("conditional":[
        {"ranges":[[0,0,0,4]],"kind":"iconSet","operator":"5Boxes","points":[["percent","0"],["percent","20"],["percent","40"],["percent","60"],["percent","80"]],"strict":[false,false,false,false,true]},
        {"ranges":[[0,0,0,4]],"kind":"cellIs","operator":"between","formulas":["1"]},
        {"ranges":[[0,0,0,4]],"kind":"iconSet","operator":"3Arrows","points":[["percent","0"],["num","5"],["num","7"]],"strict":[false,false,true]},
        {"ranges":[[1,0,1,4]],"kind":"iconSet","operator":"3Triangles","points":[["percent","0"],["percent","50"],["percent","70"]],"strict":[false,false,false],"reverse":true},
        {"ranges":[[0,0,0,4]],"kind":"duplicateValues","look":{"color":"#ff0000"}}])J");
    // Rule 2 failed: the writer's priorities count the written rules.
    EXPECT_TRUE(has(xml, "<cfRule type=\"iconSet\" priority=\"2\"><iconSet iconSet=\"3Arrows\"><cfvo type=\"percent\" val=\"0\"/><cfvo type=\"num\" val=\"5\"/><cfvo type=\"num\" val=\"7\" gte=\"0\"/></iconSet>")) << xml;
    EXPECT_TRUE(has(xml, "<cfRule type=\"duplicateValues\" dxfId=\"0\" priority=\"4\"")) << xml;
    EXPECT_FALSE(has(xml, "B1:B5\"><cfRule")) << xml;  // the 3Triangles rule moved whole
    // Four rules were written, and the two that moved now begin with x14:cfRule, which this piece
    // does not match.
    EXPECT_EQ(count_of(xml, "<cfRule "), 2u) << xml;
    EXPECT_TRUE(has(xml, "<x14:cfRule type=\"iconSet\" priority=\"1\"")) << xml;
    EXPECT_TRUE(has(xml, "<x14:iconSet iconSet=\"5Boxes\">")) << xml;
    EXPECT_TRUE(has(xml, "<x14:cfvo type=\"percent\" gte=\"0\"><xm:f>80</xm:f></x14:cfvo>")) << xml;
    EXPECT_TRUE(has(xml, "<x14:cfRule type=\"iconSet\" priority=\"3\"")) << xml;
    EXPECT_TRUE(has(xml, "<x14:iconSet iconSet=\"3Triangles\" reverse=\"1\">")) << xml;
    EXPECT_TRUE(has(xml, "<xm:sqref>B1:B5</xm:sqref>")) << xml;
    // Both moved rules share one extension list, which has to be the last child of the worksheet.
    EXPECT_EQ(count_of(xml, "<extLst>"), 1u);
    EXPECT_TRUE(xml.ends_with("</extLst></worksheet>")) << xml;
}

TEST(ConditionalFormats, Colours) {
    struct row {
        const char* in;
        std::optional<uint32_t> out;
    } rows[] = {
        {"#00ff00", 0x00FF00}, {"#000000", LXW_COLOR_BLACK}, {"##1F4E79", 0x1F4E79}, {"ffffff", 0xFFFFFF}, {"#+12", 0x12},
        {"#1000000", std::nullopt}, {"#FFFFFFFF", std::nullopt}, {"", std::nullopt},
        {"#", std::nullopt}, {"#12345g", std::nullopt}, {"# 123", std::nullopt},
    };
    // Leading # signs are skipped, and the rest must be hexadecimal to its end and at most FFFFFF.
    // A plus sign is read, but a space, a stray letter or no digits at all gives no colour.
    for (const auto& r : rows) EXPECT_EQ(cond_colour(r.in), r.out) << r.in;
}

// The writer reads the colour 0 as none: black is given as its own value.
TEST(ConditionalFormats, BlackStaysBlack) {
    // Black is set in five places, each with its own way to the writer: the tab, the cell's fill,
    // its font, the colour scale and the fill of a rule. The tab colour is also given without a #.
    auto parts = export_book(book_of(R"J({"sheets":[{"name":"S","tab_color":"000000",
        "cells":[{"c":0,"r":0,"src":"1","style":{"fill":"#000000","color":"#000000"}}],
        "conditional":[{"ranges":[[0,0,0,4]],"kind":"colorScale","points":[["min",""],["max",""]],"colors":["#000000","#ffffff"]},
                       {"ranges":[[0,0,0,4]],"kind":"expression","formulas":["A1>0"],"look":{"fill":"#000000"}}]}]})J"));
    const std::string& sheet = parts["xl/worksheets/sheet1.xml"];
    const std::string& styles = parts["xl/styles.xml"];
    EXPECT_TRUE(has(sheet, "<tabColor rgb=\"FF000000\"/>")) << sheet;
    EXPECT_TRUE(has(sheet, "<color rgb=\"FF000000\"/><color rgb=\"FFFFFFFF\"/>")) << sheet;
    EXPECT_TRUE(has(styles, "<fgColor rgb=\"FF000000\"/>")) << styles;     // the cell's fill
    EXPECT_TRUE(has(styles, "<color rgb=\"FF000000\"/>")) << styles;       // its font
    // The fill of a rule is stored as bgColor in a dxf, whereas the solid fill of a cell uses
    // fgColor.
    EXPECT_TRUE(has(styles, "<dxf><fill><patternFill><bgColor rgb=\"FF000000\"/>")) << styles;
}

TEST(SheetPatches, IconSetsAndTotalsFindTheirPlaces) {
    std::string doc = "<worksheet><conditionalFormatting sqref=\"A1\"><cfRule type=\"iconSet\" priority=\"12\">"
                      "<iconSet><cfvo type=\"percent\" val=\"0\"/></iconSet></cfRule><cfRule type=\"iconSet\" priority=\"1\">"
                      "<iconSet><cfvo/></iconSet></cfRule></conditionalFormatting>"
                      "<extLst><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD8990133}\"><x14:conditionalFormattings>"
                      "<x14:conditionalFormatting/></x14:conditionalFormattings></ext></extLst></worksheet>";
    // The list is not in document order, and priority 1 must not be found inside priority 12. Rule
    // 1 gets new points in place of its old cfvo. Rule 12 is cut out of its block, which stays
    // because rule 1 is still in it, and the moved text goes behind the block already in the
    // extension list instead of starting a second list.
    patch_cond_rules(doc, {{1, std::nullopt, "", "<cfvo type=\"num\" val=\"1\"/>", ""}, {12, 3, "", "", "<x14:conditionalFormatting>moved</x14:conditionalFormatting>"}});
    EXPECT_EQ(doc, "<worksheet><conditionalFormatting sqref=\"A1\"><cfRule type=\"iconSet\" priority=\"1\">"
                   "<iconSet><cfvo type=\"num\" val=\"1\"/></iconSet></cfRule></conditionalFormatting>"
                   "<extLst><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD8990133}\"><x14:conditionalFormattings>"
                   "<x14:conditionalFormatting/><x14:conditionalFormatting>moved</x14:conditionalFormatting>"
                   "</x14:conditionalFormattings></ext></extLst></worksheet>");

    std::string table = "<tableColumns count=\"2\"><tableColumn id=\"1\" name=\"a\"/><tableColumn id=\"2\" name=\"b\">"
                        "<calculatedColumnFormula>A1</calculatedColumnFormula></tableColumn></tableColumns>";
    // Keys are tableColumn ids, which start at one, and 3 matches no column. Column 1 is
    // self-closing and must be opened; in column 2 the total goes behind calculatedColumnFormula,
    // the order the file format asks for. The less-than sign is escaped because the formula
    // becomes XML text.
    add_custom_totals(table, {{1, "SUM(T[a])<2"}, {2, "MAX(T[b])"}, {3, "X"}});
    EXPECT_EQ(table, "<tableColumns count=\"2\"><tableColumn totalsRowFunction=\"custom\" id=\"1\" name=\"a\">"
                     "<totalsRowFormula>SUM(T[a])&lt;2</totalsRowFormula></tableColumn>"
                     "<tableColumn totalsRowFunction=\"custom\" id=\"2\" name=\"b\"><calculatedColumnFormula>A1"
                     "</calculatedColumnFormula><totalsRowFormula>MAX(T[b])</totalsRowFormula></tableColumn></tableColumns>");

    std::string dv = "<dataValidations count=\"3\"><dataValidation type=\"list\" sqref=\"A1\"/>"
                     "<dataValidation sqref=\"B1\"><formula1>1</formula1></dataValidation><dataValidation sqref=\"C1\"/></dataValidations>";
    // Here the keys are positions from zero, so 1 is the second validation and the first one stays
    // as it was. The dataValidations element around them begins with the same letters and must not
    // be counted as one of them.
    set_validation_sqrefs(dv, {{1, "B1 B3"}, {2, "C1:C2 D4"}});
    EXPECT_EQ(dv, "<dataValidations count=\"3\"><dataValidation type=\"list\" sqref=\"A1\"/>"
                  "<dataValidation sqref=\"B1 B3\"><formula1>1</formula1></dataValidation><dataValidation sqref=\"C1:C2 D4\"/></dataValidations>");
}

}  // namespace
}  // namespace qiro::xlsx_export
