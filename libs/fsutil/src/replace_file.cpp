/*
 * Replaces a file's contents by way of a temporary file in the target's folder. begin() finds the
 * real target through follow_links, clears dead leftovers and opens a locked temporary; write()
 * fills it; commit() flushes it and renames it into place, and replace_file runs all three. The
 * object carries the descriptor and the temporary's path between these calls, and an empty
 * temporary_ means there is nothing left to remove. temporary_name and temporary_pid must agree on
 * the form of a name, because cleanup knows a leftover by taking its name apart.
 */
#include "fsutil/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "fsutil/zone_mark.h"

namespace qiro::fsutil {

namespace fs = std::filesystem;

namespace {

// Atomic because saves may run on several threads. Their names share the pid and differ by this
// number alone.
std::atomic<uint64_t> temporary_counter{0};

std::string reason(int err) { return std::strerror(err); }

failure cannot_write(const std::string& path, const std::string& why) {
    return fail("cannot write " + path + ": " + why, why);
}
constexpr const char* kForeignLink =
    "it is a link another user made in a folder others can write, so it is not followed";

failure could_not_flush(const std::string& path, const std::string& why) {
    return fail("could not flush " + path + ": " + why, why);
}

// A bare file name has an empty parent, which stat would refuse, so "book.xlsx" gives ".".
std::string parent_of(const std::string& path) {
    fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

// The sticky bit plays no part: a folder with mode 1777, such as /tmp, counts as open.
bool open_to_others(const struct stat& folder) { return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

bool link_may_be_followed(const struct stat& link, const struct stat& folder, uid_t follower) {
    if (!open_to_others(folder)) return true;
    // In a shared folder owned by root, user 1000 may follow their own links and root's, but not
    // one made by user 1001.
    return link.st_uid == follower || link.st_uid == folder.st_uid;
}

result<std::string> follow_links(const std::string& given) {
    std::string path = given;
    // The limit ends a circle of links; the path reached by then is returned.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        // A path that does not exist also ends here, which is how a dangling link yields the name
        // of the file to create.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        struct stat folder;
        if (::stat(parent_of(path).c_str(), &folder) == 0 && !link_may_be_followed(st, folder, ::geteuid()))
            return cannot_write(given, kForeignLink);
        // Some file systems report a link's size as 0, hence PATH_MAX. readlink does not say when
        // it cuts a text short, so the extra byte tells: a result that fills the buffer may be
        // incomplete and is not used.
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<size_t>(n) >= link.size()) return path;
        link.resize(static_cast<size_t>(n));
        fs::path next(link);
        // A link /data/now.xlsx that holds "v2.xlsx" leads to /data/v2.xlsx, whatever the working
        // folder is.
        if (next.is_relative()) next = fs::path(path).parent_path() / next;
        path = next.lexically_normal().string();
    }
    return path;
}

namespace {

// Cuts `name` to at most `room` bytes without splitting a UTF-8 sequence.
std::string_view cut_utf8(std::string_view name, size_t room) {
    if (name.size() <= room) return name;
    // name[end] is the first byte to be dropped. While it is a continuation byte the cut would
    // split a character, so it moves back: "aé" is 3 bytes, and with room for 2 only "a" is kept.
    size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

// The process's file mode creation mask, read without changing it (umask()
// would, for a moment, for every thread); 022 when it cannot be read.
mode_t current_umask() {
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found) return static_cast<mode_t>(mask);
    }
    return 022;
}

// The pid of a temporary name made by temporary_name for `target_name`, or
// 0 when `name` is no such name.
pid_t temporary_pid(std::string_view name, std::string_view target_name) {
    if (!name.ends_with(".tmp")) return 0;
    std::string_view rest = name.substr(0, name.size() - 4);
    // The name is taken apart from the right, because the target's own name may hold dots and
    // dashes: "my-book.v2.xlsx.4321-7.tmp" gives the pid 4321 and the name "my-book.v2.xlsx".
    size_t dash = rest.rfind('-');
    if (dash == std::string_view::npos || dash + 1 == rest.size()) return 0;
    for (char c : rest.substr(dash + 1))
        if (c < '0' || c > '9') return 0;
    size_t dot = rest.rfind('.', dash);
    if (dot == std::string_view::npos || dot + 1 == dash) return 0;
    uint64_t pid = 0;
    for (char c : rest.substr(dot + 1, dash - dot - 1)) {
        // Checking the size before each multiplication keeps the 64-bit value from overflowing,
        // however many digits follow.
        if (c < '0' || c > '9' || pid > 0x7FFFFFFF) return 0;
        pid = pid * 10 + static_cast<uint64_t>(c - '0');
    }
    // tail is the length of ".4321-7.tmp", as in temporary_name, so a long target name is cut at
    // the same place before the comparison and its leftovers are still recognised.
    size_t tail = name.size() - dot;
    size_t room = NAME_MAX > tail ? NAME_MAX - tail : 0;
    if (name.substr(0, dot) != cut_utf8(target_name, room)) return 0;
    return pid > 0 && pid <= 0x7FFFFFFF ? static_cast<pid_t>(pid) : 0;
}

// Signal 0 sends nothing and only asks whether the process exists. EPERM means that it does, under
// another user.
bool process_runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

void remove_leftover_temporaries(const std::string& folder, std::string_view target_name) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    int dfd = ::dirfd(dir);
    while (dirent* d = ::readdir(dir)) {
        pid_t pid = temporary_pid(d->d_name, target_name);
        // This process's own names are skipped, as another of its saves may be using them.
        if (pid == 0 || pid == ::getpid() || process_runs(pid)) continue;
        // Ours, a plain file, and nobody's to write: a writer holds its lock until it is done.
        int fd = ::openat(dfd, d->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        // O_NOFOLLOW makes a symlink fail to open, and O_NONBLOCK keeps a FIFO from holding up the
        // save.
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlinkat(dfd, d->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

uint64_t next_temporary_counter() { return temporary_counter.fetch_add(1); }

std::string temporary_name(std::string_view file_name, uint64_t counter) {
    std::string tail = "." + std::to_string(::getpid()) + "-" + std::to_string(counter) + ".tmp";
    size_t room = NAME_MAX > tail.size() ? NAME_MAX - tail.size() : 0;
    return std::string(cut_utf8(file_name, room)) + tail;
}

result<file_replacement> file_replacement::begin(const std::string& path, replace_options opts) {
    // An empty fixed name asks for names made from the counter.
    return begin(path, opts, {});
}

result<file_replacement> file_replacement::begin(const std::string& path, replace_options opts,
                                                 std::string_view fixed_name) {
    // A separator at the end does not make the path a folder of its own.
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    fs::path given(trimmed);

    if (opts.make_folders && given.has_parent_path() && !given.parent_path().empty()) {
        std::error_code ec;
        fs::create_directories(given.parent_path(), ec);
        if (ec) return fail(ec.message(), ec.message());
    }
    std::string name = given.filename().string();
    if (trimmed.empty() || name.empty() || name == "." || name == ".." || trimmed == "/")
        return fail(path + " is not a file path", "it is not a file path");

    file_replacement out;
    out.path_ = path;
    auto followed = follow_links(trimmed);
    // The message is built again so that it names the path as the caller gave it, without the
    // trimming.
    if (!followed) return cannot_write(path, followed.reason());
    out.target_ = std::move(*followed);
    fs::path target(out.target_);
    // The temporary goes into the folder of the followed target, because rename works only within
    // one file system.
    out.folder_ = target.has_parent_path() ? target.parent_path().string() : std::string(".");
    if (out.folder_.empty()) out.folder_ = ".";
    std::string target_name = target.filename().string();

    struct stat st;
    if (::stat(out.target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return cannot_write(path, reason(EISDIR));
        out.had_target_ = true;
        out.target_mode_ = st.st_mode & 07777;
    } else {
        // With the default 0666 and a umask of 022, a new file gets 0644.
        out.target_mode_ = opts.new_mode & ~current_umask() & 0777;
    }
    if (opts.own_mode) out.target_mode_ = opts.new_mode & 0777;
    // What a killed save of this target left behind goes before anything is written.
    remove_leftover_temporaries(out.folder_, target_name);

    // Private from its first byte: the owner's bits alone, never more than
    // the target's; the target's own mode comes at commit.
    const mode_t private_mode = static_cast<mode_t>(out.target_mode_ & 0600);
    const bool fixed = !fixed_name.empty();
    // Only a name already taken leads to another try, with the next counter value. A fixed name
    // would be the same again, so it fails at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tmp = (fs::path(out.folder_) /
                           (fixed ? std::string(fixed_name)
                                  : temporary_name(target_name, next_temporary_counter())))
                              .string();
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        private_mode);
        if (fd >= 0) {
            // Held until the file is renamed or removed: a temporary whose
            // lock is free belongs to no running save.
            ::flock(fd, LOCK_EX | LOCK_NB);
            out.fd_ = fd;
            out.temporary_ = std::move(tmp);
            return out;
        }
        if (errno != EEXIST || fixed) return cannot_write(path, reason(errno));
    }
    return cannot_write(path, "no free temporary name");
}

// The members start at their defaults, no descriptor and no temporary, so the abandon() inside the
// assignment finds nothing to remove.
file_replacement::file_replacement(file_replacement&& o) noexcept { *this = std::move(o); }

file_replacement& file_replacement::operator=(file_replacement&& o) noexcept {
    if (this != &o) {
        abandon();
        path_ = std::move(o.path_);
        target_ = std::move(o.target_);
        temporary_ = std::move(o.temporary_);
        folder_ = std::move(o.folder_);
        fd_ = o.fd_;
        had_target_ = o.had_target_;
        target_mode_ = o.target_mode_;
        // The source gives up the file; otherwise its destructor would close the descriptor and
        // delete the temporary now owned here.
        o.fd_ = -1;
        o.temporary_.clear();
    }
    return *this;
}

file_replacement::~file_replacement() { abandon(); }

void file_replacement::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

status file_replacement::write(std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop goes on with the rest. An interrupted
        // call has written nothing and is repeated.
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::string why = reason(errno);
            return fail(why, why);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return done();
}

status file_replacement::commit() {
    // Reached after an earlier commit or abandon, or on an object that was moved from.
    if (fd_ < 0) return cannot_write(path_, reason(EBADF));
    ::fchmod(fd_, static_cast<mode_t>(target_mode_));
    // Flushed before the rename, so that the target's name does not come to stand for bytes that
    // are not on the disk yet.
    if (::fsync(fd_) != 0) {
        // The reason is taken first, since the close and unlink in abandon() can change errno.
        std::string why = reason(errno);
        abandon();
        return could_not_flush(path_, why);
    }
    int closed = ::close(fd_);
    // Cleared even when close failed: the number may already belong to another open file, which a
    // second close would hit.
    fd_ = -1;
    if (closed != 0) {
        std::string why = reason(errno);
        abandon();
        return could_not_flush(path_, why);
    }
    // Must come before the rename, while target_ still names the old file that carries the mark.
    if (had_target_) copy_zone_identifier(target_, temporary_);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        std::string why = reason(errno);
        abandon();
        return cannot_write(path_, why);
    }
    // The temporary's name no longer exists, so the destructor must not try to remove it.
    temporary_.clear();
    // The rename itself reaches the disk only with its folder.
    if (int d = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
        ::fsync(d);
        ::close(d);
    }
    return done();
}

status replace_file(const std::string& path, std::string_view bytes, replace_options opts) {
    auto r = file_replacement::begin(path, opts);
    if (!r) return r.error();
    // write() gives the bare reason, so the path is added here. Returning early destroys r, which
    // removes the temporary.
    if (auto w = r->write(bytes); !w) return cannot_write(path, w.reason());
    return r->commit();
}

}  // namespace qiro::fsutil
