#include "xlsx_import/cell_conversion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qiro::xlsx_import {
namespace {

TEST(CellConversion, TextCellSource) {
    struct row {
        const char* text;
        const char* src;
    } rows[] = {
        {"00123", "'00123"},     {"1,234", "'1,234"},       {"1,234.", "1,234."},
        {"12,34", "12,34"},      {"2024-03-15", "'2024-03-15"}, {"15%", "'15%"},
        {" 1,500 %", "' 1,500 %"}, {"TRUE ", "'TRUE "},      {"nan", "'nan"},
        {"=A1", "'=A1"},         {"'quoted", "''quoted"},   {"abc", "abc"},
        {"", "'"},               {"1e5", "'1e5"},           {"1e", "1e"},
        {"-Infinity", "'-Infinity"}, {"2024-3-15", "2024-3-15"}, {"\xC2\xA0" "42", "'\xC2\xA0" "42"},
        {"1,234,567.25", "'1,234,567.25"}, {"1234,567", "1234,567"}, {"%", "%"},
        {"#DIV/0!", "'#DIV/0!"}, {" #N/A", "' #N/A"}, {"#N/A?", "#N/A?"},
    };
    for (const auto& r : rows) EXPECT_EQ(text_cell_src(r.text), r.src) << '"' << r.text << '"';
}

TEST(CellConversion, QuoteTextAndGroupedNumbers) {
    EXPECT_EQ(quote_text(""), "");
    EXPECT_EQ(quote_text("2024-03-15T10:00:00"), "2024-03-15T10:00:00");
    EXPECT_EQ(quote_text(" 12 "), "' 12 ");
    EXPECT_EQ(quote_text("False"), "'False");
    EXPECT_EQ(quote_text("=x"), "'=x");
    for (const char* yes : {"1,000", "-12,345.5", "+999,999", "1,000,000"})
        EXPECT_TRUE(is_grouped_number(yes)) << yes;
    for (const char* no : {"1000", "1,00", "1234,567", ",123", "1,234.", "1,2a4", "1,234.5x", ""})
        EXPECT_FALSE(is_grouped_number(no)) << no;
}

TEST(CellConversion, NumberText) {
    struct row {
        double x;
        const char* text;
    } rows[] = {
        {2.5, "2.5"}, {3.0, "3"}, {1e16, "10000000000000000"}, {123456789012.5, "123456789012.5"},
        {-0.0, "0"}, {0.1, "0.1"}, {1e15, "1000000000000000"}, {-42, "-42"}, {1e-7, "0.0000001"},
    };
    for (const auto& r : rows) EXPECT_EQ(number_text(r.x), r.text) << r.x;
}

TEST(CellConversion, FuturePrefixes) {
    EXPECT_EQ(strip_future_prefixes("=_xlfn.XLOOKUP(A1,B:B,C:C)"), "=XLOOKUP(A1,B:B,C:C)");
    EXPECT_EQ(strip_future_prefixes("=_xlfn._xlws.SORT(A1:A9)"), "=SORT(A1:A9)");
    // Inside a string or a quoted sheet name the text stays as written.
    EXPECT_EQ(strip_future_prefixes("=\"_xlfn.\"&_xlpm.x"), "=\"_xlfn.\"&x");
    EXPECT_EQ(strip_future_prefixes("='_xlfn.a'!A1+\"say \"\"_xlfn.\"\"\""), "='_xlfn.a'!A1+\"say \"\"_xlfn.\"\"\"");
    // Excel's file form of a spill reference.
    EXPECT_EQ(strip_future_prefixes("=SUM(_xlfn.ANCHORARRAY(D2))"), "=SUM(D2#)");
    EXPECT_EQ(strip_future_prefixes("=_xlfn.ANCHORARRAY(Data!$C$1)*2"), "=Data!$C$1#*2");
    EXPECT_EQ(strip_future_prefixes("=_xlfn.ANCHORARRAY(OFFSET(A1,1,0))"), "=(OFFSET(A1,1,0))#");
    EXPECT_EQ(strip_future_prefixes("=_xlfn.ANCHORARRAY(A1"), "=ANCHORARRAY(A1");
}

}  // namespace
}  // namespace qiro::xlsx_import
