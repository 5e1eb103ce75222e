// The export book as the page sends it: what reads, and the exact refusal
// for what does not.

#include "exchange/book.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using exchange::read_export_book;

const std::string k_prefix = "invalid args `book` for command `export_xlsx`: ";

// The refusal's reason, or "" when the book reads.
std::string reason(const std::string& args) {
    auto r = read_export_book(args);
    if (r) return "";
    const std::string& m = r.err().message;
    EXPECT_EQ(m.rfind(k_prefix, 0), 0u) << m;
    return m.substr(k_prefix.size());
}

// A book of one sheet with the given extra sheet members.
std::string sheet_book(const std::string& members) {
    return R"({"book":{"sheets":[{"name":"S","cells":[])" + (members.empty() ? "" : "," + members) +
           "}]}}";
}

std::string cell_book(const std::string& cell) {
    return R"({"book":{"sheets":[{"name":"S","cells":[)" + cell + "]}]}}";
}

struct row {
    std::string args;
    std::string want;  // "" reads
};

TEST(ExportBook, EnvelopeRefusals) {
    const row rows[] = {
        {R"({"other":1})", "command export_xlsx missing required key book"},
        {R"({"book":"x"})", R"(invalid type: string "x", expected struct XlsxOut)"},
        {R"({"book":{}})", "missing field `sheets`"},
        {R"({"book":{"sheets":[]}})", ""},
        {R"({"book":[[]]})", ""},
        {R"({"book":[]})", "invalid length 0, expected struct XlsxOut with 7 elements"},
        {R"({"book":[[],[],null,null,null,null,null,null]})",
         "invalid length 8, expected fewer elements in array"},
        {R"({"book":{"sheets":[{"name":"S"}]}})", "missing field `cells`"},
        {R"({"book":{"sheets":[{}]}})", "missing field `name`"},
        {R"({"book":{"sheets":[{"name":"S","cells":null,"widths":[]}]}})",
         "invalid type: null, expected a sequence"},
        {R"({"book":{"sheets":[],"problems":7,"lost":"x","kind":null}})", ""},
        {sheet_book(R"("charts_in":5,"pictures_in":"x")"), ""},
        {R"({"book":{"sheets":[{"name":"S","cells":[]},{"name":1,"cells":[]}]}})",
         "invalid type: integer `1`, expected a string"},
        {R"({"book":{"sheets":[],"names":[{"name":"n","r1":0,"c2":0,"r2":0}]}})",
         "missing field `c1`"},
        {R"({"book":{"sheets":[],"names":[{"name":"n","c1":0,"r1":0,"c2":1,"r2":1}]}})", ""},
        {R"({"book":{"sheets":[],"names":[["n",null,0,0,1,1]]}})", ""},
        {R"({"book":{"sheets":[],"names":[["n",0,0,1,1]]}})",
         "invalid type: integer `0`, expected a string"},
        {R"({"book":{"sheets":[],"defaults":{"font_size":11}}})", ""},
        {R"({"book":{"sheets":[],"defaults":{"col_width_px":64.0}}})",
         "invalid type: floating point `64.0`, expected u32"},
        {R"({"book":{"sheets":[],"title":null,"author":"me"}})", ""},
    };
    for (const auto& r : rows) EXPECT_EQ(reason(r.args), r.want) << r.args;
}

TEST(ExportBook, SheetMembers) {
    const row rows[] = {
        {sheet_book(R"("widths":{"3":80})"), ""},
        {sheet_book(R"("widths":{"3":null})"), "invalid type: null, expected f64"},
        {sheet_book(R"("widths":{"a":1})"), "invalid value: expected key to be a number in quotes"},
        {sheet_book(R"("widths":{"3x":1})"),
         "invalid value: expected key to be a number in quotes"},
        {sheet_book(R"("widths":{"-1":1})"), "invalid value: integer `-1`, expected u32"},
        {sheet_book(R"("widths":{"1.5":1})"), "invalid type: floating point `1.5`, expected u32"},
        {sheet_book(R"("hidden":null)"), "invalid type: null, expected a boolean"},
        {sheet_book(
             R"("frozen":null,"page":null,"protect":null,"autofilter":null,"tab_color":null,"default_col_px":null,"default_row_px":null)"),
         ""},
        {sheet_book(R"("default_col_px":20.5)"),
         "invalid type: floating point `20.5`, expected u32"},
        {sheet_book(R"("default_col_px":20.0)"),
         "invalid type: floating point `20.0`, expected u32"},
        {sheet_book(R"("default_col_px":20)"), ""},
        {sheet_book(R"("default_col_px":1e2)"),
         "invalid type: floating point `100.0`, expected u32"},
        {sheet_book(R"("default_col_px":-0)"), "invalid type: floating point `-0.0`, expected u32"},
        {sheet_book(R"("default_col_px":4294967296)"),
         "invalid value: integer `4294967296`, expected u32"},
        {sheet_book(R"("col_styles":[[0,3]])"), "invalid length 2, expected a tuple of size 3"},
        {sheet_book(R"("col_styles":[[0,3,{},1]])"),
         "invalid length 4, expected fewer elements in array"},
        {sheet_book(R"("col_styles":[[0,3,[]]])"), "invalid type: sequence, expected a map"},
        {sheet_book(R"("merges":[[0,0,1]])"), "invalid length 3, expected an array of length 4"},
        {sheet_book(R"("merges":[[0,0,1,1,1]])"),
         "invalid length 5, expected fewer elements in array"},
        {sheet_book(R"("row_levels":{"2":256})"), "invalid value: integer `256`, expected u8"},
        {sheet_book(R"("settings":{"a":1})"), "invalid type: integer `1`, expected a string"},
        {sheet_book(R"("protect":{"sheet":"1"})"), ""},
        // the smallest key's fault wins, whatever the order in the text
        {sheet_book(R"("widths":[],"hidden":null)"), "invalid type: null, expected a boolean"},
        {sheet_book(R"("hidden":null,"frozen":"x")"),
         R"(invalid type: string "x", expected struct Frozen)"},
        // a member given twice is refused, whichever value would have read
        {sheet_book(R"("hidden":null,"hidden":true)"), "duplicate field `hidden`"},
        {sheet_book(R"("hidden":true,"hidden":null)"), "duplicate field `hidden`"},
        {sheet_book(R"("frozen":{"rows":1})"), "missing field `cols`"},
        {sheet_book(R"("frozen":[1])"), "invalid length 1, expected struct Frozen with 2 elements"},
        {sheet_book(R"("frozen":[1,2,3])"), "invalid length 3, expected fewer elements in array"},
    };
    for (const auto& r : rows) EXPECT_EQ(reason(r.args), r.want) << r.args;
}

