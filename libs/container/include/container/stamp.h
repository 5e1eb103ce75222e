#pragma once
// The save stamp: which application wrote the workbook and, when the manifest
// carries its time of modification, who saved it and when.

#include <optional>
#include <string>
#include <string_view>

#include "container/package.h"

namespace qiro::container {

// Sets `generator`; with a non-empty text `modified` also `lastSaved`
// {at, by?}, otherwise removes `lastSaved`. A manifest that is not an object
// is left as it is. Never fails; no other member is touched.
void stamp_manifest(Json& manifest, std::string_view generator,
                    std::optional<std::string_view> author);
void record_last_saved(Json& manifest, std::string_view generator,
                       std::optional<std::string_view> author, std::string modified);

// The body of save_document once its path is allowed: the stamp, then the save.
result<std::string> save_document(const std::string& path, std::string_view mime, Json manifest,
                                  const named_texts& parts, const named_texts& assets,
                                  std::string_view generator,
                                  std::optional<std::string_view> author);

// The body of open_document: the reply as JSON, or the failure sentence.
result<Json> open_document(const std::string& path, bool large);

}  // namespace qiro::container
