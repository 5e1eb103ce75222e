/*
 * Splits the attribute bytes of a tag into names and raw values, and answers lookups by local name
 * on top of that. The cursor keeps just the unread tail of the tag: each step cuts one attribute
 * off its front, so a pass goes forward once and copies nothing. The lookups walk a fresh cursor
 * from the start and pass over malformed attributes. The raw lookup answers a view into the
 * caller's bytes, and the decoding one builds its text from that view.
 */
#include "xml/attributes.h"

#include "chars.h"
#include "xml/text.h"
#include "xml/tokenizer.h"

namespace qiro::xml {

using chars::is;

bool attribute_cursor::next_any(attribute& out) {
    const size_t n = rest_.size();
    size_t i = 0;
    while (i < n && is(rest_[i], chars::space)) ++i;
    if (i == n) {
        rest_ = {};
        return false;
    }
    const size_t start = i;
    while (i < n && !is(rest_[i], chars::space) && rest_[i] != '=' && rest_[i] != '"' &&
           rest_[i] != '\'')
        ++i;
    out.name = rest_.substr(start, i - start);
    out.value = {};
    // The name is empty when the bytes begin with '=' or a quote, and is_name refuses an empty
    // name.
    out.malformed = !is_name(out.name);
    size_t j = i;
    while (j < n && is(rest_[j], chars::space)) ++j;
    // Reads the value whose opening quote is at q and returns the index past its closing quote: in
    // a="x", q is 2 and the answer 5. An unclosed value takes the rest and returns n.
    auto quoted_from = [&](size_t q) {
        char mark = rest_[q];
        const char* end = rest_.data() + n;
        const char* at = chars::find_char(rest_.data() + q + 1, end, mark);
        size_t close = at == end ? std::string_view::npos : static_cast<size_t>(at - rest_.data());
        if (close == std::string_view::npos) {
            out.value = rest_.substr(q + 1);
            out.malformed = true;
            return n;
        }
        out.value = rest_.substr(q + 1, close - q - 1);
        return close + 1;
    };
    if (j < n && rest_[j] == '=') {
        ++j;
        while (j < n && is(rest_[j], chars::space)) ++j;
        if (j < n && (rest_[j] == '"' || rest_[j] == '\'')) {
            i = quoted_from(j);
        } else {
            // Unquoted values are not XML.
            size_t k = j;
            while (k < n && !is(rest_[k], chars::space)) ++k;
            out.value = rest_.substr(j, k - j);
            out.malformed = true;
            i = k;
        }
    } else if (j < n && (rest_[j] == '"' || rest_[j] == '\'')) {
        i = quoted_from(j);
        out.malformed = true;
    }
    // Otherwise an attribute written without a value; i stays after its name.
    out.raw = rest_.substr(start, i - start);
    // At least one byte goes here on each call, so the loops over the cursor end.
    rest_.remove_prefix(i);
    return true;
}

bool attribute_cursor::next(attribute& out) {
    while (next_any(out))
        if (!out.malformed) return true;
    return false;
}

std::optional<std::string_view> attr_raw(std::string_view attrs, std::string_view local) {
    attribute_cursor cur(attrs);
    attribute a;
    while (cur.next(a))
        if (local_name(a.name) == local) return a.value;
    return std::nullopt;
}

std::optional<std::string> attr_value(std::string_view attrs, std::string_view local) {
    auto raw = attr_raw(attrs, local);
    if (!raw) return std::nullopt;
    if (is_valid_utf8(*raw)) return unescape_xml(*raw, no_char::replacement);
    // Repair comes first, so what unescaping copies through is already valid UTF-8.
    return unescape_xml(repair_utf8(*raw), no_char::replacement);
}

bool val_flag(std::string_view attrs) {
    auto v = attr_raw(attrs, "val");
    if (!v) return true;
    return !(*v == "0" || *v == "false");
}

}  // namespace qiro::xml
