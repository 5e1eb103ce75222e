#pragma once
// Which process a recovery copy belongs to: the one holding the exclusive
// lock on the copy's lock file. The system drops the lock when its process
// ends, however it ends, so a free lock marks a copy whose writer is gone.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/state.h"

namespace host {

// 64-bit FNV-1a of the bytes of `text`.
std::uint64_t fnv1a_64(std::string_view text);

// The lock file's name for a copy path: the hash of the path as UTF-8 text
// (bad bytes as U+FFFD) in 16 lower-case hex digits, then ".lock".
std::string lock_file_name(std::string_view copy);

// Whether a file name is a never-saved copy's: UTF-8, beginning "unsaved"
// and ending ".recover".
bool is_unsaved_copy_name(std::string_view name);

// This run's own never-saved copy name: "unsaved-" + pid + "-" + the start of
// the run in milliseconds since 1970 + ".recover". The start keeps a reused
// pid from taking an ended program's copy for its own.
const std::string& own_copy_name();

// Busy: another running process holds the copy. A failure is the system's
// text alone.
struct LockBusy {
    bool busy = false;
};
struct LockFailure {
    std::string message;
};
using LockAnswer = std::variant<LockBusy, LockFailure>;

// Takes the copy's lock unless this process holds it already.
LockAnswer lock_copy(Held& held, const std::string& lock_folder, const std::string& copy);
// Lets the copy go; a path not held changes nothing.
void release_copy(Held& held, const std::string& copy);
// The never-saved copies this process holds, in the map's order.
std::vector<std::string> held_unsaved_copies(Held& held);
// The never-saved copies of ended processes in `recovery_folder`, each now
// held, newest first.
std::vector<std::string> take_over_orphans(Held& held, const std::string& recovery_folder,
                                           const std::string& lock_folder);

// Creates `folder` and any missing folders above it, each private to its
// owner; the failure is the system's text alone.
std::string make_private_folders(const std::string& folder);

}  // namespace host
