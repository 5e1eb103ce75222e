#include "read_values.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace exchange::detail {

std::string float_display(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char sci[40];
    auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    const char* p = sci;
    std::string out;
    if (*p == '-') out.push_back('-'), ++p;
    std::string digits;
    while (p < r.ptr && *p != 'e') {
        if (*p != '.') digits.push_back(*p);
        ++p;
    }
    int exp = 0;
    std::from_chars(p + 1 + (p[1] == '+'), r.ptr, exp);
    int point = exp + 1;
    int nd = static_cast<int>(digits.size());
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= nd) {
        out += digits;
        out.append(static_cast<std::size_t>(point - nd), '0');
        out += ".0";
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(point), std::string::npos);
    }
    return out;
}

namespace {

// A text as a debugging display shows it: in double quotes, with quotes,
// backslashes and control characters escaped.
std::string quoted(std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char ch : s) {
        switch (ch) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case 0:
                out += "\\0";
                break;
            default:
                if (ch < 0x20 || ch == 0x7F) {
                    out += "\\u{";
                    if (ch >= 16) out.push_back(hex[ch >> 4]);
                    out.push_back(hex[ch & 15]);
                    out.push_back('}');
                } else {
                    out.push_back(static_cast<char>(ch));
                }
        }
    }
    out.push_back('"');
    return out;
}

std::string number_found(const number& n) {
    switch (n.k) {
        case number::kind::unsigned_int:
            return "integer `" + std::to_string(n.u) + "`";
        case number::kind::signed_int:
            return "integer `" + std::to_string(n.i) + "`";
        default:
            return "floating point `" + float_display(n.f) + "`";
    }
}

}  // namespace

bool describe_found(read_ctx& c, std::string* out) {
    char ch = c.j.peek();
    switch (ch) {
        case '{':
            *out = "map";
            return true;
        case '[':
            *out = "sequence";
            return true;
        case 'n':
            if (!c.j.read_literal("null", 4)) return false;
            *out = "null";
            return true;
        case 't':
            if (!c.j.read_literal("true", 4)) return false;
            *out = "boolean `true`";
            return true;
        case 'f':
            if (!c.j.read_literal("false", 5)) return false;
            *out = "boolean `false`";
            return true;
        case '"': {
            std::string s;
            if (!c.j.read_string(&s)) return false;
            *out = "string " + quoted(s);
            return true;
        }
        case 0:
            return c.j.fail_syntax("EOF while parsing a value");
        default: {
            if (ch != '-' && (ch < '0' || ch > '9')) return c.j.fail_syntax("expected value");
            number n;
            if (!c.j.read_number(&n)) return false;
            *out = number_found(n);
            return true;
        }
    }
}

bool type_error(read_ctx& c, std::string_view expected) {
    const char* at = c.j.pos();
    std::string found;
    if (!describe_found(c, &found)) return false;
    c.j.seek(at);
    return c.fail("invalid type: " + found + ", expected " + std::string(expected));
}

bool rd_uint(read_ctx& c, std::uint64_t max, const char* name, std::uint64_t* v) {
    char ch = c.j.peek();
    if (ch != '-' && (ch < '0' || ch > '9')) return type_error(c, name);
    const char* at = c.j.pos();
    number n;
    if (!c.j.read_number(&n)) return false;
    if (n.k == number::kind::unsigned_int && n.u <= max) {
        *v = n.u;
        return true;
    }
    c.j.seek(at);
    if (n.k == number::kind::floating)
        return c.fail("invalid type: " + number_found(n) + ", expected " + name);
    return c.fail("invalid value: " + number_found(n) + ", expected " + name);
}

bool rd(read_ctx& c, double& v) {
    char ch = c.j.peek();
    if (ch != '-' && (ch < '0' || ch > '9')) return type_error(c, "f64");
    number n;
    if (!c.j.read_number(&n)) return false;
    switch (n.k) {
        case number::kind::unsigned_int:
            v = static_cast<double>(n.u);
            break;
        case number::kind::signed_int:
            v = static_cast<double>(n.i);
            break;
        default:
            v = n.f;
    }
    return true;
}

bool rd(read_ctx& c, bool& v) {
    char ch = c.j.peek();
    if (ch == 't') {
        if (!c.j.read_literal("true", 4)) return false;
        v = true;
        return true;
    }
    if (ch == 'f') {
        if (!c.j.read_literal("false", 5)) return false;
        v = false;
        return true;
    }
    return type_error(c, "a boolean");
}

bool rd(read_ctx& c, std::string& v) {
    if (c.j.peek() != '"') return type_error(c, "a string");
    return c.j.read_string(&v);
}

bool rd(read_ctx& c, json_text& v) {
    if (c.j.peek() != '{') return type_error(c, "a map");
    std::string t;
    if (!c.j.canonical_value(&t)) return false;
    v = json_text::adopt_canonical(std::move(t));
    return true;
}

bool rd_any(read_ctx& c, std::optional<json_text>& v) {
    if (c.j.peek() == 'n') {
        if (!c.j.read_literal("null", 4)) return false;
        v.reset();
        return true;
    }
    std::string t;
    if (!c.j.canonical_value(&t)) return false;
    v = json_text::adopt_canonical(std::move(t));
    return true;
}

bool count_rest(read_ctx& c, std::size_t* n, std::size_t most) {
    const char* at = c.j.pos();
    int depth = c.j.depth();
    *n = 0;
    bool any = true;
    while (any && *n < most) {
        if (!c.j.skip_value()) return false;
        ++*n;
        if (!c.j.next_element(&any)) return false;
    }
    c.j.seek(at);
    c.j.set_depth(depth);
    return true;
}

bool too_long(read_ctx& c, std::size_t seen) {
    std::size_t rest;
    if (!count_rest(c, &rest)) return false;
    return c.fail("invalid length " + std::to_string(seen + rest) + ", expected fewer elements in array");
}

bool parse_index_key(read_ctx& c, std::string_view key, std::uint32_t* out) {
    static const std::string not_number = "invalid value: expected key to be a number in quotes";
    if (key.empty() || (key[0] != '-' && (key[0] < '0' || key[0] > '9'))) return c.fail(not_number);
    // the key's text read as a JSON number, with nothing after it
    read_ctx k(key);
    number n;
    if (!k.j.read_number(&n) || k.j.pos() != key.data() + key.size()) return c.fail(not_number);
    if (n.k == number::kind::unsigned_int && n.u <= UINT32_MAX) {
        *out = static_cast<std::uint32_t>(n.u);
        return true;
    }
    if (n.k == number::kind::floating)
        return c.fail("invalid type: floating point `" + float_display(n.f) + "`, expected u32");
    if (n.k == number::kind::signed_int)
        return c.fail("invalid value: integer `" + std::to_string(n.i) + "`, expected u32");
    return c.fail("invalid value: integer `" + std::to_string(n.u) + "`, expected u32");
}

bool rd(read_ctx& c, std::map<std::string, std::string>& m) {
    m.clear();
    return rd_members(c, [&](std::string_view k) {
        // The key first: reading the value may reuse what k points into.
        std::string key(k), val;
        if (!rd(c, val)) return false;
        m.insert_or_assign(std::move(key), std::move(val));
        return true;
    });
}

}  // namespace exchange::detail
