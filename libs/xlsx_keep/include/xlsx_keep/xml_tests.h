#pragma once
// Yes-or-no tests and small readers of kept XML: a part's relationships,
// one attribute by its exact name, declared prefixes, external link parts,
// sparkline extensions, local pivot caches and chart style parts. Each is a
// pure function of its input; a refusal is an empty answer or false.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx_keep/package.h"
#include "zip/package.h"

namespace qiro::xlsx_keep {

// The relationships of a part (read strictly, under the 32 MiB limit); an
// absent or malformed relationships part gives the empty list.
std::vector<Relationship> part_relationships(const zip::package& pkg, std::string_view part);

// The first attribute of a tag's attribute bytes whose whole name (prefix
// included) is `name`, unescaped; unlike xml::attr_value, "Id" does not
// find "r:Id".
std::optional<std::string> attr_value_exact(std::string_view attrs, std::string_view name);

// Every element and attribute prefix is declared in scope ("xml" and
// "xmlns" need none); false on a parser error.
bool prefixes_declared(std::string_view text);

// An externalLink part of one externalBook whose relationship id is
// `expected_id`, with only sheet names, defined names and cached data.
bool is_keepable_external_link(std::string_view text, std::string_view expected_id);

// The published identifier of the sparkline extension.
inline constexpr std::string_view sparkline_ext_uri = "{05C60535-1F16-4fd2-B633-F4F36F0B64E0}";
inline constexpr size_t most_sparkline_bytes = 1u << 20;

// The sparkline extension elements of a worksheet's text, "<ext " to the
// first "</ext>" after it, in document order.
std::vector<std::string> find_sparkline_exts(std::string_view worksheet);
// One extension of the sparkline vocabulary only, its prefixes bound to the
// two sparkline namespaces inside the text itself, at most 1 MiB, and no
// entity reference but the five predefined ones.
bool is_keepable_sparklines(std::string_view text);
// Whether a part's text declares a document type before its root element.
bool has_doctype(std::string_view text);

// A pivot cache definition whose one source is a worksheet of the workbook.
bool is_local_pivot_cache(std::string_view text);
// The chart style or colour style relationship with its own content type.
bool is_chart_style_part(std::string_view rel_type, std::string_view content_type);

}  // namespace qiro::xlsx_keep
