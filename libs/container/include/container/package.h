#pragma once
// The program's own workbook file: a zip package holding `mimetype` (stored,
// first), `manifest.json`, the text parts and the assets. The container knows
// nothing of sheets or cells: it takes a path, a MIME text, a manifest and two
// maps of named contents, and gives them back.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "container/result.h"

namespace qiro::container {

using Json = nlohmann::ordered_json;
using named_texts = std::map<std::string, std::string>;  // byte order of names

inline constexpr const char* document_mime = "application/vnd.qirooffice.sheet";

// The manifest as written: indented by two spaces, the members of every
// object in byte order of their names. The failure is the writer's reason.
result<std::string> manifest_text(const Json& manifest);

// Writes the package through a temporary file that replaces `path` only when
// complete and flushed. Parts are texts; assets are base64 data URLs. Answers
// the path as given, or one sentence; nothing on disk changes on a failure.
result<std::string> save_package(const std::string& path, std::string_view mime,
                                 const Json& manifest, const named_texts& parts,
                                 const named_texts& assets);

struct opened_package {
    Json manifest = Json::object();  // empty when absent or damaged
    named_texts parts;               // text entries
    named_texts assets;              // every other entry, as data URLs
    std::string path;                // as asked for
    std::optional<std::string> manifest_error;
};

// Reads the package under the own document's limits (`large`: the limits of
// a file opened anyway). A refusal for size alone begins "too large: ".
result<opened_package> open_package(const std::string& path, bool large);

// The open_document reply: {manifest, parts, assets, path, manifest_error}.
Json open_document_json(opened_package&& opened);

// The MIME type of an entry by its extension ("image/png", ...), else
// "application/octet-stream".
std::string part_mime_type(std::string_view name);

// Whether an entry comes back as text rather than as a data URL.
bool is_text_entry(std::string_view name);

}  // namespace qiro::container
