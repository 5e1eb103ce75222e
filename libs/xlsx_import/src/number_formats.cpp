// Number-format ids and codes sorted into the page's kinds. The rules run in
// a fixed order, since several can match one code.

#include "xlsx_import/number_formats.h"

namespace qiro::xlsx_import {

namespace {

using K = NumFmtKind::kind;

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool has(std::string_view s, std::string_view what) { return s.find(what) != s.npos; }

std::vector<std::string_view> sections(std::string_view code) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        size_t at = code.find(';', start);
        out.push_back(code.substr(start, at == code.npos ? code.npos : at - start));
        if (at == code.npos) return out;
        start = at + 1;
    }
}

NumFmtKind fixed(const char* kind, uint32_t places) { return {K::fixed, kind, places, std::nullopt}; }

std::optional<NumFmtKind> builtin_kind(uint32_t id) {
    switch (id) {
        case 0: return NumFmtKind{};
        case 1: return NumFmtKind{K::plain, "", 0, std::nullopt};
        case 2: return NumFmtKind{K::plain, "", 2, std::nullopt};
        case 3: return fixed("number", 0);
        case 4: return fixed("number", 2);
        case 9: return fixed("percent", 0);
        case 10: return fixed("percent", 2);
        case 11: return fixed("scientific", 2);
        case 14: case 15: case 16: case 17: return fixed("date", 0);
        case 41: return NumFmtKind{K::accounting, "", 0, std::nullopt};
        case 42: return NumFmtKind{K::accounting, "", 0, "$"};
        case 43: return NumFmtKind{K::accounting, "", 2, std::nullopt};
        case 44: return NumFmtKind{K::accounting, "", 2, "$"};
        case 48: return fixed("scientific", 1);
        default: return std::nullopt;
    }
}

std::optional<NumFmtKind> accounting(std::string_view code) {
    auto secs = sections(code);
    if (secs.size() < 2) return std::nullopt;
    std::string_view one = secs[0], two = secs[1];
    std::string two_low = lower(two);
    if (!has(one, "_(") || !has(one, "*") || has(one, "[Red") || has(two_low, "[red") ||
        has(two_low, "[color") || !has(two, "(") || !has(two, ")") ||
        (!has(one, "0") && !has(one, "#")))
        return std::nullopt;
    NumFmtKind k{K::accounting, "", decimal_places(one), std::nullopt};
    if (size_t at = one.find("[$"); at != one.npos) {
        std::string_view rest = one.substr(at + 2);
        size_t stop = rest.find_first_of("]-");
        std::string_view sym = rest.substr(0, stop);
        if (!sym.empty()) k.symbol = std::string(sym);
    } else if (has(one, "$")) {
        k.symbol = "$";
    }
    return k;
}

}  // namespace

uint32_t decimal_places(std::string_view text) {
    size_t dot = text.find('.');
    if (dot == text.npos) return 0;
    uint32_t n = 0;
    for (size_t i = dot + 1; i < text.size() && n < 10; ++i) {
        char c = text[i];
        if (c != '0' && c != '#' && c != '?') break;
        ++n;
    }
    return n;
}

NumFmtKind format_kind(std::string_view code) {
    const NumFmtKind as_code{K::code, "", 0, std::nullopt};
    if (trim(code) == "@") return as_code;
    if (auto k = accounting(code)) return *k;

    std::string stripped;
    bool special = false, currency = false;
    size_t i = 0;
    for (; i < code.size(); ++i) {
        char c = code[i];
        if (c == ';') break;
        if (c == '"') {
            special = true;
            size_t close = code.find('"', i + 1);
            i = close == code.npos ? code.size() : close;
        } else if (c == '\\') {
            special = true;
            ++i;
        } else if (c == '*' || c == '_') {
            ++i;
        } else if (c == '$') {
            currency = true;
        } else if (c == '[') {
            size_t close = code.find(']', i + 1);
            std::string_view inside = code.substr(i + 1, close == code.npos ? code.npos : close - i - 1);
            if (!inside.empty() && inside[0] == '$') currency = true;
            else special = true;
            i = close == code.npos ? code.size() : close;
        } else {
            stripped += c;
        }
    }
    if (special) return as_code;
    std::string rest = i < code.size() ? lower(code.substr(i + 1)) : std::string();
    if (has(rest, "(") || has(rest, "[red") || has(rest, "[color")) return as_code;

    std::string_view t = trim(stripped);
    std::string l = lower(t);
    if (t.empty() || t == "@" || l == "general") return NumFmtKind{};
    bool date = has(l, "y") || has(l, "d");
    bool time = has(l, "h") || has(l, "s") || has(l, "am/pm") || has(l, "a/p");
    bool exponent = has(l, "e+") || has(l, "e-");
    if (!date || exponent) {
        if (time) return as_code;
        uint32_t dp = decimal_places(t);
        if (exponent) return fixed("scientific", dp);
        if (has(t, "%")) return fixed("percent", dp);
        for (char c : t)
            if (c != '#' && c != ',' && c != '.' && c != '0' && c != '?') return as_code;
        if (currency) return fixed("currency", dp);
        if (has(t, ",")) return fixed("number", dp);
        return NumFmtKind{K::plain, "", dp, std::nullopt};
    }
    if (time) return as_code;
    return fixed("date", 0);
}

void number_format_keys(const std::unordered_map<uint32_t, std::string>& num_fmts, uint32_t id,
                        style_members& out) {
    auto builtin = builtin_kind(id);
    auto code = num_fmts.find(id);
    std::string text = !builtin && code != num_fmts.end() ? code->second : "builtin:" + std::to_string(id);
    NumFmtKind k = builtin ? *builtin : code != num_fmts.end() ? format_kind(code->second)
                                                               : NumFmtKind{K::code, "", 0, std::nullopt};
    using exchange::json_text;
    switch (k.what) {
        case K::general:
            break;
        case K::plain:
            out.emplace_back("dp", json_text::integer(k.places));
            break;
        case K::fixed:
            out.emplace_back("fmt", json_text::string(k.fixed));
            if (k.fixed == "date") {
                if (text != "yyyy-mm-dd") out.emplace_back("datefmt", json_text::string(text));
            } else {
                out.emplace_back("dp", json_text::integer(k.places));
            }
            break;
        case K::accounting:
            out.emplace_back("fmt", json_text::string("accounting"));
            out.emplace_back("dp", json_text::integer(k.places));
            if (k.symbol) out.emplace_back("cur", json_text::string(*k.symbol));
            out.emplace_back("acctfmt", json_text::string(text));
            break;
        case K::code:
            out.emplace_back("nf", json_text::string(text));
            break;
    }
}

}  // namespace qiro::xlsx_import
