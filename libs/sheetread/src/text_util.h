#pragma once
// Small readings of cell texts shared by the readers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "xml/tokenizer.h"

namespace qiro::sheetread::detail {

// A number as a file stores it: optional blanks around, an optional sign,
// digits with a point and an exponent; "inf" and "nan" too.
std::optional<double> parse_number(std::string_view s);
// Plain decimal digits that fit 64 bits.
std::optional<uint64_t> parse_count(std::string_view s);

// The error as the page knows it: Excel's spellings, "#GETTING_DATA" as
// "#DATA!"; any other text stays as written.
std::string_view normal_error(std::string_view s);

// "B7" as (column 1, row 6): 1 to 3 letters, then a row from 1 that fits 32 bits.
std::optional<std::pair<uint32_t, uint32_t>> parse_cell_ref(std::string_view s);

// Appends what a text, CDATA or reference event stands for, line ends as LF.
void append_event_text(std::string& out, const xml::event& ev);

// Office Open XML writes characters XML cannot hold as "_xHHHH_".
void decode_ooxml_escapes(std::string& s);

// The text as valid UTF-8, mended in place only when it is not.
void make_utf8(std::string& s);

// Where an error literal starting at f[at] ("#DIV/0!", "#N/A", "#NAME?") ends:
// its letters, digits, '/' and '_', then a closing '!' or '?' if there is one.
size_t error_literal_end(std::string_view f, size_t at);

// "the part P is damaged at byte N: sentence" from a tokenizer's error.
std::string damaged(std::string_view part, const xml::error& e);

}  // namespace qiro::sheetread::detail
