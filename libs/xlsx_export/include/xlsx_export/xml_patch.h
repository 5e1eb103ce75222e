#pragma once
// Text edits of package XML that the xlsx writer produced. The parts are
// known and regular (double-quoted attributes, no comments or CDATA holding
// tag-like text), so the edits look for literal tag openings and scan
// attribute text; nothing here builds a tree. Positions are byte offsets and
// always fall next to an ASCII character. None of the edits fails: what they
// do not find leaves the text as it was.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xml/writer.h"

namespace qiro::xlsx_export {

// For element content (one escaping for the export and the keeping).
using xml::escape_xml_text;
// For a cell's text value (ST_Xstring): as escape_xml_text, but the
// controls XML cannot hold, carriage return (which a reader would take for
// a line feed) and U+FFFE, U+FFFF are written _xHHHH_, and the
// "_" that would begin such an escape in the text itself as _x005F_, so
// that a reader gives the text back as it was.
std::string escape_xstring_text(std::string_view text);
// A text for the writer's own string calls, which escape controls but not
// an "_xHHHH_" the text holds: that "_" becomes _x005F_.
std::string guard_xstring(std::string_view text);
// For a double-quoted attribute value: escape_xml_text, then " as &quot;.
std::string escape_xml_attr(std::string_view text);

struct start_tag {
    size_t start = 0;  // the "<"
    size_t end = 0;    // just past the ">"
    bool self_closing = false;
};

// The first start tag of the element: "<" + name followed by a tab, line
// feed, space, "/" or ">", its end found outside quoted values.
std::optional<start_tag> find_start_tag(std::string_view doc, std::string_view name,
                                        size_t from = 0);
// The raw value of ` name="` in one start tag's text, or none.
std::optional<std::string_view> tag_attribute_text(std::string_view tag, std::string_view name);

using attribute_set = std::map<std::string, std::string>;  // names in ascending byte order
// Sets each attribute on the first start tag of the element, in place when
// it is there, appended when it is not; an absent element stays absent.
void put_element(std::string& doc, std::string_view name, const attribute_set& attrs);
bool insert_before_tag(std::string& doc, std::string_view name, std::string_view text);
// The names are tried in list order, not in document order.
bool insert_before_first_of(std::string& doc, const std::vector<std::string_view>& names,
                            std::string_view text);

// An element's four ends: start of its start tag, end of the start tag, end
// of its content, end of the element (the last three equal when self-closing).
struct element_span {
    size_t start = 0, open_end = 0, content_end = 0, end = 0;
};
std::optional<element_span> find_element(std::string_view doc, std::string_view name);

// The whole texts of the element's children, in order (empty when absent).
std::vector<std::string> element_children(std::string_view doc, std::string_view name);
// The raw value of ` name="` within a start tag (up to its first ">").
std::optional<std::string> element_attr(std::string_view tag, std::string_view name);
// The start tag with the attribute set in place, or inserted right after the
// element's name; the value goes in unescaped.
std::string set_attr(std::string_view tag, std::string_view name, std::string_view value);
// The element replaced by its start tag with the count, the texts and its
// end tag; by a self-closing element when the count is 0.
void rewrite_list_element(std::string& doc, std::string_view name,
                          const std::vector<std::string>& items, size_t count);
// The index of the first entry equal to `text`, appended when none is.
size_t find_or_append(std::vector<std::string>& list, std::string_view text);
// The first cellStyle whose builtinId is "0", else whose name is "Normal".
std::vector<std::string> keep_normal_cell_style(const std::vector<std::string>& cell_styles);
// numFmtId text to formatCode text; a later id replaces an earlier one.
std::map<std::string, std::string> numfmt_codes(const std::vector<std::string>& numfmts);

// Column letters in bijective base 26: 0 is A, 25 Z, 26 AA.
std::string column_letters(uint32_t col);
// "A1:B2" texts, the first cell and the last; one cell is still "A1:A1".
struct cell_range {
    uint32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
};
std::vector<std::string> range_texts(const std::vector<cell_range>& ranges);

// An unsigned decimal with an optional leading "+", the whole text.
std::optional<uint64_t> read_unsigned(std::string_view text);

}  // namespace qiro::xlsx_export
