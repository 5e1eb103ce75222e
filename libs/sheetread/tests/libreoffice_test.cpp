// The reader against LibreOffice on outside files: runs only where soffice
// is installed (tests/sheetread_compare.sh does the same over whole folders).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "lo_expect.h"

using namespace qiro::sheetread;

TEST(SheetreadLibreOffice, SameValuesAsItsCsv) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "soffice is not installed";
    }
    const std::string readers = std::string(QIRO_CORPUS) + "/readers/";
    const std::vector<std::string> files = {
        readers + "shared_formula_reversed.xlsx", readers + "issue_567_absolute_shared.xlsx",
        readers + "errors.xlsx",                  readers + "richtext-after-plain.xlsx",
        readers + "inlineStr_with_value.xlsx",    readers + "issues.ods",
        readers + "number_rows_repeated.ods",     readers + "covered.ods",
    };
    // Where LibreOffice reads the file otherwise, and why ours stands.
    const std::set<std::string> known = {
        // An inline string cell that also holds a <v>: LibreOffice shows nothing, Excel the text.
        "inlineStr_with_value.xlsx Requirements!D2: ours '1.', LibreOffice ''",
    };
    compare::expect_same_values(files, "sheetread_lo_compare", known);
}