TEST(ExportBook, CellRecords) {
    const row rows[] = {
        {cell_book(R"({"c":1,"r":2,"src":"x"})"), ""},
        {cell_book(R"({"c":1,"r":2,"src":"x","extra":[1,{"deep":null}]})"), ""},
        {cell_book(R"({"c":1,"src":"x"})"), "missing field `r`"},
        {cell_book(R"({"src":"x"})"), "missing field `c`"},
        {cell_book(R"({"c":1,"r":2})"), "missing field `src`"},
        {cell_book(R"({"c":1,"c":3,"r":2,"src":"x"})"), "duplicate field `c`"},
        {cell_book(R"({"c":1.0,"r":2,"src":"x"})"),
         "invalid type: floating point `1.0`, expected u32"},
        {cell_book(R"({"c":-1,"r":2,"src":"x"})"), "invalid value: integer `-1`, expected u32"},
        {cell_book(R"([3,4,"=A1"])"), ""},
        {cell_book(R"([3,4])"), "invalid length 2, expected struct XlsxCell with 9 elements"},
        {cell_book(R"([3,4,"",null,false,false,null,false,null,1])"),
         "invalid length 10, expected fewer elements in array"},
        {cell_book(R"(7)"), "invalid type: integer `7`, expected struct XlsxCell"},
        {cell_book(R"({"c":0,"r":0,"src":"","array_ref":{"range":[0,0,2,2]}})"), ""},
        {cell_book(R"({"c":0,"r":0,"src":"","array_ref":{"range":[0,0,2]}})"),
         "invalid length 3, expected an array of length 4"},
        {cell_book(R"({"c":0,"r":0,"src":"","array_ref":{}})"), "missing field `range`"},
        {cell_book(R"({"c":0,"r":0,"src":"","style":[]})"),
         "invalid type: sequence, expected a map"},
        {cell_book(R"({"c":0,"r":0,"src":"","style":null,"value":null})"), ""},
        {cell_book(R"({"c":0,"r":0,"src":"","pending":null})"),
         "invalid type: null, expected a boolean"},
        {cell_book(R"({"c":0,"r":0,"src":"","value":{"error":"#N/A"}})"), ""},
        {cell_book(R"({"c":0,"r":0,"src":5})"), "invalid type: integer `5`, expected a string"},
    };
    for (const auto& r : rows) EXPECT_EQ(reason(r.args), r.want) << r.args;
}

TEST(ExportBook, CellReadsItsMembers) {
    auto r = read_export_book(
        cell_book(R"({"style":{"i":true,"b":true,"b":false},"value":1.50,"src":"=A1","c":3,"r":4,)"
                  R"("array_ref":[[0,0,2,2]],"pending":true})"));
    ASSERT_TRUE(r) << r.err().message;
    const auto& c = r->sheets.at(0).cells.at(0);
    EXPECT_EQ(c.c, 3u);
    EXPECT_EQ(c.r, 4u);
    EXPECT_EQ(c.src, "=A1");
    ASSERT_TRUE(c.value);
    EXPECT_EQ(c.value->text(), "1.50");
    EXPECT_TRUE(c.pending);
    ASSERT_TRUE(c.array_ref);
    EXPECT_EQ(c.array_ref->range, (exchange::rect{0, 0, 2, 2}));
    EXPECT_FALSE(c.array_ref->dynamic);
    ASSERT_TRUE(c.style);
    EXPECT_EQ(c.style->text(), R"({"b":false,"i":true})");

    auto bare = read_export_book(cell_book(R"({"c":0,"r":0,"src":"x"})"));
    ASSERT_TRUE(bare);
    const auto& b = bare->sheets[0].cells[0];
    EXPECT_FALSE(b.value);
    EXPECT_FALSE(b.pending || b.array || b.link);
    EXPECT_FALSE(b.array_ref);
    EXPECT_FALSE(b.style);
}

TEST(ExportBook, DefaultsOfAMinimalBook) {
    auto r = read_export_book(R"({"book":{"sheets":[{"name":"S","cells":[]}]}})");
    ASSERT_TRUE(r);
    exchange::XlsxOut want;
    want.sheets.emplace_back().name = "S";
    EXPECT_EQ(*r, want);
}

TEST(ExportBook, KeepRecords) {
    const row rows[] = {
        {sheet_book(R"("validations":[{"ranges":[],"kind":"list","formula1":"A1"}])"), ""},
        {sheet_book(R"("validations":[{"ranges":[],"kind":"list"}])"), "missing field `formula1`"},
        {sheet_book(R"("validations":[{"ranges":[],"kind":"x","formula1":"1","operator":null}])"),
         ""},
        {sheet_book(
             R"("validations":[{"ranges":[],"kind":"x","formula1":"1","allow_blank":null}])"),
         "invalid type: null, expected a boolean"},
        {sheet_book(R"("validations":[[[],"whole",null,"1"]])"), ""},
        {sheet_book(R"("validations":[[[],"whole"]])"),
         "invalid length 3, expected struct Validation with 14 elements"},
        {sheet_book(R"("validations":[5])"),
         "invalid type: integer `5`, expected struct Validation"},
        {sheet_book(R"("conditional":[{"ranges":[],"kind":"top10","rank":3.0}])"),
         "invalid type: floating point `3.0`, expected u32"},
        {sheet_book(R"("conditional":[{"ranges":[],"kind":"top10","rank":3,"priority":[1]}])"), ""},
        {sheet_book(R"("conditional":[{"ranges":[],"kind":"","look":"x"}])"),
         R"(invalid type: string "x", expected a map)"},
        {sheet_book(R"("conditional":[{"ranges":[],"kind":"k","look":{"fill":{"c":[1,2]}}}])"), ""},
        {sheet_book(R"("conditional":[{"kind":"k"}])"), "missing field `ranges`"},
        {sheet_book(R"("autofilter":{"range":[0,0,3,9]})"), ""},
        {sheet_book(R"("autofilter":{"range":[0,0,3,9],"columns":[{"col":-1}]})"),
         "invalid value: integer `-1`, expected u32"},
        {sheet_book(R"("autofilter":{"range":[0,0,3,9],"sort":{}})"), "missing field `range`"},
        {sheet_book(R"("autofilter":{"range":[0,0,3,9],"sort":null})"), ""},
        {sheet_book(
             R"("autofilter":{"range":[0,0,3,9],"columns":[{"col":1,"custom":[["equal"]]}]})"),
         "invalid length 1, expected a tuple of size 2"},
        {sheet_book(
             R"("autofilter":{"range":[0,0,3,9],"columns":[{"col":1,"custom":[["a","b","c"]]}]})"),
         "invalid length 3, expected fewer elements in array"},
        {sheet_book(R"("page":{})"), ""},
        {sheet_book(R"("page":"x")"), R"(invalid type: string "x", expected struct Page)"},
        {sheet_book(R"("page":{"paper_size":300})"), "invalid value: integer `300`, expected u8"},
        {sheet_book(R"("page":{"scale":65536})"), "invalid value: integer `65536`, expected u16"},
        {sheet_book(R"("page":{"margins":[1,2,3,4,5,-6]})"), ""},
        {sheet_book(R"("page":{"margins":[1,2,3,4,5]})"),
         "invalid length 5, expected an array of length 6"},
        {sheet_book(
             R"("tables":[{"name":"T","range":[0,0,1,1],"columns":[{"name":"a","total":"sum"}]}])"),
         ""},
        {sheet_book(R"("tables":[["T"]])"),
         "invalid length 1, expected struct Table with 11 elements"},
    };
    for (const auto& r : rows) EXPECT_EQ(reason(r.args), r.want) << r.args;
}

TEST(ExportBook, ChartsAndPictures) {
    const std::string ref = R"({"sheet":"S","c1":1,"r1":1,"c2":1,"r2":12})";
    const std::string chart = R"({"type":"radar","series":[{"values":)" + ref +
                              R"(}],"from":[2,3,0.5,0.25],"to":[5,9,0,0])";
    const row rows[] = {
        {sheet_book(R"("charts":[)" + chart + "}]"), ""},
        {sheet_book(R"("charts":[)" + chart + R"(,"x":null}])"),
         "invalid type: null, expected struct ChartAxisOut"},
        {sheet_book(R"("charts":[)" + chart + R"(,"x":{},"id":7,"anchor":"z"}])"), ""},
        {sheet_book(R"("charts":[)" + chart + R"(,"kept":-1}])"),
         "invalid value: integer `-1`, expected u32"},
        {sheet_book(R"("charts":[)" + chart + R"(,"kept":2.5}])"),
         "invalid type: floating point `2.5`, expected u32"},
        {sheet_book(
             R"("charts":[{"type":"bar","series":[{"values":null}],"from":[0,0,0,0],"to":[0,0,0,0]}])"),
         "invalid type: null, expected struct ChartRef"},
        {sheet_book(
             R"("charts":[{"type":"bar","series":[{"values":["S",1,1,1,12],"categories":null,"secondary":null}],"from":[0,0,0,0],"to":[0,0,0,0]}])"),
         "invalid type: null, expected a boolean"},
        {sheet_book(
             R"("charts":[{"type":"bar","series":[{"values":["S",1,1,1]}],"from":[0,0,0,0],"to":[0,0,0,0]}])"),
         "invalid length 4, expected struct ChartRef with 5 elements"},
        {sheet_book(R"("charts":[{"type":"bar","series":[],"from":[2,3,0.5],"to":[0,0,0,0]}])"),
         "invalid length 3, expected an array of length 4"},
        {sheet_book(R"("charts":[{"type":"bar","series":[],"from":[2,3,0.5,1,1],"to":[0,0,0,0]}])"),
         "invalid length 5, expected fewer elements in array"},
        {sheet_book(R"("charts":[{"type":"bar","series":[]}])"), "missing field `from`"},
        {sheet_book(R"("charts":[["bar"]])"),
         "invalid length 4, expected struct ChartOut with 11 elements"},
        {sheet_book(
             R"("pictures":[{"data":"AA==","from":[0,0,0,0],"to":[1,1,0,0],"mime":"image/png"}])"),
         ""},
        {sheet_book(R"("pictures":[{"name":null,"data":"","from":[0,0,0,0],"to":[1,1,0,0]}])"),
         "invalid type: null, expected a string"},
        {sheet_book(R"("pictures":[["a","b","AA==",[0,0,0,0]]])"),
         "invalid length 4, expected struct PictureOut with 5 elements"},
        {sheet_book(R"("charts":[])"), ""},
    };
    for (const auto& r : rows) EXPECT_EQ(reason(r.args), r.want) << r.args;

    auto r = read_export_book(sheet_book(R"("charts":[)" + chart + "}]"));
    ASSERT_TRUE(r);
    const auto& c = r->sheets[0].charts.at(0);
    EXPECT_EQ(c.from, (exchange::corner{2, 3, 0.5, 0.25}));
    EXPECT_EQ(c.x, exchange::ChartAxisOut{});
    EXPECT_FALSE(c.legend || c.kept || c.stacked || c.title);
    EXPECT_EQ(c.series.at(0).values.r2, 12u);
}

std::string calc_book(const std::string& calc) {
    return R"({"book":{"sheets":[],"calc":)" + calc + "}}";
}

TEST(ExportBook, CalculationRecord) {
    const row rows[] = {
        {calc_book("{}"), ""},
        {calc_book(R"({"settings":null})"), "invalid type: null, expected a map"},
        {calc_book(R"({"protect":null})"), ""},
        {calc_book(R"({"settings":{"calcPr@refMode":1}})"),
         "invalid type: integer `1`, expected a string"},
        {calc_book(R"({"opaque":null})"), ""},
        {calc_book(R"({"opaque":{}})"), ""},
        {calc_book(R"({"xnames":[{"name":"n","text":"1"}]})"), ""},
        {calc_book(R"({"xnames":[["n","1"]]})"),
         "invalid length 2, expected struct TextName with 3 elements"},
        {calc_book(R"({"xnames":[["n",null,"1"]]})"), ""},
        {calc_book(R"({"custom":[["a","b","c"]]})"), ""},
        {calc_book(R"({"custom":[["a","b"]]})"), "invalid length 2, expected a tuple of size 3"},
        {calc_book(R"({"custom":[["a","b","c","d"]]})"),
         "invalid length 4, expected fewer elements in array"},
        {calc_book(R"({"custom":["a"]})"),
         R"(invalid type: string "a", expected a tuple of size 3)"},
        {calc_book(R"({"styles":[{"name":"Good"}]})"), ""},
        {calc_book(R"({"styles":[{"name":"Good","look":null}]})"),
         "invalid type: null, expected a map"},
        {calc_book(R"({"opaque":{"parts":[{"path":"xl/vbaProject.bin"}]}})"),
         "missing field `data`"},
        {calc_book(R"({"opaque":{"items":[{"sheet":"S"}]}})"), "missing field `kind`"},
        {calc_book(R"({"opaque":{"items":[{"kind":"x","threads":null}]}})"),
         "invalid type: null, expected a sequence"},
        {calc_book(
             R"({"opaque":{"items":[{"kind":"x","threads":[{"c":-1,"r":0,"id":"a","text":"t"}]}]}})"),
         "invalid value: integer `-1`, expected u32"},
        {calc_book(
             R"({"opaque":{"items":[{"kind":"x","threads":[{"c":0,"r":0,"id":"a","text":"t","comments":[{"id":"b","text":"u"}]}]}]}})"),
         ""},
        {calc_book(R"({"opaque":{"items":[{"kind":"x","links":[["@LINK1@"]]}]}})"),
         "invalid length 1, expected struct ShapeLink with 3 elements"},
        {calc_book(R"({"opaque":{"macro_enabled":null}})"),
         "invalid type: null, expected a boolean"},
        {calc_book(R"([null,null,null,null,null,{},null,null,[],null,[],[],1])"),
         "invalid length 13, expected fewer elements in array"},
    };
    for (const auto& r : rows) EXPECT_EQ(reason(r.args), r.want) << r.args;

    auto r = read_export_book(calc_book(
        R"({"styles":[{"name":"Good"}],"opaque":{"items":[{"kind":"anchor","xml":"<a r=\"@CHART@\"/>"}]}})"));
    ASSERT_TRUE(r);
    const auto& s = r->calc->styles.at(0);
    EXPECT_FALSE(s.builtin);
    EXPECT_FALSE(s.hidden || s.custom_builtin);
    EXPECT_EQ(s.look.text(), "{}");
    EXPECT_EQ(*r->calc->opaque->items.at(0).xml, "<a r=\"@CHART@\"/>");
}

