/*
 * Pins down in-place edits to workbook and style XML held as plain strings: calculation and
 * protection settings, single attributes, very hidden sheets, the default font, and the decimal
 * text used for numbers. The tests compare literal text, so the order of elements and attributes
 * is part of what they check.
 */
#include "xlsx_export/workbook_patches.h"

#include <gtest/gtest.h>

namespace qiro::xlsx_export {
namespace {

// Has a calcPr and a workbookPr but no workbookProtection, and one sheet with a state beside two
// without, so both replacing and adding can be tried on it.
const std::string k_workbook =
    "<workbook><workbookPr defaultThemeVersion=\"124226\"/><bookViews><workbookView/></bookViews>"
    "<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"B\" sheetId=\"2\" "
    "r:id=\"rId2\" state=\"hidden\"/><sheet name=\"C\" sheetId=\"3\" r:id=\"rId3\"/></sheets>"
    "<calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";

TEST(WorkbookCalc, AttributesGoFirstAndProtectionBeforeBookViews) {
    exchange::Calc calc;
    calc.mode = "manual";
    calc.iterate = true;
    calc.iterate_count = 100;
    calc.iterate_delta = 0.001;
    // Of these keys only the two locks reach the element; revisionsPassword is left out, name and
    // value.
    calc.protect = std::map<std::string, std::string>{
        {"lockStructure", "1"}, {"lockWindows", "0"}, {"revisionsPassword", "x&y"}};
    std::string doc = k_workbook;
    patch_workbook_calc(doc, calc);
    EXPECT_NE(doc.find("<workbookProtection lockStructure=\"1\" lockWindows=\"0\"/><bookViews>"),
              std::string::npos);
    EXPECT_NE(doc.find("<calcPr calcMode=\"manual\" iterate=\"true\" iterateCount=\"100\" "
                       "iterateDelta=\"0.001\" calcId=\"124519\""),
              std::string::npos);
    EXPECT_EQ(doc.find("revisions"), std::string::npos);

    // A map that is set but holds no known key still yields an empty workbookProtection, so having
    // the map matters apart from its content.
    exchange::Calc none_listed;
    none_listed.protect = std::map<std::string, std::string>{{"other", "1"}};
    doc = k_workbook;
    patch_workbook_calc(doc, none_listed);
    EXPECT_NE(doc.find("<workbookProtection/><bookViews>"), std::string::npos);
}

TEST(PatchWorkbookPart, MakesWorkbookPrBeforeBookViews) {
    std::string doc = "<workbook><bookViews/><sheets/></workbook>";
    // A key reads element@attribute; the bare bookViews key changes nothing. The schema wants
    // workbookPr ahead of bookViews.
    patch_workbook_part(doc, {{"workbookPr@date1904", "1"}, {"bookViews", "x"}});
    EXPECT_EQ(doc, "<workbook><workbookPr date1904=\"1\"/><bookViews/><sheets/></workbook>");
    // With no bookViews to stand before, the missing element is not made.
    std::string none = "<workbook/>";
    patch_workbook_part(none, {{"workbookPr@date1904", "1"}});
    EXPECT_EQ(none, "<workbook/>");
    std::string esc = "<workbook><calcPr calcId=\"1\"/></workbook>";
    patch_workbook_part(esc, {{"calcPr@calcId", "a&<"}});
    EXPECT_EQ(esc, "<workbook><calcPr calcId=\"a&amp;&lt;\"/></workbook>");
}

TEST(VeryHidden, StateOfTheNumberedSheets) {
    std::string doc = k_workbook;
    // B has its state replaced, C gains one at the end of its tag, and the unlisted A stays
    // untouched.
    set_very_hidden(doc, {2, 3});
    EXPECT_NE(doc.find("<sheet name=\"B\" sheetId=\"2\" r:id=\"rId2\" state=\"veryHidden\"/>"),
              std::string::npos);
    EXPECT_NE(doc.find("<sheet name=\"C\" sheetId=\"3\" r:id=\"rId3\" state=\"veryHidden\"/>"),
              std::string::npos);
    EXPECT_NE(doc.find("<sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/>"), std::string::npos);
}

TEST(DefaultFont, FirstFontOnly) {
    std::string doc =
        "<styleSheet><fonts count=\"2\"><font><sz val=\"11\"/><color theme=\"1\"/><name "
        "val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/></font><font><b/><sz "
        "val=\"11\"/><name val=\"Calibri\"/></font></fonts></styleSheet>";
    // The scheme goes too: a minor scheme would tie the font to the theme and override the new
    // name.
    patch_default_font(doc, std::string("Arial"), 10.5);
    EXPECT_EQ(doc,
              "<styleSheet><fonts count=\"2\"><font><sz val=\"10.5\"/><color theme=\"1\"/><name "
              "val=\"Arial\"/><family val=\"2\"/></font><font><b/><sz val=\"11\"/><name "
              "val=\"Calibri\"/></font></fonts></styleSheet>");
}

TEST(ShortestPlainDecimal, NoExponent) {
    EXPECT_EQ(shortest_plain_decimal(3), "3");
    // Large and tiny values are written out in full, and negative zero loses its sign.
    EXPECT_EQ(shortest_plain_decimal(1e21), "1000000000000000000000");
    EXPECT_EQ(shortest_plain_decimal(1.5e-7), "0.00000015");
    EXPECT_EQ(shortest_plain_decimal(-0.0), "0");
}

}  // namespace
}  // namespace qiro::xlsx_export
