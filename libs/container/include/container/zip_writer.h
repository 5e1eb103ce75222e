#pragma once
// A zip writer for the packages the program makes: entries stored or
// deflated with a fixed time, or copied raw from another package; Zip64
// records only where an offset or a count needs them.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "container/result.h"
#include "zip/package.h"

namespace qiro::container {

// Where the archive goes: a file or memory. Failures keep a reason.
class byte_sink {
  public:
    virtual ~byte_sink() = default;
    virtual bool append(const void* data, size_t size) = 0;
    virtual bool overwrite(uint64_t at, const void* data, size_t size) = 0;
    virtual bool truncate(uint64_t at) = 0;
    virtual bool flush() { return true; }
    virtual uint64_t size() const = 0;
    std::string failure;
};

class fd_sink : public byte_sink {
  public:
    explicit fd_sink(int fd) : fd_(fd) { buffer_.reserve(capacity); }
    bool append(const void* data, size_t size) override;
    bool overwrite(uint64_t at, const void* data, size_t size) override;
    bool truncate(uint64_t at) override;
    bool flush() override;
    uint64_t size() const override { return written_ + buffer_.size(); }

  private:
    static constexpr size_t capacity = 1u << 20;
    bool write_all(const char* p, size_t n);
    int fd_;
    uint64_t written_ = 0;
    std::vector<char> buffer_;
};

class memory_sink : public byte_sink {
  public:
    explicit memory_sink(std::vector<uint8_t>& out) : out_(out) {}
    bool append(const void* data, size_t size) override;
    bool overwrite(uint64_t at, const void* data, size_t size) override;
    bool truncate(uint64_t at) override;
    uint64_t size() const override { return out_.size(); }

  private:
    std::vector<uint8_t>& out_;
};

// Hands an entry's data to `emit` piece by piece; answers a failure reason,
// or the empty text. It may be asked twice (a deflated entry written again
// stored), and must give the same bytes both times.
using emit_fn = std::function<bool(std::string_view)>;
using produce_fn = std::function<std::string(const emit_fn&)>;

struct raw_entry {
    uint16_t method = 0, flags = 0, time = 0, date = 0;
    uint32_t crc = 0;
    uint64_t packed = 0, unpacked = 0;
    std::string_view data;  // the packed bytes
};

// An entry of a package held whole in memory, as it stands, for add_raw.
raw_entry raw_entry_of(std::span<const uint8_t> package_bytes, const zip::entry& e);

// Inflates a deflated entry's packed bytes in one call into `out`, already
// sized to what the directory gives; false unless they fill it exactly and
// match `crc`. For packages this program wrote, which need no ratio test.
bool inflate_whole(std::span<const uint8_t> packed, std::string& out, uint32_t crc);

class zip_writer {
  public:
    explicit zip_writer(byte_sink& sink) : sink_(sink) {}

    status add_stored(std::string_view name, std::string_view data);
    // Deflated at the default level. With `store_when` set, an entry that
    // would compress more strongly than it allows is written stored instead.
    status add_deflated(std::string_view name, const produce_fn& produce,
                        const std::function<bool(uint64_t packed, uint64_t unpacked)>& store_when = {});
    status add_deflated(std::string_view name, std::string_view data);
    // The entry add_deflated(name, text) writes, `text` being the pieces
    // `produce` hands over joined; a large one is packed side by side as it
    // comes, a few pieces' worth held at a time rather than the whole text.
    status add_deflated_pieces(std::string_view name, const produce_fn& produce);
    status add_raw(std::string_view name, const raw_entry& e);
    // The central directory and the end records.
    status finish();

  private:
    struct record {
        std::string name;
        uint16_t method, flags, time, date;
        uint32_t crc;
        uint64_t packed, unpacked, offset;
    };
    status write_entry(std::string_view name, uint16_t method, const produce_fn& produce,
                       uint64_t& packed, uint64_t& unpacked);
    status write_local_header(const record& r);
    status sink_failure();
    byte_sink& sink_;
    std::vector<record> records_;
};

}  // namespace qiro::container
