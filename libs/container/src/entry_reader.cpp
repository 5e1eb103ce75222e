/*
 * Reads one package entry into memory, either copying stored bytes or inflating deflated ones, and
 * then tests the result against the size and checksum the directory gives. The limits are tested
 * while the data is being inflated, so an oversized entry stops early. Reads name their own offset
 * and leave the file position of `fd` alone. `out` may hold partial data after a failure, so
 * callers must look at `failure` first.
 */
#include "entry_reader.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace qiro::container {

namespace {

constexpr size_t chunk = 1u << 20;

// pread may hand over fewer bytes than asked or be interrupted, hence the loop; an answer of 0
// means the file ended too soon.
bool read_at(int fd, uint64_t at, char* into, size_t size, std::string& failure) {
    while (size > 0) {
        ssize_t n = ::pread(fd, into, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failure = n < 0 ? std::string("the file could not be read (") + std::strerror(errno) + ")"
                            : "the file ends inside its data";
            return false;
        }
        into += n;
        at += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

entry_read read_entry(int fd, const zip::entry& e, uint64_t cap, std::string& out) {
    entry_read r;
    out.clear();
    if (e.encrypted()) {
        r.failure = "it is encrypted";
        return r;
    }
    if (e.method != 0 && e.method != 8) {
        r.failure = "it uses compression method " + std::to_string(e.method) + ", which this program does not read";
        return r;
    }
    // Sized from the directory only within the cap, grown up to one byte past it.
    out.resize(static_cast<size_t>(std::min(e.unpacked, cap) + 1));
    // The spare byte in `out` makes excess visible: with 10 bytes promised and a cap of 100 the
    // buffer has 11, and an eleventh byte betrays the wrong size. With 500 promised it has 101,
    // and the last one shows that the cap is passed.
    size_t used = 0;
    auto grow = [&] {
        if (used < out.size()) return true;
        if (out.size() > cap) return false;
        out.resize(static_cast<size_t>(std::min<uint64_t>(cap + 1, uint64_t(out.size()) * 2 + 1)));
        return true;
    };

    if (e.method == 0) {
        // One byte past the cap is enough to tell that a stored entry is too large, so no more is
        // read.
        uint64_t want = std::min<uint64_t>(e.packed, cap + 1);
        out.resize(static_cast<size_t>(want));
        if (!read_at(fd, e.data_offset, out.data(), out.size(), r.failure)) return r;
        used = out.size();
        if (used > cap) {
            r.over_cap = true;
            r.failure = "it unpacks to more than its limit";
            return r;
        }
    } else {
        z_stream z{};
        // Negative window bits select raw deflate, the form zip entries use, without a zlib header
        // or trailer. From here on the loop leaves by break, not return, so that inflateEnd runs.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
            r.failure = "the decompressor could not start";
            return r;
        }
        std::vector<char> in(chunk);
        uint64_t left = e.packed, at = e.data_offset;
        int rc = Z_OK;
        while (rc != Z_STREAM_END) {
            if (z.avail_in == 0) {
                if (left == 0) break;
                size_t take = static_cast<size_t>(std::min<uint64_t>(left, chunk));
                if (!read_at(fd, at, in.data(), take, r.failure)) break;
                at += take;
                left -= take;
                z.next_in = reinterpret_cast<Bytef*>(in.data());
                z.avail_in = static_cast<uInt>(take);
            }
            if (!grow()) {
                r.over_cap = true;
                r.failure = "it unpacks to more than its limit";
                break;
            }
            // zlib counts output in a 32-bit uInt, so a larger buffer is filled in steps of at
            // most 1 GiB.
            size_t room = std::min<size_t>(out.size() - used, 1u << 30);
            z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
            z.avail_out = static_cast<uInt>(room);
            rc = inflate(&z, Z_NO_FLUSH);
            used += room - z.avail_out;
            // Z_BUF_ERROR only says that no progress was possible; the next round brings more
            // input or ends the loop.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                r.failure = "its compressed data is damaged";
                break;
            }
            if (used > cap) {
                r.over_cap = true;
                r.failure = "it unpacks to more than its limit";
                break;
            }
            // Checked as the bytes come, so a lying directory costs no more than the truth.
            if (zip::inflated_past_ratio(e.packed, used)) {
                r.over_ratio = true;
                r.failure = zip::package_report::ratio_too_high(e.name, e.packed, used,
                                                                zip::package_limits{}.max_ratio)
                                .text();
                break;
            }
            if (used > e.unpacked) {
                r.failure = "its size is not the one its directory gives";
                break;
            }
        }
        inflateEnd(&z);
        // A reason found in the loop goes first, or the early end below would overwrite it.
        if (!r.failure.empty()) return r;
        if (rc != Z_STREAM_END) {
            r.failure = "its compressed data ends early";
            return r;
        }
    }
    out.resize(used);
    // Catches data that is too short, and a stored entry whose two sizes differ.
    if (used != e.unpacked) {
        r.failure = "its size is not the one its directory gives";
        return r;
    }
    if (crc32_z(0, reinterpret_cast<const Bytef*>(out.data()), out.size()) != e.crc) {
        r.failure = "it fails its checksum";
        return r;
    }
    return r;
}

}  // namespace qiro::container
