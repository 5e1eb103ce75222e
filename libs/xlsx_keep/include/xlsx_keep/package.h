#pragma once
// The package vocabulary of what is kept whole from an Excel package: how a
// part is read by name, where its relationships live, how a target becomes a
// part name, the relationships readers, content types, and the tests that
// decide which names, XML texts and relationships parts may be kept at all.
// The capture on import and the restore on export both use these, so a kept
// part meets the same rules when it is taken and when it is written back.
// Nothing here fails loudly: a refusal is an empty answer or false.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zip/package.h"

namespace qiro::xlsx_keep {

// Read limits: content types and everything of a chart; every other capture.
inline constexpr uint64_t chart_read_limit = 16u << 20;
inline constexpr uint64_t part_read_limit = 32u << 20;

// One zip entry by part name, leading '/' and ASCII case ignored (the first
// such entry in directory order). Nothing when there is none, when it cannot
// be opened or read, or when its declared size or its data passes `limit`.
std::optional<std::string> read_package_part(const zip::package& pkg, std::string_view name,
                                             uint64_t limit);

// "xl/charts/chart3.xml" gives "xl/charts/_rels/chart3.xml.rels".
std::string rels_part_path(std::string_view part);
// A relationship's target made a part name against the part that owns it;
// never climbs above the package root, no percent-decoding.
std::string resolve_part_target(std::string_view base, std::string_view target);

struct Relationship {
    std::string id;
    std::string type;
    std::string target;     // as written, unescaped, not resolved
    bool external = false;  // TargetMode is "External" in any ASCII case
    bool operator==(const Relationship&) const = default;
};

// Every Relationship element of a relationships part's text, in order;
// nothing on a parser error.
std::optional<std::vector<Relationship>> read_relationships(std::string_view text);
// The same, and nothing when a Relationship element carries a malformed
// attribute, an attribute with a prefix or a namespace declaration, or one
// attribute name twice.
std::optional<std::vector<Relationship>> read_relationships_strict(std::string_view text);

// [Content_Types].xml: overrides by part name (leading '/' removed, ASCII
// lower case), defaults by extension (lower case); a later entry wins.
struct ContentTypes {
    std::map<std::string, std::string, std::less<>> overrides;
    std::map<std::string, std::string, std::less<>> defaults;
};
// Adds the entries of a content-types text; a parser error ends the reading
// and keeps what was read.
void read_content_types_text(std::string_view text, ContentTypes& out);
// The override of the part, else the default of its extension, else "".
std::string content_type_of(const ContentTypes& types, std::string_view part);

// The number of "prefix" N ".xml" for 1 to 6 digits N.
std::optional<uint32_t> numbered_part_number(std::string_view name, std::string_view prefix);

// Whether a part of this name may be kept: plain ASCII of at most 200
// bytes, no climbing, no characters that would need escaping, and one of
// the shapes of the kinds that are kept.
bool is_keepable_part_name(std::string_view name);
// One root element, well-formed, no document type declaration.
bool is_single_root_xml(std::string_view bytes);
// A relationships part that points only where its source part may point.
bool is_keepable_rels(std::string_view rels_name, std::string_view bytes);

// No control characters, C1 controls, surrogates, U+FFFE or U+FFFF (the
// text is UTF-8; invalid sequences fail).
bool target_chars_ok(std::string_view target);
// An external target that may be kept: web, file, drive, network or plain
// relative paths; no other scheme, no "&#".
bool is_external_target_ok(std::string_view target);

// Relationship types, whole URIs.
namespace rel {
inline constexpr std::string_view office = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view pivot_table = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotTable";
inline constexpr std::string_view pivot_cache_definition = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotCacheDefinition";
inline constexpr std::string_view pivot_cache_records = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotCacheRecords";
inline constexpr std::string_view external_link = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/externalLink";
inline constexpr std::string_view external_link_path = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/externalLinkPath";
inline constexpr std::string_view drawing = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
inline constexpr std::string_view vba_project = "http://schemas.microsoft.com/office/2006/relationships/vbaProject";
inline constexpr std::string_view person = "http://schemas.microsoft.com/office/2017/10/relationships/person";
inline constexpr std::string_view threaded_comment = "http://schemas.microsoft.com/office/2017/10/relationships/threadedComment";
inline constexpr std::string_view chart_style = "http://schemas.microsoft.com/office/2011/relationships/chartStyle";
inline constexpr std::string_view chart_color_style = "http://schemas.microsoft.com/office/2011/relationships/chartColorStyle";
}  // namespace rel

// Content types as the kept parts declare them.
namespace ct {
inline constexpr std::string_view chart = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
inline constexpr std::string_view chart_style = "application/vnd.ms-office.chartstyle+xml";
inline constexpr std::string_view chart_color_style = "application/vnd.ms-office.chartcolorstyle+xml";
inline constexpr std::string_view threaded_comments = "application/vnd.ms-excel.threadedcomments+xml";
inline constexpr std::string_view person = "application/vnd.ms-excel.person+xml";
inline constexpr std::string_view vba_project = "application/vnd.ms-office.vbaProject";
inline constexpr std::string_view pivot_table = "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotTable+xml";
inline constexpr std::string_view external_link = "application/vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml";
inline constexpr std::string_view pivot_cache_records = "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheRecords+xml";
inline constexpr std::string_view pivot_cache_definition = "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml";
}  // namespace ct

// The two relationships namespaces attributes pointing at parts belong to.
inline constexpr std::string_view transitional_rels_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view strict_rels_ns = "http://purl.oclc.org/ooxml/officeDocument/relationships";

}  // namespace qiro::xlsx_keep
