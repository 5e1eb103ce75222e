/*
 * Turns a cell style, held as a JSON object, into calls on one lxw_format, and collects the
 * colours a JSON value names. format_for_style sets the book's defaults first and the style's
 * members over them, so the order of calls decides where two of them set the same property. The
 * number format and the borders have their own helpers, which read further members of the same
 * style. Members of the wrong type are passed over, and the rest of the style still applies.
 */
#include "xlsx_export/cell_format.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "xlsx_export/gradients.h"

namespace qiro::xlsx_export {

using exchange::json_text;

namespace {

// Reads 1 to 8 hex digits, which is as much as 32 bits hold. from_chars takes no "+" itself, so
// one is removed first, and any character left over makes the whole text invalid.
std::optional<uint32_t> hex_value(std::string_view t) {
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty() || t.size() > 8) return std::nullopt;
    uint32_t v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v, 16);
    if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
    return v;
}

bool is_true(const std::optional<json_text>& v) { return v && v->as_bool() == true; }

std::optional<std::string> text_of(const std::optional<json_text>& v) {
    if (!v || v->type() != json_text::kind::string) return std::nullopt;
    return v->as_string();
}

// A whole JSON number (no fraction), or none.
std::optional<double> whole_of(const std::optional<json_text>& v) {
    if (!v || v->type() != json_text::kind::number) return std::nullopt;
    double d = *v->as_number();
    // The value decides, not its spelling: 2.0 is whole, 2.5 is not.
    if (!std::isfinite(d) || std::floor(d) != d) return std::nullopt;
    return d;
}

// A colour the writer takes (it stops at FFFFFF).
std::optional<lxw_color_t> rgb_of(const std::optional<json_text>& v) {
    if (!v) return std::nullopt;
    auto c = parse_hex_colour(&*v);
    // Of eight-digit colours only those starting with 00 pass: FF112233 is over the limit,
    // 00112233 is taken as 112233.
    if (!c || *c > 0xFFFFFF) return std::nullopt;
    // The writer reads 0 as no colour at all; black has its own value.
    return *c == 0 ? LXW_COLOR_BLACK : static_cast<lxw_color_t>(*c);
}

// The order is that of the writer's pattern constants from LXW_PATTERN_SOLID on, since
// format_for_style adds the index to that constant. An entry moved or put in between would shift
// the patterns after it.
constexpr std::array<std::string_view, 18> k_patterns = {
    "solid",           "mediumGray",     "darkGray",    "lightGray",    "darkHorizontal",
    "darkVertical",    "darkDown",       "darkUp",      "darkGrid",     "darkTrellis",
    "lightHorizontal", "lightVertical",  "lightDown",   "lightUp",      "lightGrid",
    "lightTrellis",    "gray125",        "gray0625"};

// In the order of the writer's border constants from LXW_BORDER_THIN on: "dashed" has index 2,
// which gives LXW_BORDER_DASHED. set_borders relies on this.
constexpr std::array<std::string_view, 13> k_borders = {
    "thin",         "medium",        "dashed",           "dotted",      "thick",
    "double",       "hair",          "mediumDashed",     "dashDot",     "mediumDashDot",
    "dashDotDot",   "mediumDashDotDot", "slantDashDot"};

// The decimal part of a format code: 2 gives ".00", while 0 gives nothing, so that no lone point
// is left.
std::string decimals(double dp) {
    std::string out;
    if (dp > 0) out = "." + std::string(static_cast<size_t>(dp), '0');
    return out;
}

