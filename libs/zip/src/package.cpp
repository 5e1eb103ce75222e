/*
 * Opens a zip package, checks its structure, and hands out its parts under a byte cap. The open
 * functions differ only in how they fill an impl; open_with() then runs the end-record check,
 * reads the directory into entries, compares each entry with its local header, and last lets
 * libzip open the same bytes. An entry's index means the same in entries, in by_key and in libzip,
 * so the order of entries must not change after reading. Part data flows from libzip through
 * part_reader, which counts the bytes and stops at the cap or the ratio.
 */
#include "zip/package.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "byte_reader.h"

namespace qiro::zip {

using namespace detail;

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The form under which part names are compared: "/Xl/Workbook.XML" becomes "xl/workbook.xml". Only
// leading slashes go; those inside the name count.
std::string key_of(std::string_view name) {
    size_t i = 0;
    while (i < name.size() && name[i] == '/') ++i;
    std::string k(name.substr(i));
    for (char& c : k) c = lower(c);
    return k;
}

error damaged(const std::string& where, const std::string& reason) {
    return error{fault::not_zip, where, not_zip_prefix + reason};
}

// Names in messages: as stored, but never a wall of bytes.
std::string shown(std::string_view name) {
    return std::string(name.substr(0, 200)) + (name.size() > 200 ? "..." : "");
}

// Reads the Zip64 extended information of a directory or local header: the
// fields that hold 0xFFFFFFFF in the fixed part come from it, in order.
bool read_zip64_extra(const uint8_t* extra, size_t len, uint64_t* unpacked, uint64_t* packed,
                      uint64_t* offset) {
    // The extra field is a run of records, each a 2-byte id, a 2-byte size and that many bytes of
    // data. Records with other ids are skipped.
    size_t i = 0;
    while (i + 4 <= len) {
        uint16_t id = le16(extra + i), size = le16(extra + i + 2);
        // A record that claims more than the field holds makes the whole header damaged.
        if (i + 4 + size > len) return false;
        if (id == 0x0001) {
            const uint8_t* p = extra + i + 4;
            size_t left = size;
            // Only fields that overflowed are stored, without gaps. If unpacked is 0xFFFFFFFF and
            // packed is 500, the first 8 bytes are the unpacked size and packed stays 500.
            // Changing the order of this list would assign values to the wrong fields. A null
            // field is one the caller's header does not have.
            for (uint64_t* field : {unpacked, packed, offset}) {
                if (!field || *field != 0xFFFFFFFF) continue;
                if (left < 8) return false;
                *field = le64(p);
                p += 8;
                left -= 8;
            }
            return true;
        }
        i += 4 + size;
    }
    // No Zip64 field where the fixed part asked for one.
    return !(unpacked && *unpacked == 0xFFFFFFFF) && !(packed && *packed == 0xFFFFFFFF) &&
           !(offset && *offset == 0xFFFFFFFF);
}

}  // namespace

// Tests run in a fixed order and the first issue found is returned, so "\\..\\a" is reported as
// backslash, not parent.
name_issue entry_name_issue(std::string_view name) {
    if (name.empty()) return name_issue::empty;
    if (name.find('\0') != std::string_view::npos) return name_issue::nul;
    if (name.find('\\') != std::string_view::npos) return name_issue::backslash;
    // A colon in second place is taken as a drive letter, as in "C:x".
    if (name[0] == '/' || (name.size() >= 2 && name[1] == ':')) return name_issue::absolute;
    size_t start = 0;
    // The <= lets a final segment be examined even when it is empty; the step past the last slash
    // or the end then stops the loop. Only a whole segment ".." counts, so "a..b" passes and
    // "a/.." does not.
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string_view::npos) slash = name.size();
        if (name.substr(start, slash - start) == "..") return name_issue::parent;
        start = slash + 1;
    }
    return name_issue::none;
}

