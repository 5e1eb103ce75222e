/*
 * Finds, edits and escapes pieces of spreadsheet XML held as plain strings, without building a
 * tree. The functions that edit a document get byte offsets from find_start_tag, directly or
 * through find_element, and splice new text in at those places. A splice moves what follows it, so
 * offsets and views taken before an edit no longer hold after it. A missing element is a normal
 * case: the void editors leave the document as it is, the insertions return false and the lookups
 * return an empty result. The other helpers escape text, sift lists of element texts and turn
 * zero-based cell positions into A1 names.
 */
#include "xlsx_export/xml_patch.h"

#include <charconv>

namespace qiro::xlsx_export {

namespace {

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Writes the low 16 bits of the code as four uppercase hex digits, highest first: 0x1F gives the
// digits 0, 0, 1, F and so _x001F_.
void append_escape(std::string& out, unsigned code) {
    static const char digits[] = "0123456789ABCDEF";
    out += "_x";
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(code >> shift) & 0xF];
    out += '_';
}

}  // namespace

namespace {

// True only for a complete seven-character escape starting at i. The length test comes first and
// keeps the later indexes in range: _x0041_ at i = 0 needs 6 < 7.
bool escape_like_at(std::string_view text, size_t i) {
    return i + 6 < text.size() && text[i] == '_' && text[i + 1] == 'x' && is_hex(text[i + 2]) &&
           is_hex(text[i + 3]) && is_hex(text[i + 4]) && is_hex(text[i + 5]) && text[i + 6] == '_';
}

}  // namespace

std::string guard_xstring(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only the prefix is added, because the underscore copied next closes the escape: _x0041_
        // becomes _x005F_x0041_, which a reader decodes back to the literal _x0041_.
        if (escape_like_at(text, i)) out += "_x005F";
        out += text[i];
    }
    return out;
}

std::string escape_xstring_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '&': out += "&amp;"; continue;
            case '<': out += "&lt;"; continue;
            case '>': out += "&gt;"; continue;
            // A reader turns a carriage return written as it is into a line feed.
            case '\t':
            // These two leave the loop here, ahead of the test for codes below 0x20, which would
            // turn them into escapes. A carriage return does reach that test and becomes _x000D_.
            case '\n': out += static_cast<char>(c); continue;
            case '_':
                if (escape_like_at(text, i)) {
                    append_escape(out, '_');
                    continue;
                }
                break;
            default: break;
        }
        if (c < 0x20) {
            append_escape(out, c);
            continue;
        }
        // Catches U+FFFE and U+FFFF, which XML does not allow. Their UTF-8 forms are EF BF BE and
        // EF BF BF, so the last bit of the third byte tells which of the two it is.
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            append_escape(out, 0xFFFE | (static_cast<unsigned char>(text[i + 2]) & 1));
            // Skips the two continuation bytes; the loop's own increment passes the first byte.
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
    return out;
}

std::string escape_xml_attr(std::string_view text) {
    // Quotes are replaced after the general escaping, so the ampersand of &quot; is not escaped a
    // second time.
    std::string escaped = escape_xml_text(text);
    std::string out;
    out.reserve(escaped.size());
    for (char c : escaped) {
        if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// Returns the first opening tag of that name at or after from, with end one past its closing
// bracket. A tag that is cut off at the end of the document counts as not found.
std::optional<start_tag> find_start_tag(std::string_view doc, std::string_view name, size_t from) {
    std::string pattern = "<" + std::string(name);
    size_t at = from;
    for (;;) {
        at = doc.find(pattern, at);
        if (at == std::string_view::npos) return std::nullopt;
        size_t after = at + pattern.size();
        if (after >= doc.size()) return std::nullopt;
        char c = doc[after];
        // The name has to end here, or a search for row would stop at rowBreaks.
        if (c == '\t' || c == '\n' || c == ' ' || c == '/' || c == '>') {
            // A closing bracket inside a quoted attribute value does not end the tag, so the scan
            // remembers which quote character is open.
            char quote = 0;
            for (size_t i = after; i < doc.size(); ++i) {
                char d = doc[i];
                if (quote) {
                    if (d == quote) quote = 0;
                } else if (d == '"' || d == '\'') {
                    quote = d;
                } else if (d == '>') {
                    return start_tag{at, i + 1, doc[i - 1] == '/'};
                }
            }
            return std::nullopt;
        }
        at = after;
    }
}

// The returned view points into tag and is still in its escaped form. The space at the front of
// the pattern keeps a search for count from matching the tail of a longer attribute name.
std::optional<std::string_view> tag_attribute_text(std::string_view tag, std::string_view name) {
    std::string pattern = " " + std::string(name) + "=\"";
    size_t at = tag.find(pattern);
    if (at == std::string_view::npos) return std::nullopt;
    size_t from = at + pattern.size();
    size_t close = tag.find('"', from);
    if (close == std::string_view::npos) return std::nullopt;
    return tag.substr(from, close - from);
}

namespace {

// put_element's own escaping: every control character goes, tab included.
std::string escape_put_value(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    for (char ch : v) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "&quot;"; break;
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default:
                if (c >= 0x20) out += ch;
        }
    }
    return out;
}

}  // namespace

