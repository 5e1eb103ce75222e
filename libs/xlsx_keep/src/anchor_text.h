#pragma once
// Small text pieces the drawings capture and the anchor checks share.

#include <cstddef>
#include <string>
#include <string_view>

namespace qiro::xlsx_keep {

// ` name="value"`, the value in its escaped form as read.
void append_attribute(std::string& out, std::string_view name, std::string_view raw_value);
// Where a tag's name ends, searched from the text's second byte: the first
// white space (Unicode's White_Space), '/' or '>'; npos when none comes.
size_t tag_name_end(std::string_view text);
// A document type, an entity reference other than the five predefined ones,
// or text that does not read.
bool has_foreign_entity(std::string_view text);

}  // namespace qiro::xlsx_keep
