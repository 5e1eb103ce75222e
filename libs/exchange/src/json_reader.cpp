/*
 * Reads JSON from a byte range through one forward cursor, p_, checking the syntax as it goes and
 * keeping no tree. A caller opens a container with begin_object or begin_array and asks
 * first_member or first_element whether it is empty. It then alternates values with next_member or
 * next_element until one of them reports the end, calling read_key before each value of an object.
 * The call that consumes the closing bracket also gives back the nesting level. Failures return
 * false after fail_syntax has recorded a message. skip_value and canonical_value are built from
 * the same steps: one checks and discards a value, the other rewrites it in a normal form.
 */
#include "json_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

#include "json_out.h"

namespace exchange::detail {
namespace {

// String input classes: 0 plain ASCII, 1 quote, 2 backslash, 3 control
// character, 4 non-ASCII.
// clang-format off
constexpr unsigned char k_in_class[256] = {
#define C3 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3
#define P0 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
#define U4 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4
    C3, C3,                                             // 0x00-0x1f: control characters
    0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,     // 0x20: '"'
    P0, P0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0,     // 0x50: '\\'
    P0, P0,
    U4, U4, U4, U4, U4, U4, U4, U4,                     // 0x80-0xff
#undef C3
#undef P0
#undef U4
};
// clang-format on

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Zero is a valid digit, so a byte that is no hex digit needs a negative result.
    return -1;
}

// Appends one code point as 1 to 4 bytes, chosen by its range: U+00E9 becomes C3 A9 and U+1F600
// becomes F0 9F 98 80. It does not test for surrogates; string_body has already turned lone ones
// into U+FFFD.
void put_utf8(std::string* out, std::uint32_t cp) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

// Only the first failure is kept, so a later one met while callers unwind cannot hide the original
// place. It returns false so that a caller can record and fail in one statement. Since the
// position is taken here, p_ must already stand where the error should be reported.
bool json_reader::fail_syntax(const char* what) {
    if (syntax_.empty()) {
        std::uint64_t line, col;
        syntax_at_ = offset();
        line_col(syntax_at_, &line, &col);
        syntax_ = std::string(what) + " at line " + std::to_string(line) + " column " +
                  std::to_string(col);
    }
    return false;
}

void json_reader::line_col(std::uint64_t offset, std::uint64_t* line, std::uint64_t* col) const {
    std::uint64_t l = 1;
    const char* line_start = begin_;
    const char* stop = begin_ + std::min<std::uint64_t>(offset, end_ - begin_);
    for (const char* q = begin_; q < stop; ++q) {
        if (*q == '\n') ++l, line_start = q + 1;
    }
    *line = l;
    *col = static_cast<std::uint64_t>(stop - line_start) + 1;
}

bool json_reader::enter() {
    // The test comes before the increment, so depth_ never passes k_max_depth here. That bounds
    // the recursion of canonical_value and the index into the level array in skip_value.
    if (depth_ >= k_max_depth) return fail_syntax("nesting deeper than 256 levels");
    ++depth_;
    return true;
}

// The caller must have seen the opening brace, because the byte is stepped over without a test.
// When the depth limit is hit, p_ stays on the brace.
bool json_reader::begin_object() {
    if (!enter()) return false;
    ++p_;
    return true;
}

bool json_reader::begin_array() {
    if (!enter()) return false;
    ++p_;
    return true;
}

// An empty object is finished here, level included, so next_member must not be called after *any
// comes back false. When it is true, p_ stands on the quote that read_key steps over unchecked.
bool json_reader::first_member(bool* any) {
    char c = peek();
    if (c == '}') {
        ++p_;
        leave();
        *any = false;
        return true;
    }
    if (c == 0) return fail_syntax("EOF while parsing an object");
    if (c != '"') return fail_syntax("key must be a string");
    *any = true;
    return true;
}

bool json_reader::first_element(bool* any) {
    char c = peek();
    if (c == ']') {
        ++p_;
        leave();
        *any = false;
        return true;
    }
    // Any other byte counts as the start of an element; whether it really is one is left to the
    // call that reads the value.
    if (c == 0) return fail_syntax("EOF while parsing a list");
    *any = true;
    return true;
}

// Called once a member's value has been consumed. After a comma it looks one token further, so a
// trailing comma is refused here and p_ is left on the next key's quote. *more is set only on
// success.
bool json_reader::next_member(bool* more) {
    char c = peek();
    if (c == ',') {
        ++p_;
        char d = peek();
        if (d == '}') return fail_syntax("trailing comma");
        if (d == 0) return fail_syntax("EOF while parsing an object");
        if (d != '"') return fail_syntax("key must be a string");
        *more = true;
        return true;
    }
    if (c == '}') {
        ++p_;
        leave();
        *more = false;
        return true;
    }
    if (c == 0) return fail_syntax("EOF while parsing an object");
    return fail_syntax("expected `,` or `}`");
}

bool json_reader::next_element(bool* more) {
    char c = peek();
    if (c == ',') {
        ++p_;
        // Unlike next_member, this rules out only the closing bracket and the end of input. In
        // [1,,2] the second comma passes here and fails when the element is read.
        char d = peek();
        if (d == ']') return fail_syntax("trailing comma");
        if (d == 0) return fail_syntax("EOF while parsing a list");
        *more = true;
        return true;
    }
    if (c == ']') {
        ++p_;
        leave();
        *more = false;
        return true;
    }
    if (c == 0) return fail_syntax("EOF while parsing a list");
    return fail_syntax("expected `,` or `]`");
}

// p_ is just past the opening quote. Decodes into out when given; *plain
// tells whether the body had no escapes (so the raw bytes are the text).
bool json_reader::string_body(std::string* out, bool* plain) {
    *plain = true;
    // run marks the first raw byte not yet copied to out. Plain and valid multi-byte text just
    // moves p_ on, and flush copies the whole stretch when an escape or the closing quote ends it.
    const char* run = p_;
    auto flush = [&] {
        // Without an output string the body is still checked in full, which is what skip_value
        // relies on.
        if (out) out->append(run, static_cast<std::size_t>(p_ - run));
    };
    for (;;) {
        while (p_ < end_ && k_in_class[static_cast<unsigned char>(*p_)] == 0) ++p_;
        if (p_ >= end_) return fail_syntax("EOF while parsing a string");
        unsigned char cls = k_in_class[static_cast<unsigned char>(*p_)];
        if (cls == 1) {
            flush();
            ++p_;
            return true;
        }
        if (cls == 3)
            return fail_syntax("control character (\\u0000-\\u001F) found while parsing a string");
        if (cls == 4) {
            int bad = 0;
            int len = utf8_sequence(reinterpret_cast<const unsigned char*>(p_),
                                    reinterpret_cast<const unsigned char*>(end_), &bad);
            // Input that is not UTF-8 is refused, where emit_string would replace it with U+FFFD.
            // p_ stays on the first byte of the bad sequence.
            if (!len) return fail_syntax("invalid UTF-8 in a string");
            p_ += len;
            continue;
        }
        // an escape
        *plain = false;
        // The text before the backslash has to be copied while p_ is still on it; after the step
        // the backslash itself would be copied too.
        flush();
        ++p_;
        if (p_ >= end_) return fail_syntax("EOF while parsing a string");
        char e = *p_++;
        char put = 0;
        switch (e) {
            case '"':
                put = '"';
                break;
            case '\\':
                put = '\\';
                break;
            case '/':
                put = '/';
                break;
            case 'b':
                put = '\b';
                break;
            case 'f':
                put = '\f';
                break;
            case 'n':
                put = '\n';
                break;
            case 'r':
                put = '\r';
                break;
            case 't':
                put = '\t';
                break;
            case 'u': {
                // Reads four hex digits and moves p_ only when all four are valid, so a failed
                // attempt consumes nothing.
                auto hex4 = [&](std::uint32_t* v) {
                    if (end_ - p_ < 4) return false;
                    std::uint32_t x = 0;
                    for (int i = 0; i < 4; ++i) {
                        int h = hex_value(p_[i]);
                        if (h < 0) return false;
                        x = x * 16 + static_cast<std::uint32_t>(h);
                    }
                    p_ += 4;
                    *v = x;
                    return true;
                };
                std::uint32_t cp;
                if (!hex4(&cp)) return fail_syntax("invalid escape");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    // A high surrogate stands for a character only with the
                    // low one after it; alone it reads as U+FFFD.
                    std::uint32_t lo = 0;
                    const char* save = p_;
                    if (end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
                        p_ += 2;
                        if (hex4(&lo) && lo >= 0xDC00 && lo <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                        } else {
                            p_ = save;
                            cp = 0xFFFD;
                        }
                    } else {
                        cp = 0xFFFD;
                    }
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    cp = 0xFFFD;
                }
                if (out) put_utf8(out, cp);
                run = p_;
                // The character is already written, so this must bypass the push of put below,
                // which would add a zero byte.
                continue;
            }
            default:
                // The switch has already stepped past the unknown letter; going back puts the
                // error on it.
                --p_;
                return fail_syntax("invalid escape");
        }
        if (out) out->push_back(put);
        run = p_;
    }
}