// Joins text only and touches no file. Empty and "." segments are dropped: folder "out" with
// "a/./b//c" gives "out/a/b/c".
std::optional<std::string> safe_join(std::string_view folder, std::string_view name) {
    if (entry_name_issue(name) != name_issue::none) return std::nullopt;
    std::string out(folder);
    size_t start = 0;
    bool any = false;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string_view::npos) slash = name.size();
        std::string_view seg = name.substr(start, slash - start);
        if (!seg.empty() && seg != ".") {
            if (!out.empty() && out.back() != '/') out += '/';
            out.append(seg);
            any = true;
        }
        start = slash + 1;
    }
    // A name such as "./" has no real segment and would otherwise stand for the folder itself.
    if (!any) return std::nullopt;
    return out;
}

// ---- part_reader

part_reader::~part_reader() {
    // The reader owns the libzip file that open_part() passed to it.
    if (file_) zip_fclose(file_);
}

xml::byte_source::result part_reader::read(std::span<char> into) {
    // A failure is final: later calls fail again without touching libzip.
    if (!failure_.empty()) return {0, true};
    // An empty buffer gives the same answer as the end of the data, so a caller that loops until
    // it gets nothing must pass a buffer with room in it.
    if (ended_ || into.empty()) return {0, false};
    // With a cap of 100, the call after the 100th byte comes here. It either finds the end, which
    // is a success, or one more byte, which is a failure; the probed byte is not handed out.
    if (produced_ >= cap_) {
        // One byte more tells a part of exactly the cap from a larger one.
        char probe;
        zip_int64_t n = zip_fread(file_, &probe, 1);
        if (n < 0) {
            failure_ = zip_file_strerror(file_);
            return {0, true};
        }
        if (n > 0) {
            over_cap_ = true;
            failure_ = "it unpacks to more than " + size_text(cap_);
            return {0, true};
        }
        ended_ = true;
        return {0, false};
    }
    // No read runs more than one byte past what the ratio allows.
    uint64_t want = std::min<uint64_t>({into.size(), cap_ - produced_, ratio_bound(packed_) + 1 - produced_});
    zip_int64_t n = zip_fread(file_, into.data(), want);
    if (n < 0) {
        failure_ = zip_file_strerror(file_);
        return {0, true};
    }
    if (n == 0) {
        ended_ = true;
        return {0, false};
    }
    // Counted before the ratio test, so the bytes that cross the bound are included. They are
    // already in the caller's buffer, but the result reports a failure with size 0 and they are
    // not to be used.
    produced_ += static_cast<uint64_t>(n);
    if (inflated_past_ratio(packed_, produced_)) {
        over_ratio_ = true;
        failure_ = package_report::ratio_too_high(name_, packed_, produced_, package_limits{}.max_ratio)
                       .text();
        return {0, true};
    }
    return {static_cast<size_t>(n), false};
}

bool inflated_past_ratio(uint64_t packed, uint64_t unpacked) {
    // A default package_limits supplies the shared ratio and floor, whatever set of limits the
    // caller works with.
    return ratio_exceeded(package_limits{}, packed, unpacked);
}

// For 10000 packed bytes the bound is 201 * 10000 - 1 = 2009999. For 100 it would be 20099, so the
// floor of 1048576 applies instead.
uint64_t ratio_bound(uint64_t packed) {
    const package_limits l;
    // The ratio is whole-number division: past it from (max_ratio + 1) * packed on.
    uint64_t p = std::max<uint64_t>(packed, 1);
    // The division tests for overflow before multiplying. A saturated value gives a bound of
    // UINT64_MAX - 1, which leaves room for the + 1 in part_reader::read().
    uint64_t past = p > (UINT64_MAX - 1) / (l.max_ratio + 1) ? UINT64_MAX : p * (l.max_ratio + 1);
    return std::max(l.ratio_floor, past - 1);
}

// ---- package

