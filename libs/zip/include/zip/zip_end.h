#pragma once
// The zip end-record check: every package the program reads passes it before
// the zip library sees it. It looks only at the end of the package (the end
// record, the Zip64 locator and record) and at whether a directory starts
// where they say, and counts end-record signatures over the whole package.
//
// A refusal is fault::not_zip with the message "not a readable zip package: "
// and one reason; a failure to seek or read the file is fault::io.

#include <cstdint>
#include <span>
#include <string>

#include "zip/result.h"

namespace qiro::zip {

inline constexpr const char* not_zip_prefix = "not a readable zip package: ";

// Where the check found the directory; the package reader walks it from here.
struct zip_end_info {
    uint64_t length = 0;      // bytes in the package
    uint64_t end_record = 0;  // offset of the end record
    uint64_t zip_end = 0;     // first byte after the end record and its comment
    uint64_t directory = 0;   // offset of the central directory in the package
    uint64_t directory_size = 0;
    uint64_t entries = 0;  // entries the records declare
    uint64_t shift = 0;    // bytes of other data before the zip (a program stub)
    bool zip64 = false;
    bool lenient = false;  // some data follows the end record
};

// The package is an open file descriptor; on success it is set back to its
// start. The caller keeps the descriptor either way.
result<zip_end_info> check_zip_end_file(int fd);

// The package held in memory.
result<zip_end_info> check_zip_end_bytes(std::span<const uint8_t> bytes);

}  // namespace qiro::zip