bool json_reader::read_string(std::string* out) {
    if (peek() != '"') return fail_syntax("expected a string");
    ++p_;
    // string_body appends, so old content has to go first. After a failure out may hold the part
    // decoded so far.
    out->clear();
    bool plain;
    return string_body(out, &plain);
}

// The returned view points into the input for a plain key, and into scratch_key_ for one with
// escapes or non-ASCII text. The second kind is overwritten by the next such key, so copy the view
// before reading a value that may contain objects. On success the colon is consumed too.
bool json_reader::read_key(std::string_view* key) {
    // peek() has shown the quote
    ++p_;
    const char* start = p_;
    // fast path: a plain ASCII key
    while (p_ < end_ && k_in_class[static_cast<unsigned char>(*p_)] == 0) ++p_;
    if (p_ < end_ && *p_ == '"') {
        *key = std::string_view(start, static_cast<std::size_t>(p_ - start));
        ++p_;
    } else {
        // The fast scan may have stopped in the middle of the key, and string_body must see the
        // body from its first byte.
        p_ = start;
        scratch_key_.clear();
        bool plain;
        if (!string_body(&scratch_key_, &plain)) return false;
        *key = scratch_key_;
    }
    if (peek() != ':') {
        if (p_ >= end_) return fail_syntax("EOF while parsing an object");
        return fail_syntax("expected `:`");
    }
    ++p_;
    return true;
}

