#pragma once
// Small operations on package part names, relationship parts, cell
// references and part events, shared by every reader of an Excel package.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "xml/attributes.h"
#include "xml/text.h"
#include "zip/package.h"

namespace qiro::import {

using xml::val_flag;

// Escaped text of a part made plain as its readers take it: a character
// reference to no character (zero, a surrogate, past U+10FFFF) becomes U+FFFD.
inline std::string unescape_xml(std::string_view text) {
    return xml::unescape_xml(text, xml::no_char::replacement);
}

// The next well-formed attribute of a start tag: raw name and raw value; an
// attribute without a value reads as empty. False at the end of the tag.
inline bool next_attribute(xml::attribute_cursor& cursor, xml::attribute& out) {
    return cursor.next(out);
}

// The entry whose name matches `wanted` without leading '/' and ASCII case.
std::optional<std::string> part_key(const zip::package& pkg, std::string_view wanted);

// A relationship's Target made a part name against the part that owns it.
std::string resolve_part_target(std::string_view base, std::string_view target);

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
std::string rels_part_path(std::string_view part);

// Relationship Id to raw Target.
using rel_map = std::map<std::string, std::string, std::less<>>;

// Reads a relationships part (by its own path) under the running import's
// limits with the cancel test; missing, unreadable or too large gives an
// empty map, a parse error keeps what was read.
rel_map read_rels(const zip::package& pkg, std::string_view rels_part);

struct workbook_sheet {
    std::string name;
    std::string rel_id;
};

struct sheet_part {
    std::string sheet;
    std::string part;
};
std::optional<sheet_part> sheet_part_path(const rel_map& rels, const workbook_sheet& sheet);

// "xl/worksheets/....xml" in any ASCII case.
bool is_sheet_part(std::string_view name);

struct cell_pos {
    uint32_t col = 0, row = 0;  // zero-based
    bool operator==(const cell_pos&) const = default;
};
// "A1" gives (0, 0); 1 to 3 letters of either case, then a row from 1 up.
std::optional<cell_pos> parse_cell_ref(std::string_view text);

struct name_range {
    std::string sheet;
    uint32_t first_col = 0, first_row = 0, last_col = 0, last_row = 0;
    bool operator==(const name_range&) const = default;
};
// "=Sheet1!$B$2:$A$5", "'It''s'!C3".
std::optional<name_range> parse_range_reference(std::string_view text);

// 0 gives "A", 26 "AA", 16383 "XFD".
std::string column_letters(uint32_t col);
// 5000000 gives "5,000,000".
std::string with_thousands(uint64_t n);

// ---- Reading a part's events

// One event as a part reader sees it: an empty element comes as a start and
// an end; an end carries the local name; references come as text.
struct part_event {
    enum class kind { start, end, text } what;
    std::string_view name;   // qualified for a start, local for an end
    std::string_view attrs;  // a start's attribute bytes (see xml::attr_value)
    std::string_view text;   // text, CDATA content or a reference's character
};
using part_handler = std::function<void(const part_event&)>;

// The limits a reader of the running import uses: the Excel package set, or
// its opened-anyway set when the person chose to open the file anyway.
zip::package_limits import_limits();

inline constexpr uint64_t most_part_events = 50'000'000;

// Reads one part (found with part_key) under its size limit and hands its
// events to `handler`, stopping at 50,000,000 events, at a parse error, when
// the data passes the limit, or on cancel (tested every 4096th event). True
// only when the part was read to its end; a missing, unreadable or too large
// part delivers nothing and gives false.
bool read_part_events(const zip::package& pkg, std::string_view part, const part_handler& handler);

// The loop of read_part_events over bytes already opened: an 8192-byte
// window, the event cap, the cancel test and the event shapes. `over_cap`
// says whether the source has passed its byte limit (may be empty).
bool pump_part_events(xml::byte_source& source, const std::function<bool()>& over_cap,
                      const part_handler& handler);

// The sheets of xl/workbook.xml in file order (name and relationship id).
std::vector<workbook_sheet> read_workbook_sheets(const zip::package& pkg);

}  // namespace qiro::import
