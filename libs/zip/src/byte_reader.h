/*
 * Gives the package code one way to fetch byte ranges, whether the package is an open descriptor
 * or a span in memory, and decodes the little-endian numbers found there. The constructor picks
 * the source, and the reading methods branch on in_memory_. The reader owns neither source, so the
 * descriptor must stay open, or the bytes alive, for as long as it is used.
 */
#pragma once
// Reading exact byte ranges of a package held in a file or in memory.

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "zip/result.h"

namespace qiro::zip::detail {

class byte_reader {
  public:
    explicit byte_reader(int fd) : fd_(fd) {}
    explicit byte_reader(std::span<const uint8_t> bytes) : bytes_(bytes), in_memory_(true) {}

    bool in_memory() const { return in_memory_; }
    std::span<const uint8_t> bytes() const { return bytes_; }

    // For a file this leaves the descriptor's offset at the end. read_at() is not affected, since
    // pread takes its own offset, but code that reads on from the current offset needs rewind()
    // first.
    result<uint64_t> length() const {
        if (in_memory_) return uint64_t{bytes_.size()};
        off_t end = ::lseek(fd_, 0, SEEK_END);
        if (end < 0) return system_error("cannot seek in the file");
        return static_cast<uint64_t>(end);
    }

    // Exactly n bytes at offset o; a short read is a read error.
    status read_at(uint64_t o, size_t n, uint8_t* dst) const {
        if (in_memory_) {
            // Testing o first keeps the subtraction from wrapping; o + n is not formed, as it
            // could overflow for a huge offset.
            if (o > bytes_.size() || bytes_.size() - o < n)
                return error{fault::io, {}, "the data ends before the bytes asked for"};
            std::memcpy(dst, bytes_.data() + o, n);
            return ok();
        }
        size_t done = 0;
        while (done < n) {
            ssize_t got = ::pread(fd_, dst + done, n - done, static_cast<off_t>(o + done));
            if (got < 0) {
                if (errno == EINTR) continue;
                return system_error("cannot read the file");
            }
            if (got == 0) return error{fault::io, {}, "the file ends before the bytes asked for"};
            done += static_cast<size_t>(got);
        }
        return ok();
    }

    status rewind() const {
        if (!in_memory_ && ::lseek(fd_, 0, SEEK_SET) < 0)
            return system_error("cannot seek in the file");
        return ok();
    }

  private:
    static error system_error(const char* what) {
        return error{fault::io, {}, std::string(what) + " (" + std::strerror(errno) + ")"};
    }
    int fd_ = -1;
    std::span<const uint8_t> bytes_;
    bool in_memory_ = false;
};

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t le32(const uint8_t* p) {
    // Each byte is widened before its shift: p[3] << 24 in plain int could reach the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t le64(const uint8_t* p) {
    return le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}

// Written as le32() returns them; in the file the bytes of this one run 50 4B 05 06.
inline constexpr uint32_t end_signature = 0x06054b50;
inline constexpr uint32_t locator_signature = 0x07064b50;
inline constexpr uint32_t zip64_end_signature = 0x06064b50;
inline constexpr uint32_t directory_signature = 0x02014b50;
inline constexpr uint32_t local_signature = 0x04034b50;

}  // namespace qiro::zip::detail