// Scans the number by the JSON grammar while adding up its digits, then picks the narrowest exact
// kind: unsigned, signed, or a double for fractions, exponents and integers that do not fit. The
// lexeme, when asked for, is a view of the input exactly as written.
bool json_reader::read_number(number* out, std::string_view* lexeme) {
    skip_ws();
    const char* start = p_;
    bool neg = false;
    if (p_ < end_ && *p_ == '-') neg = true, ++p_;
    if (p_ >= end_) return fail_syntax("EOF while parsing a value");
    std::uint64_t mag = 0;
    bool overflow = false;
    if (*p_ == '0') {
        ++p_;
        // JSON allows no leading zeros, so 01 is an error and not the number 1.
        if (p_ < end_ && *p_ >= '0' && *p_ <= '9') return fail_syntax("invalid number");
    } else if (*p_ >= '1' && *p_ <= '9') {
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') {
            std::uint64_t d = static_cast<std::uint64_t>(*p_ - '0');
            // Tests before multiplying, since the product would wrap silently.
            // 18446744073709551615 just passes: before its last digit mag is 1844674407370955161,
            // equal to the limit. With a final 6 the limit drops by one and overflow is set. From
            // then on mag is meaningless, and is_float keeps it from being used.
            if (mag > (UINT64_MAX - d) / 10) overflow = true;
            mag = mag * 10 + d;
            ++p_;
        }
    } else {
        return fail_syntax("invalid number");
    }
    bool is_float = overflow;
    if (p_ < end_ && *p_ == '.') {
        ++p_;
        if (p_ >= end_ || *p_ < '0' || *p_ > '9') return fail_syntax("invalid number");
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        is_float = true;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
        ++p_;
        if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
        if (p_ >= end_ || *p_ < '0' || *p_ > '9') return fail_syntax("invalid number");
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        is_float = true;
    }
    if (lexeme) *lexeme = std::string_view(start, static_cast<std::size_t>(p_ - start));
    if (!is_float && !neg) {
        out->k = number::kind::unsigned_int;
        out->u = mag;
        return true;
    }
    // -0 and negatives beyond 64 bits read as doubles, as they would in
    // any reader that keeps integers exact.
    if (!is_float && neg && mag != 0 && mag <= (std::uint64_t{1} << 63)) {
        out->k = number::kind::signed_int;
        // 2^63 has no positive int64_t to negate, so the smallest value is named directly.
        out->i = mag == (std::uint64_t{1} << 63) ? INT64_MIN : -static_cast<std::int64_t>(mag);
        return true;
    }
    out->k = number::kind::floating;
    // The grammar is already checked, so from_chars meets only digits, sign, point and exponent,
    // and range is the one failure left.
    auto r = std::from_chars(start, p_, out->f);
    if (r.ec == std::errc::result_out_of_range) {
        // too small rounds to zero; too large has no double to stand for it
        bool tiny = false;
        for (const char* q = start; q < p_; ++q)
            if (*q == 'e' || *q == 'E') tiny = q[1] == '-';
        // The sign of the exponent decides: 1e-400 becomes zero, while 1e400 is an error placed at
        // the start of the number.
        if (!tiny) {
            p_ = start;
            return fail_syntax("number out of range");
        }
        // from_chars leaves its target unchanged when out of range, so the zero must be stored
        // here, with its sign.
        out->f = neg ? -0.0 : 0.0;
    }
    return true;
}

