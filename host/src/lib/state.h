#pragma once
// The shared state the shell hands to the commands. Each piece is one object
// for the whole process behind its own mutex; bodies lock it themselves, one
// lock at a time, and never while calling into another piece.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

#include <job_protocol/job.h>
#include <watch/watcher.h>

namespace host {

// A running conversion: the job read at start and where its result goes.
struct Conversion {
    job_protocol::Job job;
    std::string result_path;
};

// Written once before the event loop starts, read by the conversion commands.
struct ConvertState {
    std::mutex mu;
    std::optional<Conversion> conversion;
    // The sheet files this run has answered: written by this job, so not
    // counted as files that were there before.
    std::set<std::string> sheet_files;
    // What was at each of them when it was answered (device and inode; none
    // when nothing was), so a failed job removes only what it wrote.
    std::map<std::string, std::optional<std::pair<unsigned long, unsigned long>>> sheet_file_before;
};

// Two paths are one when their components are: "/" separates them (a
// backslash is an ordinary character of a name here), doubled and trailing
// separators do not count, nor does a "." after the first component; ".." is
// not resolved and nothing is case-folded or followed through links.
bool same_path(std::string_view a, std::string_view b);
struct PathHash {
    std::size_t operator()(std::string_view path) const;
};
struct SamePath {
    bool operator()(std::string_view a, std::string_view b) const { return same_path(a, b); }
};

// The paths the page may read or write in this run: chosen in a dialog, given
// at launch or named by the job. Stored as they were given; never removed.
struct Allowed {
    std::mutex mu;
    std::unordered_set<std::string, PathHash, SamePath> paths;
};

void allow_path(Allowed& allowed, const std::string& path);
bool is_allowed(Allowed& allowed, const std::string& path);

// The recovery copies this process holds locked: copy path to lock descriptor.
struct Held {
    std::mutex mu;
    std::map<std::string, int> locks;
};

// The file watcher, started by the setup hook and kept for the whole
// process; absent only in tests that need none.
struct WatchState {
    std::unique_ptr<qiro::watch::Watcher> watcher;
};

// Set once a conversion job has passed its check: the run stays out of the
// recent list and out of the dialogs' folder memory.
bool in_conversion();
void set_in_conversion();
// For tests that run outside a conversion after one that started it.
void clear_in_conversion();

}  // namespace host
