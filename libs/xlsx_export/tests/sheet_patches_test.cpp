/*
 * Feeds short pieces of sheet XML to the text patches and compares the whole result, so a change
 * in attribute order or placement fails too. The patches edit a string in place, except
 * fill_result_placeholders, which returns the new text. Rows are named in two ways:
 * add_row_heights takes the number written in r, while style stripping and cell fixes take a row
 * and column counted from zero. Input that cannot be read or that matches nothing has to leave the
 * text as it was.
 */
#include "xlsx_export/sheet_patches.h"

#include <gtest/gtest.h>

namespace qiro::xlsx_export {
namespace {

TEST(PatchSheetPart, ElementsAreMadeWhereTheyBelong) {
    struct row {
        std::string doc;
        // Keys have the form element@attribute; a key without the @, such as nokey, changes
        // nothing.
        settings_map settings;
        std::string want;
    };
    // A missing outlinePr is put in sheetPr, which is made at the start of the worksheet or opened
    // up if it is self-closing. pageSetup is made just after pageMargins, and without pageMargins
    // it is not made. The value run is replaced by the width of the col element that ends at
    // 16384, the last column, which gives 12.7109375; when none reaches that column, the attribute
    // is not written.
    const row rows[] = {
        {"<worksheet><sheetPr><tabColor rgb=\"FF00FF00\"/></sheetPr><sheetData/></worksheet>",
         {{"outlinePr@summaryBelow", "0"}},
         "<worksheet><sheetPr><tabColor rgb=\"FF00FF00\"/><outlinePr summaryBelow=\"0\"/></sheetPr>"
         "<sheetData/></worksheet>"},
        {"<worksheet><sheetData/></worksheet>",
         {{"outlinePr@summaryRight", "0"}},
         "<worksheet><sheetPr><outlinePr summaryRight=\"0\"/></sheetPr><sheetData/></worksheet>"},
        {"<worksheet><sheetPr filterMode=\"1\"/><sheetData/></worksheet>",
         {{"outlinePr@summaryRight", "0"}},
         "<worksheet><sheetPr filterMode=\"1\"><outlinePr summaryRight=\"0\"/></sheetPr><sheetData/>"
         "</worksheet>"},
        {"<worksheet><sheetData/></worksheet>",
         {{"pageSetup@paperSize", "9"}},
         "<worksheet><sheetData/></worksheet>"},
        {"<worksheet><sheetData/><pageMargins left=\"0.7\"/></worksheet>",
         {{"pageSetup@paperSize", "9"}, {"nokey", "1"}},
         "<worksheet><sheetData/><pageMargins left=\"0.7\"/><pageSetup paperSize=\"9\"/></worksheet>"},
        {"<worksheet><sheetFormatPr defaultRowHeight=\"15\"/><cols><col min=\"1\" max=\"4\" "
         "width=\"9\"/><col min=\"5\" max=\"16384\" width=\"12.7109375\"/></cols></worksheet>",
         {{"sheetFormatPr@defaultColWidth", "run"}},
         "<worksheet><sheetFormatPr defaultRowHeight=\"15\" defaultColWidth=\"12.7109375\"/><cols>"
         "<col min=\"1\" max=\"4\" width=\"9\"/><col min=\"5\" max=\"16384\" width=\"12.7109375\"/>"
         "</cols></worksheet>"},
        {"<worksheet><sheetFormatPr defaultRowHeight=\"15\"/><cols><col min=\"1\" max=\"4\" "
         "width=\"9\"/></cols></worksheet>",
         {{"sheetFormatPr@defaultColWidth", "run"}},
         "<worksheet><sheetFormatPr defaultRowHeight=\"15\"/><cols><col min=\"1\" max=\"4\" "
         "width=\"9\"/></cols></worksheet>"},
    };
    for (const row& r : rows) {
        std::string doc = r.doc;
        patch_sheet_part(doc, r.settings);
        EXPECT_EQ(doc, r.want) << r.doc;
    }
}

TEST(AddRowHeights, OnlyRowsWithoutAHeight) {
    std::string doc =
        "<row r=\"1\" spans=\"1:2\"><c r=\"A1\"/></row><row r=\"+2\"></row>"
        "<row r=\"3\" ht=\"30\" customHeight=\"1\"></row><row r=\"4\"></row>";
    // Heights are pixels at 0.75 point each: 20 gives 15 and 21 gives 15.75. Row 3 is listed but
    // has its own ht, and row 4 is not listed, so both stay.
    add_row_heights(doc, {{1, 20}, {2, 21}, {3, 40}});
    EXPECT_EQ(doc,
              "<row r=\"1\" ht=\"15\" customHeight=\"1\" spans=\"1:2\"><c r=\"A1\"/></row>"
              "<row r=\"+2\" ht=\"15.75\" customHeight=\"1\"></row>"
              "<row r=\"3\" ht=\"30\" customHeight=\"1\"></row><row r=\"4\"></row>");
    EXPECT_EQ(points_text(545), "408.75");
    EXPECT_EQ(points_text(2), "1.5");
}

TEST(AppendFilterChildren, SelfClosingAndOpen) {
    std::string a = "<autoFilter ref=\"A1:B5\"/>";
    append_filter_children(a, "<sortState ref=\"A2:B5\"/>");
    EXPECT_EQ(a, "<autoFilter ref=\"A1:B5\"><sortState ref=\"A2:B5\"/></autoFilter>");
    std::string b = "<autoFilter ref=\"A1:B5\"><filterColumn colId=\"0\"/></autoFilter>";
    append_filter_children(b, "<sortState/>");
    EXPECT_EQ(b, "<autoFilter ref=\"A1:B5\"><filterColumn colId=\"0\"/><sortState/></autoFilter>");
}

TEST(StripCellStyles, UpperCaseReferencesOfUpToThreeLetters) {
    std::string doc =
        "<c r=\"A1\" s=\"3\"><v>1</v></c><c r=\"b1\" s=\"3\"/><c r=\"AB2\" s=\"4\" t=\"s\"/>"
        "<c r=\"ABCD2\" s=\"4\"/><c r=\"C3\" s=\"5\"/>";
    // Pairs are row and column from zero, so {1, 27} is AB2: AB is column 1 * 26 + 2 = 28 counted
    // from one. b1 keeps its style although {0, 1} is listed, because lower case is not matched.
    strip_cell_styles(doc, {{0, 0}, {0, 1}, {1, 27}, {1, 19010}});
    EXPECT_EQ(doc,
              "<c r=\"A1\"><v>1</v></c><c r=\"b1\" s=\"3\"/><c r=\"AB2\" t=\"s\"/>"
              "<c r=\"ABCD2\" s=\"4\"/><c r=\"C3\" s=\"5\"/>");
}

TEST(FillResultPlaceholders, EveryKind) {
    const std::string cell = "<c r=\"A1\" s=\"1\" t=\"str\"><f>B1</f><v>__QIROSHEET_RESULT_0__</v></c>";
    struct row {
        cached_value value;
        std::string want;
    };
    // The cell starts with t="str", so other kinds must change or drop it: a number has no t, and
    // none loses its v element too.
    const row rows[] = {
        {{value_kind::text, "a<b"}, "<c r=\"A1\" s=\"1\" t=\"str\"><f>B1</f><v>a&lt;b</v></c>"},
        {{value_kind::none, ""}, "<c r=\"A1\" s=\"1\"><f>B1</f></c>"},
        {{value_kind::boolean, "1"}, "<c r=\"A1\" s=\"1\" t=\"b\"><f>B1</f><v>1</v></c>"},
        {{value_kind::error, "#N/A"}, "<c r=\"A1\" s=\"1\" t=\"e\"><f>B1</f><v>#N/A</v></c>"},
        {{value_kind::number, "0.30000000000000004"},
         "<c r=\"A1\" s=\"1\"><f>B1</f><v>0.30000000000000004</v></c>"},
        // Controls XML cannot hold, and a text that reads as such an escape.
        {{value_kind::text, "line\nbreak\x07|\x01|_x0041_|_x00_"},
         "<c r=\"A1\" s=\"1\" t=\"str\"><f>B1</f><v>line\nbreak_x0007_|_x0001_|_x005F_x0041_|_x00_</v></c>"},
    };
    // In the last row the first underscore of _x0041_ is itself escaped, so that a reader gets the
    // typed text back and not the letter A; _x00_ has too few digits to be an escape and stays.
    for (const row& r : rows) EXPECT_EQ(fill_result_placeholders(cell, {r.value}), r.want);
}

TEST(FillResultPlaceholders, UnreadableOrBeyondTheListStays) {
    result_list three(3, cached_value{value_kind::text, "x"});
    // Number 7 lies past the three entries, the next two hold no whole number, and the last has no
    // closing underscores.
    for (std::string doc : {"<v>__QIROSHEET_RESULT_7__</v>", "<v>__QIROSHEET_RESULT___</v>",
                            "<v>__QIROSHEET_RESULT_1x__</v>", "<v>__QIROSHEET_RESULT_2"})
        EXPECT_EQ(fill_result_placeholders(doc, three), doc);
    // +2 reads as 2 and entry 1 goes unused, so results are taken by number and not in order of
    // appearance.
    EXPECT_EQ(fill_result_placeholders("<c t=\"str\"><v>__QIROSHEET_RESULT_0__</v></c>|"
                                       "<c t=\"str\"><v>__QIROSHEET_RESULT_+2__</v></c>",
                                       {{value_kind::text, "a"}, {}, {value_kind::text, "c"}}),
              "<c t=\"str\"><v>a</v></c>|<c t=\"str\"><v>c</v></c>");
}

TEST(ApplyCellFixes, TypeAndValueByPosition) {
    std::string doc =
        "<row r=\"1\"><c r=\"A1\"><v>0.3</v></c><c r=\"B1\" s=\"2\"><f t=\"array\" ref=\"B1:B2\">"
        "X</f><v>0</v></c><c r=\"C1\" t=\"str\"><f>Y</f><v>0</v></c><c r=\"D1\" s=\"1\"/></row>";
    // The kind none drops both v and t, the self-closing D1 is opened to hold its value, and {5,
    // 5} matches no cell.
    apply_cell_fixes(doc, {{0, 0, {value_kind::number, "0.30000000000000004"}},
                           {0, 1, {value_kind::text, "a&b"}},
                           {0, 2, {value_kind::none, ""}},
                           {0, 3, {value_kind::boolean, "1"}},
                           {5, 5, {value_kind::boolean, "0"}}});
    EXPECT_EQ(doc,
              "<row r=\"1\"><c r=\"A1\"><v>0.30000000000000004</v></c><c r=\"B1\" t=\"str\" s=\"2\">"
              "<f t=\"array\" ref=\"B1:B2\">X</f><v>a&amp;b</v></c><c r=\"C1\"><f>Y</f></c>"
              "<c r=\"D1\" t=\"b\" s=\"1\"><v>1</v></c></row>");
}

}  // namespace
}  // namespace qiro::xlsx_export
