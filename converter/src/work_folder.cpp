/*
 * Makes and removes the private folder of one conversion. Making draws a random 64-bit number,
 * builds a name from it and the process id, and lets mkdir decide whether that name is free; a
 * taken name leads to a new draw. Removal empties the tree from the inside out through open
 * descriptors, then drops the folder itself by its path.
 */
#include "work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "find_app.h"

namespace converter {

namespace {
constexpr int kTries = 32;

// On false errno still holds getrandom's error, which make_work_folder turns into its message.
bool random_u64(std::uint64_t& out) {
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&out);
    while (got < sizeof out) {
        ssize_t n = ::getrandom(bytes + got, sizeof out - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Empties the folder open at `dir` (which this call closes).
void empty_folder(int dir) {
    // A successful fdopendir takes the descriptor over, so closedir ends it; after a failed one it
    // must be closed here.
    DIR* d = ::fdopendir(dir);
    if (!d) {
        ::close(dir);
        return;
    }
    while (dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        // Linux answers EISDIR for a folder, POSIX names EPERM; after another error the entry is
        // left.
        if (::unlinkat(dir, e->d_name, 0) == 0 || (errno != EISDIR && errno != EPERM)) continue;
        // A folder: opened without following a link put in its place.
        int sub = ::openat(dir, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        empty_folder(sub);
        ::unlinkat(dir, e->d_name, AT_REMOVEDIR);
    }
    ::closedir(d);
}
}  // namespace

std::string temporary_folder() {
    const char* t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

job_protocol::Result<std::string> make_work_folder() {
    return make_work_folder(temporary_folder());
}

job_protocol::Result<std::string> make_work_folder(const std::string& parent) {
    std::string last_error;
    for (int i = 0; i < kTries; ++i) {
        std::uint64_t token = 0;
        if (!random_u64(token)) return job_protocol::Error{std::strerror(errno)};
        char name[64];
        std::snprintf(name, sizeof name, "qirooffice-convert-%ld-%016llx",
                      static_cast<long>(::getpid()), static_cast<unsigned long long>(token));
        std::string path = join_path(parent, name);
        // mkdir fails with EEXIST on a dangling link too, so success means a folder made by this
        // call.
        if (::mkdir(path.c_str(), 0700) == 0) return path;
        if (errno != EEXIST) return job_protocol::Error{std::strerror(errno)};
        last_error = std::strerror(errno);
    }
    return job_protocol::Error{last_error};
}

void remove_work_folder(const std::string& path) {
    int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        ::unlink(path.c_str());
        return;
    }
    empty_folder(dir);
    ::rmdir(path.c_str());
}

}  // namespace converter
