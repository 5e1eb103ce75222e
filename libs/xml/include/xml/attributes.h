#pragma once
// Walking the attribute bytes of a start tag (event::body).

#include <optional>
#include <string>
#include <string_view>

namespace qiro::xml {

struct attribute {
    std::string_view name;   // qualified name as written
    std::string_view value;  // raw value between the quotes, not unescaped
    std::string_view raw;    // the attribute's bytes in the tag
    bool malformed = false;  // no usable name, an unquoted or unterminated value
};

// A cursor over a tag's attributes, in the order they are written.
class attribute_cursor {
  public:
    explicit attribute_cursor(std::string_view attrs) : rest_(attrs) {}
    // The next attribute, malformed ones included; false at the end.
    bool next_any(attribute& out);
    // The next well-formed attribute; an attribute written without a value
    // reads as one with an empty value. False at the end of the tag.
    bool next(attribute& out);

  private:
    std::string_view rest_;
};

// The first attribute whose local name equals `local` (any prefix), its raw
// value decoded as UTF-8 (bad sequences become U+FFFD) and unescaped (a
// reference to no character becomes U+FFFD too); none when absent. An empty
// value gives an empty text.
std::optional<std::string> attr_value(std::string_view attrs, std::string_view local);

// The raw value of the first attribute whose local name equals `local`.
std::optional<std::string_view> attr_raw(std::string_view attrs, std::string_view local);

// A flag element's "val": absent, or anything but "0" and "false", is true.
bool val_flag(std::string_view attrs);

}  // namespace qiro::xml
