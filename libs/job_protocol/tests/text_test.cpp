#include "job_protocol/text.h"

#include <gtest/gtest.h>

using namespace job_protocol;

TEST(Utf8Text, ValidityAndReplacement) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes;
        bool valid;
        std::string text;
    } cases[] = {
        {"", true, ""},
        {"plain /in/a.xlsx", true, "plain /in/a.xlsx"},
        {"Été 表1 \xF0\x9F\x93\x84", true, "Été 表1 \xF0\x9F\x93\x84"},
        {"a\xFF"
         "b",
         false, "a" + r + "b"},
        {"\x80\x80", false, r + r},                  // stray continuation bytes, one each
        {"\xE2\x82", false, r},                      // a character cut short: one mark
        {"x\xE2\x82", false, "x" + r},               // cut at the end, as a byte bound cuts it
        {"\xC0\xAF", false, r + r},                  // overlong
        {"\xED\xA0\x80", false, r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", false, r + r + r + r},  // past U+10FFFF
        {"\xF0\x9F\x93"
         "A",
         false, r + "A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
        EXPECT_EQ(utf8_text(c.bytes), c.text) << c.bytes;
    }
}
