/*
 * Turns a recovery copy into one JSON object on disk and back, and decides which files at its path
 * may be touched. A write goes from recovery_text to write_copy_file; a read goes through
 * read_copy_text, parse_recovery and attach_kept_text, since the "kept" text lives in a second
 * file named after the copy. Ownership, judged by is_own_file, gates writing, removing and reading
 * alike. No function here takes a lock: the commands call lock_copy or take_over_orphans
 * beforehand.
 */
#include "recovery/recovery_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fsutil/replace_file.h>

#include "lifecycle/path_text.h"
#include "recent/recent_store.h"
#include "recovery/recovery_locks.h"

namespace host {

namespace {

constexpr const char* kAppId = "org.qirooffice.sheet";
// The own format's limit on one part; a copy is never larger.
constexpr off_t kMaxCopyBytes = off_t(1) << 30;
// The outermost value has depth 0, so 256 nested levels pass and the 257th is refused.
constexpr int kMaxDepth = 256;

// write_recovery compares this bare text with strerror(EPERM) and strerror(EACCES) to fall back to
// the private folder, so adding a path or prefix would break that choice.
std::string sys(int err) { return std::strerror(err); }

// Keys are inserted in byte order, so the dump comes out the same even if Json keeps insertion
// order: {"b":1,"a":2} becomes {"a":2,"b":1}. Array elements keep their places and are sorted
// inside.
Json sorted(const Json& v) {
    if (v.is_object()) {
        std::vector<std::string> keys;
        for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
        std::sort(keys.begin(), keys.end());
        Json out = Json::object();
        for (const auto& k : keys) out[k] = sorted(v.at(k));
        return out;
    }
    if (v.is_array()) {
        Json out = Json::array();
        for (const auto& e : v) out.push_back(sorted(e));
        return out;
    }
    return v;
}

// A JSON string of UTF-8 text, as the JSON writer writes it, without its
// character-by-character pass over the large texts of a copy.
void append_json_string(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    // Marks the first byte not yet copied. For a"b the quote at index 1 flushes a, start becomes
    // 2, and the final append adds b.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because a UTF-8 byte of 0x80 or more would be negative in a signed char and be
        // taken for a control character.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, start, i - start);
        start = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
        }
    }
    out.append(text, start, text.size() - start);
    out += '"';
}

}  // namespace

PathOrFailure recovery_folder() {
    auto state = suite_state_folder();
    if (!state) return {{}, "no place to keep a recovery copy: there is no home folder"};
    std::string folder = *state + "/" + kAppId;
    if (auto why = make_private_folders(*state); !why.empty()) return {{}, why};
    if (auto why = make_private_folders(folder); !why.empty()) return {{}, why};
    return {folder, {}};
}

std::string lock_folder_of(const std::string& recovery_folder) {
    return recovery_folder + "/recovery-locks";
}

PathOrFailure recovery_copy_path(const std::string& id) {
    if (!id.empty()) return {id + ".recover", {}};
    // A never-saved document needs the folder to exist; a saved one gets its path without creating
    // anything.
    auto folder = recovery_folder();
    if (!folder.ok()) return folder;
    return {folder.path + "/" + own_copy_name(), {}};
}

std::optional<std::string> check_recovery_id(Allowed& allowed, const std::string& id) {
    // An empty id names no path of the caller's choosing, so it needs no permission. Any other id
    // becomes part of file names and must have been allowed.
    if (id.empty() || is_allowed(allowed, id)) return std::nullopt;
    return id + " was not chosen in a file dialog, so it cannot be read or written";
}

bool is_own_file(const struct stat& st) {
    // Expects lstat or fstat data; under lstat a link fails the regular-file test. Mode 0644
    // passes, 0664 does not: reading by others is accepted, writing is not.
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

OwnFile own_file_state(const std::string& path) {
    struct stat st{};
    // An error other than "not there" counts as foreign, so a path that cannot be examined is
    // neither written nor removed.
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? OwnFile::absent : OwnFile::foreign;
    if (S_ISLNK(st.st_mode) && st.st_uid == ::geteuid()) return OwnFile::own_link;
    return is_own_file(st) ? OwnFile::ours : OwnFile::foreign;
}

std::string private_copy_path(const std::string& recovery_folder, const std::string& id) {
    // 16 digits and the terminating zero. Two paths with one hash would share this name, which is
    // why read_saved compares the id stored in the record.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a_64(id)));
    return recovery_folder + "/saved-" + hex + ".recover";
}

std::optional<std::string> write_copy_file(const std::string& target, std::string_view bytes) {
    switch (own_file_state(target)) {
        case OwnFile::foreign: return sys(EPERM);
        case OwnFile::own_link:
            // A link that has vanished meanwhile is as good as removed, so ENOENT lets the write
            // go on.
            if (::unlink(target.c_str()) != 0 && errno != ENOENT) return sys(errno);
            break;
        default: break;
    }
    // A copy holds the workbook's contents: only its owner may read it,
    // whoever may read the workbook and whatever mode a file there had.
    auto r = qiro::fsutil::file_replacement::begin(target,
                                                   {.make_folders = false, .new_mode = 0600, .own_mode = true});
    if (!r) return r.reason();
    // A link planted again since: replacing through it would write the file
    // it names.
    if (r->target() != target) return sys(ELOOP);
    if (auto w = r->write(bytes); !w) return w.reason();
    if (auto c = r->commit(); !c) return c.reason();
    return std::nullopt;
}

void remove_copy_files(const std::string& copy) {
    for (const std::string& file : {copy, copy + ".kept"})
        if (own_file_state(file) != OwnFile::foreign) ::unlink(file.c_str());
    // A copy's name is not written again once it is gone (a never-saved
    // copy's carries its process), so the temporaries a killed write left
    // beside it go with it.
    auto slash = copy.rfind('/');
    // "/a/b.recover" splits into "/a" and "b.recover", and a bare name gets ".". A slash at index
    // 0 needs its own case, or the folder would be empty.
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : copy.substr(0, slash);
    std::string name = slash == std::string::npos ? copy : copy.substr(slash + 1);
    qiro::fsutil::remove_leftover_temporaries(folder, name);
    qiro::fsutil::remove_leftover_temporaries(folder, name + ".kept");
}

TextOrFailure read_copy_text(const std::string& path) {
    // No link followed, and a FIFO or device opened without waiting, so
    // nothing here can block.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {{}, sys(errno)};
    // The checks use the open descriptor, so the file examined is the very one read, even if the
    // path is replaced in between.
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return {{}, sys(err)};
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return {{}, sys(S_ISDIR(st.st_mode) ? EISDIR : EINVAL)};
    }
    // Another user's file, or one others may change, is no copy of the user's.
    if (!is_own_file(st)) {
        ::close(fd);
        // The third member marks the file as foreign, which read_saved answers with null, as if
        // there were no copy, and not with an error.
        return {{}, sys(EPERM), true};
    }
    // Checked before the buffer is allocated; exactly 1 GiB still passes.
    if (st.st_size > kMaxCopyBytes) {
        ::close(fd);
        return {{}, sys(EFBIG)};
    }
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return {{}, sys(err)};
        }
        // The file ended early; got stays below the expected size and the check after the loop
        // refuses it.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Tries for one byte past the expected size: if a 10-byte file has grown, this read returns 1
    // and the text is refused.
    char extra;
    ssize_t more = ::read(fd, &extra, 1);
    ::close(fd);
    // A copy that changed size while read is not one whole copy.
    if (got != text.size() || more > 0) return {{}, sys(EAGAIN)};
    // Kept text goes into a Json string without being parsed, so its encoding has to be checked
    // here.
    if (valid_utf8_prefix(text) != text.size()) return {{}, sys(EILSEQ)};
    return {std::move(text), {}};
}

