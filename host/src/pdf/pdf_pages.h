#pragma once
// Counting the pages of a finished PDF and cutting it down to a job's pages.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <job_protocol/page_ranges.h>

namespace host {

using job_protocol::PageRange;

// Page count, or the failure sentence.
std::variant<std::uint32_t, std::string> count_pdf_pages(const std::string& path);
// Keeps only the pages in `ranges`; answers the number of pages left.
std::variant<std::uint32_t, std::string> cut_pdf_pages(const std::string& path,
                                                       const std::vector<PageRange>& ranges);

}  // namespace host