// Changes only the first element of that name. An attribute already there is replaced where it
// stands, a new one goes at the end, and the self-closing form is kept.
void put_element(std::string& doc, std::string_view name, const attribute_set& attrs) {
    auto tag = find_start_tag(doc, name);
    if (!tag) return;
    size_t body_from = tag->start + 1 + name.size();
    // Leaves out the closing bracket and the slash of a self-closing tag. For <c r="1"/> the tag
    // ends at 10, so the body is bytes 2 to 8, the attribute with its leading space.
    size_t body_to = tag->end - 1 - (tag->self_closing ? 1 : 0);
    std::string body = doc.substr(body_from, body_to - body_from);
    while (!body.empty() && (body.back() == ' ' || body.back() == '\t' || body.back() == '\n' ||
                             body.back() == '\r'))
        body.pop_back();
    for (const auto& [key, value] : attrs) {
        std::string fresh = " " + key + "=\"" + escape_put_value(value) + "\"";
        std::string pattern = " " + key + "=\"";
        size_t at = body.find(pattern);
        size_t close = at == std::string::npos ? at : body.find('"', at + pattern.size());
        if (close != std::string::npos)
            body.replace(at, close + 1 - at, fresh);
        else
            body += fresh;
    }
    std::string rebuilt = "<" + std::string(name) + body + (tag->self_closing ? "/>" : ">");
    doc.replace(tag->start, tag->end - tag->start, rebuilt);
}

bool insert_before_tag(std::string& doc, std::string_view name, std::string_view text) {
    auto tag = find_start_tag(doc, name);
    if (!tag) return false;
    doc.insert(tag->start, text);
    return true;
}

// The order of names decides, not the order in the document: with b listed before a, the text goes
// before the first b even if an a comes earlier.
bool insert_before_first_of(std::string& doc, const std::vector<std::string_view>& names,
                            std::string_view text) {
    for (std::string_view n : names)
        if (insert_before_tag(doc, n, text)) return true;
    return false;
}

std::optional<element_span> find_element(std::string_view doc, std::string_view name) {
    auto tag = find_start_tag(doc, name);
    if (!tag) return std::nullopt;
    // With the last three offsets equal the content is empty, so callers need no special case for
    // a self-closing element.
    if (tag->self_closing) return element_span{tag->start, tag->end, tag->end, tag->end};
    std::string close = "</" + std::string(name) + ">";
    size_t at = doc.find(close, tag->end);
    if (at == std::string_view::npos) return std::nullopt;
    return element_span{tag->start, tag->end, at, at + close.size()};
}

// Returns copies of the direct children in document order, so they stay valid when doc is edited
// later. Text between children is skipped, and a child that is not closed ends the list with those
// found so far.
std::vector<std::string> element_children(std::string_view doc, std::string_view name) {
    std::vector<std::string> out;
    auto span = find_element(doc, name);
    if (!span) return out;
    std::string_view content = doc.substr(span->open_end, span->content_end - span->open_end);
    size_t at = 0;
    for (;;) {
        size_t lt = content.find('<', at);
        if (lt == std::string_view::npos || content.substr(lt).starts_with("</")) break;
        size_t name_end = content.find_first_of(" />", lt + 1);
        size_t gt = content.find('>', lt);
        if (name_end == std::string_view::npos || gt == std::string_view::npos) break;
        std::string_view child = content.substr(lt + 1, name_end - lt - 1);
        size_t end;
        if (content[gt - 1] == '/') {
            end = gt + 1;
        } else {
            std::string close = "</" + std::string(child) + ">";
            size_t c = content.find(close, gt);
            if (c == std::string_view::npos) break;
            end = c + close.size();
        }
        out.emplace_back(content.substr(lt, end - lt));
        at = end;
    }
    return out;
}

