/*
 * Runs base64 text through encoder and decoder together, then pins fixed encodings that would
 * expose an error both share. Malformed text has to be refused with an exact reason and without
 * touching the output string. The last test covers cutting a data URL into its head and its
 * payload.
 */
#include "container/base64.h"

#include <gtest/gtest.h>

using namespace qiro::container;

TEST(Base64, RoundTripsEveryLengthAndByte) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes.push_back(char(i));
    // Lengths 0 to 12 go one by one to meet each padding case, then 73, 134, 195 and 256, the last
    // taking in every byte value.
    for (size_t n = 0; n <= bytes.size(); n += (n < 12 ? 1 : 61)) {
        std::string text = base64_encode(bytes.substr(0, n));
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(base64_decoded_size(text), n);
        std::string back;
        ASSERT_TRUE(base64_decode_into(back, text)) << n;
        EXPECT_EQ(back, bytes.substr(0, n));
    }
    EXPECT_EQ(base64_encode("Man"), "TWFu");
    EXPECT_EQ(base64_encode("Ma"), "TWE=");
    EXPECT_EQ(base64_encode("M"), "TQ==");
}

TEST(Base64, RefusesWhatTheStandardDoesNot) {
    struct row {
        const char* text;
        const char* reason;
    };
    // In TR== the R is 17, binary 010001, and its low four bits lie beyond the one decoded byte,
    // so they must be zero. The nine-character row shows that length is judged before the space.
    const row rows[] = {
        {"TWF", "its length is not a multiple of four"},
        {"TQ", "its length is not a multiple of four"},
        {"TW=u", "the character at 2 is not base64"},
        {"T!Fu", "the character at 1 is not base64"},
        {"====", "the character at 0 is not base64"},
        {"TR==", "it has stray bits before its padding"},
        {"TWF=", "it has stray bits before its padding"},
        {"TWFu TWFu", "its length is not a multiple of four"},
    };
    for (const auto& r : rows) {
        std::string out = "kept";
        base64_fault why;
        EXPECT_FALSE(base64_decode_into(out, r.text, &why)) << r.text;
        EXPECT_EQ(why.reason, r.reason) << r.text;
        EXPECT_EQ(out, "kept") << r.text;
    }
}

TEST(Base64, SplitsADataUrlAtTheFirstMarker) {
    auto s = split_data_url("data:text/plain;base64,QQ==;base64,x");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->first, "data:text/plain");
    EXPECT_EQ(s->second, "QQ==;base64,x");
    EXPECT_FALSE(split_data_url("data:text/plain,hello"));
}
