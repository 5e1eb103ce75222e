#pragma once
// A command call read from the message text as the page sent it, without
// building a tree of the whole message: a workbook's export call is tens of
// megabytes, and its book is read straight from this text by its own reader.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One member of a JSON object: its key (unescaped) and the raw text of its
// value.
struct TextMember {
    std::string key;
    std::string_view value;
};

// The members of the object that `text` holds, in their order, or none when
// the text is not an object. Values are skipped by their brackets and string
// quotes, not checked: whoever reads a value checks it.
std::optional<std::vector<TextMember>> object_members(std::string_view text);

// {"cmd": NAME, "args": ARGS}: the command name and the raw text of its
// arguments (empty when the call has none); a key given twice keeps its last
// value. None for a message of any other shape.
struct CallText {
    std::string name;
    std::string_view args;
};
std::optional<CallText> scan_call(std::string_view message);

}  // namespace host
