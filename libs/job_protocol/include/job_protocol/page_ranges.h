#pragma once
// The page-range syntax of the `pages` option: "1-3,5".
#include <cstdint>
#include <string_view>
#include <vector>

#include "job_protocol/result.h"

namespace job_protocol {

struct PageRange {
    std::uint32_t first = 1;  // counted from 1, both included
    std::uint32_t last = 1;
};

// The ranges in the order written (repeats and overlaps kept), or
// "\"{text}\" is not a page range; write it like 1-3,5".
Result<std::vector<PageRange>> parse_page_ranges(std::string_view text);

}  // namespace job_protocol
