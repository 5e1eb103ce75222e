#pragma once
// The watcher's shared state, its queue of ids to look at, and the folder
// watcher over the system's notifications.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "watch/watcher.h"

namespace qiro::watch {

// What the page was last told about a file.
struct LastReport {
    enum Kind { none, changed, removed } kind = none;
    Digest digest{};
};

struct WatchEntry {
    std::string id;
    std::string path;
    std::string folder;
    std::string name;
    Fingerprint seen;
    std::shared_ptr<std::mutex> gate;
    LastReport last;
};

// An unbounded channel of ids; `now` asks for a look without the quiet wait.
class IdQueue {
  public:
    struct Message {
        std::string id;
        bool now = false;
    };
    bool send(Message m);
    void close();
    bool closed();
    // A message, or nothing on timeout; nothing with `closed()` once closed.
    std::optional<Message> receive_for(std::chrono::milliseconds wait);
    // Sleeps for `wait` unless the queue is closed first; false once closed.
    bool sleep_for(std::chrono::milliseconds wait);

  private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Message> messages_;
    bool closed_ = false;
};

class FolderWatcher;

struct WatchState {
    Emit emit;
    Options options;
    std::shared_ptr<IdQueue> queue;

    std::mutex mu;  // the state lock
    std::map<std::string, WatchEntry> entries;

    std::mutex poll_mu;
    std::set<std::string> poll;

    std::mutex counts_mu;
    std::map<std::string, int> counts;  // folder to the entries relying on its watch
    std::shared_ptr<FolderWatcher> folders;  // absent without the system's service
};

// Whether two folders are one, component by component ("/" separates them,
// doubled and trailing separators and "." components do not count).
bool same_folder(std::string_view a, std::string_view b);

void send_ids(WatchState& state, const std::vector<std::string>& ids);
std::vector<std::string> ids_for_path(WatchState& state, const std::string& path);
// A folder whose watch the system dropped: its files are polled from now on.
void folder_lost(WatchState& state, const std::string& folder, int handle);
std::vector<std::string> all_ids(WatchState& state);

// One inotify instance and its reader thread; one watch per folder.
class FolderWatcher {
  public:
    // Nothing when the system's service cannot start.
    static std::shared_ptr<FolderWatcher> start(std::weak_ptr<WatchState> state);
    ~FolderWatcher();
    // The caller holds the folder-count lock; these take the watcher's own.
    bool add(const std::string& folder);
    void remove(const std::string& folder);
    // For folder_lost: forgets the folder when `handle` is still its watch.
    bool forget(const std::string& folder, int handle);
    void stop();

  private:
    FolderWatcher(int fd, int wake) : fd_(fd), wake_(wake) {}
    std::optional<std::string> folder_of(int handle);
    static void run(std::shared_ptr<FolderWatcher> self, std::weak_ptr<WatchState> state);

    int fd_;
    int wake_;
    std::mutex mu_;
    std::map<int, std::string> by_handle_;
    std::map<std::string, int> by_folder_;
};

}  // namespace qiro::watch