struct package::impl {
    std::string where;
    // Owned here and closed by the destructor; stays -1 for a package in memory.
    int fd = -1;
    // Filled only by open_owned(); bytes then points into it, so it must not be resized or
    // replaced afterwards.
    std::vector<uint8_t> owned;
    std::span<const uint8_t> bytes;
    bool in_memory = false;
    zip_end_info end;
    std::vector<entry> entries;
    std::unordered_map<std::string, size_t> by_key;  // part key to the first entry that has it
    bool listed = true;
    // Null until open_library() succeeds in opening the archive, and for good when the directory
    // was not listed.
    zip_t* za = nullptr;

    ~impl() {
        // Runs before the members go, so the archive is gone before the owned bytes it may read
        // from. Discarding writes nothing back.
        if (za) zip_discard(za);
        if (fd >= 0) ::close(fd);
    }
    // Makes a cheap view on each call; it must not outlive this impl.
    byte_reader reader() const { return in_memory ? byte_reader(bytes) : byte_reader(fd); }

    status read_directory();
    status check_local_headers();
    status open_library();
};

// Fills entries and by_key from the central directory, and depends on end being set. Each length
// is checked against the directory's end before the bytes it covers are read.
status package::impl::read_directory() {
    // The directory lies inside the file (the end-record check saw to that);
    // read it in one piece unless it is unusually large, then entry by entry.
    constexpr uint64_t one_read = 64u << 20;
    // Must live as long as the reader below, which borrows its bytes once the directory has been
    // loaded.
    std::vector<uint8_t> whole;
    byte_reader in = reader();
    // The package offset that position 0 of the reader stands for. It stays 0 when a large
    // directory is read straight from the file.
    uint64_t base = 0;
    if (in_memory) {
        in = byte_reader(bytes.subspan(end.directory, end.directory_size));
        base = end.directory;
    } else if (end.directory_size <= one_read) {
        whole.resize(end.directory_size);
        if (auto r = in.read_at(end.directory, whole.size(), whole.data()); !r) return r.error();
        in = byte_reader(std::span<const uint8_t>(whole));
        base = end.directory;
    }
    // Both positions are relative to base. A directory at 1000 with 200 bytes, once loaded, is
    // walked from 0 to 200; read straight from the file, it would be walked from 1000 to 1200.
    const uint64_t dir_end = end.directory_size + end.directory - base;
    uint64_t at = end.directory - base;
    std::vector<uint8_t> buf;
    std::unordered_set<std::string_view> names;
    // The declared count is only a claim, so it may reserve room for 4096 entries at most; beyond
    // that the vector grows with entries really found.
    entries.reserve(static_cast<size_t>(std::min<uint64_t>(end.entries, 4096)));
    for (uint64_t i = 0; i < end.entries; ++i) {
        uint8_t h[46];
        if (at + 46 > dir_end)
            return damaged(where, "its directory is shorter than its end record says");
        if (auto r = in.read_at(at, 46, h); !r) return r.error();
        if (le32(h) != directory_signature)
            return damaged(where, "its directory holds a damaged entry");
        // Lengths of the name, the extra field and the comment that follow the 46 fixed bytes.
        size_t n = le16(h + 28), x = le16(h + 30), c = le16(h + 32);
        if (at + 46 + n + x + c > dir_end)
            return damaged(where, "its directory is shorter than its end record says");
        // The comment is skipped, not read.
        buf.resize(n + x);
        if (auto r = in.read_at(at + 46, n + x, buf.data()); !r) return r.error();
        entry e;
        e.name.assign(reinterpret_cast<const char*>(buf.data()), n);
        e.flags = le16(h + 8);
        e.method = le16(h + 10);
        e.crc = le32(h + 16);
        e.packed = le32(h + 20);
        e.unpacked = le32(h + 24);
        // Held in 64 bits so that the Zip64 field can replace it; the sizes above are widened for
        // the same reason.
        uint64_t offset = le32(h + 42);
        if (!read_zip64_extra(buf.data() + n, x, &e.unpacked, &e.packed, &offset))
            return damaged(where, "the directory entry of " + shown(e.name) + " is damaged");
        // open_library() compares names as C strings, which end at the first zero byte.
        if (e.name.find('\0') != std::string::npos)
            return damaged(where, "the name of an entry holds a zero byte");
        // A Zip64 offset can be close to 2^64, where adding the shift would wrap to a small,
        // plausible value.
        if (offset + end.shift < offset)
            return damaged(where, "its directory holds a damaged entry");
        // Stored offsets count from the start of the zip, ours from the start of the package: with
        // 512 bytes of other data in front, a stored 0 becomes 512.
        e.header_offset = offset + end.shift;
        entries.push_back(std::move(e));
        at += 46 + n + x + c;
    }
    // Done only after the last push_back: names holds views into the entries' strings, and a
    // growing vector would move them.
    for (const auto& e : entries)
        if (!names.insert(e.name).second)
            return damaged(where, "it holds two entries named " + shown(e.name));
    // emplace keeps the first index for a key. "A.xml" and "a.xml" are different names and both
    // are accepted, but find_part() answers with the earlier one.
    for (size_t i = 0; i < entries.size(); ++i) by_key.emplace(key_of(entries[i].name), i);
    return ok();
}