// "builtin:N" (N 0 to 255) selects a built-in format; other texts are codes.
void set_code_or_builtin(lxw_format* f, const std::string& t) {
    if (t.starts_with("builtin:")) {
        auto n = [&]() -> std::optional<uint64_t> {
            std::string_view d = std::string_view(t).substr(8);
            if (!d.empty() && d.front() == '+') d.remove_prefix(1);
            if (d.empty()) return std::nullopt;
            uint64_t v = 0;
            auto [p, ec] = std::from_chars(d.data(), d.data() + d.size(), v);
            if (ec != std::errc() || p != d.data() + d.size()) return std::nullopt;
            return v;
        }();
        // The writer takes the index as one byte. A number that does not read or is over 255 falls
        // through, and the whole text is set as a format code.
        if (n && *n <= 255) {
            format_set_num_format_index(f, static_cast<uint8_t>(*n));
            return;
        }
    }
    format_set_num_format(f, t.c_str());
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' ||
                          s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

void set_number_format(lxw_format* f, const json_text& style) {
    // An explicit format wins: with `nf` present, the members `fmt`, `dp` and those that go with
    // them are not read.
    if (auto nf = text_of(style.member("nf"))) {
        // 49 is the built-in index of the text format "@".
        if (trim(*nf) == "@")
            format_set_num_format_index(f, 49);
        else
            set_code_or_builtin(f, *nf);
        return;
    }
    // dp < 0: not given.
    double given = whole_of(style.member("dp")).value_or(-1);
    std::optional<double> dp;
    if (given >= 0) dp = std::min(given, 10.0);
    auto fmt = text_of(style.member("fmt"));
    std::string kind = fmt.value_or("");
    // Without `dp` these two get two decimals, as in "#,##0.00"; percent below gets none, which
    // gives "0%".
    if (kind == "number" || kind == "currency") {
        std::string code = kind == "number" ? "#,##0" : "$#,##0";
        code += decimals(dp.value_or(2));
        format_set_num_format(f, code.c_str());
    } else if (kind == "percent") {
        std::string code = "0" + decimals(dp.value_or(0)) + "%";
        format_set_num_format(f, code.c_str());
    } else if (kind == "scientific") {
        std::string code = "0" + decimals(dp.value_or(2)) + "E+00";
        format_set_num_format(f, code.c_str());
    } else if (kind == "date") {
        if (auto d = text_of(style.member("datefmt")))
            set_code_or_builtin(f, *d);
        else
            format_set_num_format(f, "yyyy-mm-dd");
    } else if (kind == "accounting") {
        // A given accounting format is used as it stands, without regard to `dp` or `cur`.
        if (auto a = text_of(style.member("acctfmt"))) {
            set_code_or_builtin(f, *a);
            return;
        }
        double d = dp.value_or(2);
        auto cur = text_of(style.member("cur"));
        // An empty currency text counts as no currency, so the built-in formats below can still
        // match.
        if (cur && cur->empty()) cur.reset();
        // Built-in formats 41 to 44 are the accounting formats with 0 or 2 decimals, without and
        // with a currency sign. Other combinations are spelled out as a code below.
        if (d == 2 && !cur) return format_set_num_format_index(f, 43);
        if (d == 2 && cur == "$") return format_set_num_format_index(f, 44);
        if (d == 0 && !cur) return format_set_num_format_index(f, 41);
        if (d == 0 && cur == "$") return format_set_num_format_index(f, 42);
        std::string n = "#,##0" + decimals(d);
        std::string dash = "\"-\"" + std::string(static_cast<size_t>(d), '?');
        std::string p = cur ? "_(\"" + *cur + "\"* " : "_(* ";
        // Four sections: positive, negative in brackets, zero as a dash, and text. With one
        // decimal and the currency EUR the first is _("EUR"* #,##0.0_) and the zero section
        // _("EUR"* "-"?_), where each "?" keeps the width of one decimal digit.
        std::string code = p + n + "_);" + p + "\\(" + n + "\\);" + p + dash + "_);_(@_)";
        format_set_num_format(f, code.c_str());
    } else if (dp) {
        // Reached when `fmt` is absent or none of the kinds above: `dp` alone gives a plain
        // number, 2 becoming "0.00". Without `dp` no number format is set.
        std::string code = "0" + decimals(*dp);
        format_set_num_format(f, code.c_str());
    }
}

void set_borders(lxw_format* f, const json_text& borders) {
    for (const auto& [key, value] : borders.members()) {
        // Sides have one-letter keys. The longer key "dir" is passed over here and read with the
        // diagonal below.
        if (key.size() != 1 || value.type() != json_text::kind::string) continue;
        std::string text = *value.as_string();
        // A side reads "line" or "line:colour", such as "thin:#ff0000". Without a colon the
        // position is npos, and substr then takes the whole text as the line.
        size_t colon = text.find(':');
        std::string line = text.substr(0, colon);
        auto it = std::find(k_borders.begin(), k_borders.end(), line);
        if (it == k_borders.end()) continue;
        uint8_t style = static_cast<uint8_t>(LXW_BORDER_THIN + (it - k_borders.begin()));
        std::optional<lxw_color_t> colour;
        if (colon != std::string::npos) {
            json_text c = json_text::string(text.substr(colon + 1));
            auto v = parse_hex_colour(&c);
            // A colour that does not read, or is over FFFFFF, is dropped alone; the side keeps its
            // line style.
            if (v && *v <= 0xFFFFFF) colour = *v;
        }
        switch (key[0]) {
            case 't':
                format_set_top(f, style);
                if (colour) format_set_top_color(f, *colour);
                break;
            case 'r':
                format_set_right(f, style);
                if (colour) format_set_right_color(f, *colour);
                break;
            case 'b':
                format_set_bottom(f, style);
                if (colour) format_set_bottom_color(f, *colour);
                break;
            case 'l':
                format_set_left(f, style);
                if (colour) format_set_left_color(f, *colour);
                break;
            case 'd': {
                format_set_diag_border(f, style);
                if (colour) format_set_diag_color(f, *colour);
                auto dir = text_of(borders.member("dir"));
                // One diagonal only for "u" or "d"; a missing or other direction draws both.
                format_set_diag_type(f, dir == "u"   ? LXW_DIAGONAL_BORDER_UP
                                        : dir == "d" ? LXW_DIAGONAL_BORDER_DOWN
                                                     : LXW_DIAGONAL_BORDER_UP_DOWN);
                break;
            }
            default: break;
        }
    }
}

}  // namespace

