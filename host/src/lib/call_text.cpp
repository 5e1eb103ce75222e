/*
 * Splits the text of a JSON object into its members in one forward scan. A Cursor moves over the
 * text, object_members uses it to cut out each key and the raw span of each value, and scan_call
 * picks the command name and arguments from those members. The spans point into the caller's text,
 * so that text must outlive them.
 */
#include "lib/call_text.h"

#include <cstring>

#include "lib/json.h"

namespace host {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct Cursor {
    std::string_view t;
    std::size_t i = 0;

    void space() {
        while (i < t.size() && is_space(t[i])) ++i;
    }
    bool take(char c) {
        space();
        if (i < t.size() && t[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    // Past a string whose opening quote is at i; false when it never closes.
    bool skip_string() {
        ++i;
        for (;;) {
            const void* q = std::memchr(t.data() + i, '"', t.size() - i);
            if (!q) return false;
            std::size_t at = static_cast<const char*>(q) - t.data();
            // The quote closes the string unless an odd run of backslashes
            // stands before it.
            std::size_t back = at;
            while (back > i && t[back - 1] == '\\') --back;
            // Moves past this quote whether or not it closes the string. In "a\"b" the quote at 3
            // follows one backslash, so the search resumes at 4; the quote at 5 follows none, and
            // i ends at 6.
            i = at + 1;
            if ((at - back) % 2 == 0) return true;
        }
    }
    // Past one value: a string, a bracketed object or array (strings inside
    // skipped whole), or a bare word such as a number, true or null.
    bool skip_value() {
        space();
        if (i >= t.size()) return false;
        char c = t[i];
        if (c == '"') return skip_string();
        if (c == '{' || c == '[') {
            std::size_t depth = 0;
            while (i < t.size()) {
                char d = t[i];
                if (d == '"') {
                    if (!skip_string()) return false;
                    continue;
                }
                if (d == '{' || d == '[') ++depth;
                else if (d == '}' || d == ']') {
                    // The value began with a bracket, so depth is at least 1 here and the unsigned
                    // count cannot wrap. Both kinds of bracket share it: [{}] counts 1, 2, 1, 0.
                    if (--depth == 0) {
                        ++i;
                        return true;
                    }
                }
                ++i;
            }
            return false;
        }
        std::size_t start = i;
        while (i < t.size() && !is_space(t[i]) && t[i] != ',' && t[i] != '}' && t[i] != ']') ++i;
        // Fails when no character was taken, as for the missing value in {"a":}.
        return i > start;
    }
};

// The text of a JSON string token, unescaped; none when it does not read.
std::optional<std::string> string_text(std::string_view token) {
    if (token.size() < 2 || token.front() != '"' || token.back() != '"') return std::nullopt;
    std::string_view inner = token.substr(1, token.size() - 2);
    // Only a text with escapes pays for a parse; any other is copied as it stands.
    if (inner.find('\\') == std::string_view::npos) return std::string(inner);
    // With exceptions turned off, a bad escape yields a discarded value, which fails the is_string
    // test below.
    Json j = Json::parse(token, nullptr, false);
    if (!j.is_string()) return std::nullopt;
    return j.get<std::string>();
}

}  // namespace

std::optional<std::vector<TextMember>> object_members(std::string_view text) {
    Cursor c{text};
    if (!c.take('{')) return std::nullopt;
    std::vector<TextMember> out;
    if (!c.take('}')) {
        for (;;) {
            c.space();
            // A key must follow every comma, so {"a":1,} is refused here.
            if (c.i >= text.size() || text[c.i] != '"') return std::nullopt;
            std::size_t k = c.i;
            if (!c.skip_string()) return std::nullopt;
            auto key = string_text(text.substr(k, c.i - k));
            if (!key || !c.take(':')) return std::nullopt;
            c.space();
            std::size_t v = c.i;
            if (!c.skip_value()) return std::nullopt;
            out.push_back({std::move(*key), text.substr(v, c.i - v)});
            if (c.take(',')) continue;
            if (c.take('}')) break;
            return std::nullopt;
        }
    }
    c.space();
    // Anything but white space after the closing brace refuses the whole text.
    if (c.i != text.size()) return std::nullopt;
    return out;
}

std::optional<CallText> scan_call(std::string_view message) {
    auto members = object_members(message);
    if (!members) return std::nullopt;
    std::optional<std::string> name;
    CallText call;
    for (const TextMember& m : *members) {
        if (m.key == "cmd") {
            name = string_text(m.value);
            // A name that is not a string refuses the message at once, even if a later "cmd" would
            // read.
            if (!name) return std::nullopt;
        } else if (m.key == "args") {
            call.args = m.value;
        }
    }
    if (!name) return std::nullopt;
    call.name = std::move(*name);
    return call;
}

}  // namespace host