TEST(ExportBook, SheetBounds) {
    const row rows[] = {
        {cell_book(R"({"c":16383,"r":1048575,"src":""})"), ""},
        {cell_book(R"({"c":16384,"r":0,"src":""})"),
         "invalid value: integer `16384`, expected a column from 0 to 16383 in `c`"},
        {cell_book(R"({"c":0,"r":1048576,"src":""})"),
         "invalid value: integer `1048576`, expected a row from 0 to 1048575 in `r`"},
        {cell_book(R"({"c":0,"r":0,"src":"","array_ref":{"range":[2,0,1,0]}})"),
         "invalid value: range [2, 0, 1, 0], expected columns from 0 to 16383 and rows from 0 to "
         "1048575, the first not after the last, in `array_ref`"},
        {sheet_book(R"("merges":[[0,0,16384,0]])"),
         "invalid value: range [0, 0, 16384, 0], expected columns from 0 to 16383 and rows from 0 "
         "to 1048575, the first not after the last, in `merges`"},
        {sheet_book(R"("widths":{"16384":10})"),
         "invalid value: integer `16384`, expected a column from 0 to 16383 in `widths`"},
        {sheet_book(R"("row_styles":[[5,2,{}]])"),
         "invalid value: [5, 2], expected rows from 0 to 1048575, the first not after the last, "
         "in `row_styles`"},
        {sheet_book(R"("col_styles":[[0,16383,{}]])"), ""},
        {sheet_book(R"("frozen":{"rows":1048576,"cols":0})"),
         "invalid value: integer `1048576`, expected a row from 0 to 1048575 in `rows`"},
        {sheet_book(R"("hidden_cols":[16384])"),
         "invalid value: integer `16384`, expected a column from 0 to 16383 in `hidden_cols`"},
        {sheet_book(R"("validations":[{"ranges":[[0,5,0,4]],"kind":"list","formula1":"A1"}])"),
         "invalid value: range [0, 5, 0, 4], expected columns from 0 to 16383 and rows from 0 to "
         "1048575, the first not after the last, in `ranges`"},
        {R"({"book":{"sheets":[],"names":[{"name":"n","c1":3,"r1":0,"c2":1,"r2":1}]}})",
         "invalid value: range [3, 0, 1, 1], expected columns from 0 to 16383 and rows from 0 to "
         "1048575, the first not after the last, in `names`"},
    };
    for (const auto& r : rows) EXPECT_EQ(reason(r.args), r.want) << r.args;
}

