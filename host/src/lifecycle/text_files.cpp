// read_text, write_text and copy_web_mark: plain files the person chose.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <container/replace_file.h>
#include <container/zone_mark.h>

#include "lifecycle/lifecycle_commands.h"
#include "lifecycle/path_text.h"

namespace host {

// Serves three commands on files named by path: reading one as text, replacing one with given
// text, and copying the zone identifier from one to another. Each checks its paths against the
// call's allowed set before it touches the disk, and refuses with this sentence otherwise.
// Failures go back as an Answer whose sentence names the path.
std::string not_chosen(const std::string& path) {
    return path + " was not chosen in a file dialog, so it cannot be read or written";
}

namespace {

Answer unreadable(const std::string& path, int err) {
    return Answer::fail(path + " could not be read: " + std::strerror(err));
}

// The system's reason from a replacement failure, without its own framing of
// the path.
std::string reason_of(const std::string& message, const std::string& path) {
    // Either lead is cut only at the very start: for /a/b.txt, "cannot write /a/b.txt: No space
    // left on device" becomes "No space left on device". A message with neither lead passes whole.
    for (const std::string& lead : {"cannot write " + path + ": ", "could not flush " + path + ": "})
        if (message.rfind(lead, 0) == 0) return message.substr(lead.size());
    return message;
}

}  // namespace

Answer read_text(Call& call) {
    const std::string& path = call.text("path");
    if (!is_allowed(call.allowed(), path)) return Answer::fail(not_chosen(path));
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return unreadable(path, errno);
    auto size = static_cast<std::uint64_t>(st.st_size);
    // The size is trusted only for a regular file; for a pipe or device it says nothing about how
    // much will come, so the loop below counts the bytes itself.
    if (S_ISREG(st.st_mode) && size > kReadTextLimit)
        return Answer::fail(path + " is " + std::to_string(size >> 20) +
                            " MB, which is larger than the 64 MB this can import");
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return unreadable(path, errno);
    std::string bytes;
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, because close may overwrite errno.
            int err = errno;
            ::close(fd);
            return unreadable(path, err);
        }
        if (n == 0) break;
        // Checked after each append, so memory passes the limit by at most one 64 KiB buffer.
        bytes.append(buf, static_cast<std::size_t>(n));
        // A file that grew past the limit since it was measured.
        if (bytes.size() > kReadTextLimit) {
            ::close(fd);
            return Answer::fail(path + " is " + std::to_string(bytes.size() >> 20) +
                                " MB, which is larger than the 64 MB this can import");
        }
    }
    ::close(fd);
    // The length of the valid prefix is also the zero-based offset of the first bad byte: "ab"
    // followed by 0xFF gives 2.
    std::size_t valid = valid_utf8_prefix(bytes);
    if (valid != bytes.size())
        return Answer::fail(path + " is not UTF-8 text: the first byte that is not is at " +
                            std::to_string(valid));
    return Answer::value(bytes);
}

Answer write_text(Call& call) {
    const std::string& path = call.text("path");
    if (!is_allowed(call.allowed(), path)) return Answer::fail(not_chosen(path));
    // Through a temporary file beside the target, so a full disk or a crash
    // leaves the old file whole.
    auto done = qiro::container::replace_file(path, call.text("text"));
    if (!done) return Answer::fail(path + " could not be written: " + reason_of(done.message(), path));
    return Answer::null();
}

Answer copy_web_mark(Call& call) {
    const std::string& from = call.text("from");
    const std::string& to = call.text("to");
    if (!is_allowed(call.allowed(), from)) return Answer::fail(not_chosen(from));
    // Both paths must pass before the copy starts.
    if (!is_allowed(call.allowed(), to)) return Answer::fail(not_chosen(to));
    qiro::container::copy_zone_identifier(from, to);
    return Answer::null();
}

}  // namespace host
