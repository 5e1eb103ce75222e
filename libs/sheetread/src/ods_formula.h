#pragma once
// OpenFormula, as ods files store it ("of:=SUM([.A1:.B2];[Sheet2.C3])"),
// written in the A1 syntax the formula language reads ("SUM(A1:B2,Sheet2!C3)").

#include <string>
#include <string_view>

namespace qiro::sheetread::detail {

// The formula without its namespace and "=". References in brackets become
// A1 references with a sheet prefix, ";" separates arguments as ",", array
// rows "|" become ";", the union "~" becomes "," and the intersection "!" a
// space; Excel's functions lose the "COM.MICROSOFT." and "LEGACY." that
// LibreOffice writes before their names. A formula in Excel's own syntax
// ("msoxl:=") is given as it stands.
std::string openformula_to_a1(std::string_view formula);

}  // namespace qiro::sheetread::detail
