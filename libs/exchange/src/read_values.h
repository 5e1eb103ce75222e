#pragma once
// Reading the kinds of value the page's records are made of, with the
// refusal texts the page receives. Every reader assigns its target whole.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/book.h"
#include "exchange/json_text.h"
#include "json_out.h"
#include "json_reader.h"

namespace exchange::detail {

struct read_ctx {
    explicit read_ctx(std::string_view text) : j(text) {}
    json_reader j;
    // Objects are walked in ascending key order; only needed to tell which
    // fault comes first, so the fast pass walks them in text order and the
    // book is read again this way once a fault is found.
    bool precise = false;
    // A sheet's cells list this long or longer is kept packed.
    std::size_t pack_from = SIZE_MAX;
    // Cell runs read ahead, by their place in the text, and the next to look for.
    const RunAt* ahead = nullptr;
    std::size_t ahead_count = 0, ahead_next = 0;
    std::string reason;
    std::uint64_t reason_at = 0;

    bool fail(std::string msg) {
        if (reason.empty() && !j.failed()) {
            reason = std::move(msg);
            reason_at = j.offset();
        }
        return false;
    }
    bool failed() const { return !reason.empty() || j.failed(); }
};

// Rust-style display of a double: every digit, no exponent, and ".0" when
// there is no decimal point (as the refusal texts show numbers).
std::string float_display(double v);
// "null", "boolean `true`", "integer `5`", "floating point `2.5`",
// "string \"x\"", "sequence" or "map" for the value at the reader.
bool describe_found(read_ctx& c, std::string* out);
bool type_error(read_ctx& c, std::string_view expected);

bool rd_uint(read_ctx& c, std::uint64_t max, const char* name, std::uint64_t* v);

inline bool rd(read_ctx& c, std::uint32_t& v) {
    std::uint64_t x;
    if (!rd_uint(c, UINT32_MAX, "u32", &x)) return false;
    v = static_cast<std::uint32_t>(x);
    return true;
}
inline bool rd(read_ctx& c, std::uint16_t& v) {
    std::uint64_t x;
    if (!rd_uint(c, UINT16_MAX, "u16", &x)) return false;
    v = static_cast<std::uint16_t>(x);
    return true;
}
inline bool rd(read_ctx& c, std::uint8_t& v) {
    std::uint64_t x;
    if (!rd_uint(c, UINT8_MAX, "u8", &x)) return false;
    v = static_cast<std::uint8_t>(x);
    return true;
}
bool rd(read_ctx& c, double& v);
bool rd(read_ctx& c, bool& v);
bool rd(read_ctx& c, std::string& v);
// An object taken whole (a style or a look).
bool rd(read_ctx& c, json_text& v);
// Any value; null reads as none.
bool rd_any(read_ctx& c, std::optional<json_text>& v);

template <class T>
bool rd(read_ctx& c, std::optional<T>& v) {
    if (c.j.peek() == 'n') {
        if (!c.j.read_literal("null", 4)) return false;
        v.reset();
        return true;
    }
    v.emplace();
    return rd(c, *v);
}

// How many elements are left in the array the reader stands in (on one of
// them), or `most` when at least that many are; the reader is left where it
// was.
bool count_rest(read_ctx& c, std::size_t* n, std::size_t most = SIZE_MAX);

// Counts the elements left in an array (the reader stands on one) and
// reserves room for them, so a list of a million cells is built in place
// instead of being moved at every doubling. The room is not asked for as
// huge pages: while memory is short, getting them cost the host 1.5 to 2.5 s
// of system time for a million cells, against 0.3 s for plain pages.
template <class T>
bool reserve_rest(read_ctx& c, std::vector<T>& v) {
    std::size_t n;
    if (!count_rest(c, &n)) return false;
    v.reserve(v.size() + n);
    return true;
}

template <class T>
bool rd(read_ctx& c, std::vector<T>& v) {
    v.clear();
    if (c.j.peek() != '[') return type_error(c, "a sequence");
    if (!c.j.begin_array()) return false;
    bool any;
    if (!c.j.first_element(&any)) return false;
    while (any) {
        if (v.size() == 1024 && !reserve_rest(c, v)) return false;
        if (!rd(c, v.emplace_back())) return false;
        if (!c.j.next_element(&any)) return false;
    }
    return true;
}

inline bool rd(read_ctx& c, std::vector<bool>& v) {
    v.clear();
    if (c.j.peek() != '[') return type_error(c, "a sequence");
    if (!c.j.begin_array()) return false;
    bool any;
    if (!c.j.first_element(&any)) return false;
    while (any) {
        bool b;
        if (!rd(c, b)) return false;
        v.push_back(b);
        if (!c.j.next_element(&any)) return false;
    }
    return true;
}

// Skips the rest of an array whose first `seen` elements were read, and
// refuses it as too long.
bool too_long(read_ctx& c, std::size_t seen);

template <class T, std::size_t N>
bool rd_fixed(read_ctx& c, std::array<T, N>& v, std::string_view expected) {
    if (c.j.peek() != '[') return type_error(c, expected);
    if (!c.j.begin_array()) return false;
    bool any;
    if (!c.j.first_element(&any)) return false;
    for (std::size_t i = 0; i < N; ++i) {
        if (!any)
            return c.fail("invalid length " + std::to_string(i) + ", expected " +
                          std::string(expected));
        if (!rd(c, v[i])) return false;
        if (!c.j.next_element(&any)) return false;
    }
    if (any) return too_long(c, N);
    return true;
}

template <class T, std::size_t N>
bool rd(read_ctx& c, std::array<T, N>& v) {
    return rd_fixed(c, v, "an array of length " + std::to_string(N));
}
template <std::size_t N>
bool rd(read_ctx& c, std::array<std::string, N>& v) {
    return rd_fixed(c, v, "a tuple of size " + std::to_string(N));
}

// An index-map key: the decimal text of a u32.
bool parse_index_key(read_ctx& c, std::string_view key, std::uint32_t* out);

// The members of an object, each read by `member(key)` with the reader at
// its value: in document order, or when precise in the keys' byte order, each
// key once with its last value.
template <class F>
bool rd_members(read_ctx& c, F&& member) {
    if (c.j.peek() != '{') return type_error(c, "a map");
    if (!c.j.begin_object()) return false;
    bool any;
    if (!c.j.first_member(&any)) return false;
    if (!c.precise) {
        while (any) {
            std::string_view k;
            if (!c.j.read_key(&k)) return false;
            if (!member(k)) return false;
            if (!c.j.next_member(&any)) return false;
        }
        return true;
    }
    std::map<std::string, const char*> at;
    int inner = c.j.depth();
    while (any) {
        std::string_view k;
        if (!c.j.read_key(&k)) return false;
        at.insert_or_assign(std::string(k), c.j.pos());
        if (!c.j.skip_value()) return false;
        if (!c.j.next_member(&any)) return false;
    }
    const char* after = c.j.pos();
    for (const auto& [k, p] : at) {
        c.j.seek(p);
        c.j.set_depth(inner);
        if (!member(std::string_view(k))) return false;
    }
    c.j.seek(after);
    c.j.set_depth(inner - 1);
    return true;
}

template <class V>
bool rd(read_ctx& c, std::map<std::uint32_t, V>& m) {
    m.clear();
    return rd_members(c, [&](std::string_view k) {
        std::uint32_t idx;
        if (!parse_index_key(c, k, &idx)) return false;
        V val;
        if (!rd(c, val)) return false;
        m.insert_or_assign(idx, val);
        return true;
    });
}

bool rd(read_ctx& c, std::map<std::string, std::string>& m);

}  // namespace exchange::detail