// len must be the length of word. The byte after the word is not examined: in an array, truex
// passes here and next_element then fails on the x.
bool json_reader::read_literal(const char* word, int len) {
    skip_ws();
    if (end_ - p_ < len || std::memcmp(p_, word, static_cast<std::size_t>(len)) != 0) {
        // step to the first byte that differs, as a reader would see it
        int i = 0;
        while (i < len && p_ + i < end_ && p_[i] == word[i]) ++i;
        p_ += i;
        if (p_ >= end_) return fail_syntax("EOF while parsing a value");
        return fail_syntax("expected ident");
    }
    p_ += len;
    return true;
}

// Walks one complete value with a loop instead of recursion, checking it as strictly as a real
// read. Keys go through read_key, so a key view held in scratch_key_ may not survive this call.
bool json_reader::skip_value() {
    // is_object per open level, relative to where the skip began
    bool is_obj[k_max_depth + 1];
    int base = depth_;
    for (;;) {
        char c = peek();
        bool closed_value = true;
        switch (c) {
            case '{': {
                if (!begin_object()) return false;
                // The level was counted by begin_object just above, so the outermost container
                // uses index 1.
                is_obj[depth_ - base] = true;
                bool any;
                if (!first_member(&any)) return false;
                if (any) {
                    std::string_view k;
                    if (!read_key(&k)) return false;
                    // A member's value comes next, so nothing is complete yet. For an empty object
                    // first_member has already closed the level, and the flag stays true.
                    closed_value = false;
                }
                break;
            }
            case '[': {
                if (!begin_array()) return false;
                is_obj[depth_ - base] = false;
                bool any;
                if (!first_element(&any)) return false;
                if (any) closed_value = false;
                break;
            }
            case '"': {
                ++p_;
                bool plain;
                if (!string_body(nullptr, &plain)) return false;
                break;
            }
            case 't':
                if (!read_literal("true", 4)) return false;
                break;
            case 'f':
                if (!read_literal("false", 5)) return false;
                break;
            case 'n':
                if (!read_literal("null", 4)) return false;
                break;
            case 0:
                return fail_syntax("EOF while parsing a value");
            default: {
                if (c != '-' && (c < '0' || c > '9')) return fail_syntax("expected value");
                number n;
                if (!read_number(&n)) return false;
            }
        }
        if (!closed_value) continue;
        // a value is complete: close the containers it ends
        while (depth_ > base) {
            bool more;
            if (is_obj[depth_ - base]) {
                if (!next_member(&more)) return false;
                if (more) {
                    std::string_view k;
                    if (!read_key(&k)) return false;
                    break;
                }
            } else {
                if (!next_element(&more)) return false;
                if (more) break;
            }
        }
        // Back at the starting depth, the value is done. After a break the depth is still greater,
        // so the loop goes on.
        if (depth_ == base) return true;
    }
}

