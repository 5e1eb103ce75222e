// The folder watcher on Linux: raw inotify, read by its own thread, since
// the looks run on the watcher's threads rather than on a main loop.
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

#include "watch_state.h"

namespace qiro::watch {

namespace {

// Everything but opens, reads and closes without a write.
constexpr uint32_t kMask = IN_ONLYDIR | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                           IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

std::shared_ptr<FolderWatcher> FolderWatcher::start(std::weak_ptr<WatchState> state) {
    int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0) return nullptr;
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        ::close(fd);
        return nullptr;
    }
    std::shared_ptr<FolderWatcher> self(new FolderWatcher(fd, wake));
    try {
        std::thread(run, self, std::move(state)).detach();
    } catch (const std::system_error&) {
        return nullptr;
    }
    return self;
}

FolderWatcher::~FolderWatcher() {
    ::close(fd_);
    ::close(wake_);
}

void FolderWatcher::stop() {
    uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

bool FolderWatcher::add(const std::string& folder) {
    std::lock_guard lock(mu_);
    int handle = inotify_add_watch(fd_, folder.c_str(), kMask);
    if (handle < 0) return false;  // ENOSPC: the user's watch limit, among others
    by_handle_[handle] = folder;
    by_folder_[folder] = handle;
    return true;
}

void FolderWatcher::remove(const std::string& folder) {
    std::lock_guard lock(mu_);
    auto it = by_folder_.find(folder);
    if (it == by_folder_.end()) return;
    inotify_rm_watch(fd_, it->second);
    by_handle_.erase(it->second);
    by_folder_.erase(it);
}

bool FolderWatcher::forget(const std::string& folder, int handle) {
    std::lock_guard lock(mu_);
    auto it = by_folder_.find(folder);
    if (it == by_folder_.end() || it->second != handle) return false;
    // Already dropped by the system for a removed folder; a moved one is
    // dropped here.
    inotify_rm_watch(fd_, handle);
    by_handle_.erase(handle);
    by_folder_.erase(it);
    return true;
}

std::optional<std::string> FolderWatcher::folder_of(int handle) {
    std::lock_guard lock(mu_);
    auto it = by_handle_.find(handle);
    if (it == by_handle_.end()) return std::nullopt;
    return it->second;
}

void FolderWatcher::run(std::shared_ptr<FolderWatcher> self, std::weak_ptr<WatchState> weak) {
    pthread_setname_np(pthread_self(), "qiro-watch-dir");
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        pollfd fds[2] = {{self->fd_, POLLIN, 0}, {self->wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        ssize_t n = ::read(self->fd_, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return;
        }
        auto state = weak.lock();
        if (!state) return;
        std::vector<std::string> ids;
        for (char* p = buffer; p < buffer + n;) {
            auto* ev = reinterpret_cast<inotify_event*>(p);
            p += sizeof(inotify_event) + ev->len;
            if (ev->mask & IN_Q_OVERFLOW) {
                // Notifications were lost: every file deserves a look.
                auto every = all_ids(*state);
                ids.insert(ids.end(), every.begin(), every.end());
                continue;
            }
            auto folder = self->folder_of(ev->wd);
            if (!folder) continue;
            if (ev->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                // The folder is gone from its place: its files are polled
                // and looked at now, so their removal is told.
                folder_lost(*state, *folder, ev->wd);
                continue;
            }
            if (ev->len == 0) continue;
            std::string name(ev->name, strnlen(ev->name, ev->len));
            auto found = ids_for_path(*state, *folder + (*folder == "/" ? "" : "/") + name);
            ids.insert(ids.end(), found.begin(), found.end());
        }
        send_ids(*state, ids);
    }
}

}  // namespace qiro::watch
