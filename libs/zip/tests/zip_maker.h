/*
 * Assembles zip packages in memory from named parts, with switches that bend single fields of the
 * closing records. Building writes each part's local header and data while collecting the matching
 * directory entries, then appends the directory, the optional Zip64 record and locator, and the
 * end record. Stub and trailing bytes are wrapped around the result last, so no recorded offset or
 * length accounts for them.
 */
#pragma once
// Builds small zip packages byte by byte, so a test can put exactly the
// record it needs where it needs it.

#include <cstdint>
#include <string>
#include <vector>

namespace qiro::zip::testing {

// Bitwise CRC-32 as zip uses it, low bit first. Negating the low bit gives a mask of all ones or
// all zeros, so the polynomial is applied only when that bit is set. An empty string gives 0.
inline uint32_t crc32(const std::string& s) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Low byte first, as zip requires; bits above 16 are dropped. The wider writers build on this, so
// 0x04034b50 comes out as "PK\x03\x04".
inline void put16(std::string& o, uint32_t v) {
    o += static_cast<char>(v & 0xFF);
    o += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& o, uint32_t v) {
    put16(o, v & 0xFFFF);
    put16(o, v >> 16);
}
inline void put64(std::string& o, uint64_t v) {
    put32(o, static_cast<uint32_t>(v));
    put32(o, static_cast<uint32_t>(v >> 32));
}

struct maker {
    struct item {
        std::string name, data;
    };
    std::vector<item> items;
    std::string stub;  // bytes before the zip; offsets count from the zip's start
    std::string comment;
    std::string trailing;  // bytes after the end record
    bool zip64 = false;
    // This and the disk count below take effect only when zip64 is set, as they belong to the
    // locator.
    bool wrong_locator_offset = false;
    uint32_t locator_disks = 1;
    uint16_t end_entries_override = 0;  // nonzero: written into both entry counts of the end record
    // Changes only the recorded offset; the directory itself stays where it is.
    int64_t directory_offset_delta = 0;

    maker& add(std::string name, std::string data) {
        items.push_back({std::move(name), std::move(data)});
        return *this;
    }

    // Leaves the maker untouched, so one maker can be built repeatedly for fresh copies. Names and
    // comment must stay under 65536 bytes, since their lengths are written in 16 bits.
    std::string build() const {
        std::string zip;
        std::string central;
        for (const auto& it : items) {
            uint32_t offset = static_cast<uint32_t>(zip.size());
            uint32_t crc = crc32(it.data);
            put32(zip, 0x04034b50);
            put16(zip, 20);
            put16(zip, 0);
            put16(zip, 0);
            put16(zip, 0);
            put16(zip, 0x21);
            put32(zip, crc);
            // Parts are stored uncompressed, so the compressed and uncompressed sizes are equal.
            put32(zip, static_cast<uint32_t>(it.data.size()));
            put32(zip, static_cast<uint32_t>(it.data.size()));
            put16(zip, static_cast<uint32_t>(it.name.size()));
            put16(zip, 0);
            zip += it.name;
            zip += it.data;
            put32(central, 0x02014b50);
            put16(central, 20);
            put16(central, 20);
            put16(central, 0);
            put16(central, 0);
            put16(central, 0);
            put16(central, 0x21);
            put32(central, crc);
            put32(central, static_cast<uint32_t>(it.data.size()));
            put32(central, static_cast<uint32_t>(it.data.size()));
            put16(central, static_cast<uint32_t>(it.name.size()));
            put16(central, 0);
            put16(central, 0);
            put16(central, 0);
            put16(central, 0);
            put32(central, 0);
            put32(central, offset);
            central += it.name;
        }
        uint64_t cd = zip.size() + directory_offset_delta;
        zip += central;
        if (zip64) {
            uint64_t z = zip.size();
            put32(zip, 0x06064b50);
            // The size leaves out the signature and this field itself: 2+2+4+4 and four 8-byte
            // values make 44.
            put64(zip, 44);
            put16(zip, 45);
            put16(zip, 45);
            put32(zip, 0);
            put32(zip, 0);
            put64(zip, items.size());
            put64(zip, items.size());
            put64(zip, central.size());
            put64(zip, cd);
            put32(zip, 0x07064b50);
            put32(zip, 0);
            put64(zip, wrong_locator_offset ? z + 7 : z);
            put32(zip, locator_disks);
        }
        put32(zip, 0x06054b50);
        put16(zip, 0);
        put16(zip, 0);
        uint16_t n =
            end_entries_override ? end_entries_override : static_cast<uint16_t>(items.size());
        // With zip64 set, all-ones values send the reader to the Zip64 record for the real
        // numbers, and the entry override is ignored.
        put16(zip, zip64 ? 0xFFFF : n);
        put16(zip, zip64 ? 0xFFFF : n);
        put32(zip, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(central.size()));
        put32(zip, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(cd));
        put16(zip, static_cast<uint32_t>(comment.size()));
        zip += comment;
        return stub + zip + trailing;
    }
};

// An end record alone: zero entries, disks 0, directory size and offset 0.
inline std::string bare_end_record(uint16_t comment_length = 0) {
    std::string o;
    put32(o, 0x06054b50);
    for (int i = 0; i < 4; ++i) put16(o, 0);
    put32(o, 0);
    put32(o, 0);
    // Only the length is written, never comment bytes, so a nonzero value claims bytes the caller
    // must append. The record is always 22 bytes.
    put16(o, comment_length);
    return o;
}

}  // namespace qiro::zip::testing
