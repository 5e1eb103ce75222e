/*
 * Stamps a manifest with who and what saved it, and joins that step to the saving and opening of
 * packages. save_document stamps its own copy of the manifest, so the caller's is not changed, and
 * passes it to save_package.
 */
#include "container/stamp.h"

#include "trim.h"

namespace qiro::container {

void record_last_saved(Json& manifest, std::string_view generator,
                       std::optional<std::string_view> author, std::string modified) {
    manifest["generator"] = std::string(generator);
    Json last = Json::object();
    last["at"] = std::move(modified);
    // A blank author adds no "by", but one that is kept is stored untrimmed. As `last` replaces
    // the old object whole, an earlier "by" does not linger.
    if (author && !trim_unicode(*author).empty()) last["by"] = std::string(*author);
    manifest["lastSaved"] = std::move(last);
}

void stamp_manifest(Json& manifest, std::string_view generator,
                    std::optional<std::string_view> author) {
    if (!manifest.is_object()) return;
    auto modified = manifest.find("modified");
    if (modified != manifest.end() && modified->is_string() &&
        !modified->get_ref<const std::string&>().empty()) {
        // The text is passed as a copy of its own, so it does not depend on the iterator once the
        // manifest gains members.
        record_last_saved(manifest, generator, author, modified->get<std::string>());
        return;
    }
    // Without a usable "modified" there is no time to record, so an older "lastSaved" is removed.
    manifest["generator"] = std::string(generator);
    manifest.erase("lastSaved");
}

result<std::string> save_document(const std::string& path, std::string_view mime, Json manifest,
                                  const named_texts& parts, const named_texts& assets,
                                  std::string_view generator,
                                  std::optional<std::string_view> author) {
    stamp_manifest(manifest, generator, author);
    return save_package(path, mime, manifest, parts, assets);
}

result<Json> open_document(const std::string& path, bool large) {
    auto opened = open_package(path, large);
    if (!opened) return fail(opened.message());
    return open_document_json(std::move(opened).value());
}

}  // namespace qiro::container
