/*
 * Turns references into characters and characters into references, and checks, repairs and writes
 * UTF-8. One parser of character references serves both whole strings and single tokenizer events,
 * so the two agree on what a number means and differ just in how they report a bad one. One
 * decoder of UTF-8 sequences likewise serves both the check and the repair. The functions share no
 * state, and escaping is one loop with a switch for attribute values.
 */
#include "xml/text.h"

namespace qiro::xml {

namespace {

// A character reference's inner text ("#65", "#x41", "#+65") read with the
// rules of unescape_xml: not_ref when it is not of that form, no_character when it
// is but names no character (zero, a surrogate, past U+10FFFF).
struct ref_number {
    enum { not_ref, no_character, ok } state = not_ref;
    uint32_t value = 0;
};

// Accepts '#', an optional lower-case 'x', an optional '+', then at least one digit of the radix.
// "#x41" gives 4 * 16 + 1 = 65; "#X41" is not_ref, since 'X' is no decimal digit.
ref_number reference_number(std::string_view inner) {
    ref_number out;
    if (inner.size() < 2 || inner[0] != '#') return out;
    size_t i = 1;
    int radix = 10;
    if (inner[i] == 'x') {
        radix = 16;
        ++i;
    }
    if (i < inner.size() && inner[i] == '+') ++i;
    if (i == inner.size()) return out;
    uint64_t v = 0;
    bool overflow = false;
    for (; i < inner.size(); ++i) {
        char c = inner[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (radix == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (radix == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return out;
        // Keep reading the digits after an overflow: the form still decides.
        if (!overflow) v = v * radix + d;
        // Once v passes 32 bits it is frozen, so the 64-bit sum cannot wrap however many digits
        // follow.
        if (v > 0xFFFFFFFFull) overflow = true;
    }
    // The form is right from here on, so what is left to decide is whether the number names a
    // character.
    out.state = ref_number::no_character;
    if (overflow || v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return out;
    out.state = ref_number::ok;
    out.value = static_cast<uint32_t>(v);
    return out;
}

constexpr uint32_t replacement_char = 0xFFFD;

// The length of the valid UTF-8 sequence at s[i], or 0.
size_t utf8_sequence(std::string_view s, size_t i) {
    // Bytes are compared as unsigned, because a plain char may be signed and would be negative
    // from 0x80 up.
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    size_t len;
    uint32_t cp;
    // C0 and C1 are left out because they could begin only overlong forms of ASCII; lead bytes
    // above F4 would pass U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    // Each further byte must look like 10xxxxxx and adds six bits: E2 82 AC goes 0x2, 0x82,
    // 0x20AC.
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Refuses values that a shorter sequence could hold, such as E0 80 80, and surrogates, such as
    // ED A0 80 for U+D800.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

}  // namespace

std::optional<char> predefined_entity(std::string_view name) {
    if (name == "lt") return '<';
    if (name == "gt") return '>';
    if (name == "amp") return '&';
    if (name == "quot") return '"';
    if (name == "apos") return '\'';
    return std::nullopt;
}

std::optional<uint32_t> char_ref_value(std::string_view ref_name) {
    auto n = reference_number(ref_name);
    if (n.state != ref_number::ok) return std::nullopt;
    return n.value;
}

std::optional<std::string> reference_text(const event& ev, no_char bad) {
    if (ev.kind == kind::entity_ref) {
        auto c = predefined_entity(ev.name);
        if (!c) return std::nullopt;
        return std::string(1, *c);
    }
    if (ev.kind == kind::char_ref) {
        auto n = reference_number(ev.name);
        // A name that is not of the right form gives none under either setting of `bad`; just a
        // well-formed number can become U+FFFD.
        if (n.state == ref_number::not_ref) return std::nullopt;
        if (n.state == ref_number::no_character && bad == no_char::as_written) return std::nullopt;
        std::string out;
        append_utf8(out, n.state == ref_number::ok ? n.value : replacement_char);
        return out;
    }
    return std::nullopt;
}

// The lead byte tells the length and the rest carry six bits each: U+20AC is written E2 82 AC. A
// surrogate is encoded like any other value, so callers must rule it out first.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        size_t len = utf8_sequence(s, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string repair_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t len = utf8_sequence(s, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            // Moves on by one byte, so that a good sequence right after a bad byte is still found.
            // A cut-off E2 82 therefore becomes two U+FFFD, and the result can be longer than the
            // input.
            ++i;
        } else {
            out.append(s.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string unescape_xml(std::string_view text, no_char bad) {
    size_t amp = text.find('&');
    if (amp == std::string_view::npos) return std::string(text);
    std::string out;
    // The result never outgrows the input: even the shortest reference to no character, "&#0;",
    // has four bytes against three for U+FFFD.
    out.reserve(text.size());
    size_t i = 0;
    while (amp != std::string_view::npos) {
        out.append(text.substr(i, amp - i));
        size_t semi = text.find(';', amp + 1);
        // With no ';' ahead no reference can be complete, so the rest is copied and the work is
        // over.
        if (semi == std::string_view::npos) {
            out.append(text.substr(amp));
            return out;
        }
        std::string_view inner = text.substr(amp + 1, semi - amp - 1);
        if (auto c = predefined_entity(inner)) {
            out += *c;
        } else if (auto n = reference_number(inner); n.state == ref_number::ok) {
            append_utf8(out, n.value);
        } else if (n.state == ref_number::no_character && bad == no_char::replacement) {
            append_utf8(out, replacement_char);
        } else {
            out.append(text.substr(amp, semi - amp + 1));
        }
        // The search goes on behind the ';' in the input and never looks at the output, which
        // keeps "&amp;lt;" at "&lt;".
        i = semi + 1;
        amp = text.find('&', i);
    }
    out.append(text.substr(i));
    return out;
}

namespace {
std::string escape(std::string_view text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                if (attribute) {
                    out += "&quot;";
                    break;
                }
                [[fallthrough]];
            default:
                // Line breaks and tabs in an attribute would be normalised away by a reader.
                if (attribute && (c == '\n' || c == '\r' || c == '\t')) {
                    // Writes both hexadecimal digits of the byte: a line feed, 10, becomes
                    // "&#x0A;".
                    out += "&#x";
                    out += "0123456789ABCDEF"[static_cast<unsigned char>(c) >> 4];
                    out += "0123456789ABCDEF"[c & 15];
                    out += ';';
                } else {
                    out += c;
                }
        }
    }
    return out;
}
}  // namespace

std::string escape_text(std::string_view text) { return escape(text, false); }
std::string escape_attribute(std::string_view text) { return escape(text, true); }

}  // namespace qiro::xml