std::string recovery_text(const std::string& id, const Json& manifest, const std::string& html,
                          const Json& furniture, const std::string& at) {
    // Built by hand so the large html text is not copied into a tree first.
    std::string out;
    // An estimate that leaves a sixteenth of the html for escapes and 1024 bytes for the rest; the
    // string still grows if that is too little.
    out.reserve(html.size() + html.size() / 16 + 1024);
    // The member names must match the fields list in parse_recovery, which refuses a copy lacking
    // one of them.
    out += "{\"id\":";
    append_json_string(out, id);
    out += ",\"manifest\":";
    out += sorted(manifest).dump();
    out += ",\"html\":";
    append_json_string(out, html);
    out += ",\"furniture\":";
    out += sorted(furniture).dump();
    out += ",\"at\":";
    append_json_string(out, at);
    out += "}";
    return out;
}

std::optional<Json> parse_recovery(const std::string& text) {
    static const char* const fields[] = {"id", "manifest", "html", "furniture", "at"};
    int seen[5] = {0, 0, 0, 0, 0};
    bool bad = false;
    Json::parser_callback_t cb = [&](int depth, Json::parse_event_t event, Json& parsed) {
        using E = Json::parse_event_t;
        if ((event == E::object_start || event == E::array_start) && depth >= kMaxDepth) {
            bad = true;
            return false;
        }
        // Depth 1 means the members of the outermost object, so an "id" inside the manifest is not
        // counted. Counting happens while parsing because a finished object no longer shows that a
        // key came twice.
        if (event == E::key && depth == 1) {
            for (int i = 0; i < 5; ++i)
                if (parsed == fields[i] && ++seen[i] > 1) bad = true;
        }
        return true;
    };
    // With false as the last argument, malformed text gives a discarded value and not an
    // exception.
    Json j = Json::parse(text, cb, false);
    if (bad || j.is_discarded() || !j.is_object()) return std::nullopt;
    // Each field was seen exactly once, so the at() calls below cannot miss.
    for (int n : seen)
        if (n != 1) return std::nullopt;
    const Json& furniture = j.at("furniture");
    if (!j.at("id").is_string() || !j.at("html").is_string() || !j.at("at").is_string() ||
        !furniture.is_object())
        return std::nullopt;
    for (const auto& v : furniture)
        if (!v.is_string()) return std::nullopt;
    // Built anew so that unknown members are dropped. The fields are moved out of j, which must
    // come after the type checks.
    Json record = Json::object();
    for (const char* f : fields) record[f] = std::move(j.at(f));
    return record;
}

void attach_kept_text(Json& record, const std::string& copy) {
    auto kept = read_copy_text(copy + ".kept");
    // A missing or unreadable kept file leaves the record usable without it. The record must come
    // from parse_recovery, which has made sure that furniture is an object.
    if (kept.ok()) record["furniture"]["kept"] = std::move(kept.text);
}

bool copy_is_stale(const std::string& document, const std::string& copy) {
    struct stat d{}, c{};
    // read_saved deletes a stale copy, so when either time is unknown, as for a deleted document,
    // the answer is false and the copy survives.
    if (::stat(document.c_str(), &d) != 0 || ::stat(copy.c_str(), &c) != 0) return false;
    if (d.st_mtim.tv_sec != c.st_mtim.tv_sec) return d.st_mtim.tv_sec > c.st_mtim.tv_sec;
    // Equal times count as stale: with the same second, a document at 5 ns outdates a copy at 5 ns
    // but not one at 6 ns.
    return d.st_mtim.tv_nsec >= c.st_mtim.tv_nsec;
}

}  // namespace host
