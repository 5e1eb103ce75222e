#include "recovery/recovery_locks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "lifecycle/path_text.h"

namespace host {

namespace {

std::string base_name(std::string_view path) {
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

long long run_start_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Taken while the program loads, so the name is fixed for the whole run.
const long long run_start = run_start_ms();

}  // namespace

std::uint64_t fnv1a_64(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string lock_file_name(std::string_view copy) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(fnv1a_64(lossy_text(copy))));
    return std::string(hex) + ".lock";
}

bool is_unsaved_copy_name(std::string_view name) {
    constexpr std::string_view head = "unsaved", tail = ".recover";
    return valid_utf8_prefix(name) == name.size() && name.size() >= head.size() + tail.size() &&
           name.substr(0, head.size()) == head && name.substr(name.size() - tail.size()) == tail;
}

const std::string& own_copy_name() {
    static const std::string name =
        "unsaved-" + std::to_string(::getpid()) + "-" + std::to_string(run_start) + ".recover";
    return name;
}

std::string make_private_folders(const std::string& folder) {
    if (folder.empty()) return std::strerror(ENOENT);
    std::size_t pos = 0;
    while (true) {
        pos = folder.find('/', pos + 1);
        std::string part = folder.substr(0, pos);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return std::strerror(errno);
        if (pos == std::string::npos) break;
    }
    struct stat st{};
    if (::stat(folder.c_str(), &st) != 0) return std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
    if (st.st_uid != ::geteuid())
        return folder + " belongs to another user, so QiroSheet keeps nothing of the user's there";
    // A folder an earlier version made open to everyone's reading.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return std::strerror(errno);
    return {};
}

LockAnswer lock_copy(Held& held, const std::string& lock_folder, const std::string& copy) {
    std::lock_guard lock(held.mu);
    if (held.locks.count(copy)) return LockBusy{false};
    if (auto why = make_private_folders(lock_folder); !why.empty()) return LockFailure{why};
    const std::string file = lock_folder + "/" + lock_file_name(copy);
    // Close-on-exec: a program started from here must not keep the lock alive
    // after this process ends.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return LockFailure{std::strerror(errno)};
    // A lock file another user could hold or replace decides nothing.
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ::close(fd);
        return LockFailure{"the lock file " + file + " is not the user's own, so the copy is left alone"};
    }
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return LockBusy{true};
        return LockFailure{std::strerror(err)};
    }
    held.locks.emplace(copy, fd);
    return LockBusy{false};
}

void release_copy(Held& held, const std::string& copy) {
    std::lock_guard lock(held.mu);
    auto it = held.locks.find(copy);
    if (it == held.locks.end()) return;
    ::close(it->second);
    held.locks.erase(it);
}

std::vector<std::string> held_unsaved_copies(Held& held) {
    std::lock_guard lock(held.mu);
    std::vector<std::string> out;
    for (const auto& [path, fd] : held.locks)
        if (is_unsaved_copy_name(base_name(path))) out.push_back(path);
    return out;
}

std::vector<std::string> take_over_orphans(Held& held, const std::string& recovery_folder,
                                           const std::string& lock_folder) {
    struct Entry {
        std::string path;
        struct timespec mtime;
    };
    std::vector<Entry> kept;
    DIR* dir = ::opendir(recovery_folder.c_str());
    if (!dir) return {};
    while (dirent* d = ::readdir(dir)) {
        std::string name = d->d_name;
        if (!is_unsaved_copy_name(name) || name == own_copy_name()) continue;
        struct stat st{};
        if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Only the user's own files, which nobody else may have written.
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) continue;
        std::string path = recovery_folder + "/" + name;
        auto answer = lock_copy(held, lock_folder, path);
        if (auto* b = std::get_if<LockBusy>(&answer); b && !b->busy)
            kept.push_back({std::move(path), st.st_mtim});
    }
    ::closedir(dir);
    std::stable_sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) {
        if (a.mtime.tv_sec != b.mtime.tv_sec) return a.mtime.tv_sec > b.mtime.tv_sec;
        return a.mtime.tv_nsec > b.mtime.tv_nsec;
    });
    std::vector<std::string> out;
    for (auto& e : kept) out.push_back(std::move(e.path));
    return out;
}

}  // namespace host
