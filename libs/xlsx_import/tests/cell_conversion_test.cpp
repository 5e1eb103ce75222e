/*
 * Pins down, by tables of input and expected output, how cell content is turned into source text,
 * serial numbers and plain number text. Each test calls pure conversion functions and compares the
 * returned value, so the tests share no state and may run in any order. The rows pair a form that
 * converts with near misses that must not, so a change that loosens or tightens a parser shows up
 * as one failing row. Failure messages print the row's input, because the loops would otherwise
 * not tell which row broke.
 */
#include "xlsx_import/cell_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace qiro::xlsx_import {
namespace {

// An apostrophe goes in front when the text would otherwise read as a number, date, percentage,
// boolean, error or formula. Near misses stay bare: "1,234" is quoted but "12,34" is not, since
// its last group has two digits. Empty text becomes a lone apostrophe here, while quote_text
// leaves it empty.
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

// Serials follow Excel's 1900 calendar, which counts a 29 February 1900 that never existed:
// 1900-02-28 is 59 and 1900-03-01 is 61, so 60 is skipped. A time adds its seconds over 86400.
// Durations with years or months are refused, as they have no fixed number of days.
TEST(CellConversion, IsoDatesAndDurationsAsExcelsDays) {
    struct row {
        const char* text;
        std::optional<double> date, duration;
    } rows[] = {
        {"2021-01-01", 44197, {}},
        {"2021-01-01T10:10:10", 44197 + (10 * 3600 + 10 * 60 + 10) / 86400.0, {}},
        {"2024-03-15T10:30:00.5Z", 45366 + (10 * 3600 + 30 * 60 + 0.5) / 86400.0, {}},
        {"1900-01-01", 1, {}},       {"1900-02-28", 59, {}},  {"1900-03-01", 61, {}},
        {"1899-12-31", {}, {}},      {"2023-02-29", {}, {}},  {"2024-02-29", 45351, {}},
        {"2024-13-01", {}, {}},      {"2024-03-15T24:00", {}, {}}, {"2024-03-15T10:00+02:00", {}, {}},
        {"2024-3-15", {}, {}},       {"", {}, {}},
        {"PT10H10M10S", {}, (10 * 3600 + 10 * 60 + 10) / 86400.0},
        {"PT12H30M00S", {}, 0.5 + 30 / 1440.0},
        {"PT10H10M10.123S", {}, (10 * 3600 + 10 * 60 + 10.123) / 86400.0},
        {"P1DT2H", {}, 1 + 2 / 24.0}, {"-PT6H", {}, -0.25}, {"PT36H", {}, 1.5},
        {"P1Y", {}, {}},             {"P1M", {}, {}},         {"P", {}, {}},
        {"PT", {}, {}},              {"PT5X", {}, {}},        {"10:10:10", {}, {}},
    };
    for (const auto& r : rows) {
        auto date = iso_date_serial(r.text);
        auto duration = iso_duration_days(r.text);
        ASSERT_EQ(date.has_value(), r.date.has_value()) << r.text;
        ASSERT_EQ(duration.has_value(), r.duration.has_value()) << r.text;
        if (date) {
            EXPECT_DOUBLE_EQ(*date, *r.date) << r.text;
        }
        if (duration) {
            EXPECT_DOUBLE_EQ(*duration, *r.duration) << r.text;
        }
    }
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
    // An argument that is not a plain reference is put in parentheses before the #, so that the
    // mark applies to the whole call. Without a closing parenthesis, as in the next case, just the
    // prefix goes.
    EXPECT_EQ(strip_future_prefixes("=_xlfn.ANCHORARRAY(OFFSET(A1,1,0))"), "=(OFFSET(A1,1,0))#");
    EXPECT_EQ(strip_future_prefixes("=_xlfn.ANCHORARRAY(A1"), "=ANCHORARRAY(A1");
}

}  // namespace
}  // namespace qiro::xlsx_import