// Confirms that each directory entry and its local header describe the same part, sets
// data_offset, and then makes sure no two entries share bytes. Needs the entries that
// read_directory() filled in.
status package::impl::check_local_headers() {
    byte_reader in = reader();
    const uint64_t limit = end.directory;  // data must end before the directory begins
    std::vector<uint8_t> buf;
    for (auto& e : entries) {
        uint8_t h[30];
        // Compared by subtraction, so an offset near the top of the range cannot wrap past the
        // test.
        if (e.header_offset > limit || limit - e.header_offset < 30)
            return damaged(
                where, "the entry " + shown(e.name) + " has no header where its directory says");
        if (auto r = in.read_at(e.header_offset, 30, h); !r) return r.error();
        if (le32(h) != local_signature)
            return damaged(
                where, "the entry " + shown(e.name) + " has no header where its directory says");
        size_t n = le16(h + 26), x = le16(h + 28);
        // The name and extra lengths come from the local header, because its extra field may be
        // longer or shorter than the directory's. That is why data_offset cannot be worked out
        // from the directory alone.
        uint64_t data = e.header_offset + 30 + n + x;
        if (data > limit)
            return damaged(where, "the entry " + shown(e.name) + " runs into its directory");
        buf.resize(n + x);
        if (auto r = in.read_at(e.header_offset + 30, n + x, buf.data()); !r) return r.error();
        // Name, method and the encryption bit must agree in every case; the checksum and sizes are
        // compared below when the local header carries them.
        bool agree = n == e.name.size() && std::memcmp(buf.data(), e.name.data(), n) == 0 &&
                     le16(h + 8) == e.method && (le16(h + 6) & 1) == (e.flags & 1);
        // Bit 3 says that checksum and sizes follow the data, so the local fields may be zero and
        // are not compared.
        if (agree && !(le16(h + 6) & 8)) {
            // Without a data descriptor the local header carries the sizes itself.
            uint64_t packed = le32(h + 18), unpacked = le32(h + 22);
            if (!read_zip64_extra(buf.data() + n, x, &unpacked, &packed, nullptr)) agree = false;
            agree = agree && le32(h + 14) == e.crc && packed == e.packed && unpacked == e.unpacked;
        }
        if (!agree)
            return damaged(where, "its directory and the entry " + shown(e.name) +
                                      " disagree about the entry");
        e.data_offset = data;
        // data is at most limit here, so the subtraction cannot wrap even for a huge packed size.
        if (e.packed > limit - data)
            return damaged(where, "the entry " + shown(e.name) + " runs into its directory");
    }
    // Entries whose bytes overlap are how the smallest zip bombs are made.
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Sorts indices and leaves entries in directory order, which by_key and libzip's indices
    // depend on.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return entries[a].header_offset < entries[b].header_offset;
    });
    for (size_t k = 1; k < order.size(); ++k) {
        const entry& prev = entries[order[k - 1]];
        const entry& next = entries[order[k]];
        // Entries may touch or leave gaps. If one's data starts at 40 with 100 packed bytes, the
        // next header may be at 140 but not at 139. Two entries that share one header are caught
        // too, since data starts at least 30 bytes after its header. Checking neighbours is enough
        // once they are sorted.
        if (prev.data_offset + prev.packed > next.header_offset)
            return damaged(
                where, "its entries " + shown(prev.name) + " and " + shown(next.name) + " overlap");
    }
    return ok();
}

