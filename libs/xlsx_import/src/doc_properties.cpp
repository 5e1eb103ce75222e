#include "xlsx_import/doc_properties.h"

#include <string_view>

#include "xlsx_import/part_readers.h"
#include "xlsx_package/attributes.h"
#include "xlsx_package/typed_attributes.h"
#include "xml/tokenizer.h"

namespace qiro::xlsx_import {

namespace {

using ev_kind = import::part_event::kind;

bool is_unicode_space(uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// The code point that starts at `i` of valid UTF-8 text, and its length.
uint32_t code_point_at(std::string_view s, size_t i, size_t& len) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        len = 1;
        return b;
    }
    len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    if (i + len > s.size()) {
        len = 1;
        return b;
    }
    uint32_t cp = b & (0x3F >> (len - 1));
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

// Text without Unicode white space at either end.
std::string_view strip(std::string_view s) {
    size_t begin = 0;
    while (begin < s.size()) {
        size_t len = 1;
        if (!is_unicode_space(code_point_at(s, begin, len))) break;
        begin += len;
    }
    size_t end = s.size();
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        size_t len = 1;
        if (!is_unicode_space(code_point_at(s, start, len))) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

void flush_core(core_props_state& st) {
    std::optional<std::string>* field = st.current == "title"     ? &st.title
                                        : st.current == "creator" ? &st.author
                                        : st.current == "created" ? &st.created
                                                                  : nullptr;
    if (field) {
        std::string_view t = strip(st.gathered);
        if (!t.empty()) {
            if (*field)
                (*field)->append(t);
            else
                *field = std::string(t);
        }
    }
    st.gathered.clear();
}

bool reads_as_i32(std::string_view t) {
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        bool minus = t[0] == '-';
        t.remove_prefix(1);
        auto n = xlsx::parse_u32_text(t);
        if (!n || t[0] == '+') return false;
        return *n <= (minus ? 2147483648u : 2147483647u);
    }
    auto n = xlsx::parse_u32_text(t);
    return n && *n <= 2147483647u;
}

// The kind the property is kept under, or none when its text does not fit it.
std::optional<std::string_view> kept_kind(std::string_view kind, std::string_view text) {
    std::string_view t = strip(text);
    if (kind == "lpwstr" || kind == "lpstr") return "lpwstr";
    if (kind == "i4") return reads_as_i32(t) ? std::optional(kind) : std::nullopt;
    if (kind == "r8") return xlsx::parse_number_text(t) ? std::optional(kind) : std::nullopt;
    if (kind == "bool")
        return t == "0" || t == "1" || t == "true" || t == "false" ? std::optional(kind) : std::nullopt;
    return std::nullopt;
}

void close_property(custom_props_state& st) {
    st.open = false;
    auto kind = kept_kind(st.kind, st.text);
    size_t name_chars = xlsx::char_count(st.name);
    if (!kind || st.name.empty() || name_chars > most_custom_name_chars || st.text_chars > most_custom_text_chars ||
        st.kept.size() >= most_custom_props) {
        ++st.refused;
        return;
    }
    std::string value = std::move(st.text);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    st.kept.push_back({std::move(st.name), std::string(*kind), std::move(value)});
}

// Appends at most up to one character past the limit, so that a huge value
// is known to be too long without being held.
void append_limited(custom_props_state& st, std::string_view piece) {
    size_t room = most_custom_text_chars + 1 - st.text_chars;
    size_t i = 0;
    for (; i < piece.size(); ++i) {
        if ((static_cast<unsigned char>(piece[i]) & 0xC0) == 0x80) continue;
        if (room == 0) break;
        --room;
        ++st.text_chars;
    }
    st.text.append(piece.substr(0, i));
}

}  // namespace

void core_props_event(core_props_state& st, const import::part_event& ev) {
    switch (ev.what) {
        case ev_kind::start:
            flush_core(st);
            st.current = xml::local_name(ev.name);
            break;
        case ev_kind::end:
            flush_core(st);
            st.current.clear();
            break;
        case ev_kind::text:
            if (st.current == "title" || st.current == "creator" || st.current == "created")
                st.gathered.append(ev.text);
            break;
    }
}

void custom_props_event(custom_props_state& st, const import::part_event& ev) {
    switch (ev.what) {
        case ev_kind::start: {
            std::string_view local = xml::local_name(ev.name);
            if (local == "property") {
                st.open = true;
                st.name = xlsx::attr_value(ev.attrs, "name").value_or("");
                st.kind.clear();
                st.text.clear();
                st.text_chars = 0;
            } else if (st.open && st.kind.empty()) {
                st.kind = local;
            }
            break;
        }
        case ev_kind::end:
            if (ev.name == "property" && st.open) close_property(st);
            break;
        case ev_kind::text:
            if (st.open && !st.kind.empty() && st.text_chars <= most_custom_text_chars) append_limited(st, ev.text);
            break;
    }
}

void read_core_properties(const zip::package& pkg, PackageOut& out) {
    core_props_state st;
    import::read_part_events(pkg, "docProps/core.xml", [&](const import::part_event& ev) { core_props_event(st, ev); });
    out.title = std::move(st.title);
    out.author = std::move(st.author);
    out.created = std::move(st.created);
}

uint32_t read_custom_properties(const zip::package& pkg, std::vector<exchange::CustomProp>& out) {
    custom_props_state st;
    import::read_part_events(pkg, "docProps/custom.xml",
                             [&](const import::part_event& ev) { custom_props_event(st, ev); });
    out = std::move(st.kept);
    return st.refused;
}

}  // namespace qiro::xlsx_import
