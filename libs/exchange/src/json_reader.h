#pragma once
// A strict pull reader over JSON text. It checks the grammar as it goes
// (strings, escapes, UTF-8, numbers, nesting up to 256 levels) and never
// builds a tree; containers are walked with a depth counter and a small bit
// stack, so hostile nesting cannot exhaust the C++ stack.

#include <cstdint>
#include <string>
#include <string_view>

namespace exchange::detail {

inline constexpr int k_max_depth = 256;

// A number as read: integers keep their exact value; anything with a
// fraction, an exponent, or out of 64-bit range is a double.
struct number {
    enum class kind { unsigned_int, signed_int, floating } k;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
};

class json_reader {
  public:
    explicit json_reader(std::string_view text)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

    // ---- position
    const char* pos() const { return p_; }
    void seek(const char* p) { p_ = p; }
    std::uint64_t offset() const { return static_cast<std::uint64_t>(p_ - begin_); }
    std::uint64_t offset_of(const char* p) const { return static_cast<std::uint64_t>(p - begin_); }
    std::string_view text() const { return {begin_, static_cast<std::size_t>(end_ - begin_)}; }

    // ---- syntax failure: set once, with the place it was found
    bool failed() const { return !syntax_.empty(); }
    const std::string& syntax_message() const { return syntax_; }
    std::uint64_t syntax_offset() const { return syntax_at_; }
    bool fail_syntax(const char* what);  // always false

    // ---- tokens
    // The next significant byte, 0 at the end of the text.
    char peek() {
        skip_ws();
        return p_ < end_ ? *p_ : 0;
    }
    void skip_ws() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    bool at_end() {
        skip_ws();
        return p_ == end_;
    }

    // Containers. begin_* consumes the opening bracket (peek() must have
    // shown it) and counts the depth.
    bool begin_object();
    bool begin_array();
    // After a member or an element: true and consumes ',' when another
    // follows, false at the closing bracket (consumed) or on a syntax fault.
    bool next_member(bool* more);
    bool next_element(bool* more);
    // The first member's key, or the closing brace of an empty object.
    bool first_member(bool* any);
    bool first_element(bool* any);
    // Reads a key and its colon. key_view points into the text when the
    // key has no escapes; otherwise into scratch.
    bool read_key(std::string_view* key);

    bool read_string(std::string* out);
    bool read_number(number* out, std::string_view* lexeme = nullptr);
    bool read_literal(const char* word, int len);

    // Skips one value, checking it.
    bool skip_value();
    // Appends the value's canonical compact text.
    bool canonical_value(std::string* out);

    int depth() const { return depth_; }
    void set_depth(int d) { depth_ = d; }

    // Line and column of a byte offset, both from 1.
    void line_col(std::uint64_t offset, std::uint64_t* line, std::uint64_t* col) const;

  private:
    bool string_body(std::string* out, bool* plain);
    bool enter();
    void leave() { --depth_; }
    bool canonical_object(std::string* out);

    const char* begin_;
    const char* p_;
    const char* end_;
    int depth_ = 0;
    std::string syntax_;
    std::uint64_t syntax_at_ = 0;
    std::string scratch_key_;
};

}  // namespace exchange::detail
