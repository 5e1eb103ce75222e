// Token streams of xls (BIFF8) and xlsb (BIFF12) formulas with the texts
// Excel shows for them; the streams are written here byte by byte from the
// published record layouts.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../src/biff_formula.h"

using namespace qiro::sheetread::detail;

namespace {

class fake_names : public formula_names {
  public:
    std::optional<std::string> sheet_prefix(uint32_t ixti) const override {
        switch (ixti) {
            case 0: return "Sheet2!";
            case 1: return "'My Sheet'!";
            case 2: return "[1]Data!";
            default: return std::nullopt;
        }
    }
    std::optional<std::string> name(uint32_t index) const override {
        if (index == 1) return "Rate";
        return std::nullopt;
    }
    std::optional<std::string> extern_name(uint32_t ixti, uint32_t index) const override {
        if (ixti == 3 && index == 1) return "EDATE";
        return std::nullopt;
    }
};

std::vector<uint8_t> hex(const char* s) {
    std::vector<uint8_t> out;
    auto val = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (const char* p = s; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(uint8_t(val(p[0]) * 16 + val(p[1])));
        p += 2;
    }
    return out;
}

struct row {
    biff_version v;
    const char* tokens;
    const char* extra;
    std::optional<std::string> text;  // none: the stream has no text
};

constexpr auto b8 = biff_version::biff8;
constexpr auto b12 = biff_version::biff12;

}  // namespace

TEST(SheetreadBiffFormula, TokenStreamsGiveExcelsText) {
    const std::vector<row> rows = {
        // references: flags in the column word (0x4000 column, 0x8000 row relative)
        {b8, "24 0000 00C0", "", "A1"},
        {b8, "24 0100 0100", "", "$B$2"},
        {b8, "24 0900 0280", "", "$C10"},
        {b8, "25 0000 0200 00C0 01C0", "", "A1:B3"},
        {b8, "25 0000 FFFF 00C0 00C0", "", "A:A"},
        {b8, "25 0400 0500 0000 FF00", "", "$5:$6"},
        {b8, "2A 00000000", "", "#REF!"},
        // the relative forms of shared formulas, read from row 5, column 3 (D6)
        {b8, "2C FFFF 01C0", "", "E5"},
        {b8, "2D 0000 0100 FFC0 00C0", "", "C6:D7"},
        {b8, "2C 0000 00C0", "", "D6"},
        // operands and operators
        {b8, "1E 0500 1E 0300 03", "", "5+3"},
        {b8, "1E 0100 1E 0200 03 15 13 14", "", "-(1+2)%"},
        {b8, "17 01 00 61 17 02 00 6222 08", "", "\"a\"&\"b\"\"\""},
        {b8, "17 02 01 4100 3A04", "", "\"A\xd0\xba\""},
        {b8, "1F 0000000000000440", "", "2.5"},
        {b8, "1F 0000000000001C40 1F 9A9999999999B93F 0B", "", "7=0.1"},
        {b8, "1C 07 1D 00 1D 01", "", std::nullopt},  // three operands, no operator
        {b8, "24 0000 00C0 24 0100 00C0 10 15", "", "(A1,A2)"},
        {b8, "24 0000 00C0 19 40 0001 24 0100 00C0 0F", "", "A1 A2"},
        // functions: SUM's shortcut, fixed and counted arguments, missing arguments
        {b8, "24 0000 00C0 19 10 0000", "", "SUM(A1)"},
        {b8, "1F 0000000000000440 1E 0000 21 1B00", "", "ROUND(2.5,0)"},
        {b8, "1D 01 17 01 00 61 17 01 00 62 22 03 0100", "", "IF(TRUE,\"a\",\"b\")"},
        {b8, "1E 0100 16 22 02 0400", "", "SUM(1,)"},
        {b8, "21 2200 21 2300 22 02 2400", "", "AND(TRUE(),FALSE())"},
        {b8, "19 04 0100 0400 0600 1E 0100", "", "1"},
        // names, 3-D references and add-in functions
        {b8, "23 0100 0000", "", "Rate"},
        {b8, "3A 0000 0000 00C0", "", "Sheet2!A1"},
        {b8, "3B 0100 0000 0100 0000 0100", "", "'My Sheet'!$A$1:$B$2"},
        {b8, "3A 0200 0000 00C0", "", "[1]Data!A1"},
        {b8, "3A 0900 0000 00C0", "", "#REF!"},
        {b8, "3C 0000 0000 0000", "", "Sheet2!#REF!"},
        {b8, "39 0300 0100 0000 1E 0100 22 02 FF00", "", "EDATE(1)"},
        // array constants take their values from the extra bytes
        {b8, "20 00000000000000", "01 0000 01 000000000000F03F 02 0100 00 78", "{1,\"x\"}"},
        {b8, "20 00000000000000", "00 0100 04 01 00000000000000 10 2A 00000000000000",
         "{TRUE;#N/A}"},
        // the value class bits (0x40, 0x60) change nothing in the text
        {b8, "44 0000 00C0 64 0000 00C0 03", "", "A1+A1"},
        // streams with no text here, or damaged
        {b8, "01 0000 0000", "", std::nullopt},       // a shared formula's pointer
        {b8, "02 0000 0000", "", std::nullopt},       // a data table
        {b8, "25 0000", "", std::nullopt},            // cut short
        {b8, "03", "", std::nullopt},                 // operator without operands
        {b8, "21 FF0F", "", std::nullopt},            // no such function
        {b8, "23 0700 0000", "", std::nullopt},       // no such name
        {b8, "1C 63", "", std::nullopt},              // no such error
        {b8, "20 00000000000000", "FF FFFF", std::nullopt},  // more values than bytes
        {b12, "20 0000000000000000000000000000", "FFFFFFFF 00000000", std::nullopt},  // no columns
        {b8, "", "", std::nullopt},
        // BIFF12: 32-bit rows, 16-bit counted strings, 32-bit name indexes
        {b12, "24 00000000 00C0", "", "A1"},
        {b12, "24 FFFF0F00 FF3F", "", "$XFD$1048576"},
        {b12, "25 00000000 00000000 00C0 FFFF", "", "1:1"},
        {b12, "25 00000000 FFFF0F00 0200 0300", "", "$C:$D"},
        {b12, "17 0200 6100 6200", "", "\"ab\""},
        {b12, "23 01000000", "", "Rate"},
        {b12, "2C FFFFFFFF FFFF", "", "C5"},
        {b12, "3A 0000 00000000 00C0", "", "Sheet2!A1"},
        {b12, "24 00000000 00C0 22 01 1000", "", "COS(A1)"},
        {b12, "24 0000", "", std::nullopt},
    };
    fake_names names;
    for (const row& r : rows) {
        auto t = hex(r.tokens);
        auto x = hex(r.extra);
        formula_input in{r.v, t, x, 5, 3, &names};
        EXPECT_EQ(decode_formula(in), r.text) << r.tokens;
    }
}

