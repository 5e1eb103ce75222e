#pragma once
// Reading one entry of an open package straight from its file: the packed
// data is read with pread from where the package reader found it and
// inflated into the caller's buffer, at most `cap` bytes, with its checksum
// tested. The same bounds as the zip library's reads, without its small
// buffers, for the large parts of the own format.

#include <cstdint>
#include <string>

#include "zip/package.h"

namespace qiro::container {

struct entry_read {
    bool over_cap = false;  // the data runs past the cap
    // The data inflates past the compression ratio (above its floor) of the
    // packed bytes the file holds, whatever the directory claims; `failure`
    // is then the package report's sentence.
    bool over_ratio = false;
    std::string failure;    // why it could not be read; empty on success
};

entry_read read_entry(int fd, const zip::entry& e, uint64_t cap, std::string& out);

}  // namespace qiro::container
