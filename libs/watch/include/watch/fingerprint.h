#pragma once
// What a file on disk looks like, cheaply (its Stamp) and by its contents
// (the SHA-256 of its bytes). Only the digest decides that a file changed;
// the Stamp only decides whether the contents are worth reading again.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "base/result.h"

namespace qiro::watch {

struct Stamp {
    uint64_t length = 0;
    uint64_t modified_ms = 0;  // since 1970 UTC; 0 before it
    // A file renamed over the watched one within one clock tick, or copied
    // over it keeping time and length (cp -p), differs in these.
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t changed_ns = 0;  // the status change time, in nanoseconds
    bool operator==(const Stamp&) const = default;
};

using Digest = std::array<unsigned char, 32>;

struct Fingerprint {
    Stamp stamp;
    Digest digest{};
};

struct failure {
    std::string message;     // the system's description
    bool not_found = false;  // the file or a folder on its path does not exist
};

template <class T>
using result = qiro::basic_result<T, watch::failure>;

// A Stamp, or missing, or the error of reading it.
struct StampRead {
    enum Kind { present, missing, error } kind = error;
    Stamp stamp;
    std::string message;  // for error
};

StampRead file_stamp(const std::string& path);

// Streams the file through one 1 MiB buffer. Anything but a plain file
// (a FIFO, a device) fails before a byte is read.
result<Digest> content_digest(const std::string& path);

// Up to three passes of Stamp, digest, Stamp until the Stamps agree; after
// the third the last pass stands. `before_digest` runs before each digest
// (tests change the file there).
result<Fingerprint> fingerprint_file(const std::string& path,
                                     const std::function<void()>& before_digest = {});

}  // namespace qiro::watch
