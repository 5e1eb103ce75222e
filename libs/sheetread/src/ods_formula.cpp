#include "ods_formula.h"

#include <vector>

#include "text_util.h"
#include "base/quoted.h"

namespace qiro::sheetread::detail {

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The sheet name as written in a reference: "$Sheet1", "'My sheet'".
std::string plain_sheet(std::string_view s) {
    if (!s.empty() && s.front() == '$') s.remove_prefix(1);
    if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'') {
        std::string out;
        for (size_t i = 1; i + 1 < s.size(); ++i) {
            out.push_back(s[i]);
            if (s[i] == '\'' && i + 2 < s.size() && s[i + 1] == '\'') ++i;
        }
        return out;
    }
    return std::string(s);
}

// Whether a sheet name can stand unquoted before "!".
bool bare_sheet(std::string_view s) {
    if (s.empty() || !(is_letter(s[0]) || s[0] == '_')) return false;
    for (char c : s) {
        if (!(is_letter(c) || is_digit(c) || c == '_' || c == '.')) return false;
    }
    // A name that reads as a cell reference ("A1", "XFD3") needs its quotes.
    size_t i = 0;
    while (i < s.size() && is_letter(s[i])) ++i;
    if (i > 0 && i <= 3 && i < s.size()) {
        size_t j = i;
        while (j < s.size() && is_digit(s[j])) ++j;
        if (j == s.size()) return false;
    }
    return true;
}

void write_sheet(const std::string& name, std::string& out) {
    if (bare_sheet(name)) {
        out.append(name);
        return;
    }
    out.push_back('\'');
    for (char c : name) {
        out.push_back(c);
        if (c == '\'') out.push_back('\'');
    }
    out.push_back('\'');
}

struct ref_part {
    std::string sheet;  // empty: the formula's own sheet
    std::string_view address;
    bool external = false;
};

// "Sheet1.A1", ".A1", "$'My sheet'.$B$2", "'file:///x.ods'#$Sheet1.A1".
ref_part split_part(std::string_view p) {
    ref_part out;
    size_t i = 0, dot = std::string_view::npos;
    while (i < p.size()) {
        if (p[i] == '\'') {
            i = quoted_end(p, i);
            continue;
        }
        if (p[i] == '#' && i > 0 && p[i - 1] == '\'') out.external = true;
        if (p[i] == '.') dot = i;
        ++i;
    }
    if (dot == std::string_view::npos) {
        out.address = p;
        return out;
    }
    out.sheet = plain_sheet(p.substr(0, dot));
    out.address = p.substr(dot + 1);
    return out;
}

void translate_reference(std::string_view inside, std::string& out) {
    if (inside.find("#REF!") != std::string_view::npos) {
        out.append("#REF!");
        return;
    }
    std::vector<std::string_view> parts;
    size_t start = 0, i = 0;
    while (i < inside.size()) {
        if (inside[i] == '\'') {
            i = quoted_end(inside, i);
            continue;
        }
        if (inside[i] == ':') {
            parts.push_back(inside.substr(start, i - start));
            start = i + 1;
        }
        ++i;
    }
    parts.push_back(inside.substr(start));
    if (parts.size() > 2) {
        out.push_back('[');
        out.append(inside);
        out.push_back(']');
        return;
    }
    ref_part a = split_part(parts[0]);
    ref_part b = parts.size() == 2 ? split_part(parts[1]) : ref_part{};
    if (a.external || b.external) {
        // Another file: no A1 form for it; kept as written, it reads as a broken formula.
        out.push_back('[');
        out.append(inside);
        out.push_back(']');
        return;
    }
    if (!a.sheet.empty()) {
        write_sheet(a.sheet, out);
        if (parts.size() == 2 && !b.sheet.empty() && b.sheet != a.sheet) {
            out.push_back(':');
            write_sheet(b.sheet, out);
        }
        out.push_back('!');
    } else if (parts.size() == 2 && !b.sheet.empty()) {
        write_sheet(b.sheet, out);
        out.push_back('!');
    }
    out.append(a.address);
    if (parts.size() == 2) {
        out.push_back(':');
        out.append(b.address);
    }
}

bool starts_with_ci(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::string openformula_to_a1(std::string_view f) {
    // The namespace: letters and ":" before the "=".
    size_t colon = f.find(':');
    if (colon != std::string_view::npos && colon > 0 && colon + 1 < f.size() && f[colon + 1] == '=') {
        bool letters = true;
        for (size_t i = 0; i < colon; ++i) letters = letters && is_letter(f[i]);
        if (letters) {
            std::string_view ns = f.substr(0, colon);
            f.remove_prefix(colon + 2);
            if (ns == "msoxl") return std::string(f);
        }
    } else if (!f.empty() && f.front() == '=') {
        f.remove_prefix(1);
    }
    std::string out;
    out.reserve(f.size());
    int braces = 0;
    size_t i = 0;
    while (i < f.size()) {
        char c = f[i];
        if (c == '"') {
            size_t j = quoted_end(f, i);
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        if (c == '[') {
            size_t j = i + 1;
            while (j < f.size() && f[j] != ']') {
                j = f[j] == '\'' ? quoted_end(f, j) : j + 1;
            }
            translate_reference(f.substr(i + 1, std::min(j, f.size()) - i - 1), out);
            i = std::min(j + 1, f.size());
            continue;
        }
        if (c == '#') {
            // An error literal keeps its "!": "#DIV/0!" is no intersection.
            size_t j = error_literal_end(f, i);
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        if (c == '$' && i + 2 < f.size() && f[i + 1] == '$' && (is_letter(f[i + 2]) || f[i + 2] == '_')) {
            // "$$Name": a named expression, which A1 writes plain.
            i += 2;
            continue;
        }
        if (is_letter(c) || c == '_') {
            size_t j = i;
            while (j < f.size() && (is_letter(f[j]) || is_digit(f[j]) || f[j] == '_' || f[j] == '.'))
                ++j;
            std::string_view word = f.substr(i, j - i);
            if (j < f.size() && f[j] == '(') {
                if (starts_with_ci(word, "COM.MICROSOFT.")) word.remove_prefix(14);
                else if (starts_with_ci(word, "LEGACY.")) word.remove_prefix(7);
            }
            out.append(word);
            i = j;
            continue;
        }
        switch (c) {
            case '{':
                ++braces;
                out.push_back(c);
                break;
            case '}':
                if (braces > 0) --braces;
                out.push_back(c);
                break;
            case ';':
                out.push_back(',');
                break;
            case '|':
                out.push_back(braces > 0 ? ';' : c);
                break;
            case '~':
                out.push_back(',');
                break;
            case '!':
                out.push_back(' ');
                break;
            default:
                out.push_back(c);
        }
        ++i;
    }
    return out;
}

}  // namespace qiro::sheetread::detail
