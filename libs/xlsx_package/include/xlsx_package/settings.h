#pragma once
// The settings of a workbook's and a sheet's settings elements: which
// attributes are carried back into a saved file as element@attribute texts
// (the keeper), which are told to the person when they differ from Excel's
// default (the audit), and which may be written back by the Excel export
// (is_portable_setting). All pure, over fixed tables.
//
// The twelve known elements are workbookPr, calcPr, workbookView, sheetPr,
// outlinePr, sheetView, sheetFormatPr, pageSetup, pageMargins, printOptions,
// pageSetUpPr and headerFooter. None has a local name shorter than six
// bytes, so a cell's `c`, `row` or `v` is dismissed by one length test,
// inline, and both the keeper and the audit may run on every start tag of a
// sheet.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qiro::xlsx {

// The shortest local name of the twelve (calcPr); a qualified name shorter
// than this is none of them.
inline constexpr size_t shortest_setting_element = 6;

struct SettingRow {
    std::string_view element;
    std::string_view attribute;
    std::string_view default_value;  // alternatives split at '|'; empty means absent
    std::string_view description;    // the audit's loss text
};

struct IgnoredRow {
    std::string_view element;
    std::string_view attribute;
    std::string_view reason;  // for a maintainer; the audit tests only the pair
};

struct AttributePair {
    std::string_view element;
    std::string_view attribute;
};

// The attributes the keeper carries, with their defaults, in file order.
inline constexpr std::array<SettingRow, 67> settings_table{{
    {"workbookPr", "showObjects", "all", "workbook options"},
    {"workbookPr", "updateLinks", "userSet", "workbook options"},
    {"workbookPr", "backupFile", "0", "workbook options"},
    {"workbookPr", "saveExternalLinkValues", "1", "workbook options"},
    {"workbookPr", "refreshAllConnections", "0", "workbook options"},
    {"workbookPr", "codeName", "", "macro code name"},
    {"workbookPr", "filterPrivacy", "0", "workbook options"},
    {"workbookPr", "showBorderUnselectedTables", "1", "workbook options"},
    {"workbookPr", "promptedSolutions", "0", "workbook options"},
    {"workbookPr", "showInkAnnotation", "1", "workbook options"},
    {"workbookPr", "hidePivotFieldList", "0", "workbook options"},
    {"workbookPr", "showPivotChartFilter", "0", "workbook options"},
    {"workbookPr", "allowRefreshQuery", "0", "workbook options"},
    {"workbookPr", "publishItems", "0", "workbook options"},
    {"workbookPr", "checkCompatibility", "0", "workbook options"},
    {"workbookPr", "autoCompressPictures", "1", "workbook options"},
    {"calcPr", "calcMode", "auto", "manual calculation"},
    {"calcPr", "iterate", "0", "iterative calculation (circular references)"},
    {"calcPr", "fullPrecision", "1", "precision as displayed (values rounded when calculated)"},
    {"calcPr", "refMode", "A1", "R1C1 reference style"},
    {"calcPr", "calcOnSave", "1", "no calculation before saving"},
    {"calcPr", "forceFullCalc", "0", "calculation forced in full every time"},
    {"workbookView", "showSheetTabs", "1", "workbook window settings"},
    {"workbookView", "showHorizontalScroll", "1", "workbook window settings"},
    {"workbookView", "showVerticalScroll", "1", "workbook window settings"},
    {"workbookView", "visibility", "visible", "workbook window settings"},
    {"workbookView", "minimized", "0", "workbook window settings"},
    {"workbookView", "tabRatio", "600", "workbook window settings"},
    {"workbookView", "autoFilterDateGrouping", "1", "workbook window settings"},
    {"sheetPr", "codeName", "", "macro code name"},
    {"sheetPr", "published", "1", "workbook options"},
    {"sheetPr", "enableFormatConditionsCalculation", "1", "workbook options"},
    {"outlinePr", "summaryBelow", "1", "outline settings"},
    {"outlinePr", "summaryRight", "1", "outline settings"},
    {"outlinePr", "applyStyles", "0", "outline settings"},
    {"outlinePr", "showOutlineSymbols", "1", "outline settings"},
    {"sheetView", "showGridLines", "1", "gridlines hidden"},
    {"sheetView", "showRowColHeaders", "1", "row and column headings hidden"},
    {"sheetView", "showZeros", "1", "zero values hidden"},
    {"sheetView", "rightToLeft", "0", "right-to-left sheet"},
    {"sheetView", "showFormulas", "0", "formulas shown instead of results"},
    {"sheetView", "zoomScale", "100", "zoom other than 100%"},
    {"sheetView", "zoomScaleNormal", "100", "zoom other than 100%"},
    {"sheetView", "zoomScaleSheetLayoutView", "100", "zoom other than 100%"},
    {"sheetView", "zoomScalePageLayoutView", "100", "zoom other than 100%"},
    {"sheetView", "view", "normal", "page layout or page break view"},
    {"sheetView", "showOutlineSymbols", "1", "outline symbols hidden"},
    {"sheetView", "defaultGridColor", "1", "gridline colour"},
    {"sheetView", "colorId", "64", "gridline colour"},
    {"sheetView", "showRuler", "1", "ruler hidden"},
    {"sheetView", "showWhiteSpace", "1", "page layout view setting"},
    {"sheetView", "windowProtection", "0", "frozen panes protected"},
    {"sheetFormatPr", "zeroHeight", "0", "rows hidden by default"},
    {"sheetFormatPr", "baseColWidth", "8", "default column width"},
    {"sheetFormatPr", "thickTop", "0", "thick borders on rows"},
    {"sheetFormatPr", "thickBottom", "0", "thick borders on rows"},
    {"pageSetup", "paperHeight", "", "print settings"},
    {"pageSetup", "paperWidth", "", "print settings"},
    {"pageSetup", "firstPageNumber", "1", "print settings"},
    {"pageSetup", "useFirstPageNumber", "0", "print settings"},
    {"pageSetup", "blackAndWhite", "0", "print settings"},
    {"pageSetup", "draft", "0", "print settings"},
    {"pageSetup", "cellComments", "none", "print settings"},
    {"pageSetup", "errors", "displayed", "print settings"},
    {"pageSetup", "pageOrder", "downThenOver", "print settings"},
    {"pageSetup", "copies", "1", "print settings"},
    {"pageSetup", "usePrinterDefaults", "1", "print settings"},
}};

