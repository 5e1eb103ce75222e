#pragma once
// The one way the program opens a zip package and reads its parts.
//
// Opening runs the end-record check, then reads the central directory and
// every entry's local header with our own code, and refuses a package whose
// directory and local headers disagree, whose entries overlap or run into the
// directory, or that holds two entries of one name. Part data is read through
// libzip, always under a byte cap: nothing is sized from what the file claims.
// Packages stored inside a package are parts like any other, never unpacked.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xml/tokenizer.h"
#include "zip/limits.h"
#include "zip/result.h"
#include "zip/zip_end.h"

typedef struct zip zip_t;
typedef struct zip_file zip_file_t;

namespace qiro::zip {

struct entry {
    std::string name;       // as stored
    uint64_t packed = 0;    // compressed size the directory gives
    uint64_t unpacked = 0;  // unpacked size the directory gives
    uint32_t crc = 0;
    uint16_t method = 0;         // 0 stored, 8 deflated
    uint16_t flags = 0;          // general purpose bits
    uint64_t header_offset = 0;  // of its local header in the package
    uint64_t data_offset = 0;    // of its packed data in the package
    bool encrypted() const { return flags & 1; }
};

// Why an entry name could not be used as a path below a folder.
enum class name_issue { none, empty, absolute, parent, backslash, nul };
name_issue entry_name_issue(std::string_view name);
// `name` below `folder`, or none when the name could reach outside it.
std::optional<std::string> safe_join(std::string_view folder, std::string_view name);

// Reads one part's unpacked bytes, at most `cap` of them. Data beyond the cap
// is a failed read (over_cap() then says so), never more memory. The
// compression ratio is tested on the bytes as they are inflated, against
// the packed size the file really holds: whatever the directory claims, a
// part that unpacks past the ratio (above its floor) fails as it gets there,
// over_ratio() says so and failure() is the package report's sentence.
class part_reader : public xml::byte_source {
  public:
    ~part_reader() override;
    result read(std::span<char> into) override;
    std::string failure() const override { return failure_; }
    bool over_cap() const { return over_cap_; }
    bool over_ratio() const { return over_ratio_; }
    uint64_t produced() const { return produced_; }
    uint64_t cap() const { return cap_; }
    const std::string& part_name() const { return name_; }

  private:
    friend class package;
    part_reader(zip_file_t* file, std::string name, uint64_t cap, uint64_t packed)
        : file_(file), name_(std::move(name)), cap_(cap), packed_(packed) {}
    zip_file_t* file_;
    std::string name_;
    uint64_t cap_;
    uint64_t packed_;
    uint64_t produced_ = 0;
    bool over_cap_ = false;
    bool over_ratio_ = false;
    bool ended_ = false;
    std::string failure_;
};

struct open_options {
    // Directories declaring more entries than this are not listed: the
    // package then only answers its declared count (check_package_limits
    // refuses it as having too many parts).
    uint64_t max_listed = 20000;
};

// One package is used by one thread at a time (libzip's archives are not
// shared between threads); open it again for another thread, from its path:
// packages opened from one descriptor share its file offset.
class package {
  public:
    static result<package> open_file(const std::string& path, open_options opts = {});
    // The descriptor stays the caller's; the package keeps its own copy.
    static result<package> open_fd(int fd, std::string where, open_options opts = {});
    // Borrowed bytes, which must outlive the package.
    static result<package> open_bytes(std::span<const uint8_t> bytes, std::string where = {},
                                      open_options opts = {});
    static result<package> open_owned(std::vector<uint8_t> bytes, std::string where = {},
                                      open_options opts = {});

    package(package&&) noexcept;
    package& operator=(package&&) noexcept;
    ~package();

    const std::string& where() const;
    const zip_end_info& end() const;
    uint64_t declared_entries() const;
    bool listed() const;
    const std::vector<entry>& entries() const;

    // The index of the entry with exactly this name.
    std::optional<size_t> find(std::string_view exact) const;
    // The entry whose name equals `wanted` once both lose their leading '/'
    // characters and have their ASCII letters lower-cased; its own spelling.
    std::optional<std::string> part_key(std::string_view wanted) const;
    std::optional<size_t> find_part(std::string_view wanted) const;

    // The part's data, at most `cap` bytes; failures are fault::unreadable.
    result<std::unique_ptr<part_reader>> open_part(size_t index, uint64_t cap) const;
    // The whole part, refused with fault::too_large when its directory size or
    // its data passes `cap`.
    result<std::string> read_part(size_t index, uint64_t cap) const;

    // The libzip archive over the same bytes, for callers that copy entries raw.
    zip_t* archive() const;

  private:
    struct impl;
    explicit package(std::unique_ptr<impl> p);
    static result<package> open_with(std::unique_ptr<impl> p, open_options opts);
    std::unique_ptr<impl> p_;
};

// Whether `unpacked` bytes inflated from `packed` pass the compression ratio
// that every set of limits shares (the ratio and its floor are no size
// limits: opening a file anyway keeps them).
bool inflated_past_ratio(uint64_t packed, uint64_t unpacked);
// The most bytes a part of `packed` bytes may unpack to by that ratio.
uint64_t ratio_bound(uint64_t packed);

// The whole directory against the limits: entry count, each part's size and
// ratio, the running total. Reads no part data. The first report, or none.
std::optional<package_report> check_package_limits(const package& pkg,
                                                   const package_limits& limits);

// A named part (found with part_key) read whole under part_size_limit. On
// failure the error's message is the package report's sentence, and `why`,
// when given, receives the report: part_missing, part_too_large (sized by the
// directory, or unsized when the data ran past the limit), ratio_too_high
// (found while inflating) or part_unreadable.
result<std::string> read_part_capped(const package& pkg, std::string_view name,
                                     const package_limits& limits, package_report* why = nullptr);

}  // namespace qiro::zip
