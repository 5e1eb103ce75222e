#include "xlsx_import/cell_conversion.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "xlsx_package/external_refs.h"
#include "base/quoted.h"

namespace qiro::xlsx_import {

namespace {

using exchange::json_text;
using exchange::XlsxCell;
using sheetread::value_kind;

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != b[i]) return false;
    return true;
}

// Length of the white space character at the start of `s` (ASCII and the
// Unicode space separators), 0 when there is none.
size_t space_at_start(std::string_view s) {
    if (s.empty()) return 0;
    unsigned char c = s[0];
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    if (s.size() >= 2 && c == 0xC2 && (uint8_t(s[1]) == 0x85 || uint8_t(s[1]) == 0xA0)) return 2;
    if (s.size() >= 3) {
        uint8_t b1 = s[1], b2 = s[2];
        if (c == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;
        if (c == 0xE2 && b1 == 0x80 && (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return 3;
        if (c == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;
        if (c == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;
    }
    return 0;
}

size_t space_at_end(std::string_view s) {
    for (size_t n : {size_t(1), size_t(2), size_t(3)}) {
        if (s.size() < n) break;
        if (space_at_start(s.substr(s.size() - n)) == n) return n;
    }
    return 0;
}

std::string_view trim(std::string_view s) {
    while (size_t n = space_at_start(s)) s.remove_prefix(n);
    while (size_t n = space_at_end(s)) s.remove_suffix(n);
    return s;
}

bool is_truth_word(std::string_view t) { return equals_folded(t, "true") || equals_folded(t, "false"); }

// A floating-point number as a text-to-number reading takes it.
bool reads_as_float(std::string_view t) {
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::string_view rest = t.substr(i);
    if (equals_folded(rest, "inf") || equals_folded(rest, "infinity") || equals_folded(rest, "nan"))
        return true;
    size_t digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (is_digit(t[i])) ++digits;
        else if (t[i] == '.' && !point) point = true;
        else break;
    }
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exp_digits = 0;
        while (i < t.size() && is_digit(t[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    return i == t.size();
}

bool is_year_first_date(std::string_view t) {
    if (t.size() != 10) return false;
    for (size_t i = 0; i < 10; ++i) {
        if (i == 4 || i == 7) {
            if (t[i] != '-') return false;
        } else if (!is_digit(t[i])) {
            return false;
        }
    }
    return true;
}

const std::shared_ptr<const json_text>& date_style() {
    static const auto s = std::make_shared<const json_text>(json_text::adopt_canonical(R"({"fmt":"date"})"));
    return s;
}

struct value_cell {
    std::string src;
    std::shared_ptr<const std::string> shared_src;  // in place of src, for a long text
    std::optional<json_text> typed;
    bool date = false;
    bool error = false;
    bool time = false;
};

// Readies the pages of a large block about to be filled the first time, on
// a thread of its own from the block's end while the cells fill it from its
// start: a million cells take some 180 MB, and the kernel's clearing of
// fresh pages costs about as much as filling them. Populating a page leaves
// its bytes as they are, so the two never race; a kernel without the call
// leaves the pages to be made as they are touched. Plain pages: asking for
// huge ones cost seconds of system time while memory was short.
class page_readier {
  public:
    page_readier(void* p, size_t n) {
        constexpr size_t huge = size_t{2} << 20;
        if (n < 4 * huge) return;
        first_ = (reinterpret_cast<uintptr_t>(p) + huge - 1) & ~(huge - 1);
        last_ = (reinterpret_cast<uintptr_t>(p) + n) & ~(huge - 1);
        if (last_ <= first_) return;
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
        }
    }
    ~page_readier() {
        done_.store(true, std::memory_order_relaxed);
        if (thread_.joinable()) thread_.join();
    }
    page_readier(const page_readier&) = delete;
    page_readier& operator=(const page_readier&) = delete;

  private:
    void run() {
        constexpr size_t step = size_t{2} << 20;
        for (uintptr_t at = last_; at > first_ && !done_.load(std::memory_order_relaxed); at -= step)
            if (madvise(reinterpret_cast<void*>(at - step), step, MADV_POPULATE_WRITE) != 0) break;
    }
    uintptr_t first_ = 0, last_ = 0;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// The srcs of the sheet's long texts, made once per text: a text that many
// cells share (a shared string, a repeated cell) is then held once for all
// of them. Short texts live inside the cell's own string and are copied.
class text_srcs {
  public:
    static constexpr size_t shared_from = 16;
    std::shared_ptr<const std::string> get(const sheetread::value& v) {
        auto [it, made] = srcs_.try_emplace(key(v));
        if (made) {
            it->second = std::make_shared<const std::string>(
                v.kind == value_kind::text ? text_cell_src(v.text) : quote_text(v.text));
        }
        return it->second;
    }

  private:
    // Text and ISO cells of one text id make different srcs.
    static uint64_t key(const sheetread::value& v) {
        return (uint64_t(v.kind == value_kind::text) << 32) | v.text_id;
    }
    std::unordered_map<uint64_t, std::shared_ptr<const std::string>> srcs_;
};

// `in_formula`: the cell's formula is kept, so the value is its result and
// needs no src; otherwise the value is the src alone and is not made.
value_cell convert_value(const sheetread::value& v, double base, text_srcs& long_texts,
                         bool in_formula) {
    value_cell out;
    switch (v.kind) {
        case value_kind::empty:
            break;
        case value_kind::integer:
            if (in_formula) out.typed = json_text::integer(v.integer);
            else out.src = std::to_string(v.integer);
            break;
        case value_kind::number:
            if (!in_formula) out.src = number_text(v.number);
            else if (std::isfinite(v.number)) out.typed = json_text::number(v.number);
            break;
        case value_kind::text:
            if (in_formula) break;
            if (v.text.size() >= text_srcs::shared_from) out.shared_src = long_texts.get(v);
            else out.src = text_cell_src(v.text);
            break;
        case value_kind::boolean:
            if (in_formula) out.typed = json_text::boolean(v.truth);
            else out.src = v.truth ? "TRUE" : "FALSE";
            break;
        case value_kind::date_time:
            if (v.duration || std::fabs(v.number) < 1) {
                if (in_formula) out.typed = json_text::number(v.number);
                else out.src = number_text(v.number);
                out.time = true;
            } else {
                double day = v.number - base;
                if (in_formula) out.typed = json_text::number(day);
                else out.src = number_text(day);
                out.date = true;
            }
            break;
        case value_kind::iso_date_time:
        case value_kind::iso_duration: {
            // Read as the day count Excel would hold; what does not read stays text.
            bool date = v.kind == value_kind::iso_date_time;
            if (auto day = date ? iso_date_serial(v.text) : iso_duration_days(v.text)) {
                if (in_formula) out.typed = json_text::number(*day);
                else out.src = number_text(*day);
                (date ? out.date : out.time) = true;
                break;
            }
            if (in_formula) break;
            if (v.text.size() >= text_srcs::shared_from) out.shared_src = long_texts.get(v);
            else out.src = quote_text(v.text);
            break;
        }
        case value_kind::error:
            if (in_formula) out.typed = json_text::error_value(v.text);
            else out.src = std::string(v.text);
            out.error = true;
            break;
    }
    return out;
}

}  // namespace

std::string number_text(double x) {
    if (std::isfinite(x) && std::fabs(x) < 1e15 && x == std::trunc(x)) {
        long long whole = static_cast<long long>(x);
        return std::to_string(whole);  // -0 reads as 0
    }
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

bool is_grouped_number(std::string_view t) {
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
    size_t dot = t.find('.');
    std::string_view whole = t.substr(0, dot);
    if (dot != std::string_view::npos) {
        std::string_view fraction = t.substr(dot + 1);
        if (fraction.empty()) return false;
        for (char c : fraction)
            if (!is_digit(c)) return false;
    }
    size_t groups = 0;
    size_t start = 0;
    while (true) {
        size_t comma = whole.find(',', start);
        std::string_view g = whole.substr(start, comma == std::string_view::npos ? whole.npos : comma - start);
        if (groups == 0 ? (g.empty() || g.size() > 3) : g.size() != 3) return false;
        for (char c : g)
            if (!is_digit(c)) return false;
        ++groups;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return groups >= 2;
}

namespace {

// Reads `n` digits at `i` into `out`.
bool digits_at(std::string_view s, size_t& i, size_t n, int& out) {
    if (i + n > s.size()) return false;
    out = 0;
    for (size_t k = 0; k < n; ++k) {
        if (!is_digit(s[i + k])) return false;
        out = out * 10 + (s[i + k] - '0');
    }
    i += n;
    return true;
}

// Days from 1970-01-01 to a day of the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t y, int m, int d) {
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Seconds with an optional fraction, below `below`.
bool seconds_at(std::string_view s, size_t& i, double below, double& out) {
    size_t start = i;
    while (i < s.size() && (is_digit(s[i]) || s[i] == '.')) ++i;
    if (i == start) return false;
    auto [p, ec] = std::from_chars(s.data() + start, s.data() + i, out);
    return ec == std::errc() && p == s.data() + i && out < below;
}

}  // namespace

std::optional<double> iso_date_serial(std::string_view s) {
    size_t i = 0;
    int y, m, d;
    if (!digits_at(s, i, 4, y) || i >= s.size() || s[i++] != '-' || !digits_at(s, i, 2, m) ||
        i >= s.size() || s[i++] != '-' || !digits_at(s, i, 2, d))
        return std::nullopt;
    static constexpr int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y < 1900 || m < 1 || m > 12 || d < 1 || d > month_days[m - 1] || (m == 2 && d == 29 && !leap))
        return std::nullopt;
    double time = 0;
    if (i < s.size() && s[i] == 'T') {
        ++i;
        int h, mi;
        double sec = 0;
        if (!digits_at(s, i, 2, h) || i >= s.size() || s[i++] != ':' || !digits_at(s, i, 2, mi) || h > 23 || mi > 59)
            return std::nullopt;
        if (i < s.size() && s[i] == ':' && !seconds_at(s, ++i, 60, sec)) return std::nullopt;
        time = (h * 3600.0 + mi * 60.0 + sec) / 86400.0;
    }
    if (i < s.size() && s[i] == 'Z') ++i;  // the clock as written, as Excel shows it
    if (i != s.size()) return std::nullopt;
    int64_t serial = days_from_civil(y, m, d) - days_from_civil(1899, 12, 30);
    // Excel counts a 29 February 1900 that never was, so its days before it are one lower.
    if (serial < 61) --serial;
    return double(serial) + time;
}

std::optional<double> iso_duration_days(std::string_view s) {
    size_t i = 0;
    bool negative = i < s.size() && s[i] == '-';
    if (negative) ++i;
    if (i >= s.size() || s[i++] != 'P') return std::nullopt;
    double days = 0;
    bool any = false, in_time = false;
    // Each part is a number and its letter; years and months have no fixed length in days.
    while (i < s.size()) {
        if (s[i] == 'T' && !in_time) {
            in_time = true;
            ++i;
            continue;
        }
        double n;
        if (!seconds_at(s, i, 1e12, n) || i >= s.size()) return std::nullopt;
        char unit = s[i++];
        if (!in_time && unit == 'D') days += n;
        else if (!in_time && unit == 'W') days += 7 * n;
        else if (in_time && unit == 'H') days += n / 24;
        else if (in_time && unit == 'M') days += n / 1440;
        else if (in_time && unit == 'S') days += n / 86400;
        else return std::nullopt;
        any = true;
    }
    if (!any) return std::nullopt;
    return negative ? -days : days;
}

std::string quote_text(std::string_view s) {
    if (s.empty()) return {};
    std::string_view t = trim(s);
    if (s[0] == '\'' || s[0] == '=' || reads_as_float(t) || is_truth_word(t))
        return "'" + std::string(s);
    return std::string(s);
}

// The ten error codes a cell may hold, which a text must not pass for.
static bool is_error_code(std::string_view t) {
    for (std::string_view e : {"#DIV/0!", "#N/A", "#NAME?", "#REF!", "#VALUE!", "#NUM!", "#CYCLE!", "#ERROR!", "#CALC!",
                               "#SPILL!"})
        if (t == e) return true;
    return false;
}

std::string text_cell_src(std::string_view s) {
    // An empty text is a value of its own, not an empty cell.
    if (s.empty()) return "'";
    std::string_view t = trim(s);
    if (!t.empty()) {
        bool quote = is_truth_word(t) || reads_as_float(t) || is_year_first_date(t) ||
                     is_grouped_number(t) || is_error_code(t);
        if (!quote && t.back() == '%') {
            std::string_view u = t.substr(0, t.size() - 1);
            while (size_t n = space_at_end(u)) u.remove_suffix(n);
            quote = reads_as_float(u) || is_grouped_number(u);
        }
        if (quote) return "'" + std::string(s);
    }
    return quote_text(s);
}

namespace {

bool starts_with_at(std::string_view s, size_t i, std::string_view what) {
    return s.size() - i >= what.size() && s.compare(i, what.size(), what) == 0;
}


// The position just past the ")" that closes the bracket opened before i,
// or npos when it is not closed; quoted runs are stepped over.
size_t closing(std::string_view s, size_t i) {
    int depth = 1;
    while (i < s.size()) {
        char c = s[i];
        if (c == '"' || c == '\'') {
            i = quoted_end(s, i);
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) return i + 1;
        ++i;
    }
    return std::string_view::npos;
}

bool plain_reference(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!(is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '$' || c == '!' || c == '_' ||
              c == '.'))
            return false;
    return true;
}

}  // namespace

// Outside strings and quoted sheet names only, so ="_xlfn." keeps its text;
// ANCHORARRAY(D2), Excel's file form of D2#, is written as D2#.
std::string strip_future_prefixes(std::string text) {
    // Every prefix begins with "_": most formulas hold none.
    if (text.find('_') == std::string::npos) return text;
    static constexpr std::string_view anchor = "_xlfn.ANCHORARRAY(";
    std::string_view s = text;
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == '"' || c == '\'') {
            size_t end = quoted_end(s, i);
            out.append(s.substr(i, end - i));
            i = end;
            continue;
        }
        if (starts_with_at(s, i, anchor)) {
            size_t start = i + anchor.size();
            size_t end = closing(s, start);
            if (end != std::string_view::npos) {
                std::string inner = strip_future_prefixes(std::string(s.substr(start, end - 1 - start)));
                if (plain_reference(inner)) out += inner + "#";
                else out += "(" + inner + ")#";
                i = end;
                continue;
            }
        }
        bool cut = false;
        for (std::string_view p : {"_xlfn._xlws.", "_xlfn.", "_xlws.", "_xlpm."}) {
            if (starts_with_at(s, i, p)) {
                i += p.size();
                cut = true;
                break;
            }
        }
        if (cut) continue;
        out += c;
        ++i;
    }
    return out;
}

converted_sheet convert_sheet(const sheetread::value_range& values,
                              const sheetread::formula_range* formulas, double base,
                              uint32_t kept_links, uint64_t& external_formulas,
                              reply_budget* budget) {
    converted_sheet out;
    std::vector<XlsxCell> cells;
    size_t nv = values.size();
    size_t nf = formulas ? formulas->size() : 0;
    cells.reserve(nv);
    page_readier readier(cells.data(), cells.capacity() * sizeof(XlsxCell));
    text_srcs long_texts;
    // The least each cell takes in the reply: {"c":N,"r":N,"src":""} and
    // its members, whatever their escapes; a sum, not a count of the text.
    uint64_t counted = 0;
    size_t i = 0, j = 0;
    // Array blocks come in the same order, at their anchors.
    static const std::vector<sheetread::array_block> no_arrays;
    const auto& arrays = formulas ? formulas->arrays() : no_arrays;
    size_t k = 0;
    // Both ranges come in order of row, then column: one walk over the two.
    while (i < nv || j < nf) {
        bool take_value = false, take_formula = false;
        uint32_t row, col;
        if (j >= nf) {
            take_value = true;
        } else if (i >= nv) {
            take_formula = true;
        } else {
            uint64_t kv = (uint64_t(values.row(i)) << 32) | values.col(i);
            uint64_t kf = (uint64_t(formulas->row(j)) << 32) | formulas->col(j);
            take_value = kv <= kf;
            take_formula = kf <= kv;
        }
        sheetread::value raw;
        bool has_value = false;
        if (take_value) {
            row = values.row(i);
            col = values.col(i);
            raw = values.at(i);
            has_value = raw.kind != value_kind::empty;
            ++i;
        }
        std::string_view f;
        bool array = false;
        if (take_formula) {
            row = formulas->row(j);
            col = formulas->col(j);
            f = formulas->at(j);
            array = formulas->is_array(j);
            ++j;
        }
        bool formula_kept = false;
        std::vector<uint32_t> refs;
        if (!f.empty()) {
            refs = xlsx::distinct_external_book_refs(f);
            formula_kept = true;
            for (uint32_t n : refs) out.highest_book_ref = std::max(out.highest_book_ref, n);
            for (uint32_t n : refs) {
                if (n > kept_links) {
                    formula_kept = false;
                    ++external_formulas;
                    break;
                }
            }
        }
        if (!has_value && !formula_kept) continue;
        value_cell v = convert_value(raw, base, long_texts, formula_kept);
        // Made in place: a conversion stopped by the budget keeps none of its cells.
        XlsxCell& cell = cells.emplace_back();
        cell.r = row;
        cell.c = col;
        if (v.date) cell.share_style(date_style());
        if (formula_kept) {
            std::string t;
            t.reserve(f.size() + 1);
            if (f[0] != '=') t += '=';
            t += f;
            cell.src = strip_future_prefixes(std::move(t));
            // A text result is made only here: most text cells hold no formula.
            if (!v.typed && (raw.kind == value_kind::text || raw.kind == value_kind::iso_date_time ||
                             raw.kind == value_kind::iso_duration))
                v.typed = json_text::string(raw.text);
            cell.value = std::move(v.typed);
            cell.link = !refs.empty();
            cell.array = array;
            while (k < arrays.size() && (arrays[k].row < row || (arrays[k].row == row && arrays[k].col < col))) ++k;
            if (array && k < arrays.size() && arrays[k].row == row && arrays[k].col == col) {
                const auto& b = arrays[k];
                cell.array_ref = exchange::ArrayRef{{b.first_col, b.first_row, b.last_col, b.last_row}, b.dynamic};
            }
        } else {
            cell.src = std::move(v.src);
            cell.shared_src = std::move(v.shared_src);
            if (v.error) ++out.errors_as_text;
            if (v.time) ++out.times_as_numbers;
        }
        if (budget) {
            // At least what the reply's columns take for the cell: its
            // column, its text, its style's place and its value with the
            // value's place; never more, so a reply that fits is not refused.
            counted += 5 + cell.source().size();
            if (cell.value) counted += 3 + cell.value->text().size();
            if (cell.look()) counted += 2;
            if (budget->used + counted > budget->limit) {
                budget->used += counted;
                out.over_budget = true;
                return out;
            }
        }
    }
    if (budget) {
        budget->used += counted;
        out.over_budget = budget->used > budget->limit;
    }
    out.cells = cell_table(std::move(cells));
    return out;
}

}  // namespace qiro::xlsx_import