TEST(SheetreadBiffFormula, SheetNamesAreQuotedWhereAFormulaNeedsIt) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Sheet1", "Sheet1"},  {"My Sheet", "'My Sheet'"}, {"A1", "'A1'"},
        {"S2", "'S2'"},        {"1abc", "'1abc'"},         {"O'Neil", "'O''Neil'"},
        {"R2C3", "'R2C3'"},    {"Data_2024", "Data_2024"}, {"Ä.b", "Ä.b"},
        {"a-b", "'a-b'"},      {"ABCD1", "ABCD1"},
    };
    for (const auto& [name, quoted] : rows) EXPECT_EQ(quote_sheet_name(name), quoted) << name;
}

TEST(SheetreadBiffFormula, FunctionNumbers) {
    EXPECT_EQ(builtin_function(0)->name, "COUNT");
    EXPECT_EQ(builtin_function(4)->name, "SUM");
    EXPECT_EQ(builtin_function(100)->name, "CHOOSE");
    EXPECT_EQ(builtin_function(228)->name, "SUMPRODUCT");
    EXPECT_EQ(builtin_function(336)->name, "CONCATENATE");
    EXPECT_EQ(builtin_function(345)->name, "SUMIF");
    EXPECT_EQ(builtin_function(379)->name, "RTD");
    EXPECT_EQ(builtin_function(27)->args, 2);  // ROUND
    EXPECT_FALSE(builtin_function(202));
    EXPECT_FALSE(builtin_function(380));
}
