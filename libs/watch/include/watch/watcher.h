#pragma once
// The file watcher: notices when another program changes or removes a
// watched file and tells it once per change, through the emit callback.
//
// Threads: "qiro-watch" looks at a file once it has been quiet for a while
// after a notification; "qiro-watch-poll" re-reads the Stamps of the files
// whose folder could not be watched; the folder watcher's own thread turns
// the system's notifications into ids to look at. All three hold only weak
// references to the shared state and are detached: they end once the Watcher
// is gone.
//
// Locks: one gate per watched file, held by every look, keep and own write
// of that file; the state lock (entries); the poll-set lock; the folder-count
// lock, inside which alone the folder watcher's lock is taken. A gate is
// taken before the state lock; no other two are ever held together, and the
// state lock is never held across hashing or sleeping.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "watch/fingerprint.h"

namespace qiro::watch {

enum class Change { same, changed, removed };
std::string_view change_name(Change change);  // "same", "changed", "removed"

using Emit = std::function<void(const std::string& id, Change change)>;

struct Options {
    std::chrono::milliseconds quiet{500};        // after a file's last notification
    std::chrono::milliseconds settle{150};       // between the two Stamps of a settled file
    std::chrono::milliseconds busy_limit{10000}; // the longest wait for a writer
    std::chrono::milliseconds poll{5000};        // the poll of unwatchable folders
    std::chrono::milliseconds idle{3600000};     // the debounce wait with nothing pending
    // Tests: a folder for which this answers true cannot be watched.
    std::function<bool(const std::string& folder)> refuse_folder;
    // Tests: runs before every digest of a look or a keep.
    std::function<void()> before_digest;
    // Tests: runs after every look, once its report (if any) is made.
    std::function<void(const std::string& id, Change change)> after_look;
    // Tests: the settle's clock and its sleeps, so a test sets the pace of a
    // writer against the settle without depending on the machine's speed.
    std::function<std::chrono::steady_clock::time_point()> settle_clock;
    std::function<void(std::chrono::milliseconds)> settle_sleep;
};

// What settling and comparing found; a new Fingerprint when the contents
// were read.
struct Look {
    Change change = Change::same;
    std::optional<Fingerprint> seen;
};

// Waits until the file's Stamp holds still for `settle` (at most
// `busy_limit`), then compares it with `seen`. Read errors count as same.
Look settle_and_compare(const std::string& path, const Fingerprint& seen, const Options& options);

struct WatchState;

class Watcher {
  public:
    explicit Watcher(std::shared_ptr<WatchState> state);
    ~Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    WatchState& state() { return *state_; }

  private:
    std::shared_ptr<WatchState> state_;
};

// Starts the threads and the folder watcher. Fails only when a thread cannot
// start ("the watcher's thread starts", "the poll thread starts"); without
// the system's folder notifications every file is polled.
result<std::unique_ptr<Watcher>> start_watcher(Emit emit, Options options = {});

struct nothing {};

// Fingerprints the file and watches it under `id`, replacing an older watch
// of the id. Fails with the system's description of why the file cannot be
// read; the older watch then stays.
result<nothing> watch_file(Watcher& watcher, const std::string& id, const std::string& path);
void unwatch_file(Watcher& watcher, const std::string& id);
// One whole look at the file, on the caller's thread; reports a new change.
Change check_file(Watcher& watcher, const std::string& id);
// Queues an immediate look on the watcher's thread and returns at once.
void request_check(Watcher& watcher, const std::string& id);
// The file's present contents become the version the person has seen.
void keep_file(Watcher& watcher, const std::string& id);
// The ids of the watched files that a notified path names.
std::vector<std::string> ids_for_path(Watcher& watcher, const std::string& path);

// For tests: whether the id is polled, and how many watched files count on a
// folder's watch.
bool is_polled(Watcher& watcher, const std::string& id);
int folder_count(Watcher& watcher, const std::string& folder);

namespace detail {
std::shared_ptr<std::mutex> gate_of(Watcher& watcher, const std::string& id);
void refresh_entry(Watcher& watcher, const std::string& id);
}  // namespace detail

// Runs `write` (which answers something testable as bool) while holding the
// file's gate; a successful write becomes the seen version, so the
// notifications it causes report nothing. An id that is not watched only
// runs `write`.
template <class Write>
auto hold_and_write(Watcher& watcher, const std::string& id, Write&& write) {
    auto gate = detail::gate_of(watcher, id);
    if (!gate) return std::forward<Write>(write)();
    std::lock_guard hold(*gate);
    auto written = std::forward<Write>(write)();
    if (written) detail::refresh_entry(watcher, id);
    return written;
}

}  // namespace qiro::watch
