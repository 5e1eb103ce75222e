/*
 * Decides what happens to sheet and workbook settings found in an xlsx file. A setting at its
 * default is dropped, one that differs is carried along as an "element@attribute" key with its
 * value, and what can't be carried is told as a finding. keep_settings and audit_attributes look
 * at the same attributes from these two sides, so a value refused by the first should surface in
 * the second. is_portable_setting applies the same tables to a key and value that already exist.
 */
#include "xlsx_package/settings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qiro::xlsx {
namespace {

// The third argument lists the elements a caller accepts, so the same attribute text can be kept
// for a workbook and ignored for a sheet.
std::vector<KeptSetting> kept(std::string_view name, std::string_view attrs) {
    return keep_settings(name, attrs, sheet_setting_elements);
}
std::vector<KeptSetting> kept_book(std::string_view name, std::string_view attrs) {
    return keep_settings(name, attrs, workbook_setting_elements);
}

TEST(SettingsTables, HoldTheirRowsOnceEach) {
    // The sizes are fixed here, so adding or removing a row in a table means updating the number
    // too.
    EXPECT_EQ(settings_table.size(), 67u);
    EXPECT_EQ(ignored_attributes.size(), 32u);
    EXPECT_EQ(told_settings.size(), 9u);
    // The set is shared by the three loops below, so a pair repeated inside one table or across
    // two of them fails.
    std::set<std::pair<std::string_view, std::string_view>> seen;
    for (const auto& r : settings_table) EXPECT_TRUE(seen.insert({r.element, r.attribute}).second) << r.attribute;
    // An attribute is in one table only, or the first that answers hides a row.
    for (const auto& r : ignored_attributes) EXPECT_TRUE(seen.insert({r.element, r.attribute}).second) << r.attribute;
    for (const auto& r : attributes_read_elsewhere)
        EXPECT_TRUE(seen.insert({r.element, r.attribute}).second) << r.attribute;
    size_t told = 0;
    // Adds 1 for a row that is not carried quietly. The total must equal the size of
    // told_settings, so a new told row needs its entry in both places.
    for (const auto& r : settings_table) told += !carried_quietly(r);
    EXPECT_EQ(told, 9u);
    for (const auto& t : told_settings) EXPECT_NE(find_setting(t.element, t.attribute), nullptr) << t.attribute;
}

TEST(IsDefault, ComparesNumbersAsNumbersAndFlagsAsDigits) {
    // A default may list alternatives split by "|", so "b" matches "a|b". Numbers compare by value
    // with a small tolerance, as 100.0000000001 equals 100, and "true" equals "1". Other words are
    // case-sensitive: "Auto" is not "auto".
    struct row {
        const char* value;
        const char* def;
        bool same;
    } rows[] = {
        {"100.0", "100", true},  {"1e2", "100", true},   {"85", "100", false}, {"true", "1", true},
        {"false", "0", true},    {"1", "true", true},    {"0", "1", false},    {"", "", true},
        {"x", "", false},        {"auto", "auto", true}, {"Auto", "auto", false},
        {"b", "a|b", true},      {"c", "a|b", false},    {"100.0000000001", "100", true},
    };
    for (const auto& r : rows) EXPECT_EQ(is_default(r.value, r.def), r.same) << r.value << " / " << r.def;
}

TEST(KeepSettings, CarriesWhatDiffersFromTheDefault) {
    // Keys are built from local names, so x:sheetView with y:showZeros gives
    // "sheetView@showZeros". A changed value is still dropped if it holds a character such as ";"
    // or "&", or is longer than 64 characters; the long paperHeight has 65. In the zoomScale="85"
    // row, tabSelected and workbookViewId yield nothing.
    struct row {
        const char* name;
        const char* attrs;
        std::vector<KeptSetting> want;
    } rows[] = {
        {"sheetView", R"(showGridLines="0")", {{"sheetView@showGridLines", "0"}}},
        {"sheetView", R"(showGridLines="true")", {}},
        {"sheetView", R"(showGridLines="1")", {}},
        {"sheetView", R"(zoomScale="100.0")", {}},
        {"sheetView", R"(zoomScale="85" tabSelected="1" workbookViewId="0")", {{"sheetView@zoomScale", "85"}}},
        {"x:sheetView", R"(y:showZeros="0")", {{"sheetView@showZeros", "0"}}},
        {"pageSetup", R"(paperHeight="297mm")", {{"pageSetup@paperHeight", "297mm"}}},
        {"pageSetup", R"(paperHeight="297;mm")", {}},
        {"pageSetup", R"(paperHeight="297&amp;mm")", {}},
        {"pageSetup", R"(paperHeight="12345678901234567890123456789012345678901234567890123456789012345")", {}},
        {"sheetPr", R"(codeName="Sheet1" filterMode="1")", {{"sheetPr@codeName", "Sheet1"}}},
        {"sheetPr", R"(codeName="")", {}},
        // Not in this caller's list.
        {"workbookPr", R"(codeName="ThisWorkbook")", {}},
        {"c", R"(r="A1" s="3")", {}},
    };
    for (const auto& r : rows) EXPECT_EQ(kept(r.name, r.attrs), r.want) << r.name << " " << r.attrs;

    // The same input gave nothing in the table above, where the sheet list was used.
    EXPECT_EQ(kept_book("workbookPr", R"(codeName="ThisWorkbook")"),
              (std::vector<KeptSetting>{{"workbookPr@codeName", "ThisWorkbook"}}));
    // All three differ from the usual calculation mode, yet none is carried: they are told by
    // audit_attributes instead.
    EXPECT_EQ(kept_book("calcPr", R"(calcMode="manual" iterate="1" fullPrecision="0")"), std::vector<KeptSetting>{});
    // calcId is ignored, so refMode is the one setting left.
    EXPECT_EQ(kept_book("calcPr", R"(calcId="191029" refMode="R1C1")"),
              (std::vector<KeptSetting>{{"calcPr@refMode", "R1C1"}}));
    // The 1904 system is read as a flag, never carried.
    EXPECT_EQ(kept_book("workbookPr", R"(date1904="1")"), std::vector<KeptSetting>{});
}

TEST(AuditAttributes, TellsWhatIsNeitherAppliedNorCarried) {
    // 70 letters, over the 64 that a carried value may have.
    const std::string long_name(70, 'N');
    // A finding is a kind and a detail. The three calculation kinds have an empty detail and use
    // the very texts that the loss report marks as kept, so rewording one here would break that
    // match. A plain codeName or zoom gives no finding because it is carried, but "85;" can't be
    // and is told as "85;%". An unknown attribute on a settings element is named in its kind, as
    // in "other setting sheetFormatPr@madeUp", while elements such as sheetData and c are not
    // audited.
    struct row {
        const char* name;
        std::string attrs;
        std::vector<Finding> want;
    } rows[] = {
        {"calcPr", R"(calcMode="manual")", {{"manual calculation", ""}}},
        {"calcPr", R"(calcMode="auto")", {}},
        {"calcPr", R"(calcId="191029" fullCalcOnLoad="1")", {}},
        {"calcPr", R"(iterate="1" iterateCount="100" fullPrecision="0")",
         {{"iterative calculation (circular references)", ""},
          {"precision as displayed (values rounded when calculated)", ""}}},
        {"workbookPr", R"(updateLinks="never")", {{"workbook options", "updateLinks=never"}}},
        {"workbookPr", R"(backupFile="1")", {}},
        {"workbookPr", R"(codeName="ThisWorkbook")", {}},
        {"workbookPr", R"(codeName="Diese Arbeitsmappe;")", {{"macro code name", "codeName=Diese Arbeitsmappe;"}}},
        {"workbookPr", R"(codeName=")" + long_name + "\"", {{"macro code name", "codeName=" + long_name}}},
        {"workbookPr", R"(date1904="1" defaultThemeVersion="166925")", {}},
        {"workbookView", R"(visibility="hidden")", {{"workbook window settings", "visibility=hidden"}}},
        {"workbookView", R"(visibility="visible" activeTab="2" xWindow="0")", {}},
        {"sheetView", R"(zoomScale="85")", {}},
        {"sheetView", R"(zoomScale="85;")", {{"zoom other than 100%", "85;%"}}},
        {"sheetFormatPr", R"(defaultRowHeight="15" x14ac:dyDescent="0.25")", {}},
        {"sheetFormatPr", R"(customHeight="1" defaultColWidth="9")", {}},
        {"sheetFormatPr", R"(madeUp="7")", {{"other setting sheetFormatPr@madeUp", "7"}}},
        {"pageSetup", R"(r:id="rId1" paperSize="9" horizontalDpi="300")", {}},
        {"x:pageSetup", R"(xr:uid="{1}" mc:Ignorable="x14" id="3")", {}},
        // Namespace declarations, as some writers put them on calcPr.
        {"calcPr", R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" xmlns="urn:x" hs:hclCalcId="1")",
         {{"other setting calcPr@hclCalcId", "1"}}},
        {"sheetData", R"(anything="1")", {}},
        {"definedName", R"(hidden="1")", {}},
        {"c", R"(r="A1")", {}},
        // Two of a kind are told twice; the caller counts both.
        {"workbookView", R"(visibility="hidden" minimized="1")",
         {{"workbook window settings", "visibility=hidden"}, {"workbook window settings", "minimized=1"}}},
        // Malformed attributes are passed over.
        {"sheetView", R"(showGridLines=0 rightToLeft="1")", {}},
        {"headerFooter", R"(differentFirst="1" oddFooter="x")", {{"other setting headerFooter@oddFooter", "x"}}},
    };
    // Findings are compared in order, so they must follow the order of the attributes in the tag.
    for (const auto& r : rows) EXPECT_EQ(audit_attributes(r.name, r.attrs), r.want) << r.name << " " << r.attrs;
}

TEST(IsPortableSetting, PassesQuietRowsWithSafeValues) {
    // Four things must hold: the key splits at "@", the pair is a row of the settings table, that
    // row is carried quietly, and the value passes the character and length test. So "130" passes
    // for zoomScale but "130%" does not, and calcMode fails whatever its value because it is a
    // told setting.
    struct row {
        const char* key;
        const char* value;
        bool portable;
    } rows[] = {
        {"sheetView@zoomScale", "130", true},
        {"sheetView@zoomScale", "130%", false},
        {"sheetViewzoomScale", "130", false},
        {"calcPr@calcMode", "manual", false},
        {"workbookView@visibility", "hidden", false},
        {"workbookPr@codeName", "ThisWorkbook", true},
        {"workbookPr@date1904", "1", false},
        {"sheetView@madeUp", "1", false},
        {"@", "1", false},
        {"pageSetup@paperHeight", "297mm", true},
        {"pageSetup@paperHeight", "29\"7", false},
    };
    for (const auto& r : rows) EXPECT_EQ(is_portable_setting(r.key, r.value), r.portable) << r.key << "=" << r.value;
}

}  // namespace
}  // namespace qiro::xlsx
