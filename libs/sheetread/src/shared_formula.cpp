// The A1 syntax as far as moving references needs it: string literals,
// quoted sheet names and bracketed parts are copied; a word followed by "("
// (a function), "!" (a sheet) or "[" (a table) is no reference.

#include "shared_formula.h"

#include <optional>

#include "text_util.h"

namespace qiro::sheetread::detail {

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_word_char(char c) {
    return is_letter(c) || is_digit(c) || c == '_' || c == '.' || c == '$' || c == '\\' ||
           static_cast<unsigned char>(c) >= 0x80;
}

struct parsed_col {
    uint32_t col;
    bool abs;
    size_t len;
};

// "$AB" or "AB" at the start of s: 1 to 3 letters within the sheet's columns.
std::optional<parsed_col> read_col(std::string_view s) {
    size_t i = 0;
    bool abs = false;
    if (i < s.size() && s[i] == '$') {
        abs = true;
        ++i;
    }
    uint32_t col = 0;
    size_t start = i;
    while (i < s.size() && is_letter(s[i]) && i - start < 4) {
        char c = s[i] >= 'a' ? char(s[i] - 32) : s[i];
        col = col * 26 + uint32_t(c - 'A' + 1);
        ++i;
    }
    size_t n = i - start;
    if (n == 0 || n > 3 || col > sheet_cols) return std::nullopt;
    return parsed_col{col - 1, abs, i};
}

// "$12" or "12": a row within the sheet.
std::optional<parsed_col> read_row(std::string_view s) {
    size_t i = 0;
    bool abs = false;
    if (i < s.size() && s[i] == '$') {
        abs = true;
        ++i;
    }
    uint64_t row = 0;
    size_t start = i;
    while (i < s.size() && is_digit(s[i]) && i - start < 8) {
        row = row * 10 + uint64_t(s[i] - '0');
        ++i;
    }
    if (i == start || row == 0 || row > sheet_rows) return std::nullopt;
    return parsed_col{uint32_t(row - 1), abs, i};
}

}  // namespace

void shared_formula::flush() {
    if (literal_.empty()) return;
    pieces_.push_back({piece_kind::literal, std::move(literal_), {}, {}});
    literal_.clear();
}

void shared_formula::add_ref(piece p) {
    // "A1" ":" "B2" is one area, so that a part moved off the sheet spoils it whole.
    if (p.kind == piece_kind::cell && literal_ == ":" && !pieces_.empty() &&
        pieces_.back().kind == piece_kind::cell) {
        literal_.clear();
        pieces_.back().kind = piece_kind::area;
        pieces_.back().b = p.a;
        return;
    }
    flush();
    pieces_.push_back(std::move(p));
}

