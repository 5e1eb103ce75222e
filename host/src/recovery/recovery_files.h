#pragma once
// The files of a recovery copy: where a copy lives, its JSON text, and how
// it is written, read and removed.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <variant>

#include "lib/json.h"
#include "lib/state.h"

namespace host {

// A path, or one sentence saying why there is none.
struct PathOrFailure {
    std::string path;
    std::string failure;  // empty on success
    bool ok() const { return failure.empty(); }
};

// The suite's state folder joined with "org.qirooffice.sheet", created
// private to its owner with any missing folders above it.
PathOrFailure recovery_folder();
// The lock folder inside a recovery folder.
std::string lock_folder_of(const std::string& recovery_folder);
// id + ".recover", or this run's never-saved copy in the recovery folder.
PathOrFailure recovery_copy_path(const std::string& id);
// The not-chosen refusal for a non-empty id outside `Allowed`; none otherwise.
std::optional<std::string> check_recovery_id(Allowed& allowed, const std::string& id);

// What is at the path of one of the program's own files (a copy, a kept
// file, a lock): nothing; a regular file of the user's that nobody else may
// write; a link the user made, which may be removed; or anything else, which
// belongs to someone else and is left alone.
enum class OwnFile { absent, ours, own_link, foreign };
OwnFile own_file_state(const std::string& path);
bool is_own_file(const struct stat& st);

// The copy of a saved document kept in the recovery folder when the place
// beside the document holds a file that is not the user's own: named by the
// FNV-1a hash of the document's path, "saved-" + 16 hex digits + ".recover".
std::string private_copy_path(const std::string& recovery_folder, const std::string& id);

// Replaces `target` whole through a unique temporary file beside it. A
// symlink at `target` is replaced itself, never written through: these are
// names the program makes, not files the person chose. The failure is the
// system's text alone; the previous file stays whole and no temporary stays.
std::optional<std::string> write_copy_file(const std::string& target, std::string_view bytes);

// Deletes the copy and its kept file, ignoring failures; a link is unlinked,
// never its target, and a file that is not the user's own is left alone.
void remove_copy_files(const std::string& copy);

// The whole of a copy or kept file as UTF-8 text, without following a link
// or blocking on a FIFO or device, at most 1 GiB; the failure is the
// system's text.
struct TextOrFailure {
    std::string text;
    std::string failure;
    bool foreign = false;  // another user's file, or one others may write
    bool ok() const { return failure.empty(); }
};
TextOrFailure read_copy_text(const std::string& path);

// The copy's compact JSON: members in field order, the members of
// `furniture` and of every object inside `manifest` in byte order.
std::string recovery_text(const std::string& id, const Json& manifest, const std::string& html,
                          const Json& furniture, const std::string& at);
// The record read from a copy's text: exactly the five members with their
// types, none twice; others ignored. None when it cannot be read.
std::optional<Json> parse_recovery(const std::string& text);

// Sets furniture.kept from copy + ".kept" when that reads as text.
void attach_kept_text(Json& record, const std::string& copy);

// Whether the document's last write is the same as or later than the copy's.
bool copy_is_stale(const std::string& document, const std::string& copy);

}  // namespace host
