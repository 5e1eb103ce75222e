/*
 * Checks the small rules that decide how cell results, numbers, sheet names, links and notes are
 * written. Most tests walk a table of inputs and expected outputs and print the input on a
 * mismatch, so a new case is usually one more row. The tests share no state; formula only builds
 * the cell that the cached result test feeds in.
 */
#include "xlsx_export/cell_rules.h"

#include <gtest/gtest.h>

namespace qiro::xlsx_export {
namespace {

using exchange::json_text;

// value_json has to be valid JSON, since the parse result is dereferenced unchecked.
exchange::XlsxCell formula(std::string value_json, bool pending = false) {
    exchange::XlsxCell c;
    c.src = "=X";
    c.value = *json_text::parse(value_json);
    c.pending = pending;
    return c;
}

// A row with number or direct set expects the result to be handed over at once and the list to
// stay empty. The other rows expect a placeholder, with kind and text describing the list entry
// behind it.
TEST(CachedResultText, NumbersGoToTheWriterEverythingElseToAPlaceholder) {
    struct row {
        std::string value;
        bool pending;
        std::optional<double> number;
        std::optional<std::string> direct;
        value_kind kind;
        std::string text;
    };
    // The long fraction needs 17 digits, so it takes the placeholder way while 45306.25 does not.
    // Text that looks like an escape or like a placeholder goes through the list too. A pending
    // formula gets an entry without a value even though it carries 5.
    const row rows[] = {
        {"6", false, 6, {}, value_kind::none, ""},
        {"45306.25", false, 45306.25, {}, value_kind::none, ""},
        {"0.30000000000000004", false, {}, {}, value_kind::number, "0.30000000000000004"},
        {"\"a<b\"", false, {}, "a<b", value_kind::none, ""},
        {"\"a\\u0007b\"", false, {}, {}, value_kind::text, "a\007b"},
        {"\"_x0041_\"", false, {}, {}, value_kind::text, "_x0041_"},
        {"\"__QIROSHEET_RESULT_0__\"", false, {}, {}, value_kind::text,
         "__QIROSHEET_RESULT_0__"},
        {"true", false, {}, {}, value_kind::boolean, "1"},
        {"{\"error\":\"#DIV/0!\"}", false, {}, {}, value_kind::error, "#DIV/0!"},
        {"{\"error\":\"#SPILL!\"}", false, {}, {}, value_kind::none, ""},
        {"null", false, {}, {}, value_kind::none, ""},
        {"[1,2]", false, {}, {}, value_kind::none, ""},
        {"5", true, {}, {}, value_kind::none, ""},
    };
    for (const row& r : rows) {
        // A fresh list for each row keeps the expected placeholder number at 0.
        result_list results;
        cached_result got = cached_result_text(formula(r.value, r.pending), results);
        EXPECT_EQ(got.number, r.number) << r.value;
        if (r.number || r.direct) {
            EXPECT_TRUE(results.empty()) << r.value;
            EXPECT_FALSE(got.placeholder);
            if (r.direct) {
                EXPECT_EQ(got.text, *r.direct);
            }
            continue;
        }
        ASSERT_EQ(results.size(), 1u) << r.value;
        EXPECT_TRUE(got.placeholder);
        EXPECT_EQ(got.text, "__QIROSHEET_RESULT_0__");
        EXPECT_EQ(results[0].kind, r.kind) << r.value;
        EXPECT_EQ(results[0].text, r.text) << r.value;
    }
    // Equal results are not merged: the second one still gets an entry and number of its own.
    result_list two;
    result_placeholder({value_kind::text, "x"}, two);
    EXPECT_EQ(result_placeholder({value_kind::text, "x"}, two), "__QIROSHEET_RESULT_1__");
}

TEST(NumberTexts, ShortestAndPlain) {
    EXPECT_EQ(shortest_number_text(0.1 + 0.2), "0.30000000000000004");
    EXPECT_TRUE(sixteen_digits_suffice(0.1));
    EXPECT_FALSE(sixteen_digits_suffice(0.1 + 0.2));
    struct row {
        std::string text;
        std::optional<double> v;
    };
    // The whole text has to be a finite number. A bare point, an unfinished exponent and an
    // overflow such as 1e999 give nothing, while 5. is still read as 5.
    const row rows[] = {{"12", 12},     {"-1.5e3", -1500}, {"+.5", 0.5},        {"1,5", {}},
                        {"inf", {}},    {"nan", {}},       {"0x1A", {}},        {"1e999", {}},
                        {"", {}},       {".", {}},         {"1e", {}},          {"5.", 5}};
    for (const row& r : rows) EXPECT_EQ(read_plain_number(r.text), r.v) << r.text;
}

TEST(QuoteSheetName, BareOnlyWhenItCannotBeMisread) {
    struct row {
        std::string name, want;
    };
    // Columns end at XFD, so abc2 and XFD100 could be cell addresses and are quoted, while abcd2
    // and XFE1 lie beyond and stay bare. R, rc and C5 would read as row and column notation.
    const row rows[] = {
        {"Sheet_1", "Sheet_1"}, {"abc2", "'abc2'"}, {"abcd2", "abcd2"},     {"Q1 Sales", "'Q1 Sales'"},
        {"It's", "'It''s'"},    {"2024", "'2024'"},   {"1st", "'1st'"},
        {"Résumé", "'Résumé'"}, {"A1", "'A1'"},       {"XFD100", "'XFD100'"},
        {"R1C1", "'R1C1'"},     {"R", "'R'"},         {"rc", "'rc'"},
        {"C5", "'C5'"},         {"XFE1", "XFE1"},     {"ABCD1", "ABCD1"},
        {"", "''"},
    };
    for (const row& r : rows) EXPECT_EQ(quote_sheet_name(r.name), r.want) << r.name;
}

TEST(WrittenSheetNames, CleanedCutAndUnique) {
    std::string astral31;
    for (int i = 0; i < 31; ++i) astral31 += "\xF0\x9F\x98\x80";  // U+1F600
    std::string long31 = std::string(31, 'x');
    struct row {
        std::vector<std::string> in, want;
    };
    // Forbidden characters are dropped, and a name left empty becomes Sheet. Duplicates are found
    // without regard to case, also for Ä. The suffix counts towards the 31 units: 27 letters and
    // the four of " (2)".
    const row rows[] = {
        {{"Data", "data", "DATA"}, {"Data", "data (2)", "DATA (3)"}},
        {{"Q1/Q2: [plan]", "???", "?*"}, {"Q1Q2 plan", "Sheet", "Sheet (2)"}},
        {{long31, long31}, {long31, std::string(27, 'x') + " (2)"}},
        {{"   "}, {"Sheet"}},
        {{"Ärger", "ärger"}, {"Ärger", "ärger (2)"}},
    };
    for (const row& r : rows) EXPECT_EQ(written_sheet_names(r.in), r.want);
    // 31 astral characters are 62 UTF-16 units: 15 of them fit, never half of one.
    auto cut = written_sheet_names({astral31, astral31});
    EXPECT_EQ(utf16_units(cut[0]), 30u);
    EXPECT_EQ(cut[0].size(), 15u * 4);
    // The suffix leaves 27 units, which hold 13 whole characters: 26 + 4 = 30.
    EXPECT_EQ(utf16_units(cut[1]), 30u);
    EXPECT_TRUE(cut[1].ends_with(" (2)"));
    EXPECT_TRUE(name_taken_ignoring_case("Budget", {"TOTAL", "budget"}));
    EXPECT_TRUE(name_taken_ignoring_case("ÄRGER", {"ärger"}));
    EXPECT_FALSE(name_taken_ignoring_case("Budget", {"Budgets"}));
}

TEST(SheetReferences, WrittenNamesAndProtection) {
    std::vector<std::string> book{"Data", "data", "Data"};
    auto written = written_sheet_names(book);
    EXPECT_EQ(written_sheet_name(book, written, "data"), "data (2)");
    EXPECT_EQ(written_sheet_name(book, written, "Data"), "Data");
    // Book names are matched with their exact case, so DATA finds nothing although data and Data
    // are both there.
    EXPECT_FALSE(written_sheet_name(book, written, "DATA"));
    EXPECT_EQ(sheet_protection_extra({{"spinCount", "100000"}, {"hashValue", "a\"b"},
                                      {"password", ""}, {"sheet", "1"}}),
              " hashValue=\"a&quot;b\" spinCount=\"100000\"");
}

TEST(LinkTarget, UrlsFilesAndPlaces) {
    struct row {
        std::string link;
        std::optional<std::string> want;
    };
    // The raw strings hold JSON escapes, so the first url is a path with single backslashes. An
    // empty url lets loc decide.
    const row rows[] = {
        {R"({"url":"C:\\Docs\\a.xlsx"})", "file://C:/Docs/a.xlsx"},
        {R"({"url":"https://example.org/x"})", "https://example.org/x"},
        {R"({"url":"mailto:a@example.org"})", "mailto:a@example.org"},
        {R"({"url":"","loc":"Sheet2!A1"})", "internal:Sheet2!A1"},
        {R"({"tip":"x"})", std::nullopt},
    };
    for (const row& r : rows) EXPECT_EQ(link_target(*json_text::parse(r.link)), r.want) << r.link;
}

TEST(NoteBoxHeight, LinesOf34Characters) {
    struct row {
        std::string text;
        uint16_t h;
    };
    std::string seventy(70, 'a');
    std::string astral;
    for (int i = 0; i < 68; ++i) astral += "\xF0\x9F\x98\x80";
    // The heights fit 24 plus 16 for each line, with 74 as the least: 4 lines give 88 and 36 give
    // 600. Each astral character counts once, so 68 of them fill 2 lines and three such rows give
    // 24 + 6 * 16 = 120.
    const row rows[] = {
        {std::string(34, 'a'), 74}, {"a\nb\nc", 74},          {"a\nb\nc\nd", 88},
        {seventy, 74},              {seventy + "\n\n", 104},   {std::string(36 * 34, 'a'), 600},
        {"abc\n", 74},              {astral + "\n" + astral + "\n" + astral, 120},
    };
    for (const row& r : rows) EXPECT_EQ(note_box_height(r.text), r.h) << r.text.size();
}

}  // namespace
}  // namespace qiro::xlsx_export