// The rows told whenever they differ from the default, carried or not.
inline constexpr std::array<AttributePair, 9> told_settings{{
    {"calcPr", "calcMode"},
    {"calcPr", "iterate"},
    {"calcPr", "fullPrecision"},
    {"workbookPr", "updateLinks"},
    {"workbookPr", "saveExternalLinkValues"},
    {"workbookPr", "refreshAllConnections"},
    {"workbookPr", "allowRefreshQuery"},
    {"workbookView", "visibility"},
    {"workbookView", "minimized"},
}};

// Attributes that may be dropped without telling anyone.
inline constexpr std::array<IgnoredRow, 32> ignored_attributes{{
    {"workbookPr", "date1904", "read and applied: dates are moved to 1900 serials on the way in and written as such, so the same date comes back"},
    {"workbookPr", "defaultThemeVersion", "the version of the Office theme the file was made with"},
    {"calcPr", "calcId", "the calculation engine's version stamp"},
    {"calcPr", "fullCalcOnLoad", "a request to recalculate on opening, which the writer makes itself"},
    {"calcPr", "iterateCount", "used only while iteration is on, which is reported (and kept) by calcPr@iterate"},
    {"calcPr", "iterateDelta", "used only while iteration is on, which is reported (and kept) by calcPr@iterate"},
    {"calcPr", "calcCompleted", "whether the last calculation finished; Excel recalculates on opening"},
    {"calcPr", "concurrentCalc", "multithreaded calculation: speed, not results"},
    {"calcPr", "concurrentManualCount", "the thread count for the same"},
    {"workbookView", "activeTab", "the sheet that was open when the file was saved"},
    {"workbookView", "firstSheet", "the first tab shown in the tab strip when it was saved"},
    {"workbookView", "windowWidth", "the size of the window it was saved in"},
    {"workbookView", "windowHeight", "the size of the window it was saved in"},
    {"workbookView", "xWindow", "the position of the window it was saved in"},
    {"workbookView", "yWindow", "the position of the window it was saved in"},
    {"sheetPr", "filterMode", "set while a filter is applied; the automatic filter itself is reported"},
    {"sheetView", "tabSelected", "which sheet is selected; the app keeps the first"},
    {"sheetView", "workbookViewId", "an index into the workbook views"},
    {"sheetView", "topLeftCell", "how far the sheet was scrolled; a scrolled frozen pane is reported separately"},
    {"sheetFormatPr", "defaultRowHeight", "a setting only together with customHeight, which is carried"},
    {"sheetFormatPr", "dyDescent", "the text descent Excel measured for the default row height; it is measured again on opening"},
    {"workbookPr", "chartTrackingRefBase", "a flag Excel sets for the chart tracking of newer versions; nothing in the workbook depends on it"},
    {"sheetFormatPr", "outlineLevelRow", "the deepest row group; the rows in a group are reported"},
    {"sheetFormatPr", "outlineLevelCol", "the deepest column group; the columns in a group are reported"},
    {"pageSetup", "horizontalDpi", "the printer resolution the file was last printed at"},
    {"pageSetup", "verticalDpi", "the printer resolution the file was last printed at"},
    {"printOptions", "gridLinesSet", "whether the print gridline option was set explicitly; the option itself is reported"},
    {"pageSetUpPr", "autoPageBreaks", "whether Excel places page breaks itself; manual breaks are reported"},
    {"headerFooter", "differentOddEven", "applies to header and footer text, which is reported when there is any"},
    {"headerFooter", "differentFirst", "applies to header and footer text, which is reported when there is any"},
    {"headerFooter", "scaleWithDoc", "applies to header and footer text, which is reported when there is any"},
    {"headerFooter", "alignWithMargins", "applies to header and footer text, which is reported when there is any"},
}};

