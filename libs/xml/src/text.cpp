#include "xml/text.h"

namespace qiro::xml {

namespace {

// The number of a character reference's inner text ("#65", "#x41", "#+65"),
// with the same rules as unescape_xml; none when it is not one.
std::optional<uint32_t> reference_number(std::string_view inner) {
    if (inner.size() < 2 || inner[0] != '#') return std::nullopt;
    size_t i = 1;
    int radix = 10;
    if (inner[i] == 'x') {
        radix = 16;
        ++i;
    }
    if (i < inner.size() && inner[i] == '+') ++i;
    if (i == inner.size()) return std::nullopt;
    uint64_t v = 0;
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
            return std::nullopt;
        v = v * radix + d;
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
    return static_cast<uint32_t>(v);
}

// The length of the valid UTF-8 sequence at s[i], or 0.
size_t utf8_sequence(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    size_t len;
    uint32_t cp;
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
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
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
    return reference_number(ref_name);
}

std::optional<std::string> reference_text(const event& ev) {
    if (ev.kind == kind::entity_ref) {
        auto c = predefined_entity(ev.name);
        if (!c) return std::nullopt;
        return std::string(1, *c);
    }
    if (ev.kind == kind::char_ref) {
        auto cp = char_ref_value(ev.name);
        if (!cp) return std::nullopt;
        std::string out;
        append_utf8(out, *cp);
        return out;
    }
    return std::nullopt;
}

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
            ++i;
        } else {
            out.append(s.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string unescape_xml(std::string_view text) {
    size_t amp = text.find('&');
    if (amp == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (amp != std::string_view::npos) {
        out.append(text.substr(i, amp - i));
        size_t semi = text.find(';', amp + 1);
        if (semi == std::string_view::npos) {
            out.append(text.substr(amp));
            return out;
        }
        std::string_view inner = text.substr(amp + 1, semi - amp - 1);
        if (auto c = predefined_entity(inner)) {
            out += *c;
        } else if (auto cp = reference_number(inner)) {
            append_utf8(out, *cp);
        } else {
            out.append(text.substr(amp, semi - amp + 1));
        }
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