status package::impl::open_library() {
    zip_error_t err;
    zip_error_init(&err);
    // libzip sees exactly the zip: no program stub before it, no data after it.
    const uint64_t start = end.shift, size = end.zip_end - end.shift;
    zip_source_t* src = nullptr;
    if (in_memory) {
        // The 0 tells libzip not to free the bytes. It reads them in place, so they must outlive
        // the archive.
        src = zip_source_buffer_create(bytes.data() + start, size, 0, &err);
    } else {
        // The FILE closes its descriptor when libzip is done with it, so it gets a copy and fd
        // stays with this impl.
        int copy = ::dup(fd);
        FILE* f = copy >= 0 ? ::fdopen(copy, "rb") : nullptr;
        if (!f) {
            // When fdopen fails, no FILE has taken over the copy.
            if (copy >= 0) ::close(copy);
            return error{fault::io, where,
                         std::string("cannot read the file (") + std::strerror(errno) + ")"};
        }
        src = zip_source_filep_create(f, start, static_cast<zip_int64_t>(size), &err);
        // Without a source nothing has taken over f, so it is closed here; otherwise closing it is
        // libzip's task.
        if (!src) std::fclose(f);
    }
    if (!src) {
        std::string why = zip_error_strerror(&err);
        zip_error_fini(&err);
        return damaged(where, why);
    }
    // On success the archive takes over src; on failure it is still ours to free.
    za = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!za) {
        zip_source_free(src);
        // Copied before zip_error_fini(), which may release the text.
        std::string why = zip_error_strerror(&err);
        zip_error_fini(&err);
        return damaged(where, why);
    }
    zip_error_fini(&err);
    // open_part() passes our index to libzip, so both must list the same names in the same order.
    // Otherwise the checks above would have been made on one entry and the data read from another.
    bool same = zip_get_num_entries(za, 0) == static_cast<zip_int64_t>(entries.size());
    for (size_t i = 0; same && i < entries.size(); ++i) {
        // Raw asks for the stored bytes without conversion, to match entry::name.
        const char* n = zip_get_name(za, i, ZIP_FL_ENC_RAW);
        same = n && entries[i].name == n;
    }
    if (!same) return damaged(where, "its directory cannot be read the same way twice");
    return ok();
}

package::package(std::unique_ptr<impl> p) : p_(std::move(p)) {}
package::package(package&&) noexcept = default;
package& package::operator=(package&&) noexcept = default;
package::~package() = default;

// Shared end of all four open functions. On any failure p is destroyed on return, which closes the
// descriptor and discards an archive already opened.
result<package> package::open_with(std::unique_ptr<impl> p, open_options opts) {
    auto end = p->in_memory ? check_zip_end_bytes(p->bytes) : check_zip_end_file(p->fd);
    if (!end) {
        error e = end.error();
        // The end-record check is given only bytes or a descriptor, so the path or name is added
        // here.
        e.where = p->where;
        return e;
    }
    p->end = *end;
    // Still a success: with the default of 20000, a package declaring 20001 entries opens with no
    // entries and no archive. Callers learn of it from listed() or check_package_limits().
    if (p->end.entries > opts.max_listed) {
        p->listed = false;
        return package(std::move(p));
    }
    // The order matters: the header check needs the entries, and libzip gets the bytes only after
    // both checks have passed. The first failure ends the opening.
    for (auto step : {&impl::read_directory, &impl::check_local_headers, &impl::open_library}) {
        status s = ((*p).*step)();
        if (!s) {
            error e = s.error();
            e.where = p->where;
            return e;
        }
    }
    return package(std::move(p));
}