// Attributes the sheet reader takes into page setup, default sizes and
// print options itself.
inline constexpr std::array<AttributePair, 18> attributes_read_elsewhere{{
    {"sheetFormatPr", "defaultColWidth"},
    {"sheetFormatPr", "customHeight"},
    {"pageSetup", "paperSize"},
    {"pageSetup", "orientation"},
    {"pageSetup", "scale"},
    {"pageSetup", "fitToWidth"},
    {"pageSetup", "fitToHeight"},
    {"pageMargins", "left"},
    {"pageMargins", "right"},
    {"pageMargins", "top"},
    {"pageMargins", "bottom"},
    {"pageMargins", "header"},
    {"pageMargins", "footer"},
    {"printOptions", "headings"},
    {"printOptions", "gridLines"},
    {"printOptions", "horizontalCentered"},
    {"printOptions", "verticalCentered"},
    {"pageSetUpPr", "fitToPage"},
}};

// The elements whose settings the workbook reader keeps, and the sheet
// reader's.
inline constexpr std::array<std::string_view, 3> workbook_setting_elements{"workbookPr", "workbookView",
                                                                            "calcPr"};
inline constexpr std::array<std::string_view, 5> sheet_setting_elements{"sheetPr", "outlinePr", "sheetView",
                                                                         "sheetFormatPr", "pageSetup"};

// The first settings row of that element and attribute, or none.
const SettingRow* find_setting(std::string_view element, std::string_view attribute);

// Whether the value is the default: each '|' alternative compared as a
// number when both read as one ("true" and "false" read as 1 and 0), else
// byte for byte; an empty default matches only an empty value.
bool is_default(std::string_view value, std::string_view default_value);

// False for the nine told rows, true for every other row.
bool carried_quietly(const SettingRow& row);

struct KeptSetting {
    std::string key;  // element@attribute
    std::string value;
    bool operator==(const KeptSetting&) const = default;
};

// The settings of one start tag (its qualified name and attribute bytes)
// that differ from their defaults and have safe values, in attribute order;
// nothing for an element outside `elements`. calcPr's calcMode, iterate and
// fullPrecision are left to the calculation fields.
std::vector<KeptSetting> keep_settings_of(std::string_view qname, std::string_view attrs,
                                          std::span<const std::string_view> elements);
inline std::vector<KeptSetting> keep_settings(std::string_view qname, std::string_view attrs,
                                              std::span<const std::string_view> elements) {
    if (qname.size() < shortest_setting_element) return {};
    return keep_settings_of(qname, attrs, elements);
}

struct Finding {
    std::string what;
    std::string detail;
    bool operator==(const Finding&) const = default;
};

// What the person should be told of one start tag's attributes, in their
// order: a setting neither applied nor carried quietly, or an attribute of a
// known element that no table names ("other setting element@attribute").
// Attributes named id, Ignorable or uid (any prefix) and namespace
// declarations are passed over.
std::vector<Finding> audit_attributes_of(std::string_view qname, std::string_view attrs);
inline std::vector<Finding> audit_attributes(std::string_view qname, std::string_view attrs) {
    if (qname.size() < shortest_setting_element) return {};
    return audit_attributes_of(qname, attrs);
}

// Whether the Excel export may write a kept setting back: the key names a
// row carried quietly and the value is safe to write.
bool is_portable_setting(std::string_view key, std::string_view value);

}  // namespace qiro::xlsx
