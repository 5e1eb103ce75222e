#pragma once
// Resolving references and escapes on demand. The tokenizer never does it
// by itself; these are the only places where a reference becomes a character.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "xml/tokenizer.h"

namespace qiro::xml {

// The character of one of the five predefined entities ("lt", "gt", "amp",
// "quot", "apos"), or none for any other name.
std::optional<char> predefined_entity(std::string_view name);

// What becomes of a well-formed character reference that names no
// character: zero, a surrogate, a number past U+10FFFF.
enum class no_char : uint8_t {
    as_written,   // left as it stands (unescape_xml) or dropped (reference_text)
    replacement,  // read as U+FFFD, as the package readers take it
};

// The code point of a character reference event's name ("#65", "#x41"), or
// none when it is a surrogate, zero or above U+10FFFF.
std::optional<uint32_t> char_ref_value(std::string_view ref_name);

// The text a reference event stands for: one character for the five entities
// and for character references, none for any other entity. A character
// reference to no character gives none, or U+FFFD when `bad` is replacement.
std::optional<std::string> reference_text(const event& ev, no_char bad = no_char::as_written);

// Appends the UTF-8 form of a code point (no checks beyond the range).
void append_utf8(std::string& out, uint32_t cp);

// `s` with invalid UTF-8 sequences replaced by U+FFFD.
std::string repair_utf8(std::string_view s);
bool is_valid_utf8(std::string_view s);

// XML-escaped text made plain: the five entities and decimal or hexadecimal
// character references ("&#x" with a lower-case x only). Anything else is
// copied as it stands; so is a reference to no character (zero, a surrogate,
// a number above U+10FFFF or one that does not fit 32 bits) unless `bad` is
// replacement, which makes it U+FFFD. One level only: "&amp;amp;" gives "&amp;".
std::string unescape_xml(std::string_view text, no_char bad = no_char::as_written);

// Text escaped for element content ('<', '>', '&').
std::string escape_text(std::string_view text);
// Text escaped for a double-quoted attribute value.
std::string escape_attribute(std::string_view text);

}  // namespace qiro::xml