result<package> package::open_file(const std::string& path, open_options opts) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return error{fault::io, path, std::strerror(errno)};
    auto p = std::make_unique<impl>();
    p->where = path;
    p->fd = fd;
    return open_with(std::move(p), opts);
}

result<package> package::open_fd(int fd, std::string where, open_options opts) {
    // The copy can be closed independently of the caller's descriptor, but both share one file
    // offset.
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return error{fault::io, where, std::strerror(errno)};
    auto p = std::make_unique<impl>();
    p->where = std::move(where);
    p->fd = copy;
    return open_with(std::move(p), opts);
}

result<package> package::open_bytes(std::span<const uint8_t> bytes, std::string where,
                                    open_options opts) {
    auto p = std::make_unique<impl>();
    p->where = std::move(where);
    p->in_memory = true;
    p->bytes = bytes;
    return open_with(std::move(p), opts);
}

result<package> package::open_owned(std::vector<uint8_t> bytes, std::string where,
                                    open_options opts) {
    auto p = std::make_unique<impl>();
    p->where = std::move(where);
    p->in_memory = true;
    p->owned = std::move(bytes);
    // Set after the move, so that the span refers to the vector this impl keeps. Moving the
    // package later moves only the pointer to the impl, and the span stays valid.
    p->bytes = p->owned;
    return open_with(std::move(p), opts);
}

const std::string& package::where() const { return p_->where; }
const zip_end_info& package::end() const { return p_->end; }
uint64_t package::declared_entries() const { return p_->end.entries; }
bool package::listed() const { return p_->listed; }
const std::vector<entry>& package::entries() const { return p_->entries; }
// Still owned by the package, so callers must not close it; null when listed() is false.
zip_t* package::archive() const { return p_->za; }

// A linear search that compares bytes exactly; find_part() uses the hash map and ignores case and
// leading slashes.
std::optional<size_t> package::find(std::string_view exact) const {
    for (size_t i = 0; i < p_->entries.size(); ++i)
        if (p_->entries[i].name == exact) return i;
    return std::nullopt;
}