TEST(ExportBook, TextThatDoesNotParse) {
    const row rows[] = {
        {R"({"book":{"sheets":[]})", "EOF while parsing an object at line 1 column 22"},
        {R"({"book":{"sheets":[]}} x)", "trailing characters at line 1 column 24"},
        {R"({"book":{"sheets":[1,]}})", "trailing comma at line 1 column 22"},
        {R"({"book":{"sheets":["a\q"]}})", "invalid escape at line 1 column 23"},
        {"{\"book\":{\"sheets\":[\"a\x01\"]}}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 22"},
        {"{\"book\":{\"sheets\":[\"\xC3\x28\"]}}", "invalid UTF-8 in a string at line 1 column 21"},
        {R"({"book":{"sheets":[01]}})", "invalid number at line 1 column 21"},
        {sheet_book(R"("widths":{"1":1e400})"), "number out of range at line 1 column 57"},
        {sheet_book(R"("widths":{"1":-1e400})"), "number out of range at line 1 column 57"},
        {sheet_book(R"("widths":{"1":1e-400})"), ""},
        // a record fault early does not hide a broken text later
        {R"({"book":{"sheets":7},"x":[})", "expected value at line 1 column 27"},
        {R"({"book":{"sheets":7}})", "invalid type: integer `7`, expected a sequence"},
    };
    for (const auto& r : rows) EXPECT_EQ(reason(r.args), r.want) << r.args;
}