shared_formula::shared_formula(std::string_view f) {
    size_t i = 0;
    while (i < f.size()) {
        char c = f[i];
        if (c == '"' || c == '\'') {
            size_t j = i + 1;
            while (j < f.size()) {
                if (f[j] == c) {
                    if (j + 1 < f.size() && f[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            j = std::min(j + 1, f.size());
            literal_.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        if (c == '[') {
            size_t j = i, depth = 0;
            for (; j < f.size(); ++j) {
                if (f[j] == '[') ++depth;
                if (f[j] == ']' && --depth == 0) break;
            }
            j = std::min(j + 1, f.size());
            literal_.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        if (c == '#') {
            size_t j = error_literal_end(f, i);
            literal_.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        if (is_digit(c) || (c == '$' && i + 1 < f.size() && is_digit(f[i + 1]))) {
            // "1:3" is a range of rows; anything else starting with a digit is a number.
            auto r1 = read_row(f.substr(i));
            if (r1 && i + r1->len < f.size() && f[i + r1->len] == ':') {
                size_t at2 = i + r1->len + 1;
                auto r2 = read_row(f.substr(at2));
                if (r2 && (at2 + r2->len >= f.size() || !is_word_char(f[at2 + r2->len]))) {
                    piece p{piece_kind::rows, {}, {}, {}};
                    p.a.row = r1->col;
                    p.a.row_abs = r1->abs;
                    p.b.row = r2->col;
                    p.b.row_abs = r2->abs;
                    add_ref(std::move(p));
                    i = at2 + r2->len;
                    continue;
                }
            }
            size_t j = i;
            if (f[j] == '$') ++j;
            while (j < f.size() && (is_digit(f[j]) || f[j] == '.')) ++j;
            if (j < f.size() && (f[j] == 'e' || f[j] == 'E')) {
                size_t k = j + 1;
                if (k < f.size() && (f[k] == '+' || f[k] == '-')) ++k;
                if (k < f.size() && is_digit(f[k])) {
                    j = k;
                    while (j < f.size() && is_digit(f[j])) ++j;
                }
            }
            literal_.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        if (is_word_char(c) && !is_digit(c)) {
            size_t j = i;
            while (j < f.size() && is_word_char(f[j])) ++j;
            std::string_view word = f.substr(i, j - i);
            char next = j < f.size() ? f[j] : '\0';
            bool plain = next == '(' || next == '!' || next == '[';
            if (!plain) {
                auto col = read_col(word);
                if (col && col->len < word.size()) {
                    auto row = read_row(word.substr(col->len));
                    if (row && col->len + row->len == word.size()) {
                        piece p{piece_kind::cell, {}, {}, {}};
                        p.a = {col->col, row->col, col->abs, row->abs};
                        add_ref(std::move(p));
                        i = j;
                        continue;
                    }
                } else if (col && col->len == word.size() && next == ':') {
                    size_t at2 = j + 1;
                    size_t k = at2;
                    while (k < f.size() && is_word_char(f[k])) ++k;
                    std::string_view word2 = f.substr(at2, k - at2);
                    auto col2 = read_col(word2);
                    char after = k < f.size() ? f[k] : '\0';
                    if (col2 && col2->len == word2.size() && after != '(' && after != '!' &&
                        after != '[') {
                        piece p{piece_kind::cols, {}, {}, {}};
                        p.a.col = col->col;
                        p.a.col_abs = col->abs;
                        p.b.col = col2->col;
                        p.b.col_abs = col2->abs;
                        add_ref(std::move(p));
                        i = k;
                        continue;
                    }
                }
            }
            literal_.append(word);
            i = j;
            continue;
        }
        literal_.push_back(c);
        ++i;
    }
    flush();
}

namespace {

void col_letters(uint32_t col, std::string& out) {
    char buf[4];
    int n = 0;
    uint32_t v = col + 1;
    while (v > 0 && n < 4) {
        uint32_t rem = (v - 1) % 26;
        buf[n++] = char('A' + rem);
        v = (v - 1) / 26;
    }
    while (n > 0) out.push_back(buf[--n]);
}

bool move(uint32_t v, bool abs, int64_t by, uint32_t limit, uint32_t& out) {
    int64_t moved = abs ? int64_t(v) : int64_t(v) + by;
    if (moved < 0 || moved >= int64_t(limit)) return false;
    out = uint32_t(moved);
    return true;
}

}  // namespace

void shared_formula::write_moved(int64_t drow, int64_t dcol, std::string& out) const {
    for (const piece& p : pieces_) {
        if (p.kind == piece_kind::literal) {
            out.append(p.text);
            continue;
        }
        uint32_t ac = 0, ar = 0, bc = 0, br = 0;
        bool ok = true;
        bool cols = p.kind != piece_kind::rows, rows = p.kind != piece_kind::cols;
        bool two = p.kind != piece_kind::cell;
        if (cols) ok = ok && move(p.a.col, p.a.col_abs, dcol, sheet_cols, ac);
        if (rows) ok = ok && move(p.a.row, p.a.row_abs, drow, sheet_rows, ar);
        if (two && cols) ok = ok && move(p.b.col, p.b.col_abs, dcol, sheet_cols, bc);
        if (two && rows) ok = ok && move(p.b.row, p.b.row_abs, drow, sheet_rows, br);
        if (!ok) {
            out.append("#REF!");
            continue;
        }
        auto write = [&](const end_point& e, uint32_t c, uint32_t r) {
            if (cols) {
                if (e.col_abs) out.push_back('$');
                col_letters(c, out);
            }
            if (rows) {
                if (e.row_abs) out.push_back('$');
                out.append(std::to_string(r + 1));
            }
        };
        write(p.a, ac, ar);
        if (two) {
            out.push_back(':');
            write(p.b, bc, br);
        }
    }
}

}  // namespace qiro::sheetread::detail
