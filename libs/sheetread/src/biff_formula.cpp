// A stack machine over the tokens: operands push their text, operators and
// function calls pop theirs. Parentheses are tokens of their own, so the
// text comes back as it was written without any precedence rules here.

#include "biff_formula.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "biff_bytes.h"

namespace qiro::sheetread::detail {

namespace {

// Formulas longer than this are damage, not something Excel writes (its own
// limit is 8,192 characters).
constexpr size_t most_text = 65536;

// Counts, not last indexes: a zero-based row or column is on the sheet when it is below them.
struct grid {
    uint32_t rows, cols;
};

grid grid_of(biff_version v) {
    return v == biff_version::biff8 ? grid{65536, 256} : grid{1048576, 16384};
}

// Column letters have no zero digit, hence the c - 1 at each step. Column 27 starts as 28, gives
// B, then A from the remaining 1, and the buffer is written backwards as AB.
void append_col(std::string& out, uint32_t col) {
    char buf[8];
    int n = 0;
    uint32_t c = col + 1;
    while (c > 0 && n < 8) {
        buf[n++] = char('A' + (c - 1) % 26);
        c = (c - 1) / 26;
    }
    while (n > 0) out += buf[--n];
}

// Without a format argument to_chars gives the shortest text that reads back as the same double,
// so 0.1 stays 0.1.
void append_number(std::string& out, double d) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    std::string_view s(buf, size_t(r.ptr - buf));
    // Excel writes exponents as "E+20".
    for (char c : s) out += c == 'e' ? 'E' : c;
}

// A quote inside the text is doubled, so a"b is written as "a""b".
void append_string_literal(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// A reference end point as the token stores it.
struct loc {
    // In the relative forms a relative row or column holds a raw offset here until moved() turns
    // it into a position.
    uint32_t row = 0, col = 0;
    bool row_rel = false, col_rel = false;
};

// One decoder serves one formula. run() reads tokens from c_, while tokens with data outside the
// stream take it from x_, and finished pieces of text wait on st_. A failure sets bad_, which is
// not cleared again and ends the loop in run(), so most helper results need no check there.
class decoder {
  public:
    explicit decoder(const formula_input& in)
        : in_(in), g_(grid_of(in.version)), c_(in.tokens), x_(in.extra) {}
    std::optional<std::string> run();

  private:
    bool b8() const { return in_.version == biff_version::biff8; }
    // An overlong text is still pushed, so the stack keeps its shape, but bad_ stops the loop
    // before another token can build on it.
    void push(std::string s) {
        if (s.size() > most_text) bad_ = true;
        st_.push_back(std::move(s));
    }
    bool pop(std::string& s) {
        if (st_.empty()) return bad_ = true, false;
        s = std::move(st_.back());
        st_.pop_back();
        return true;
    }
    loc read_loc();
    std::pair<loc, loc> read_area();
    loc moved(loc l, bool relative_form) const;
    std::string cell_text(loc l) const;
    std::string area_text(loc a, loc b) const;
    std::optional<std::string> prefix(uint32_t ixti) const;
    bool binary(std::string_view op);
    bool call(std::string_view name, size_t args);
    bool array_constant();
    std::string read_str();

    // Held by reference, so the input must outlive the decoder.
    const formula_input& in_;
    grid g_;
    // The two cursors advance independently; the extra bytes carry no link back to their token, so
    // they have to be consumed in token order.
    byte_cursor c_, x_;
    std::vector<std::string> st_;
    bool bad_ = false;
};

// Both rows first, then both columns with their relative flags.
std::pair<loc, loc> decoder::read_area() {
    loc a, b;
    if (b8()) {
        a.row = c_.u16();
        b.row = c_.u16();
    } else {
        a.row = c_.u32();
        b.row = c_.u32();
    }
    // Each column word packs three things: the column in the low 14 bits, a relative column flag
    // in bit 14 and a relative row flag in bit 15. 0xC002 is column 2, which is C, with both parts
    // relative.
    uint16_t ca = c_.u16(), cb = c_.u16();
    a.col = ca & 0x3FFF;
    b.col = cb & 0x3FFF;
    a.col_rel = ca & 0x4000;
    a.row_rel = ca & 0x8000;
    b.col_rel = cb & 0x4000;
    b.row_rel = cb & 0x8000;
    return {a, b};
}

loc decoder::read_loc() {
    loc l;
    // Unlike an area, a single cell keeps its row next to its column word; the flag bits are the
    // same.
    uint16_t colw;
    if (b8()) {
        l.row = c_.u16();
        colw = c_.u16();
        l.col = colw & 0x3FFF;
    } else {
        l.row = c_.u32();
        colw = c_.u16();
        l.col = colw & 0x3FFF;
    }
    l.col_rel = colw & 0x4000;
    l.row_rel = colw & 0x8000;
    return l;
}

// For the relative forms (shared formulas, names) a relative row or column
// is an offset from the formula's cell; Excel wraps it around the sheet.
loc decoder::moved(loc l, bool relative_form) const {
    if (!relative_form) return l;
    if (l.row_rel) {
        // The xls offset is a signed 16-bit number, so 0xFFFF means one row up.
        int64_t off = b8() ? int64_t(int16_t(uint16_t(l.row))) : int64_t(int32_t(l.row));
        // The remainder keeps the sign of the dividend, so a negative result needs one sheet
        // height added. In xls, row 0 with offset -1 gives -1 and then 65535, the last row.
        int64_t r = (int64_t(in_.row) + off) % int64_t(g_.rows);
        l.row = uint32_t(r < 0 ? r + g_.rows : r);
    }
    if (l.col_rel) {
        // The sign sits in a different bit for each kind: xls uses the low byte, where 0xFF is -1,
        // and xlsb uses 14 bits, where 0x3FFF less 0x4000 is -1.
        int64_t off = b8() ? int64_t(int8_t(uint8_t(l.col))) : int64_t(l.col & 0x2000 ? int32_t(l.col) - 0x4000 : int32_t(l.col));
        int64_t c = (int64_t(in_.col) + off) % int64_t(g_.cols);
        l.col = uint32_t(c < 0 ? c + g_.cols : c);
    }
    return l;
}

std::string decoder::cell_text(loc l) const {
    std::string s;
    // A position off the sheet becomes an error text in the formula instead of failing the whole
    // decode.
    if (l.row >= g_.rows || l.col >= g_.cols) return "#REF!";
    append_cell(s, l.row, l.col, !l.row_rel, !l.col_rel);
    return s;
}

std::string decoder::area_text(loc a, loc b) const {
    std::string s;
    if (a.row >= g_.rows || b.row >= g_.rows || a.col >= g_.cols || b.col >= g_.cols) return "#REF!";
    // An area over the full height is written as columns, $A:$C. The row flags must agree, because
    // this form has no place to show them; otherwise the full form below is used. Being tested
    // first, it also takes an area that covers the whole sheet.
    if (a.row == 0 && b.row == g_.rows - 1 && a.row_rel == b.row_rel) {
        if (!a.col_rel) s += '$';
        append_col(s, a.col);
        s += ':';
        if (!b.col_rel) s += '$';
        append_col(s, b.col);
        return s;
    }
    // The same for full width: rows 2 to 4 become 3:5, or $3:$5 when absolute.
    if (a.col == 0 && b.col == g_.cols - 1 && a.col_rel == b.col_rel) {
        if (!a.row_rel) s += '$';
        s += std::to_string(a.row + 1);
        s += ':';
        if (!b.row_rel) s += '$';
        s += std::to_string(b.row + 1);
        return s;
    }
    append_cell(s, a.row, a.col, !a.row_rel, !a.col_rel);
    s += ':';
    append_cell(s, b.row, b.col, !b.row_rel, !b.col_rel);
    return s;
}

std::optional<std::string> decoder::prefix(uint32_t ixti) const {
    if (!in_.names) return std::nullopt;
    return in_.names->sheet_prefix(ixti);
}

bool decoder::binary(std::string_view op) {
    std::string b, a;
    // The right operand was pushed last, so it comes off first: 5, 3 and minus give 5-3.
    if (!pop(b) || !pop(a)) return false;
    a += op;
    a += b;
    push(std::move(a));
    return true;
}

bool decoder::call(std::string_view name, size_t args) {
    if (args > st_.size()) return bad_ = true, false;
    std::string s(name);
    s += '(';
    // Arguments are read from the deepest up, which is the order they were written in; with args
    // at 0 the result is just the name and an empty pair of parentheses.
    for (size_t i = st_.size() - args; i < st_.size(); ++i) {
        if (i > st_.size() - args) s += ',';
        s += st_[i];
        // Tested after each argument, so many long arguments cannot pile up into a huge string
        // before push() looks at the size.
        if (s.size() > most_text) return bad_ = true, false;
    }
    s += ')';
    st_.resize(st_.size() - args);
    push(std::move(s));
    return true;
}

std::string decoder::read_str() {
    std::string s;
    // The xls form has a one-byte count and a flags byte whose low bit selects two-byte units; the
    // xlsb form has a two-byte count and is UTF-16. The counts are in units, hence the doubling
    // for bytes.
    if (b8()) {
        uint8_t n = c_.u8();
        uint8_t flags = c_.u8();
        if (flags & 1) {
            append_utf16(s, c_.take(size_t(n) * 2));
        } else {
            append_latin1(s, c_.take(n));
        }
    } else {
        uint16_t n = c_.u16();
        append_utf16(s, c_.take(size_t(n) * 2));
    }
    return s;
}

// The constant's values follow the token stream, in the extra bytes.
bool decoder::array_constant() {
    uint64_t cols, rows;
    // In xls the columns come first and both counts are stored less one: bytes 01 02 00 mean 2
    // columns by 3 rows.
    if (b8()) {
        cols = uint64_t(x_.u8()) + 1;
        rows = uint64_t(x_.u16()) + 1;
    } else {
        // Whole counts here, rows first. They are held in 64 bits, so the product of two 32-bit
        // counts cannot overflow in the check below.
        rows = x_.u32();
        cols = x_.u32();
    }
    // Each value takes at least one byte: a count past the bytes is damage.
    if (x_.bad() || rows == 0 || cols == 0 || rows * cols > x_.left()) return bad_ = true, false;
    std::string s = "{";
    for (uint64_t r = 0; r < rows; ++r) {
        if (r) s += ';';
        for (uint64_t k = 0; k < cols; ++k) {
            if (k) s += ',';
            uint8_t type = x_.u8();
            if (b8()) {
                switch (type) {
                    // Apart from strings, an xls value fills eight bytes after its type, so the
                    // one-byte values skip seven more. An empty value writes nothing between its
                    // separators.
                    case 0x00: x_.skip(8); break;
                    case 0x01: append_number(s, x_.f64()); break;
                    case 0x02: {
                        uint16_t n = x_.u16();
                        uint8_t flags = x_.u8();
                        std::string t;
                        if (flags & 1) append_utf16(t, x_.take(size_t(n) * 2));
                        else append_latin1(t, x_.take(n));
                        append_string_literal(s, t);
                        break;
                    }
                    case 0x04: s += x_.u8() ? "TRUE" : "FALSE"; x_.skip(7); break;
                    case 0x10: {
                        auto e = biff_error_text(x_.u8());
                        x_.skip(7);
                        if (!e) return bad_ = true, false;
                        s += *e;
                        break;
                    }
                    default: return bad_ = true, false;
                }
            } else {
                // The type codes differ from xls, 0x00 being a number here, and short values have
                // no padding after them.
                switch (type) {
                    case 0x00: append_number(s, x_.f64()); break;
                    case 0x01: {
                        uint16_t n = x_.u16();
                        std::string t;
                        append_utf16(t, x_.take(size_t(n) * 2));
                        append_string_literal(s, t);
                        break;
                    }
                    case 0x02: s += x_.u8() ? "TRUE" : "FALSE"; break;
                    case 0x04: {
                        auto e = biff_error_text(x_.u8());
                        if (!e) return bad_ = true, false;
                        s += *e;
                        break;
                    }
                    default: return bad_ = true, false;
                }
            }
            // Needed on each value: a cursor past its end keeps giving zeros, and zero is a valid
            // type, so the loop would otherwise go on writing values that are not there.
            if (x_.bad() || s.size() > most_text) return bad_ = true, false;
        }
    }
    s += '}';
    push(std::move(s));
    return true;
}

// Handles one token per turn. Tokens carry no length, so each case must consume exactly its own
// operand bytes or the next byte is misread as a token; an unknown token therefore ends the
// decode. For A1*2 the stack holds A1, then A1 and 2, then A1*2.
std::optional<std::string> decoder::run() {
    while (!bad_ && c_.left() > 0) {
        uint8_t ptg = c_.u8();
        if (ptg >= 0x03 && ptg <= 0x11) {
            static constexpr const char* ops[] = {"+", "-", "*", "/", "^", "&", "<", "<=", "=",
                                                  ">=", ">", "<>", " ", ",", ":"};
            // The table starts at token 0x03, so 0x08 picks entry 5, the & operator.
            binary(ops[ptg - 0x03]);
            continue;
        }
        std::string a;
        switch (ptg) {
            case 0x12:  // unary plus
                if (pop(a)) push("+" + a);
                continue;
            case 0x13:  // unary minus
                if (pop(a)) push("-" + a);
                continue;
            case 0x14:  // percent
                if (pop(a)) push(a + "%");
                continue;
            case 0x15:  // parentheses
                if (pop(a)) push("(" + a + ")");
                continue;
            case 0x16:  // missing argument
                // The empty text holds the argument's place, so call() writes two commas in a row,
                // as in IF(A1,,2).
                push("");
                continue;
            case 0x17:
                push("");
                {
                    std::string s;
                    append_string_literal(s, read_str());
                    st_.back() = std::move(s);
                }
                continue;
            case 0x19: {  // attributes: only SUM's shortcut writes text
                uint8_t grbit = c_.u8();
                uint16_t w = c_.u16();
                // The table skipped here has one more two-byte entry than w says: 3 means 8 bytes.
                if (grbit & 0x04) c_.skip((size_t(w) + 1) * 2);
                if (grbit & 0x10) call("SUM", 1);
                continue;
            }
            case 0x1C: {
                auto e = biff_error_text(c_.u8());
                if (!e) return std::nullopt;
                push(std::string(*e));
                continue;
            }
            case 0x1D:
                push(c_.u8() ? "TRUE" : "FALSE");
                continue;
            case 0x1E:
                // The stored integer is unsigned, 0 to 65535; a minus sign comes from a token of
                // its own.
                push(std::to_string(c_.u16()));
                continue;
            case 0x1F: {
                std::string s;
                double d = c_.f64();
                // Infinity and NaN have no spelling as a formula constant.
                if (!std::isfinite(d)) return std::nullopt;
                append_number(s, d);
                push(std::move(s));
                continue;
            }
            default:
                break;
        }
        if (ptg < 0x20) return std::nullopt;  // ptgExp, data tables, extended tokens
        // Operand tokens come in several classes that differ in the high bits and share a layout;
        // 0x44 and 0x64 both fold to 0x24.
        uint8_t base = uint8_t(0x20 | (ptg & 0x1F));
        switch (base) {
            case 0x20:  // array constant
                // These bytes in the token are filler; the size and the values come from x_.
                c_.skip(b8() ? 7 : 14);
                array_constant();
                break;
            case 0x21: {  // function with a fixed count
                auto f = builtin_function(c_.u16());
                // A negative count marks a function without a fixed number of arguments, so there
                // is no telling how many to pop.
                if (!f || f->args < 0) return std::nullopt;
                call(f->name, size_t(f->args));
                break;
            }
            case 0x22: {  // function with its count
                // The top bit of each field is a flag and not part of the count or the function
                // number.
                size_t n = c_.u8() & 0x7F;
                uint16_t number = c_.u16() & 0x7FFF;
                if (number == 255) {
                    // An add-in or user function: its name is the first argument.
                    if (n == 0 || n > st_.size()) return std::nullopt;
                    // The first argument is the deepest of the n. With MYF, A1 and 2 on the stack
                    // and n at 3, the name is taken out and the other two give MYF(A1,2).
                    std::string name = std::move(st_[st_.size() - n]);
                    st_.erase(st_.begin() + std::ptrdiff_t(st_.size() - n));
                    call(name, n - 1);
                    break;
                }
                auto f = builtin_function(number);
                if (!f) return std::nullopt;
                call(f->name, n);
                break;
            }
            case 0x23: {  // defined name
                uint32_t index = b8() ? c_.u16() : c_.u32();
                // The xls index is followed by two more bytes, which keeps the operand at four
                // bytes in both kinds.
                if (b8()) c_.skip(2);
                auto n = in_.names ? in_.names->name(index) : std::nullopt;
                if (!n) return std::nullopt;
                push(std::move(*n));
                break;
            }
            case 0x24:
            case 0x2C: {  // cell reference; 0x2C relative to the formula's cell
                loc l = moved(read_loc(), base == 0x2C);
                push(cell_text(l));
                break;
            }
            case 0x25:
            case 0x2D: {  // area
                auto [a, b] = read_area();
                push(area_text(moved(a, base == 0x2D), moved(b, base == 0x2D)));
                break;
            }
            case 0x26:  // the area of the reference expression that follows
            case 0x27: {
                // Nothing is pushed, because the tokens of the expression follow in the stream and
                // write the text themselves.
                c_.skip(6);
                if (b8()) {
                    uint16_t n = x_.u16();
                    x_.skip(size_t(n) * 8);
                } else {
                    uint32_t n = x_.u32();
                    // Checked by division before the skip, so a damaged count cannot ask for more
                    // entries than there are bytes.
                    if (n > x_.left() / 16) return std::nullopt;
                    x_.skip(size_t(n) * 16);
                }
                break;
            }
            case 0x28:
            case 0x29:
                c_.skip(b8() && base == 0x28 ? 6 : 2);
                break;
            case 0x2A:
                // A deleted reference still carries its old coordinates, a row and a column word,
                // and twice that for the area below.
                c_.skip(b8() ? 4 : 6);
                push("#REF!");
                break;
            case 0x2B:
                c_.skip(b8() ? 8 : 12);
                push("#REF!");
                break;
            case 0x39: {  // name through a 3-D index
                uint16_t ixti = c_.u16();
                uint32_t index = b8() ? c_.u16() : c_.u32();
                if (b8()) c_.skip(2);
                auto n = in_.names ? in_.names->extern_name(ixti, index) : std::nullopt;
                if (!n) return std::nullopt;
                push(std::move(*n));
                break;
            }
            case 0x3A:
            case 0x3B:
            case 0x3C:
            case 0x3D: {  // 3-D references: the sheet comes from the index
                uint16_t ixti = c_.u16();
                std::string s;
                auto p = prefix(ixti);
                // The coordinates are read even when they will not be written, to leave c_ at the
                // next token. Without a prefix the whole reference becomes #REF!; a deleted one
                // with a known sheet keeps it, as in Sheet1!#REF!.
                if (base == 0x3A || base == 0x3C) {
                    loc l = read_loc();
                    s = p && base == 0x3A ? *p + cell_text(l) : "#REF!";
                    if (p && base == 0x3C) s = *p + "#REF!";
                } else {
                    auto [a, b] = read_area();
                    s = p && base == 0x3B ? *p + area_text(a, b) : "#REF!";
                    if (p && base == 0x3D) s = *p + "#REF!";
                }
                push(std::move(s));
                break;
            }
            default:
                return std::nullopt;
        }
    }
    // Reads past the end gave zeros without stopping, so both cursors are asked here. A sound
    // formula leaves exactly one text; none or several mean the tokens did not fit together.
    if (bad_ || c_.bad() || x_.bad() || st_.size() != 1) return std::nullopt;
    return std::move(st_.back());
}

}  // namespace

// An unknown code gives nothing, and the decoder then gives up on the whole formula.
std::optional<std::string_view> biff_error_text(uint8_t code) {
    switch (code) {
        case 0x00: return "#NULL!";
        case 0x07: return "#DIV/0!";
        case 0x0F: return "#VALUE!";
        case 0x17: return "#REF!";
        case 0x1D: return "#NAME?";
        case 0x24: return "#NUM!";
        case 0x2A: return "#N/A";
        case 0x2B: return "#DATA!";
        default: return std::nullopt;
    }
}

// Row and column are zero-based: row 4, column 2 with only the row absolute is C$5.
void append_cell(std::string& out, uint32_t row, uint32_t col, bool row_abs, bool col_abs) {
    if (col_abs) out += '$';
    append_col(out, col);
    if (row_abs) out += '$';
    // Widened first, so the largest 32-bit row does not wrap to 0.
    out += std::to_string(uint64_t(row) + 1);
}

// Returns the name unchanged when it can stand bare, which lets a caller compare the two to learn
// whether quotes are needed. Otherwise Bob's becomes 'Bob''s'. An empty name or one that starts
// with a digit is quoted too.
std::string quote_sheet_name(std::string_view name) {
    bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (unsigned char c : name) {
        // Bytes from 0x80 up belong to non-ASCII UTF-8 characters and pass as letters.
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '.' || c >= 0x80)) {
            plain = false;
        }
    }
    // A name that reads as a cell reference ("A1", "R1C1") needs quotes too.
    if (plain) {
        size_t i = 0;
        while (i < name.size() && ((name[i] | 0x20) >= 'a' && (name[i] | 0x20) <= 'z')) ++i;
        size_t j = i;
        while (j < name.size() && name[j] >= '0' && name[j] <= '9') ++j;
        // One to three letters and then digits to the end look like a cell: ABC123 is quoted,
        // ABCD1 is not.
        if (i > 0 && i <= 3 && j > i && j == name.size()) plain = false;
        // Setting bit 0x20 folds ASCII case. Looking at two characters alone also quotes names
        // such as Rcv, which does no harm to the reference.
        if (name.size() >= 1 && (name[0] | 0x20) == 'r' && name.size() > 1 &&
            ((name[1] >= '0' && name[1] <= '9') || (name[1] | 0x20) == 'c')) {
            plain = false;
        }
    }
    if (plain) return std::string(name);
    std::string s = "'";
    for (char c : name) {
        if (c == '\'') s += '\'';
        s += c;
    }
    s += '\'';
    return s;
}

// Gives the complete text or nothing, so a caller does not see a half-decoded formula.
std::optional<std::string> decode_formula(const formula_input& in) {
    decoder d(in);
    return d.run();
}

}  // namespace qiro::sheetread::detail