TEST(ExportBook, DeepNestingIsRefusedWithoutRecursion) {
    std::string deep(100000, '[');
    std::string args = R"({"x":)" + deep + R"(,"book":{"sheets":[]}})";
    EXPECT_EQ(reason(args), "nesting deeper than 256 levels at line 1 column 261");
    // a style may nest up to the cap
    std::string ok =
        R"({"book":{"sheets":[{"name":"S","cells":[{"c":0,"r":0,"src":"","style":{"a":)" +
        std::string(240, '[') + std::string(240, ']') + "}}]}]}}";
    EXPECT_EQ(reason(ok), "");
}

// A member a record declares may come once, at any depth of the book, as in
// the job files; keys a record skips and the keys of a map may repeat.
TEST(ExportBook, AMemberGivenTwiceIsRefused) {
    const row rows[] = {
        {R"({"book":{"sheets":[],"sheets":[]}})", "duplicate field `sheets`"},
        {R"({"book":{"title":"a","sheets":[],"title":"b"}})", "duplicate field `title`"},
        {sheet_book(R"("frozen":{"rows":1,"cols":1,"rows":2})"), "duplicate field `rows`"},
        {cell_book(R"({"c":1,"r":2,"src":"x","src":"y"})"), "duplicate field `src`"},
        {cell_book(R"({"c":1,"r":2,"src":"x","array_ref":{"range":[0,0,0,0],"range":[0,0,1,1]}})"),
         "duplicate field `range`"},
        {R"({"book":{"sheets":[],"calc":{"opaque":{"items":[{"kind":"pivot","kind":"pivot"}]}}}})",
         "duplicate field `kind`"},
        {R"({"book":{"sheets":[],"names":[{"name":"n","c1":0,"c1":0,"r1":0,"c2":1,"r2":1}]}})",
         "duplicate field `c1`"},
        // the repeat is found before any value of its record is read
        {sheet_book(R"("hidden":null,"widths":{},"widths":{})"), "duplicate field `widths`"},
        // a record under a smaller key is read first
        {sheet_book(R"("cells":[],"cells":[],"frozen":{"rows":1,"rows":1,"cols":0})"),
         "duplicate field `cells`"},
        {R"({"book":{"sheets":[{"name":"S","cells":[],"hidden":7}],"title":"a","title":"b"}})",
         "duplicate field `title`"},
        {R"({"book":{"calc":{"mode":"auto","mode":"manual"},"sheets":[{"name":1,"cells":[]}]}})",
         "duplicate field `mode`"},
        // skipped keys and map keys may repeat
        {R"({"book":{"sheets":[],"lost":1,"lost":2}})", ""},
        {cell_book(R"({"c":1,"r":2,"src":"x","extra":1,"extra":{"deep":[1,{"a":1,"a":2}]}})"), ""},
        {cell_book(R"({"c":1,"r":2,"src":"x","style":{"b":true,"b":false}})"), ""},
        {sheet_book(R"("widths":{"2":30,"2":40})"), ""},
    };
    for (const auto& r : rows) EXPECT_EQ(reason(r.args), r.want) << r.args;

    // A map keeps the last value of a repeated key.
    auto r = read_export_book(sheet_book(R"("settings":{"zoom":"80","zoom":"120"},"widths":{"2":30,"2":40})"));
    ASSERT_TRUE(r) << r.err().message;
    EXPECT_EQ(r->sheets[0].settings.at("zoom"), "120");
    EXPECT_EQ(r->sheets[0].widths.at(2), 40.0);
}

