/*
 * Pins down the edge cases of attribute lookup, cell range lists, number and column texts, and
 * external workbook references in formulas. Most cases sit in tables of input and expected result,
 * and the loops print the input when a row fails. The tests share only the constant below and can
 * run in any order.
 */
#include "xlsx_package/attributes.h"

#include <gtest/gtest.h>

#include "xlsx_package/external_refs.h"
#include "xlsx_package/ranges.h"

namespace qiro::xlsx {
namespace {

// The UTF-8 bytes of U+FFFD, the replacement character.
const std::string fffd = "\xEF\xBF\xBD";

TEST(PackageAttributes, ValueByLocalName) {
    std::string_view sheet = " name=\"A &amp; B\" sheetId=\"1\" r:id=\"rId7\" e=\"\" x:e=\"2\"";
    // The prefix is ignored but the whole local name must match, so "id" finds r:id and not
    // sheetId. For the same reason, asking for "r:id" finds nothing.
    EXPECT_EQ(attr_value(sheet, "id").value_or("?"), "rId7");
    EXPECT_EQ(attr_value(sheet, "name").value_or("?"), "A & B");
    EXPECT_EQ(attr_value(sheet, "e").value_or("?"), "");  // the first of that local name
    EXPECT_FALSE(attr_value(sheet, "r:id"));
    EXPECT_FALSE(attr_value(sheet, "missing"));
    // Malformed attributes are passed over; references to no character and
    // bad bytes become U+FFFD.
    std::string_view odd = " bad=1 v=\"a&#0;b&#xD800;\" w=\"\xFF\"";
    EXPECT_FALSE(attr_value(odd, "bad"));
    EXPECT_EQ(attr_value(odd, "v").value_or("?"), "a" + fffd + "b" + fffd);
    EXPECT_EQ(attr_value(odd, "w").value_or("?"), fffd);
}

TEST(PackageAttributes, PresenceAndNonzeroWholeNumbers) {
    std::string_view tag = " a=\"\" b=\"x\"";
    // An attribute with an empty value counts as not present here.
    EXPECT_FALSE(any_attr_present(tag, {"a", "missing"}));
    EXPECT_TRUE(any_attr_present(tag, {"a", "b"}));
    // The long rows sit at the edges of a signed 64-bit integer: 9223372036854775807 fits, one
    // more does not, and a number that does not fit counts as no number. Spaces, trailing letters
    // and a decimal point also disqualify a value.
    struct row {
        const char* value;
        bool nonzero;
    } rows[] = {
        {"0", false},   {"+0", false}, {"-", false},  {"12a", false}, {" 5", false},
        {"", false},    {"-0", false}, {"-3", true},  {"+7", true},   {"007", true},
        {"9223372036854775807", true}, {"9223372036854775808", false},
        {"-9223372036854775808", true}, {"99999999999999999999", false}, {"1.0", false},
    };
    for (const auto& r : rows) {
        std::string attrs = " n=\"" + std::string(r.value) + "\"";
        // "m" is not in the tag, so a true result shows that the search goes on to the next name.
        EXPECT_EQ(any_nonzero_int_attr(attrs, {"m", "n"}), r.nonzero) << r.value;
    }
}

TEST(PackageAttributes, LimitedValues) {
    std::string three_bytes;
    // 200 characters of three bytes each make 600 bytes, yet they pass a limit of 255, so the
    // limit does not count bytes.
    for (int i = 0; i < 200; ++i) three_bytes += "\xE2\x82\xAC";
    auto got = attr_value_limited(" v=\"" + three_bytes + "\"", "v", 255);
    EXPECT_EQ(got.what, limited_text::state::value);
    EXPECT_EQ(got.text, three_bytes);
    EXPECT_EQ(attr_value_limited(" v=\"" + std::string(256, 'a') + "\"", "v", 255).what,
              limited_text::state::too_long);
    EXPECT_EQ(attr_value_limited(" v=\"" + std::string(255, 'a') + "\"", "v", 255).what,
              limited_text::state::value);
    // An empty value is reported as absent, the same as a missing attribute.
    EXPECT_EQ(attr_value_limited(" v=\"\"", "v", 255).what, limited_text::state::absent);
    EXPECT_EQ(attr_value_limited("", "v", 255).what, limited_text::state::absent);
    // An escaped character counts as one.
    EXPECT_EQ(attr_value_limited(" v=\"&amp;&amp;\"", "v", 2).what, limited_text::state::value);
}

TEST(PackageAttributes, FindByName) {
    static constexpr std::pair<std::string_view, int> table[] = {{"a", 1}, {"b", 2}, {"a", 3}};
    // When a name repeats, the first entry wins, and the lookup is case-sensitive.
    EXPECT_EQ(find_by_name<int>(table, "a"), 1);
    EXPECT_EQ(find_by_name<int>(table, "b"), 2);
    EXPECT_FALSE(find_by_name<int>(table, "A"));
}

TEST(Sqref, Lists) {
    using rects = std::vector<Rect>;
    // Rectangles are zero-based with the column first: "$B$2:$C$3" is {1, 1, 2, 2}. Corners given
    // in reverse, as in "B2:A1", are put in order. One bad item, as in "A1 B", refuses the whole
    // list.
    struct row {
        std::string text;
        std::optional<rects> expect;
    } rows[] = {
        {"A1 $B$2:$C$3", rects{{0, 0, 0, 0}, {1, 1, 2, 2}}},
        {"B2:A1", rects{{0, 0, 1, 1}}},
        {"  A1\t\nB1  ", rects{{0, 0, 0, 0}, {1, 0, 1, 0}}},
        {"A1\xE3\x80\x80" "B1", rects{{0, 0, 0, 0}, {1, 0, 1, 0}}},  // ideographic space
        {"a1:xfd1048576", rects{{0, 0, 16383, 1048575}}},
        {"A1:B2:C3", std::nullopt},
        {"A0", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"A1 B", std::nullopt},
        {"A1:", std::nullopt},
        {"Sheet1!A1", std::nullopt},
        {"AAAA1", std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(sqref_rects(r.text), r.expect) << r.text;

    std::string thousand;
    // Builds A1 to A1000, each followed by a space. Exactly 1000 ranges are accepted, and the "B1"
    // added further down makes 1001 and is refused.
    for (int i = 0; i < 1000; ++i) thousand += "A" + std::to_string(i + 1) + " ";
    auto got = sqref_rects(thousand);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), 1000u);
    EXPECT_FALSE(sqref_rects(thousand + "B1"));
    EXPECT_TRUE(single_range_only(sqref_rects("C3:D4")));
    EXPECT_FALSE(single_range_only(sqref_rects("C3 D4")));
    EXPECT_FALSE(single_range_only(std::nullopt));
}

TEST(MessageTexts, ColumnsAndThousands) {
    struct col_row {
        uint32_t col;
        // Columns sit on both sides of each change in length: 26 one-letter names end at 25, and
        // 676 two-letter names end at 26 + 676 - 1 = 701. 16383 is the last column of a sheet.
        const char* letters;
    } cols[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
    for (const auto& r : cols) EXPECT_EQ(column_letters(r.col), r.letters) << r.col;
    struct num_row {
        uint64_t n;
        const char* text;
    } nums[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"},
                {18446744073709551615u, "18,446,744,073,709,551,615"}};
    for (const auto& r : nums) EXPECT_EQ(with_thousands(r.n), r.text) << r.n;
}

TEST(ExternalRefs, Formulas) {
    using nums = std::vector<uint32_t>;
    // References are expected in order of appearance, repeats included. Brackets inside string
    // literals, table columns and the number 0 do not count; six digits are accepted and seven are
    // not. In the row with "Sheet 1" and "Sheet-2", an unquoted space is tolerated but a hyphen is
    // not.
    struct row {
        const char* formula;
        nums refs;
    } rows[] = {
        {"=[1]Sheet1!A1+'[2]My sheet'!B2", {1, 2}},
        {"SUM([12]Data!A1:A3,[12]Data!B1)", {12, 12}},
        {"[1]Sheet1!A1", {1}},
        {"=Table1[Col]", {}},
        {"=\"[3]x!\"&A1", {}},
        {"=\"a\"\"[3]x!\"", {}},
        {"[0]Sheet1!A1", {}},
        {"[1234567]S!A1", {}},
        {"[123456]S!A1", {123456}},
        {"=[4]'Odd ''name'''!A1", {4}},
        {"='It''s [5]x'!A1", {}},
        {"=['1]x'!A1", {}},
        {"=[1]Sheet 1!A1 + [2]Sheet-2!A1", {1}},
        {"=[1]S\xC3\xA9" "f!A1", {1}}, // a letter beyond ASCII
        {"=[1]S\xE2\x82\xAC!A1", {}},  // a currency sign is no letter
        {"=[7]Ble\xC3\xA9!A1*Tbl.[9]x!A1", {7}},
        {"=[]S!A1+[x]S!A1+[1]S", {}},
        {"=([3]S!A1)", {3}},
    };
    for (const auto& r : rows) EXPECT_EQ(external_book_refs(r.formula), r.refs) << r.formula;
    // Repeats are removed but the order of first appearance stays, so 12 comes before 3.
    EXPECT_EQ(distinct_external_book_refs("SUM([12]D!A1,[3]E!A1,[12]D!B1)"), (nums{12, 3}));
}

}  // namespace
}  // namespace qiro::xlsx
