/*
 * Checks the small parsers that turn attribute text into flags, whole numbers, finite doubles,
 * cell references and ranges, along with short tests on names and shapes. The text parsers are
 * strict: stray spaces, wrong case or trailing characters give no value instead of a guess. The
 * attribute functions find a named attribute in a tag's text and pass its value to such a parser,
 * so a missing attribute and an unreadable one end the same way.
 */
#include "xlsx_package/typed_attributes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qiro::xlsx {
namespace {

TEST(TypedText, FlagsAndWords) {
    // Two columns are needed because most texts are neither: "TRUE", "yes" and the empty text
    // answer no to both questions. A caller can't take "not true" to mean false.
    struct row {
        const char* text;
        bool is_true, is_false;
    } rows[] = {
        {"true", true, false}, {"1", true, false},   {"True", false, false}, {"TRUE", false, false},
        {" 1", false, false},  {"yes", false, false}, {"false", false, true}, {"0", false, true},
        {"", false, false},    {"00", false, false},  {"False", false, false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(is_true_text(r.text), r.is_true) << r.text;
        EXPECT_EQ(is_false_text(r.text), r.is_false) << r.text;
    }
    EXPECT_TRUE(is_value_text("value"));
    EXPECT_FALSE(is_value_text("Value"));
    EXPECT_TRUE(is_none_text("none"));
    EXPECT_FALSE(is_none_text("none "));
}

TEST(TypedText, WholeNumbers) {
    // One column for each width, empty where the value does not fit: 256 is refused by u8 and read
    // by the other three. A plus sign and leading zeros are accepted, a minus sign is not, even in
    // "-0". Overflow depends on the value and not on the length, so 27 digits ending in 1 still
    // give 1 in all four.
    struct row {
        const char* text;
        std::optional<uint64_t> u8, u16, u32, u64;
    } rows[] = {
        {"255", 255, 255, 255, 255},
        {"256", std::nullopt, 256, 256, 256},
        {"+7", 7, 7, 7, 7},
        {"007", 7, 7, 7, 7},
        {"-0", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"1 ", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"1.0", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"++1", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"65536", std::nullopt, std::nullopt, 65536, 65536},
        {"4294967295", std::nullopt, std::nullopt, 4294967295u, 4294967295u},
        {"4294967296", std::nullopt, std::nullopt, std::nullopt, 4294967296u},
        {"18446744073709551615", std::nullopt, std::nullopt, std::nullopt, 18446744073709551615u},
        {"18446744073709551616", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"000000000000000000000000001", 1, 1, 1, 1},
    };
    // Brings the narrower results to the type of the table's columns, keeping "no value" as it is.
    // parse_u64_text already has that type and is compared directly.
    auto widen = [](auto v) -> std::optional<uint64_t> {
        if (!v) return std::nullopt;
        return static_cast<uint64_t>(*v);
    };
    for (const auto& r : rows) {
        EXPECT_EQ(widen(parse_u8_text(r.text)), r.u8) << r.text;
        EXPECT_EQ(widen(parse_u16_text(r.text)), r.u16) << r.text;
        EXPECT_EQ(widen(parse_u32_text(r.text)), r.u32) << r.text;
        EXPECT_EQ(parse_u64_text(r.text), r.u64) << r.text;
    }
}

TEST(TypedText, NumbersAreFinite) {
    // Digits may be missing on one side of the point but not on both: ".5" and "5." are read, "."
    // is not. Too small and too large are treated differently: 1e-400 becomes 0, while 1e400 is
    // refused because it would be infinite.
    struct row {
        const char* text;
        std::optional<double> value;
    } rows[] = {
        {"1e3", 1000.0},  {"-2.5", -2.5},  {"+.5", 0.5},    {"5.", 5.0},     {"1E-2", 0.01},
        {"0", 0.0},       {"007.50", 7.5}, {"1e+2", 100.0}, {"1e-400", 0.0}, {" 12", std::nullopt},
        {"12 ", std::nullopt}, {".", std::nullopt}, {"", std::nullopt}, {"e3", std::nullopt},
        {"1e", std::nullopt}, {"1,5", std::nullopt}, {"0x10", std::nullopt}, {"--1", std::nullopt},
        // Spelt as numbers, but never finite: refused.
        {"INF", std::nullopt}, {"-infinity", std::nullopt}, {"NaN", std::nullopt},
        {"nan(1)", std::nullopt}, {"1e400", std::nullopt}, {"-1e309", std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(parse_number_text(r.text), r.value) << r.text;
    // The largest finite double must still pass, so the overflow check may not cut in early.
    EXPECT_EQ(parse_number_text("1.7976931348623157e308"), std::numeric_limits<double>::max());
}

TEST(TypedAttributes, NamedAttributes) {
    // One tag text serves all the checks below. Its values are picked to fail in different ways:
    // wrong case in b, a leading space in bad, and no finite value in inf and nan.
    std::string_view tag = " a=\"1\" b=\"TRUE\" r:descending=\"true\" ht=\"1e3\" bad=\" 12\" "
                           "inf=\"inf\" nan=\"NaN\" neg=\"-0.25\"";
    EXPECT_TRUE(bool_attr(tag, "a"));
    EXPECT_FALSE(bool_attr(tag, "b"));
    EXPECT_FALSE(bool_attr(tag, "missing"));
    // The attribute is written r:descending and still found, so the prefix is left out of the
    // comparison.
    EXPECT_TRUE(descending_attr(tag));
    EXPECT_FALSE(descending_attr(" x=\"1\""));
    auto ht = number_attr(tag, "ht");
    EXPECT_TRUE(ht.read);
    EXPECT_EQ(ht.value, 1000.0);
    // number_attr reports failure through its read flag and finite_number_attr through an empty
    // result; both must agree for all four names.
    for (const char* name : {"bad", "inf", "nan", "missing"}) {
        EXPECT_FALSE(number_attr(tag, name).read) << name;
        EXPECT_FALSE(finite_number_attr(tag, name)) << name;
    }
    EXPECT_EQ(finite_number_attr(tag, "neg"), -0.25);
    // Positions count from zero with the column first: C is 2 and row 7 is 6. The form with dollar
    // signs is refused here, though autofilter_ref accepts it.
    EXPECT_EQ(cell_ref_text("C7"), (import::cell_pos{2, 6}));
    EXPECT_FALSE(cell_ref_text("$C$7"));
    EXPECT_EQ(range_list_text("A1 B2")->size(), 2u);
}

TEST(TypedAttributes, AutofilterRef) {
    auto f = autofilter_ref(" ref=\"$B$2:A10\"");
    ASSERT_TRUE(f);
    // The corners are given crosswise and get sorted: columns B and A become 0 to 1, rows 2 and 10
    // become 1 to 9. The rect holds left, top, right, bottom.
    EXPECT_EQ(f->range, (exchange::rect{0, 1, 1, 9}));
    EXPECT_TRUE(f->columns.empty());
    EXPECT_FALSE(f->sort);
    // A list of two ranges is refused as a whole, not cut down to its first range.
    EXPECT_FALSE(autofilter_ref(" ref=\"A1:B2 C3\""));
    EXPECT_FALSE(autofilter_ref(" ref=\"\""));
    EXPECT_FALSE(autofilter_ref(""));
}

TEST(SmallTests, SettingValues) {
    // A value passes with up to 64 characters from ASCII letters, digits, the space and a few
    // signs. Quotes, semicolons, angle brackets, tabs and bytes above ASCII fail it, and the empty
    // text passes.
    struct row {
        std::string text;
        bool safe;
    } rows[] = {
        {"pageLayout", true},
        {"130", true},
        {"a .,-_+/:#z", true},
        {"", true},
        {std::string(64, 'a'), true},
        {std::string(65, 'a'), false},
        {"say \"hi\"", false},
        {"a;b", false},
        {"caf\xC3\xA9", false},
        {"tab\t", false},
        {"<x>", false},
    };
    for (const auto& r : rows) EXPECT_EQ(is_safe_setting_value(r.text), r.safe) << r.text;
}

TEST(SmallTests, BuiltinTableStyles) {
    // The number must lie within the range of its family: Light 1 to 21, Medium 1 to 28, Dark 1 to
    // 11. It is read as a whole number, so "+07" passes as 7, but the name before it must match in
    // case and nothing may follow.
    struct row {
        const char* name;
        bool builtin;
    } rows[] = {
        {"TableStyleMedium2", true},    {"TableStyleLight21", true}, {"TableStyleLight1", true},
        {"TableStyleDark11", true},     {"TableStyleMedium28", true}, {"TableStyleLight+07", true},
        {"TableStyleLight22", false},   {"TableStyleMedium0", false}, {"tablestylemedium2", false},
        {"TableStyleDark12", false},    {"TableStyleLight", false},   {"TableStyleMedium-2", false},
        {"TableStyleMedium2 ", false},  {"PivotStyleLight16", false}, {"", false},
    };
    for (const auto& r : rows) EXPECT_EQ(is_builtin_table_style(r.name), r.builtin) << r.name;
}

TEST(SmallTests, NamesAndShapes) {
    EXPECT_TRUE(is_anchor_kind("absoluteAnchor"));
    EXPECT_TRUE(is_anchor_kind("oneCellAnchor"));
    EXPECT_FALSE(is_anchor_kind("twoCellAnchor"));
    EXPECT_EQ(default_icon_set(), "3TrafficLights1");
    // The transparent comparison std::less<> allows a lookup by string view or literal without
    // building a std::string.
    std::map<std::string, std::string, std::less<>> m{{"rId1", "a.xml"}};
    EXPECT_EQ(lookup_text(m, "rId1"), "a.xml");
    EXPECT_FALSE(lookup_text(m, "rId2"));
    // The result is the index of the bracket: "0.00" fills 0 to 3, so it is 4. A color bracket
    // such as [Red] has no "$" and does not count.
    EXPECT_EQ(locale_bracket("0.00[$-409]"), 4u);
    EXPECT_FALSE(locale_bracket("[Red]0"));
    // Exactly eight hex digits are needed, and the text comes back with its case unchanged. Seven
    // digits, a G or no value at all give nothing.
    EXPECT_EQ(argb_only("FFaa00CC"), "FFaa00CC");
    EXPECT_FALSE(argb_only("FFAA00C"));
    EXPECT_FALSE(argb_only("FFAA00CG"));
    EXPECT_FALSE(argb_only(std::nullopt));
    // Only the alphabet and a length of 1 to 256 are checked. The "=" before the 9 passes, so a
    // result is not sure to decode.
    EXPECT_EQ(base64_only("ab+/=9"), "ab+/=9");
    EXPECT_FALSE(base64_only(""));
    EXPECT_FALSE(base64_only("a b"));
    EXPECT_TRUE(base64_only(std::string(256, 'A')));
    EXPECT_FALSE(base64_only(std::string(257, 'A')));
    // The id is compared without regard to case; the second one differs in its last digit, 1 in
    // place of 0.
    EXPECT_TRUE(is_sparkline_ext("{05c60535-1f16-4FD2-b633-f4f36f0b64e0}"));
    EXPECT_FALSE(is_sparkline_ext("{05C60535-1F16-4fd2-B633-F4F36F0B64E1}"));
}

}  // namespace
}  // namespace qiro::xlsx
