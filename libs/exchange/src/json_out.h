#pragma once
// The pieces of compact JSON output shared by the reply writer and its
// counting twin. Every emitter is a template over a sink, so the counting
// sink sees exactly the bytes the text sink writes.

#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace exchange::detail {

// Asks for huge pages behind a large block that is about to be filled for
// the first time; most of the cost of filling a fresh block of hundreds of
// megabytes is page faults.
inline void advise_huge_pages(const void* p, std::size_t n) {
    constexpr std::size_t huge = std::size_t{2} << 20;
    if (n < 4 * huge) return;
    auto first = (reinterpret_cast<std::uintptr_t>(p) + huge - 1) & ~(huge - 1);
    auto last = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(huge - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Resizes a string that is about to be filled. A reply can be hundreds of
// megabytes; backing it with huge pages saves most of the page faults of
// touching it the first time.
inline void resize_for_writing(std::string* s, std::size_t n) {
    constexpr std::size_t huge = std::size_t{2} << 20;
    if (n >= 4 * huge && n > s->capacity()) {
        s->reserve(n);
        advise_huge_pages(s->data(), n);
    }
    s->resize(n);
}

// Appends to a string through a raw cursor: small pieces are copied inline
// instead of through a call per piece. The string holds the text once the
// sink is gone.
class text_sink {
  public:
    explicit text_sink(std::string* out, std::size_t expect = 0) : out_(out) {
        std::size_t used = out->size();
        resize_for_writing(out, used + (expect ? expect : 64));
        cur_ = out->data() + used;
        lim_ = out->data() + out->size();
    }
    ~text_sink() { out_->resize(static_cast<std::size_t>(cur_ - out_->data())); }
    text_sink(const text_sink&) = delete;
    text_sink& operator=(const text_sink&) = delete;

    void put(char c) {
        if (cur_ == lim_) grow(1);
        *cur_++ = c;
    }
    void put(const char* s, std::size_t n) {
        if (static_cast<std::size_t>(lim_ - cur_) < n) grow(n);
        std::memcpy(cur_, s, n);
        cur_ += n;
    }
    void put(std::string_view s) { put(s.data(), s.size()); }

  private:
    void grow(std::size_t n) {
        std::size_t used = static_cast<std::size_t>(cur_ - out_->data());
        std::size_t want = std::max(out_->size() * 2, used + n + 64);
        resize_for_writing(out_, want);
        cur_ = out_->data() + used;
        lim_ = out_->data() + want;
    }
    std::string* out_;
    char* cur_;
    char* lim_;
};

// Adds up what would have been written.
struct count_sink {
    std::uint64_t n = 0;
    void put(char) { ++n; }
    void put(const char*, std::size_t len) { n += len; }
    void put(std::string_view s) { n += s.size(); }
};

// Byte classes for string output: 0 plain, 1 needs an escape, 2 starts or
// continues a multi-byte sequence that must be checked.
// clang-format off
inline constexpr unsigned char k_out_class[256] = {
#define E1 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
#define P0 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
#define U2 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2
    E1, E1,                                             // 0x00-0x1f: control characters
    0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,     // 0x20: '"'
    P0, P0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,     // 0x50: '\\'
    P0, P0,
    U2, U2, U2, U2, U2, U2, U2, U2,                     // 0x80-0xff
#undef E1
#undef P0
#undef U2
};
// clang-format on

// Length of the well-formed UTF-8 sequence at s (1..4), or 0 when the bytes
// there do not start one; *bad is then the length of the maximal ill-formed
// prefix, replaced by one U+FFFD.
inline int utf8_sequence(const unsigned char* s, const unsigned char* end, int* bad) {
    unsigned char c = s[0];
    int need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c == 0xE0) {
        need = 2, lo = 0xA0;
    } else if (c == 0xED) {
        need = 2, hi = 0x9F;  // surrogates are not characters
    } else if (c >= 0xE1 && c <= 0xEF) {
        need = 2;
    } else if (c == 0xF0) {
        need = 3, lo = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
        need = 3;
    } else if (c == 0xF4) {
        need = 3, hi = 0x8F;
    } else {
        *bad = 1;
        return 0;
    }
    for (int i = 1; i <= need; ++i) {
        if (s + i >= end) {
            *bad = i;
            return 0;
        }
        unsigned char d = s[i];
        unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
        if (d < l || d > h) {
            *bad = i;
            return 0;
        }
    }
    return need + 1;
}

// A text as a JSON string: quotes, the short escapes, \u00XX for the other
// control characters, and U+FFFD for bytes that are not UTF-8.
template <class Sink>
inline void emit_string(Sink& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.put('"');
    auto* s = reinterpret_cast<const unsigned char*>(text.data());
    auto* end = s + text.size();
    auto* run = s;
    while (s < end) {
        unsigned char cls = k_out_class[*s];
        if (cls == 0) {
            ++s;
            continue;
        }
        if (cls == 2) {
            int bad = 0;
            int len = utf8_sequence(s, end, &bad);
            if (len) {
                s += len;
                continue;
            }
            out.put(reinterpret_cast<const char*>(run), static_cast<std::size_t>(s - run));
            out.put("\xEF\xBF\xBD", 3);
            s += bad;
            run = s;
            continue;
        }
        out.put(reinterpret_cast<const char*>(run), static_cast<std::size_t>(s - run));
        unsigned char c = *s;
        switch (c) {
            case '"':
                out.put("\\\"", 2);
                break;
            case '\\':
                out.put("\\\\", 2);
                break;
            case '\b':
                out.put("\\b", 2);
                break;
            case '\t':
                out.put("\\t", 2);
                break;
            case '\n':
                out.put("\\n", 2);
                break;
            case '\f':
                out.put("\\f", 2);
                break;
            case '\r':
                out.put("\\r", 2);
                break;
            default: {
                char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                out.put(esc, 6);
            }
        }
        ++s;
        run = s;
    }
    out.put(reinterpret_cast<const char*>(run), static_cast<std::size_t>(s - run));
    out.put('"');
}

// Shortest text that reads back to the same double, always with a decimal
// point or an exponent (64 is "64.0", 1e21 is "1e21"). Not finite: "null".
// Returns the length written into buf (at least 32 bytes).
inline std::size_t format_double(double v, char* buf) {
    if (!std::isfinite(v)) {
        std::memcpy(buf, "null", 4);
        return 4;
    }
    // whole numbers below 1e16 are their digits and ".0"
    if (v == std::trunc(v) && std::fabs(v) < 1e16 && !(v == 0 && std::signbit(v))) {
        char* o = std::to_chars(buf, buf + 24, static_cast<long long>(v)).ptr;
        *o++ = '.';
        *o++ = '0';
        return static_cast<std::size_t>(o - buf);
    }
    char sci[40];
    auto r = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    const char* p = sci;
    const char* e = r.ptr;
    char* o = buf;
    if (*p == '-') *o++ = *p++;
    char digits[20];
    int nd = 0;
    while (p < e && *p != 'e') {
        if (*p != '.') digits[nd++] = *p;
        ++p;
    }
    int exp = 0;
    std::from_chars(p + 1 + (p[1] == '+'), e, exp);
    int point = exp + 1;  // digits before the decimal point
    if (point > -5 && point <= 16) {
        if (point <= 0) {
            *o++ = '0';
            *o++ = '.';
            for (int i = 0; i < -point; ++i) *o++ = '0';
            for (int i = 0; i < nd; ++i) *o++ = digits[i];
        } else if (point >= nd) {
            for (int i = 0; i < nd; ++i) *o++ = digits[i];
            for (int i = nd; i < point; ++i) *o++ = '0';
            *o++ = '.';
            *o++ = '0';
        } else {
            for (int i = 0; i < point; ++i) *o++ = digits[i];
            *o++ = '.';
            for (int i = point; i < nd; ++i) *o++ = digits[i];
        }
    } else {
        *o++ = digits[0];
        if (nd > 1) {
            *o++ = '.';
            for (int i = 1; i < nd; ++i) *o++ = digits[i];
        }
        *o++ = 'e';
        o = std::to_chars(o, o + 8, exp).ptr;
    }
    return static_cast<std::size_t>(o - buf);
}

template <class Sink>
inline void emit_double(Sink& out, double v) {
    char buf[40];
    out.put(buf, format_double(v, buf));
}

template <class Sink>
inline void emit_uint(Sink& out, std::uint64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.put(buf, static_cast<std::size_t>(r.ptr - buf));
}

template <>
inline void emit_uint<count_sink>(count_sink& out, std::uint64_t v) {
    std::uint64_t n = 1;
    while (v >= 10) v /= 10, ++n;
    out.n += n;
}

}  // namespace exchange::detail
