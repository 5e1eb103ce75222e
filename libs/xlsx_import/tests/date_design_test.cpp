// The cell reader shifts numbers whose format it flags as a date and the
// cell conversion marks them {"fmt":"date"}; a look only adds keys. Every
// code the look calls "date" must therefore be one the cell reader flags,
// and the codes it flags but the look keeps as "nf" are shown from the
// shifted day by the page (tests/js/numfmt.test.js holds the same codes).

#include <gtest/gtest.h>

#include "date_format.h"
#include "xlsx_import/number_formats.h"

namespace qiro::xlsx_import {
namespace {

using sheetread::detail::code_date_kind;
using sheetread::detail::date_kind;

TEST(DateDesign, LookDatesAreCellReaderDates) {
    const char* dates[] = {"yyyy-mm-dd", "dd/mm/yyyy", "d-mmm-yy", "mm/dd/yy", "dddd, mmmm d, yyyy",
                           "[$-409]d-mmm-yyyy", "yyyy", "d", "[$-F800]dddd"};
    for (const char* code : dates) {
        NumFmtKind k = format_kind(code);
        if (k.what != NumFmtKind::kind::fixed || k.fixed != "date") continue;  // bracketed locales are kept as codes
        EXPECT_EQ(code_date_kind(code), date_kind::date) << code;
    }
    EXPECT_EQ(format_kind("dd/mm/yyyy").fixed, "date");
    // Codes the cell reader flags as dates that the look keeps as codes: the
    // page formats the shifted day with them.
    const char* kept_as_code[] = {"m/d/yyyy h:mm", "h:mm:ss", "mmm", "hh:mm AM/PM", "mmmm yyyy h:mm", "yyyy-mm-dd hh:mm:ss"};
    for (const char* code : kept_as_code) {
        EXPECT_EQ(format_kind(code).what, NumFmtKind::kind::code) << code;
        EXPECT_NE(code_date_kind(code), date_kind::none) << code;
    }
}

}  // namespace
}  // namespace qiro::xlsx_import
