/*
 * Runs parse_page_ranges over a table of texts and compares either the ranges, in the order
 * written, or the refusal.
 */
#include "job_protocol/page_ranges.h"

#include <gtest/gtest.h>

#include <utility>

using namespace job_protocol;

TEST(PageRanges, Parse) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // empty: refused
    } cases[] = {
        {"1-3,5", {{1, 3}, {5, 5}}},
        {"2", {{2, 2}}},
        {" 1 - 2 , 4 ", {{1, 2}, {4, 4}}},
        {" 2 - 4 ", {{2, 4}}},
        {"5,1-3", {{5, 5}, {1, 3}}},
        {"+2", {{2, 2}}},
        {"+1-+3", {{1, 3}}},
        {"2,2,1-4,3", {{2, 2}, {2, 2}, {1, 4}, {3, 3}}},
        {"007", {{7, 7}}},
        {"4294967295", {{4294967295u, 4294967295u}}},
        {"1-4294967295", {{1, 4294967295u}}},
        {"\t1\n", {{1, 1}}},
        {"0", {}},
        {"0-2", {}},
        {"3-1", {}},
        {"1,", {}},
        {",2", {}},
        {"1,,2", {}},
        {"", {}},
        {" ", {}},
        {"1-", {}},
        {"-2", {}},
        {"1-2-3", {}},
        {"a", {}},
        {"+", {}},
        {"+-1", {}},
        {"1 2", {}},
        {"4294967296", {}},
        {"99999999999999999999", {}},
        {"1.5", {}},
    };
    for (const auto& c : cases) {
        auto r = parse_page_ranges(c.text);
        // An empty list can stand for a refusal because a successful parse gives at least one
        // range.
        if (c.ranges.empty()) {
            ASSERT_FALSE(r) << c.text;
            // The message quotes the whole text and not the bad piece: "1,,2" appears in full.
            EXPECT_EQ(r.error(),
                      "\"" + std::string(c.text) + "\" is not a page range; write it like 1-3,5");
            continue;
        }
        ASSERT_TRUE(r) << c.text;
        // ASSERT on the size keeps the loop below from reading past the expected ranges.
        ASSERT_EQ(r->size(), c.ranges.size()) << c.text;
        for (std::size_t i = 0; i < r->size(); ++i) {
            // Order and repeats count: "2,2,1-4,3" must give four ranges, neither sorted nor
            // merged.
            EXPECT_EQ(r.value()[i].first, c.ranges[i].first) << c.text;
            EXPECT_EQ(r.value()[i].last, c.ranges[i].second) << c.text;
        }
    }
}
