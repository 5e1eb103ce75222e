#pragma once
// Document properties of written Excel packages: the values of one write,
// the two fresh parts (docProps/core.xml, docProps/app.xml) and the merge of
// those values into parts that are already there. Merges copy every event
// they do not change in its source form, so unknown properties survive.

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "container/result.h"

namespace qiro::container {

struct DocProps {
    std::string_view modified;  // the time of this write, as now_w3cdtf gives it
    std::optional<std::string_view> title;
    std::optional<std::string_view> creator;
    std::optional<std::string_view> created;
    std::optional<std::string_view> last_modified_by;
};

enum class core_property { title, creator, last_modified_by, created, modified };

// The current UTC time as "2026-03-07T09:05:02Z"; a clock before 1970 is 1970.
std::string now_w3cdtf();
std::string w3cdtf_of(std::time_t seconds);
// Whether a creation time has one of the accepted shapes (after trimming).
bool check_w3cdtf(std::string_view text);

// The new text of a property, or none when it is not written.
std::optional<std::string> new_core_value(core_property p, const DocProps& props);
std::string write_core_xml(const DocProps& props);
std::string fresh_app_xml(std::string_view application);

// Namespace name to prefix, from the xmlns: attributes of a start tag's body.
using namespace_map = std::map<std::string, std::string>;
result<namespace_map> root_namespaces(std::string_view tag_name, std::string_view attrs);
std::optional<core_property> core_property_kind(std::string_view element,
                                                const namespace_map& namespaces);

result<std::string> merge_core_xml(std::string_view text, const DocProps& props);
result<std::string> merge_app_xml(std::string_view text, std::string_view application);
// The merge when it succeeds, else the fresh app part.
std::string write_app_xml(std::optional<std::string_view> text, std::string_view application);

// A new Excel package in which docProps/core.xml and docProps/app.xml carry
// these values; every other entry is copied raw, in the same order.
result<std::vector<uint8_t>> rewrite_doc_properties(std::span<const uint8_t> package,
                                                    std::string_view application,
                                                    const DocProps& props);

}  // namespace qiro::container
