/*
 * Keeps recent documents as one file of JSON lines per application and merges those files into a
 * single list. Adding checks the document, then under a lock appends one line and, once the file
 * has grown too long, has compact rewrite it. Listing takes no lock: compact swaps the file by
 * rename, so a reader gets the old content or the new. The merge keeps the latest opening of a
 * path, hides paths forgotten since, and sorts newest first. Times are compared as instants from
 * rfc3339_instant, not as text, so different offsets order properly.
 */
#include "recent/recent_store.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "lifecycle/lifecycle_commands.h"
#include "lifecycle/path_text.h"
#include "recovery/recovery_locks.h"

namespace host {

namespace {

// The suite's applications in the order the list reads their files.
constexpr const char* kAppIds[] = {"vadoredo", "qirosheet", "viridade", "vizozire",
                                   "reriruvu", "qiromd",    "zevoradur"};
constexpr const char* kFolderApp = "reriruvu";  // its documents are folders
// The gap between the limits spaces out the rewrites: a file cut to 50 lines takes 151 more before
// it is compacted again.
constexpr std::size_t kCompactAbove = 200;
constexpr std::size_t kCompactKeep = 50;

bool known_app(const std::string& app) {
    for (const char* id : kAppIds)
        if (app == id) return true;
    return false;
}

// An empty variable counts as unset; otherwise suite_state_folder would build "/QiroOffice" at the
// root from it.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) return std::nullopt;
    return std::string(v);
}

// Days since 1970-01-01 in the Gregorian calendar. The year is counted from March, which puts the
// leap day last, and split into eras of 400 years, or 146097 days. For 2000-03-01 the era is 5 and
// the day within it 0, so 730485 - 719468 = 11017.
long long days_from_civil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    // Rounds down below zero too: January of year 0 counts as year -1 and belongs to era -1.
    long long era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

std::optional<RecentEntry> read_entry(const std::string& line) {
    // Parsing without exceptions turns a damaged line into a value that is not an object, so one
    // bad line is skipped and the rest of the list survives.
    Json j = Json::parse(line, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    for (const char* k : {"app", "path", "title", "opened"})
        if (!j.contains(k) || !j[k].is_string()) return std::nullopt;
    return RecentEntry{j["app"].get<std::string>(), j["path"].get<std::string>(),
                       j["title"].get<std::string>(), j["opened"].get<std::string>()};
}

// dump() escapes line breaks inside a title or path, which keeps an entry on one line.
std::string entry_line(const RecentEntry& e) {
    Json j = Json::object();
    j["app"] = e.app;
    j["path"] = e.path;
    j["title"] = e.title;
    j["opened"] = e.opened;
    return j.dump() + "\n";
}

// The lines of a UTF-8 file, carriage returns before line feeds dropped; none
// for a missing file or one that is not UTF-8.
std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    if (valid_utf8_prefix(text) != text.size()) return {};
    std::vector<std::string> lines;
    std::size_t i = 0;
    // A last line without a line feed is still returned, and a closing line feed adds no empty
    // line: "a\r\nb\n" gives "a" and "b".
    while (i < text.size()) {
        std::size_t end = text.find('\n', i);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(i, end - i);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        i = end + 1;
    }
    return lines;
}

std::string trimmed(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t\r\n\f\v");
    if (a == std::string::npos) return "";
    std::size_t b = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(a, b - a + 1);
}

// Resolving links and relative parts gives a document one key however it was opened. When realpath
// fails, the path is kept as given.
std::string canonical(const std::string& path) {
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf)) return lossy_text(buf);
    return lossy_text(path);
}

// Keeps the last 50 distinct paths of an application's file, oldest first.
std::optional<std::string> compact(const std::string& file, const std::vector<std::string>& lines) {
    std::vector<RecentEntry> taken;
    std::set<std::string> seen;
    // Walking back from the end makes the last added line of a path the one that stays. Position
    // decides here, not the opening time.
    for (auto it = lines.rbegin(); it != lines.rend() && taken.size() < kCompactKeep; ++it) {
        auto e = read_entry(*it);
        // The path is marked as seen only after the other tests, so a line with a bad time cannot
        // displace an older good one.
        if (!e || !rfc3339_instant(e->opened) || !seen.insert(e->path).second) continue;
        taken.push_back(std::move(*e));
    }
    std::string text;
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) text += entry_line(*it);
    // The new text is built beside the list, since rename replaces a file in one step only within
    // a file system. A leftover of the same name is removed first, as O_EXCL would refuse it.
    std::string part = file + "." + std::to_string(::getpid()) + ".part";
    ::unlink(part.c_str());
    {
        // The list names the user's documents: the user's alone to read.
        int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return std::string(std::strerror(errno));
        std::size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                // The reason is copied before close and unlink, which may change errno.
                std::string why = std::strerror(errno);
                ::close(fd);
                ::unlink(part.c_str());
                return why;
            }
            // A write may take only part of the text; the loop goes on from there.
            done += static_cast<std::size_t>(n);
        }
        if (::close(fd) != 0) {
            std::string why = std::strerror(errno);
            ::unlink(part.c_str());
            return why;
        }
    }
    // Up to this point the old list is untouched, so a failure on the way loses no entries.
    if (::rename(part.c_str(), file.c_str()) != 0) {
        std::string why = std::strerror(errno);
        ::unlink(part.c_str());
        return why;
    }
    return std::nullopt;
}

