#pragma once
// References of a formula to other workbooks: the n of "[n]Sheet!A1".

#include <cstdint>
#include <string_view>
#include <vector>

namespace qiro::xlsx {

// The external workbook numbers a formula names, in order, repeats included.
// A '[' starts one only at the start, right after the quote that opens a
// quoted sheet name, or after a character that cannot end a name; string
// literals are skipped; 0 and numbers of more than six digits name nothing.
std::vector<uint32_t> external_book_refs(std::string_view formula);

// The same without repeats, in order of first appearance.
std::vector<uint32_t> distinct_external_book_refs(std::string_view formula);

// Whether a code point is a letter or digit of any script.
bool is_letter_or_digit(uint32_t cp);

}  // namespace qiro::xlsx
