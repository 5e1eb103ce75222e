#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fsutil/replace_file.h>

#include "job_protocol/outcome.h"

namespace job_protocol {

Result<std::monostate> write_outcome_json(const std::string& path, const Outcome& outcome) {
    // The one safe replacement: a reader never sees half a result, and a
    // symlinked or narrowed result file keeps its link and its mode.
    if (auto w = qiro::fsutil::replace_file(path, outcome_text(outcome)); !w)
        return Error{"cannot write the result " + path + ": " + w.reason()};
    return std::monostate{};
}

Result<Outcome> read_result_file(const std::string& path) {
    // Not blocking on the open, so a pipe left at the path cannot hold the
    // converter; only a regular file is a result.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Error{std::strerror(errno)};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Error{"the result is not a file"};
    }
    std::string text;
    char buf[65536];
    for (;;) {
        std::size_t want = std::min(sizeof buf, kResultFileLimit + 1 - text.size());
        ssize_t n = ::read(fd, buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            return Error{std::strerror(e)};
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > kResultFileLimit) {
            ::close(fd);
            return Error{"the result file is longer than 64 MiB"};
        }
    }
    ::close(fd);
    return parse_outcome(text);
}

}  // namespace job_protocol