TEST(ExportBook, RepeatedBookKeepsTheLast) {
    EXPECT_EQ(reason(R"({"book":7,"book":{"sheets":[]}})"), "");
    EXPECT_EQ(reason(R"({"book":{"sheets":[]},"book":7})"),
              "invalid type: integer `7`, expected struct XlsxOut");
}

TEST(ExportBook, EscapesAndSurrogatesInTexts) {
    auto r = read_export_book(
        R"({"book":{"sheets":[{"name":"a\"b\u00e9\ud83d\ude00\ud800x\/","cells":[]}]}})");
    ASSERT_TRUE(r) << r.err().message;
    EXPECT_EQ(r->sheets[0].name, "a\"b\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBDx/");
    auto k = read_export_book(R"({"\u0062ook":{"sheets":[{"\u006eame":"S","cells":[]}]}})");
    ASSERT_TRUE(k) << k.err().message;
    EXPECT_EQ(k->sheets[0].name, "S");
}

}  // namespace

namespace {

// A sheet of `n` cells of every kind, with `odd` as the cell at `at`.
std::string long_cells_book(size_t n, size_t at = SIZE_MAX, const std::string& odd = "",
                            const std::string& members = "") {
    const char* kinds[] = {
        R"("src":"12","value":12)",
        R"("src":"=SUM(A1:A999)+LONGERNAMEOFSOMETHING","value":"a result longer than sixteen")",
        R"("src":"=A1","pending":true,"style":{"b":true})",
        R"("src":"=A1:B2","array":true,"array_ref":{"range":[0,0,1,1],"dynamic":true})",
        R"("src":"='[x.xlsx]S'!A1","link":true,"value":{"error":"#REF!"},"style":{"fmt":"0.00"})",
        R"("src":"text","style":{"b":true})",
        R"("src":"","style":{"i":true,"note":{"text":"n"}})",
        R"("src":"\u00e9\"q","value":null)",
    };
    std::string cells;
    for (size_t i = 0; i < n; ++i) {
        if (i) cells += ',';
        if (i == at) {
            cells += odd;
            continue;
        }
        cells += R"({"c":)" + std::to_string(i % 20) + R"(,"r":)" + std::to_string(i / 20) + ",";
        cells += kinds[i % 8];
        cells += '}';
    }
    return R"({"book":{"sheets":[{"name":"S","cells":[)" + cells + "]" + members + "}]}}";
}

// `odd`, a cell at fault past where the packing begins, is refused with the
// sentence the whole read gives.
void expect_refused_alike(const std::string& odd) {
    const std::string bad = long_cells_book(3000, 2500, odd);
    auto a = read_export_book(bad);
    auto b = read_export_book(bad, "book", "export_xlsx", 2000);
    ASSERT_FALSE(a) << odd;
    ASSERT_FALSE(b) << odd;
    EXPECT_EQ(b.err().message, a.err().message) << odd;
}

}  // namespace

