/*
 * Builds the path of one sheet's table file from the job's output path and the sheet's name.
 * sheet_file_path splits the output into folder, stem and extension, and clean_sheet_name reduces
 * the sheet's name to a limited set of characters. Text is repaired to valid UTF-8 first, because
 * decode steps by lead bytes and relies on it.
 */
#include "convert/sheet_file.h"

#include <glib.h>

namespace host {

namespace {
std::string valid_utf8(const std::string& s) {
    gchar* v = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
    std::string out(v);
    g_free(v);
    return out;
}

bool kept_char(gunichar c) {
    if (g_unichar_isalpha(c) || g_unichar_isdigit(c)) return true;
    switch (g_unichar_type(c)) {
        case G_UNICODE_LETTER_NUMBER:
        case G_UNICODE_OTHER_NUMBER: return true;
        default: break;
    }
    // A slash is not kept, so a sheet name cannot add a folder to the path.
    return c == ' ' || c == '(' || c == ')' || c == '-' || c == '.' || c == '_';
}

std::u32string decode(const std::string& s) {
    std::u32string out;
    for (const char* p = s.c_str(); *p; p = g_utf8_next_char(p)) out.push_back(g_utf8_get_char(p));
    return out;
}

std::string encode(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        char buf[6];
        int n = g_unichar_to_utf8(c, buf);
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}
}  // namespace

std::string clean_sheet_name(const std::string& sheet) {
    std::u32string s = decode(valid_utf8(sheet));
    for (auto& c : s)
        if (!kept_char(c)) c = U'_';
    // Spaces go before dots: " .Totals. " becomes ".Totals." and then "Totals", while "..." ends
    // up empty and becomes "Sheet".
    std::size_t b = 0, e = s.size();
    while (b < e && g_unichar_isspace(s[b])) ++b;
    while (e > b && g_unichar_isspace(s[e - 1])) --e;
    while (b < e && s[b] == U'.') ++b;
    while (e > b && s[e - 1] == U'.') --e;
    std::string out = encode(s.substr(b, e - b));
    return out.empty() ? "Sheet" : out;
}

std::string sheet_file_path(const std::string& output, const std::string& sheet) {
    std::size_t slash = output.find_last_of('/');
    std::string dir = slash == std::string::npos ? "" : output.substr(0, slash + 1);
    std::string name = valid_utf8(slash == std::string::npos ? output : output.substr(slash + 1));
    // A name whose only dot leads has no extension; a name ending in a dot has
    // an empty one, which reads as none.
    std::string stem = name, ext;
    // With the folder cut off, its dots cannot be taken for an extension: "/a.b/book.csv" and
    // sheet "Q1/Q2" give "/a.b/book-Q1_Q2.csv".
    std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot != 0) {
        stem = name.substr(0, dot);
        ext = name.substr(dot + 1);
    }
    if (stem.empty()) stem = "out";
    if (ext.empty()) ext = "csv";
    return dir + stem + "-" + clean_sheet_name(sheet) + "." + ext;
}

}  // namespace host
