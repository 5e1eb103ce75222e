#pragma once
// Paths as bytes and as the text the page sees, and the pieces of a file name
// the lifecycle commands look at. "/" is the only separator.
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The length of the longest prefix of `bytes` that is UTF-8.
std::size_t valid_utf8_prefix(std::string_view bytes);

// `bytes` as UTF-8 text, each part that is not UTF-8 replaced by U+FFFD.
std::string lossy_text(std::string_view bytes);

// The last component, trailing separators ignored; none for a path that ends
// in "..", "." or is only separators.
std::optional<std::string> file_name(std::string_view path);

// The text after the last "." of a file name; none when the name has no "."
// or its only "." is its first character.
std::optional<std::string> extension_of(std::string_view name);

// The file name without its last extension ("Budget" for "Budget.xlsx").
std::optional<std::string> file_stem(std::string_view path);

// The path without its last component ("/" for "/a"); none for "/" and for a
// name without a folder.
std::optional<std::string> parent_folder(std::string_view path);

// Whether `a` and `b` are equal with ASCII letters compared without case.
bool equal_ascii_nocase(std::string_view a, std::string_view b);

}  // namespace host