// A long cell list kept packed unpacks to the cells read whole, and a fault
// in it, past where the packing begins, is refused with the same sentence.
TEST(ExportBook, ALongCellListKeptPacked) {
    const std::string book = long_cells_book(3000);
    auto whole = read_export_book(book);
    auto packed = read_export_book(book, "book", "export_xlsx", 2000);
    ASSERT_TRUE(whole && packed);
    const exchange::XlsxSheet& s = packed->sheets.at(0);
    EXPECT_TRUE(s.cells.empty());
    ASSERT_EQ(s.cell_count(), 3000u);
    EXPECT_EQ(s.packed.unpack(), whole->sheets[0].cells);
    EXPECT_EQ(s.packed.styles().size(), 3u);  // each distinct style once
    // A list shorter than the mark stays whole.
    auto short_list = read_export_book(book, "book", "export_xlsx", 3001);
    ASSERT_TRUE(short_list);
    EXPECT_EQ(short_list->sheets[0].cells, whole->sheets[0].cells);
    EXPECT_TRUE(short_list->sheets[0].packed.empty());
    // A chart's caches need the cells whole.
    const std::string chart =
        R"(,"charts":[{"type":"bar","series":[{"values":["S",0,0,0,9]}],"from":[0,0,0,0],"to":[1,1,0,0]}])";
    auto charted = read_export_book(long_cells_book(3000, SIZE_MAX, "", chart), "book", "export_xlsx", 2000);
    ASSERT_TRUE(charted);
    EXPECT_EQ(charted->sheets[0].cells, whole->sheets[0].cells);
    EXPECT_TRUE(charted->sheets[0].packed.empty());

    const std::string faults[] = {
        R"({"c":1,"src":"x"})",
        R"({"c":16384,"r":0,"src":""})",
        R"({"c":1,"c":3,"r":2,"src":"x"})",
        R"({"c":0,"r":0,"src":"","array_ref":{"range":[2,0,1,0]}})",
        R"({"c":0,"r":0,"src":"","style":[]})",
        R"([3,4])",
        R"(7)",
        R"({"c":0,"r":0,"src":"x","src":5,"r":-1})",
        // a cell at fault, then a syntax fault past it: the syntax is told
        R"({"c":1,"src":"x"},{"c":0,"r":0,"src":"x")",
    };
    for (const std::string& f : faults) expect_refused_alike(f);
}

// The page's common cells, given as arrays, are kept packed as the record
// reader reads them, whether they take the short road or not; and one at
// fault is refused with the record reader's sentence.
TEST(ExportBook, ArrayCellsKeptPackedAsRead) {
    const std::string cells[] = {
        R"([3,7,"plain"])",
        R"([0,0,""])",
        R"([16383,1048575,"~ {}[],:"])",
        R"([2,5,"=A1+C1*2",0])",
        R"([2,5,"=B1",-12.5])",
        R"([2,5,"x",123456789012345678901234567890])",
        R"([2,5,"x",1e3])",
        R"([2,5,"x",-0])",
        R"([2,5,"x",null])",
        R"([2,5,"x","text"])",
        R"([2,5,"a\"b\\c\u0041"])",
        R"([2,5,"caf)" "\xc3\xa9" R"("])",
        R"([2,5,"del)" "\x7f" R"("])",
        R"([ 2, 5 ,"x" , 4 ])",
        R"([2,5,"x",1,true])",
    };
    for (const std::string& cell : cells) {
        const std::string book = long_cells_book(3000, 2500, cell);
        auto whole = read_export_book(book);
        auto packed = read_export_book(book, "book", "export_xlsx", 2000);
        ASSERT_TRUE(whole) << cell << ": " << whole.err().message;
        ASSERT_TRUE(packed) << cell;
        EXPECT_EQ(packed->sheets.at(0).packed.unpack(), whole->sheets.at(0).cells) << cell;
    }
    const std::string faults[] = {
        R"([1,"x"])",
        R"([16384,0,"x"])",
        R"([0,1048576,"x"])",
        R"([01,0,"x"])",
        R"([-1,0,"x"])",
        R"([2.0,5,"x"])",
        R"([0,0,"x",01])",
        R"([0,0,"x",1.])",
        R"([0,0,"x",-])",
        R"([0,0,"x",1e999])",
        "[0,0,\"a\x01\"]",
        R"([0,0,"x",1,true,false,null,false,null,5])",
        R"([0,0,"x")",
    };
    for (const std::string& f : faults) expect_refused_alike(f);
}