bool json_reader::canonical_object(std::string* out) {
    // members by key, the last occurrence of a key winning, in byte order
    std::vector<std::pair<std::string, std::string>> members;
    bool any;
    if (!first_member(&any)) return false;
    while (any) {
        std::string_view k;
        if (!read_key(&k)) return false;
        // The copy is needed because a nested object inside the value may overwrite scratch_key_,
        // which k can point into.
        std::string key(k);
        std::string val;
        if (!canonical_value(&val)) return false;
        members.emplace_back(std::move(key), std::move(val));
        if (!next_member(&any)) return false;
    }
    // Stability keeps equal keys in input order, so the last of each group is the latest one.
    // {"b":1,"a":2,"b":3} sorts to a:2, b:1, b:3 and comes out as {"a":2,"b":3}.
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    out->push_back('{');
    bool first = true;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i + 1].first == members[i].first) continue;
        // The index cannot decide on the comma, because the leading members may have been skipped
        // as duplicates.
        if (!first) out->push_back(',');
        first = false;
        {
            // The sink keeps out longer than its text until its destructor trims it. The inner
            // block ends it before the colon is added, which would otherwise land behind the
            // padding and be cut off.
            text_sink s{out};
            emit_string(s, members[i].first);
        }
        out->push_back(':');
        out->append(members[i].second);
    }
    out->push_back('}');
    return true;
}

// Appends the value without spaces between tokens, with strings escaped in one uniform way and
// object keys sorted. Array elements are written as they are read, so a failure can leave partial
// text in out.
bool json_reader::canonical_value(std::string* out) {
    char c = peek();
    switch (c) {
        case '{':
            if (!begin_object()) return false;
            return canonical_object(out);
        case '[': {
            if (!begin_array()) return false;
            out->push_back('[');
            bool any;
            if (!first_element(&any)) return false;
            bool first = true;
            while (any) {
                if (!first) out->push_back(',');
                first = false;
                if (!canonical_value(out)) return false;
                if (!next_element(&any)) return false;
            }
            out->push_back(']');
            return true;
        }
        case '"': {
            std::string s;
            if (!read_string(&s)) return false;
            text_sink sink{out};
            emit_string(sink, s);
            return true;
        }
        case 't':
            if (!read_literal("true", 4)) return false;
            out->append("true");
            return true;
        case 'f':
            if (!read_literal("false", 5)) return false;
            out->append("false");
            return true;
        case 'n':
            if (!read_literal("null", 4)) return false;
            out->append("null");
            return true;
        case 0:
            return fail_syntax("EOF while parsing a value");
        default: {
            if (c != '-' && (c < '0' || c > '9')) return fail_syntax("expected value");
            number n;
            std::string_view lex;
            if (!read_number(&n, &lex)) return false;
            // Numbers keep their spelling, so 1, 1.0 and 1e0 stay different in the result and no
            // digits are lost to rounding.
            out->append(lex);
            return true;
        }
    }
}

}  // namespace exchange::detail