std::optional<std::string> element_attr(std::string_view tag, std::string_view name) {
    // Limits the search to the opening tag, so an attribute of a nested element is not picked up.
    // Without a bracket the whole text is searched.
    tag = tag.substr(0, tag.find('>'));
    auto v = tag_attribute_text(tag, name);
    if (!v) return std::nullopt;
    return std::string(*v);
}

// The value goes in exactly as given. On <a b="1"/>, setting b to 2 changes it in place, while
// setting c to 2 gives <a c="2" b="1"/>.
std::string set_attr(std::string_view tag, std::string_view name, std::string_view value) {
    std::string out(tag);
    size_t head_end = tag.find('>');
    std::string_view head = tag.substr(0, head_end);
    std::string pattern = " " + std::string(name) + "=\"";
    size_t at = head.find(pattern);
    if (at != std::string_view::npos) {
        size_t from = at + pattern.size();
        size_t close = head.find('"', from);
        if (close != std::string_view::npos) {
            out.replace(from, close - from, value);
            return out;
        }
    }
    size_t after_name = tag.find_first_of(" />", 1);
    if (after_name == std::string_view::npos) after_name = tag.size();
    out.insert(after_name, " " + std::string(name) + "=\"" + std::string(value) + "\"");
    return out;
}

// Keeps the list's other attributes and replaces its children. The count comes from the argument,
// not from items, and a count of 0 writes a self-closing element whatever items holds.
void rewrite_list_element(std::string& doc, std::string_view name,
                          const std::vector<std::string>& items, size_t count) {
    auto span = find_element(doc, name);
    if (!span) return;
    std::string head = doc.substr(span->start, span->open_end - span->start);
    while (head.ends_with("/>")) head.resize(head.size() - 2);
    while (head.ends_with(">")) head.pop_back();
    std::string n = std::to_string(count);
    if (head.find(" count=\"") != std::string::npos)
        head = set_attr(head, "count", n);
    else
        head += " count=\"" + n + "\"";
    std::string fresh;
    if (count == 0) {
        fresh = head + "/>";
    } else {
        fresh = head + ">";
        for (const std::string& item : items) fresh += item;
        fresh += "</" + std::string(name) + ">";
    }
    doc.replace(span->start, span->end - span->start, fresh);
}

// The index is the zero-based position of the first exact match. New texts only go at the end, so
// indexes handed out earlier stay valid.
size_t find_or_append(std::vector<std::string>& list, std::string_view text) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == text) return i;
    list.emplace_back(text);
    return list.size() - 1;
}

// Returns at most one style. The first pass runs over the whole list, so a builtinId of 0 wins
// even over an earlier style named Normal.
std::vector<std::string> keep_normal_cell_style(const std::vector<std::string>& cell_styles) {
    for (const std::string& s : cell_styles)
        if (element_attr(s, "builtinId") == "0") return {s};
    for (const std::string& s : cell_styles)
        if (element_attr(s, "name") == "Normal") return {s};
    return {};
}

std::map<std::string, std::string> numfmt_codes(const std::vector<std::string>& numfmts) {
    std::map<std::string, std::string> out;
    for (const std::string& f : numfmts) {
        auto id = element_attr(f, "numFmtId");
        auto code = element_attr(f, "formatCode");
        // A later format with the same id replaces the earlier one. Codes keep their XML escaping.
        if (id && code) out[*id] = *code;
    }
    return out;
}

std::string column_letters(uint32_t col) {
    char buf[8];
    int n = 0;
    // Widened so that adding 1 to the largest col cannot wrap to 0. Such a column has seven
    // letters, which fit the buffer.
    uint64_t v = static_cast<uint64_t>(col) + 1;
    while (v > 0) {
        // Letters run from A to Z with no zero digit, hence the v - 1. For col 27, v is 28: it
        // gives B, then v = 1 gives A, and reading the buffer backwards yields AB.
        buf[n++] = static_cast<char>('A' + (v - 1) % 26);
        v = (v - 1) / 26;
    }
    std::string out;
    while (n > 0) out += buf[--n];
    return out;
}

std::vector<std::string> range_texts(const std::vector<cell_range>& ranges) {
    std::vector<std::string> out;
    for (const cell_range& r : ranges)
        out.push_back(column_letters(r.c1) + std::to_string(static_cast<uint64_t>(r.r1) + 1) + ":" +
                      column_letters(r.c2) + std::to_string(static_cast<uint64_t>(r.r2) + 1));
    return out;
}

// Accepts one leading plus sign, which from_chars does not, and then digits to the very end. So +5
// is 5, while -5, 5x, an empty text and a number above 64 bits give nothing.
std::optional<uint64_t> read_unsigned(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
    return v;
}

}  // namespace qiro::xlsx_export