std::optional<size_t> package::find_part(std::string_view wanted) const {
    auto it = p_->by_key.find(key_of(wanted));
    if (it == p_->by_key.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> package::part_key(std::string_view wanted) const {
    auto i = find_part(wanted);
    if (!i) return std::nullopt;
    return p_->entries[*i].name;
}

result<std::unique_ptr<part_reader>> package::open_part(size_t index, uint64_t cap) const {
    // za is null for a package that was not listed, so every index is refused there.
    if (!p_->za || index >= p_->entries.size())
        return error{fault::missing, {}, "the package has no such entry"};
    // The directory size is not held against cap here; a part that is too large fails during
    // reading. read_part() tests it up front.
    const entry& e = p_->entries[index];
    if (e.encrypted()) return error{fault::unreadable, e.name, "it is encrypted"};
    zip_file_t* f = zip_fopen_index(p_->za, index, 0);
    if (!f) return error{fault::unreadable, e.name, zip_strerror(p_->za)};
    // The constructor is private and open to package as a friend, which std::make_unique could not
    // use.
    return std::unique_ptr<part_reader>(new part_reader(f, e.name, cap, e.packed));
}

result<std::string> package::read_part(size_t index, uint64_t cap) const {
    // Refuses early on the directory's own figure. An index out of range falls through to
    // open_part(), which reports it as missing.
    if (index < p_->entries.size() && p_->entries[index].unpacked > cap)
        return error{fault::too_large, p_->entries[index].name,
                     "it unpacks to more than " + size_text(cap)};
    auto r = open_part(index, cap);
    if (!r) return r.error();
    part_reader& in = **r;
    std::string out;
    // Grown as the data comes, never sized from the directory.
    out.resize(std::min<uint64_t>(cap, 65536));
    size_t used = 0;
    for (;;) {
        // Roughly doubles up to cap + 1. The extra byte matters when the data is exactly cap long:
        // with 65536 for both, the full buffer grows to 65537, so read() gets a non-empty span and
        // can probe for the end.
        if (used == out.size()) out.resize(std::min<uint64_t>(cap + 1, out.size() * 2 + 1));
        auto got = in.read(std::span<char>(out.data() + used, out.size() - used));
        // Cap and ratio failures both become too_large; read_part_capped() has to tell them apart
        // again.
        if (got.failed)
            return error{in.over_cap() || in.over_ratio() ? fault::too_large : fault::unreadable,
                         in.part_name(), in.failure()};
        if (got.size == 0) break;
        used += got.size;
    }
    out.resize(used);
    return out;
}

std::optional<package_report> check_package_limits(const package& pkg,
                                                   const package_limits& limits) {
    uint64_t count = pkg.listed() ? pkg.entries().size() : pkg.declared_entries();
    // An unlisted package is refused whatever max_parts says, since there are no entries to
    // examine.
    if (count > limits.max_parts || !pkg.listed())
        return package_report::too_many(count, limits.max_parts);
    uint64_t total = 0;
    for (const auto& e : pkg.entries()) {
        uint64_t limit = part_size_limit(limits, e.name);
        if (e.unpacked > limit) return package_report::part_too_large(e.name, limit, e.unpacked);
        if (ratio_exceeded(limits, e.packed, e.unpacked))
            return package_report::ratio_too_high(e.name, e.packed, e.unpacked, limits.max_ratio);
        // Saturates instead of wrapping, so huge claimed sizes cannot add up to a small total.
        total = total + e.unpacked < total ? UINT64_MAX : total + e.unpacked;
        if (total > limits.total_limit)
            return package_report::too_large_report(total, limits.total_limit);
    }
    return std::nullopt;
}

// The limit is chosen by the stored name, not by the spelling asked for, because limit rules
// compare case. The error's where keeps the name the caller used.
result<std::string> read_part_capped(const package& pkg, std::string_view name,
                                     const package_limits& limits, package_report* why) {
    auto fail = [&](fault f, package_report r) -> result<std::string> {
        // Taken before the report is moved into why.
        std::string text = r.text();
        if (why) *why = std::move(r);
        return error{f, std::string(name), std::move(text)};
    };
    auto index = pkg.find_part(name);
    if (!index) return fail(fault::missing, package_report::part_missing(std::string(name)));
    const entry& e = pkg.entries()[*index];
    uint64_t limit = part_size_limit(limits, e.name);
    if (e.unpacked > limit)
        return fail(fault::too_large, package_report::part_too_large(e.name, limit, e.unpacked));
    auto r = pkg.read_part(*index, limit);
    if (r) return r;
    // Both size failures carry the same fault, so the message decides: the ratio sentence starts
    // with "The part ", while the cap message from read() starts with "it unpacks". Changing
    // either wording can break this test.
    if (r.error().fault == fault::too_large && r.error().message.rfind("The part ", 0) == 0) {
        // Compressed too strongly, found while inflating: the message is its report.
        if (why) *why = package_report::ratio_too_high(e.name, e.packed, 0, package_limits{}.max_ratio);
        return error{fault::too_large, std::string(name), r.error().message};
    }
    if (r.error().fault == fault::too_large)
        return fail(fault::too_large, package_report::part_too_large_unsized(e.name, limit));
    // Whatever else went wrong, such as encryption or damaged data, is reported as unreadable with
    // the reader's message as its reason.
    return fail(fault::unreadable, package_report::part_unreadable(e.name, r.error().message));
}

}  // namespace qiro::zip