// Accepts any number of leading "#", or none. The result can be as large as FFFFFFFF, so callers
// that pass it to the writer check it against FFFFFF themselves.
std::optional<uint32_t> parse_hex_colour(const json_text* value) {
    if (!value || value->type() != json_text::kind::string) return std::nullopt;
    std::string t = *value->as_string();
    size_t hashes = 0;
    while (hashes < t.size() && t[hashes] == '#') ++hashes;
    t.erase(0, hashes);
    // The short form doubles each digit: "1af" becomes "11aaff".
    if (t.size() == 3) t = std::string{t[0], t[0], t[1], t[1], t[2], t[2]};
    return hex_value(t);
}

// Walks arrays and objects to any depth and adds to `used` without clearing it, so one set can
// gather from several values. Only a text that is exactly "#" and six hex digits counts; "#abc"
// adds nothing, and member names are not looked at.
void colours_in_value(const json_text& value, std::set<uint32_t>& used) {
    switch (value.type()) {
        case json_text::kind::string: {
            std::string t = *value.as_string();
            if (t.size() == 7 && t[0] == '#') {
                bool hex = true;
                // The cast matters: isxdigit is undefined for a negative char, which a byte of
                // UTF-8 text can be. The check also ensures that stoul below has six digits to
                // read and does not throw.
                for (size_t i = 1; i < 7; ++i) hex = hex && std::isxdigit(static_cast<unsigned char>(t[i]));
                if (hex) used.insert(static_cast<uint32_t>(std::stoul(t.substr(1), nullptr, 16)));
            }
            break;
        }
        case json_text::kind::array:
            for (const json_text& e : value.elements()) colours_in_value(e, used);
            break;
        case json_text::kind::object:
            for (const auto& m : value.members()) colours_in_value(m.second, used);
            break;
        default: break;
    }
}