// A piece of a cell list is read ahead only when it is whole records.
TEST(ExportBook, CellRunReadFromWholeRecordsOnly) {
    // [piece, its records or -1 for none, a comma after the last]
    const struct {
        std::string piece;
        int cells;
        bool comma;
    } cases[] = {
        {R"([0,1,"a"],{"c":2,"r":1,"src":"b","style":{"b":true}},)", 2, true},
        {R"(,[0,1,"a"],[1,1,"=A1",3])", 2, false},
        {R"([0,1,"a"])", 1, false},
        {R"(,)", -1, false},
        {R"()", -1, false},
        {R"([0,1,"a"],[1,1)", -1, false},
        {R"(1,"a"],[1,1,"b"],)", -1, false},
        {R"([0,1,"a"]],[1,1,"b"])", -1, false},
        {R"([0,1,"a"] ,[1,1,"b"])", -1, false},
        {R"([16384,0,"x"],)", -1, false},
        {R"({"c":1,"src":"x"},)", -1, false},
    };
    for (const auto& k : cases) {
        auto run = exchange::read_cell_run(k.piece);
        if (k.cells < 0) {
            EXPECT_FALSE(run) << k.piece;
            continue;
        }
        ASSERT_TRUE(run) << k.piece;
        EXPECT_EQ(run->cells.size(), static_cast<size_t>(k.cells)) << k.piece;
        EXPECT_EQ(run->comma, k.comma) << k.piece;
        EXPECT_EQ(run->from, k.piece[0] == ',' ? 1u : 0u) << k.piece;
        EXPECT_EQ(run->to, k.piece.size()) << k.piece;
    }
}

namespace {

// The book's cell list cut into pieces at `cuts` (offsets in the list's
// text), each read ahead where it can be; the runs by place in the book.
std::vector<exchange::RunAt> runs_of(const std::string& book, const std::vector<size_t>& cuts) {
    const size_t list = book.find(R"("cells":[)") + 9;
    std::vector<exchange::RunAt> out;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const size_t from = list + cuts[i], to = list + cuts[i + 1];
        if (auto run = exchange::read_cell_run(std::string_view(book).substr(from, to - from)))
            out.push_back({from, std::shared_ptr<exchange::CellRun>(std::move(run))});
    }
    return out;
}

// Offsets in the list's text: every `step` bytes moved to just after (or
// before) the next comma between two cells, or left where they fall.
std::vector<size_t> cuts_of(const std::string& book, size_t step, int shift) {
    const size_t list = book.find(R"("cells":[)") + 9;
    const size_t end = book.rfind("]}]}}");
    std::vector<size_t> cuts;
    for (size_t at = step; list + at < end; at += step) {
        size_t c = at;
        if (shift != 0) {
            const size_t comma = book.find("},{", list + at);
            if (comma == std::string::npos) break;
            c = comma + 1 - list + (shift > 0 ? 1 : 0);
        }
        if (list + c >= end) break;
        cuts.push_back(c);
    }
    cuts.insert(cuts.begin(), 0);
    return cuts;
}

}  // namespace

// Runs read ahead are taken where the reading meets them, and read the cells
// alike; a fault in a late piece, read ahead or not, fails the book with the
// sentence it gives read whole.
TEST(ExportBook, CellRunsReadAheadTakenAlike) {
    const std::string book = long_cells_book(6000);
    auto plain = read_export_book(book, "book", "export_xlsx", 2000);
    ASSERT_TRUE(plain);
    // [how the list is cut, how many runs are taken at least]
    const struct {
        const char* name;
        size_t step;
        int shift;
        size_t taken;
    } cases[] = {
        {"after commas", 20000, 1, 10},
        {"before commas", 20000, -1, 10},
        {"inside records", 20000, 0, 0},
        {"small pieces", 777, 1, 300},
    };
    for (const auto& k : cases) {
        auto runs = runs_of(book, cuts_of(book, k.step, k.shift));
        auto read = read_export_book(book, "book", "export_xlsx", 2000, &runs);
        ASSERT_TRUE(read) << k.name;
        EXPECT_TRUE(read->sheets[0].packed == plain->sheets[0].packed) << k.name;
        size_t taken = 0;
        for (const auto& r : runs) taken += r.run->cells.empty() ? 1 : 0;
        EXPECT_GE(taken, k.taken) << k.name;
    }
    // A run that is not where the reading is stays unread.
    auto runs = runs_of(book, cuts_of(book, 20000, 1));
    for (auto& r : runs) r.at += 1;
    auto read = read_export_book(book, "book", "export_xlsx", 2000, &runs);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->sheets[0].packed == plain->sheets[0].packed);
    for (const auto& r : runs) EXPECT_FALSE(r.run->cells.empty());

    // [the cell at fault near the end, or a fault after the list]
    const std::string faults[] = {R"({"c":1,"src":"x"})", R"([16384,0,"x"])", R"({"c":0,"r":0,"src":"x","style":[]})"};
    for (const std::string& f : faults) {
        const std::string bad = long_cells_book(6000, 5900, f);
        auto whole = read_export_book(bad);
        auto runs = runs_of(bad, cuts_of(bad, 20000, 1));
        auto ahead = read_export_book(bad, "book", "export_xlsx", 2000, &runs);
        ASSERT_FALSE(whole) << f;
        ASSERT_FALSE(ahead) << f;
        EXPECT_EQ(ahead.err().message, whole.err().message) << f;
    }
    const std::string after = long_cells_book(6000, SIZE_MAX, "", R"(,"frozen":{"rows":-1,"cols":0})");
    auto whole = read_export_book(after);
    auto ahead_runs = runs_of(after, cuts_of(after, 20000, 1));
    auto ahead = read_export_book(after, "book", "export_xlsx", 2000, &ahead_runs);
    ASSERT_FALSE(whole);
    ASSERT_FALSE(ahead);
    EXPECT_EQ(ahead.err().message, whole.err().message);
}
