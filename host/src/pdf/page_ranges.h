#pragma once
// Page ranges of a conversion job ("1-3,5") and cutting a PDF down to them.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace host {

struct PageRange {
    std::uint32_t first = 1;  // one-based, inclusive
    std::uint32_t last = 1;
};

// Ranges or the failure sentence: "\"{text}\" is not a page range; write it like 1-3,5".
std::variant<std::vector<PageRange>, std::string> parse_page_ranges(const std::string& text);

// Page count, or the failure sentence.
std::variant<std::uint32_t, std::string> count_pdf_pages(const std::string& path);
// Keeps only the pages in `ranges`; answers the number of pages left.
std::variant<std::uint32_t, std::string> cut_pdf_pages(const std::string& path,
                                                       const std::vector<PageRange>& ranges);

}  // namespace host