// An exclusive flock on the file's lock file for the life of the holder, so
// that a line another process appends between a compaction's read and its
// rename is not lost. Without a lock file the list goes on unlocked, as it
// did before there was one.
class FileLock {
public:
    explicit FileLock(const std::string& file) {
        // The lock sits on a file of its own because compact replaces the list: a lock on the list
        // would stay with the file renamed away.
        fd_ = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() {
        // Closing the descriptor releases the lock. The lock file stays, so that later holders
        // meet on the same one.
        if (fd_ >= 0) ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

// Seconds since 1970 in UTC and the nanoseconds within the second, or nothing if any part of the
// text does not fit.
std::optional<std::pair<long long, long>> rfc3339_instant(const std::string& t) {
    auto digits = [&](std::size_t at, std::size_t n, int& out) {
        if (at + n > t.size()) return false;
        out = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (t[i] < '0' || t[i] > '9') return false;
            out = out * 10 + (t[i] - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, s;
    // The length test precedes the fixed positions it protects: 19 characters of date and time and
    // at least one of zone.
    if (!digits(0, 4, y) || t.size() < 20 || t[4] != '-' || !digits(5, 2, mo) || t[7] != '-' ||
        !digits(8, 2, d) || (t[10] != 'T' && t[10] != 't' && t[10] != ' ') || !digits(11, 2, h) ||
        t[13] != ':' || !digits(14, 2, mi) || t[16] != ':' || !digits(17, 2, s))
        return std::nullopt;
    static const int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The month is checked before it indexes the table. Second 60 is let through as a leap second
    // and gives the same instant as second 0 of the next minute.
    if (mo < 1 || mo > 12 || d < 1 || d > month_days[mo - 1] || (mo == 2 && d == 29 && !leap) ||
        h > 23 || mi > 59 || s > 60)
        return std::nullopt;
    std::size_t i = 19;
    long nanos = 0;
    if (i < t.size() && t[i] == '.') {
        std::size_t start = ++i;
        // The first decimal is worth 100000000 nanoseconds, so ".25" gives 250000000. After nine
        // digits the scale is 0 and further ones add nothing.
        long scale = 100000000;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            nanos += (t[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
        if (i == start) return std::nullopt;
    }
    long long offset = 0;
    if (i < t.size() && (t[i] == 'Z' || t[i] == 'z')) {
        ++i;
    } else if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        int oh, om;
        if (!digits(i + 1, 2, oh) || i + 3 >= t.size() || t[i + 3] != ':' || !digits(i + 4, 2, om) ||
            oh > 23 || om > 59)
            return std::nullopt;
        offset = (oh * 60 + om) * 60 * (t[i] == '+' ? 1 : -1);
        i += 6;
    } else {
        return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;
    long long secs = days_from_civil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + s;
    // Local time minus its offset is UTC: 12:00:00+02:00 has offset 7200 and becomes 10:00:00.
    return std::make_pair(secs - offset, nanos);
}

std::optional<std::string> suite_state_folder() {
    if (auto v = env("LOCALAPPDATA")) return *v + "/QiroOffice";
    if (auto v = env("XDG_STATE_HOME")) return *v + "/QiroOffice";
    const char* home = g_get_home_dir();
    if (home && *home) return std::string(home) + "/.local/state/QiroOffice";
    return std::nullopt;
}

std::optional<std::string> add_recent(const std::string& app, const std::string& path,
                                      const std::string& title) {
    auto state = suite_state_folder();
    if (!state) return std::string("QiroOffice has no state directory for recent files");
    if (auto why = make_private_folders(*state); !why.empty()) return why;
    return add_recent_at(*state + "/recent", app, path, title, utc_now_text());
}

std::optional<std::string> add_recent_at(const std::string& folder, const std::string& app,
                                         const std::string& path, const std::string& title,
                                         const std::string& opened) {
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    bool kind_ok = app == kFolderApp ? exists && S_ISDIR(st.st_mode) : exists && S_ISREG(st.st_mode);
    // The id becomes part of a file name below, so only the fixed ones pass. The time must parse
    // because compact and list_recent_in both drop lines where it does not.
    if (!known_app(app) || !kind_ok || !rfc3339_instant(opened))
        return std::string("QiroOffice refused an invalid recent document");
    RecentEntry e{app, canonical(path), trimmed(lossy_text(title)), opened};
    std::filesystem::path at = std::filesystem::path(folder) / (app + ".jsonl");
    if (!at.has_parent_path()) return std::string("the recent-file path has no parent");
    // Private from the state folder down, also where an earlier version
    // left them open to everyone's reading.
    if (auto why = make_private_folders(at.parent_path().string()); !why.empty()) return why;
    std::string file = at.string();
    std::string line = entry_line(e);
    // Taken before the list is opened and held until return. A descriptor opened earlier could
    // belong to a file that another process's compaction has since replaced, and the line would
    // vanish with it.
    FileLock hold(file);
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::string(std::strerror(errno));
    struct stat own {};
    // Asked of the open descriptor rather than the path, so the answer holds for the very file
    // written to.
    if (::fstat(fd, &own) != 0 || !S_ISREG(own.st_mode) || own.st_uid != ::geteuid()) {
        ::close(fd);
        return file + " is not the user's own file, so nothing was added to it";
    }
    if ((own.st_mode & 077) != 0) ::fchmod(fd, 0600);
    // One write, so two processes appending at once keep their lines whole.
    ssize_t n = ::write(fd, line.data(), line.size());
    int err = errno;
    ::close(fd);
    // A short write sets no errno, so it is reported as an I/O error.
    if (n != static_cast<ssize_t>(line.size())) return std::string(std::strerror(n < 0 ? err : EIO));
    auto lines = read_lines(file);
    // The new line is already stored here; a failure from compact means only that the list was not
    // shortened.
    if (lines.size() > kCompactAbove) return compact(file, lines);
    return std::nullopt;
}

std::vector<RecentEntry> list_recent_in(const std::string& folder) {
    using Instant = std::pair<long long, long>;
    struct Kept {
        RecentEntry entry;
        Instant at;
        std::size_t order;
    };
    std::map<std::string, Kept> by_path;
    std::size_t order = 0;
    for (const char* id : kAppIds) {
        for (const auto& line : read_lines(folder + "/" + id + ".jsonl")) {
            ++order;
            auto e = read_entry(line);
            if (!e || e->app != id) continue;
            auto at = rfc3339_instant(e->opened);
            if (!at) continue;
            auto it = by_path.find(e->path);
            // Only a strictly later opening holds its place, so of two equal times the one read
            // last wins.
            if (it != by_path.end() && it->second.at > *at) continue;
            // Copied first, because the right side of the assignment is evaluated before the key
            // and moves the entry away.
            std::string path = e->path;
            by_path[path] = Kept{std::move(*e), *at, order};
        }
    }
    std::map<std::string, Instant> forgotten;
    for (const auto& line : read_lines(folder + "/qirohub.jsonl")) {
        Json j = Json::parse(line, nullptr, false);
        if (!j.is_object() || !j.contains("path") || !j["path"].is_string() || !j.contains("forget") ||
            !j["forget"].is_string())
            continue;
        auto at = rfc3339_instant(j["forget"].get<std::string>());
        if (!at) continue;
        auto [f, fresh] = forgotten.emplace(j["path"].get<std::string>(), *at);
        // Of several records for one path the latest counts, whatever their order in the file.
        if (!fresh && *at > f->second) f->second = *at;
    }
    std::vector<Kept> kept;
    for (auto& [path, k] : by_path) {
        auto f = forgotten.find(path);
        // Forgotten at 10:00 hides an opening at 10:00 or before; opening the document again at
        // 10:01 brings it back.
        if (f != forgotten.end() && f->second >= k.at) continue;
        kept.push_back(std::move(k));
    }
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        if (a.at != b.at) return a.at > b.at;
        // Equal instants fall back to reading order, later first, which keeps the result the same
        // from call to call.
        return a.order > b.order;
    });
    std::vector<RecentEntry> out;
    for (auto& k : kept) out.push_back(std::move(k.entry));
    return out;
}

std::vector<RecentEntry> list_recent() {
    auto state = suite_state_folder();
    if (!state) return {};
    return list_recent_in(*state + "/recent");
}

}  // namespace host