// Both pointers may be null. Without a style object the format gets the defaults alone, and a font
// or size in the style replaces the default set before it.
void format_for_style(lxw_format* f, const json_text* style, const exchange::Defaults* defaults) {
    if (defaults) {
        if (defaults->font_name) format_set_font_name(f, defaults->font_name->c_str());
        if (defaults->font_size && *defaults->font_size >= 1 && *defaults->font_size <= 409)
            format_set_font_size(f, *defaults->font_size);
    }
    if (!style || style->type() != json_text::kind::object) return;
    const json_text& s = *style;
    if (is_true(s.member("b"))) format_set_bold(f);
    if (is_true(s.member("unlocked"))) format_set_unlocked(f);
    if (is_true(s.member("hideformula"))) format_set_hidden(f);
    if (is_true(s.member("i"))) format_set_italic(f);
    if (is_true(s.member("u"))) format_set_underline(f, LXW_UNDERLINE_SINGLE);
    if (is_true(s.member("s"))) format_set_font_strikeout(f);
    if (auto font = text_of(s.member("font"))) format_set_font_name(f, font->c_str());
    if (auto size = s.member("size"); size && size->type() == json_text::kind::number) {
        // Excel refuses a font size outside 1 to 409 points.
        double d = *size->as_number();
        if (d >= 1 && d <= 409) format_set_font_size(f, d);
    }
    if (auto c = rgb_of(s.member("color"))) format_set_font_color(f, *c);

    auto pattern = text_of(s.member("pattern"));
    // An unknown pattern name counts as no pattern, so the fill is then written as a plain one.
    auto it = pattern ? std::find(k_patterns.begin(), k_patterns.end(), *pattern) : k_patterns.end();
    if (it != k_patterns.end()) {
        // With a pattern, `fill` colours its lines or dots and `fillbg` the ground behind them.
        format_set_pattern(f, static_cast<uint8_t>(LXW_PATTERN_SOLID + (it - k_patterns.begin())));
        if (auto c = rgb_of(s.member("fill"))) format_set_fg_color(f, *c);
        if (auto c = rgb_of(s.member("fillbg"))) format_set_bg_color(f, *c);
    } else if (auto c = rgb_of(s.member("fill"))) {
        // A background colour without a pattern is enough: the writer makes a solid fill of it.
        format_set_bg_color(f, *c);
    }
    apply_gradient(f, s);

    if (auto script = text_of(s.member("script"))) {
        if (*script == "super") format_set_font_script(f, LXW_FONT_SUPERSCRIPT);
        if (*script == "sub") format_set_font_script(f, LXW_FONT_SUBSCRIPT);
    }
    if (is_true(s.member("wrap"))) format_set_text_wrap(f);
    if (is_true(s.member("shrink"))) format_set_shrink(f);
    // Capped before the cast to one byte, where 300 would wrap round to 44; it becomes 250
    // instead.
    if (auto indent = whole_of(s.member("indent")); indent && *indent >= 1)
        format_set_indent(f, static_cast<uint8_t>(std::min(*indent, 250.0)));
    // The style counts downward angles from 91 to 180, the writer as negative degrees: 135 becomes
    // -45 and 180 becomes -90. 255 means stacked letters, for which the writer's value is 270.
    // Other numbers set no rotation.
    if (auto rot = whole_of(s.member("rot"))) {
        double r = *rot;
        if (r >= 1 && r <= 90)
            format_set_rotation(f, static_cast<int16_t>(r));
        else if (r >= 91 && r <= 180)
            format_set_rotation(f, static_cast<int16_t>(90 - r));
        else if (r == 255)
            format_set_rotation(f, 270);
    }
    // 1 is left to right, 2 right to left; other values leave the order to the context.
    if (auto rtl = whole_of(s.member("rtl")); rtl && (*rtl == 1 || *rtl == 2))
        format_set_reading_order(f, static_cast<uint8_t>(*rtl));
    if (auto v = text_of(s.member("valign"))) {
        if (*v == "top") format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        if (*v == "middle") format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        if (*v == "justify") format_set_align(f, LXW_ALIGN_VERTICAL_JUSTIFY);
        if (*v == "distributed") format_set_align(f, LXW_ALIGN_VERTICAL_DISTRIBUTED);
    }
    if (auto b = s.member("borders"); b && b->type() == json_text::kind::object) set_borders(f, *b);
    if (auto a = text_of(s.member("align"))) {
        if (*a == "left") format_set_align(f, LXW_ALIGN_LEFT);
        if (*a == "center") format_set_align(f, LXW_ALIGN_CENTER);
        if (*a == "right") format_set_align(f, LXW_ALIGN_RIGHT);
    }
    // Set after `align` because both write the format's one horizontal alignment: when both are
    // given, a known `halign` wins.
    if (auto h = text_of(s.member("halign"))) {
        if (*h == "fill") format_set_align(f, LXW_ALIGN_FILL);
        if (*h == "justify") format_set_align(f, LXW_ALIGN_JUSTIFY);
        if (*h == "distributed") format_set_align(f, LXW_ALIGN_DISTRIBUTED);
        if (*h == "centerContinuous") format_set_align(f, LXW_ALIGN_CENTER_ACROSS);
    }
    set_number_format(f, s);
}

}  // namespace qiro::xlsx_export
