// The formula texts the reader writes: shared formulas moved to each cell,
// OpenFormula written in A1, and which number formats mark dates.

#include <gtest/gtest.h>

#include "../src/date_format.h"
#include "../src/ods_formula.h"
#include "../src/shared_formula.h"

using namespace qiro::sheetread::detail;

namespace {

// One shift of a formula: drow and dcol are added to the parts of its references that carry no $,
// and either may be negative. The expected text is the whole formula, so a case also pins what
// must come through unchanged.
struct move_case {
    const char* formula;
    int64_t drow, dcol;
    const char* expected;
};

// The column and the row of a reference move separately, each unless a $ stands before it: by 2
// rows and 1 column, B$1 becomes C$1 and $C2 becomes $C4. E:F takes just the column shift and 2:3
// just the row shift. XFD and 1048576 are the last column and row, so one step further leaves no
// cell to name.
TEST(SheetreadSharedFormula, MovesRelativeReferencesOnly) {
    const move_case cases[] = {
        {"A1", 1, 0, "A2"},
        {"A1*2+B$1-$C2+$D$4", 2, 1, "B3*2+C$1-$C4+$D$4"},
        {"SUM(A1:B2)", 3, 0, "SUM(A4:B5)"},
        {"SUM(E:F)", 5, 1, "SUM(F:G)"},
        {"SUM($E:F)", 0, 2, "SUM($E:H)"},
        {"SUM(2:3)", 2, 4, "SUM(4:5)"},
        {"SUM($2:3)", 2, 0, "SUM($2:5)"},
        {"Sheet2!A1+'My Sheet'!B2", 1, 1, "Sheet2!B2+'My Sheet'!C3"},
        {"[1]Sheet1!A1", 1, 0, "[1]Sheet1!A2"},
        // Function names, sheet names and table names that look like cells stay.
        {"LOG10(A1)+ATAN2(B1,C1)", 1, 0, "LOG10(A2)+ATAN2(B2,C2)"},
        {"A1!B1", 1, 0, "A1!B2"},
        {"TBL1[Col]+A1", 0, 1, "TBL1[Col]+B1"},
        // Texts, numbers and error literals are copied.
        {"\"A1\"&A1", 1, 0, "\"A1\"&A2"},
        {"\"say \"\"B2\"\"\"&B2", 0, 1, "\"say \"\"B2\"\"\"&C2"},
        {"1E+3+E3", 1, 0, "1E+3+E4"},
        {"#REF!+A1", 1, 0, "#REF!+A2"},
        {"#DIV/0!", 1, 0, "#DIV/0!"},
        // Moved off the sheet: the reference, and a whole area, become #REF!.
        {"A1", -1, 0, "#REF!"},
        {"SUM(A1:XFD1)", 0, 1, "SUM(#REF!)"},
        {"A1048576", 1, 0, "#REF!"},
        // Names that are not cells in this grid.
        {"XFE1+ABCD1+myName", 1, 1, "XFE1+ABCD1+myName"},
        {"_xlfn.XLOOKUP(A1,B:B,C:C)", 1, 0, "_xlfn.XLOOKUP(A2,B:B,C:C)"},
    };
    for (const auto& c : cases) {
        std::string out;
        shared_formula(c.formula).write_moved(c.drow, c.dcol, out);
        EXPECT_EQ(out, c.expected) << c.formula;
    }
}

// A range over two sheets puts both sheet names in front: [Sheet1.A1:Sheet3.B2] gives
// Sheet1:Sheet3!A1:B2. Inside braces ; separates columns and | rows, so {1;2|3;4} becomes
// {1,2;3,4}, while the semicolon within a quoted text stays. The union sign ~ turns into a comma
// and the intersection sign ! into a space.
TEST(SheetreadOpenFormula, WritesA1Syntax) {
    const std::pair<const char*, const char*> cases[] = {
        {"of:=[.A1]+[Sheet2.B2]", "A1+Sheet2!B2"},
        {"of:=SUM([.A1:.B3];[.$C$1])", "SUM(A1:B3,$C$1)"},
        {"of:=[$Sheet2.$A$1]", "Sheet2!$A$1"},
        {"of:=['My sheet'.A1:.B2]", "'My sheet'!A1:B2"},
        {"of:=['It''s'.A1]", "'It''s'!A1"},
        {"of:=[Sheet1.A1:Sheet3.B2]", "Sheet1:Sheet3!A1:B2"},
        {"of:=SUM([.A:.B])+[.3:.4]", "SUM(A:B)+3:4"},
        {"of:=[A1.B2]", "'A1'!B2"},
        {"of:=IF([.A1]>0;\"a;b\";{1;2|3;4})", "IF(A1>0,\"a;b\",{1,2;3,4})"},
        {"of:=SUM([.A1:.B2]~[.D1])", "SUM(A1:B2,D1)"},
        {"of:=[.A1:.C3]![.B2:.D4]", "A1:C3 B2:D4"},
        {"of:=IF(ISERROR([.A1]);#DIV/0!;#N/A)", "IF(ISERROR(A1),#DIV/0!,#N/A)"},
        {"of:=[.#REF!]+1", "#REF!+1"},
        {"of:=COM.MICROSOFT.IFS([.A1]>1;1)+LEGACY.NORMSDIST(0)", "IFS(A1>1,1)+NORMSDIST(0)"},
        {"of:=[.B1]+$$OneRange", "B1+OneRange"},
        {"oooc:=[.A1]*2", "A1*2"},
        {"msoxl:=SUM(A1:A3)", "SUM(A1:A3)"},
        {"=[.A1]", "A1"},
    };
    for (const auto& [in, expected] : cases) EXPECT_EQ(openformula_to_a1(in), expected) << in;
}

// Quoted text, an escaped letter and a colour in brackets must not pass for date letters. Hours or
// minutes in brackets count elapsed time, hence duration. In 0;[h]:mm the first section is a plain
// number, and the time in the second does not change the answer.
TEST(SheetreadDateFormats, CodesAndBuiltIns) {
    const std::pair<const char*, date_kind> codes[] = {
        {"General", date_kind::none},
        {"0.00", date_kind::none},
        {"#,##0.00 \"days\"", date_kind::none},
        {"0.00E+00", date_kind::none},
        {"[Red]0.00;[Blue]-0.00", date_kind::none},
        {"\\d0", date_kind::none},
        {"yyyy-mm-dd", date_kind::date},
        {"[$-409]mmmm d, yyyy;@", date_kind::date},
        {"h:mm AM/PM", date_kind::date},
        {"[h]:mm:ss", date_kind::duration},
        {"[mm]:ss", date_kind::duration},
        {"0;[h]:mm", date_kind::none},
        {"[Red]d/m", date_kind::date},
    };
    for (const auto& [code, kind] : codes) EXPECT_EQ(code_date_kind(code), kind) << code;
    EXPECT_EQ(builtin_date_kind(0), date_kind::none);
    EXPECT_EQ(builtin_date_kind(14), date_kind::date);
    EXPECT_EQ(builtin_date_kind(22), date_kind::date);
    EXPECT_EQ(builtin_date_kind(46), date_kind::duration);
    EXPECT_EQ(builtin_date_kind(49), date_kind::none);
}

}  // namespace
