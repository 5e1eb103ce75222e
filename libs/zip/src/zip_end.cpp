/*
 * Checks that a file or byte buffer ends as a zip archive should, and reports where its end record
 * and directory lie. The last part of the input is searched for an end record whose comment
 * reaches exactly to the end; failing that, one record followed by a limited run of extra bytes is
 * accepted as lenient. The chosen record then leads, through a Zip64 record if a locator stands
 * before it, to the directory, whose signature is looked for in two places. Refusals of the format
 * and failures to read travel separately until the end, because lenient mode rewrites only the
 * former.
 */
#include "zip/zip_end.h"

#include <optional>
#include <vector>

#include "byte_reader.h"

namespace qiro::zip {

using namespace detail;

namespace {

constexpr uint64_t shortest = 22;
// Room for the tolerated extra bytes, the longest comment a 16-bit length can state, and the fixed
// 22 bytes of the record: 131093 bytes in all.
constexpr uint64_t searched_tail = 65536 + 65535 + 22;
constexpr uint64_t tolerated_extra = 65536;
constexpr uint64_t most_signatures = 128;
constexpr size_t counting_piece = 1048576;
constexpr uint64_t zip64_read = 56;
// The size stored in a Zip64 record leaves out its first 12 bytes, so a 56-byte record states 44.
constexpr uint64_t least_zip64_size = 44;

const char* const extra_data_reason =
    "the file has extra data after its end and may be damaged; try getting it again from where it "
    "came "
    "from";

error refusal(const std::string& reason) {
    return error{fault::not_zip, {}, not_zip_prefix + reason};
}

// Unsigned addition wraps, so a sum below one operand means overflow. Offsets and sizes from a
// Zip64 record are full 64-bit values and need this before any comparison of their sum.
bool add_overflows(uint64_t a, uint64_t b) { return a + b < a; }

// Whether four bytes at `at` hold `sig`; a read failure is passed on.
result<bool> signature_at(const byte_reader& in, uint64_t at, uint32_t sig) {
    uint8_t b[4];
    if (auto r = in.read_at(at, 4, b); !r) return r.error();
    return le32(b) == sig;
}

// Counts end-record signatures from the start, stopping at the 129th.
result<uint64_t> count_signatures(const byte_reader& in, uint64_t length) {
    auto count_in = [](const uint8_t* p, size_t n, uint64_t& count) {
        // Look for "P" and compare four bytes only there.
        for (size_t i = 0; i + 4 <= n; ++i) {
            // The length n - 3 - i stops the search at the last position with four bytes left, so
            // le32 stays inside the buffer. The loop condition keeps this subtraction from
            // wrapping.
            const void* hit = std::memchr(p + i, 'P', n - 3 - i);
            if (!hit) break;
            i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - p);
            if (le32(p + i) == end_signature && ++count > most_signatures) return;
        }
    };
    uint64_t count = 0;
    if (in.in_memory()) {
        count_in(in.bytes().data(), in.bytes().size(), count);
        return count;
    }
    // The three spare bytes hold what is carried over from the piece before, in front of a full
    // new piece.
    std::vector<uint8_t> piece(counting_piece + 3);
    size_t carried = 0;
    for (uint64_t at = 0; at < length && count <= most_signatures;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(counting_piece, length - at));
        if (auto r = in.read_at(at, n, piece.data() + carried); !r) return r.error();
        count_in(piece.data(), carried + n, count);
        at += n;
        // The last three bytes go in front of the next piece, so a signature
        // across two pieces is counted once.
        size_t keep = std::min<size_t>(3, carried + n);
        // With a short last piece the two ranges can overlap, for example three carried bytes and
        // one new one, so this has to be memmove. Three bytes are too few to hold a whole
        // signature, so nothing is counted twice.
        std::memmove(piece.data(), piece.data() + carried + n - keep, keep);
        carried = keep;
    }
    return count;
}

struct checked {
    std::optional<error> refusal;  // a refusal of a later step
    // When `refusal` is set, this holds only what was filled in before that step.
    zip_end_info info;
};

// Steps 6 to 9 for the end record at E; refusals come back in `refusal` so
// lenient mode can replace them, read failures as the error.
result<checked> check_from(const byte_reader& in, uint64_t L, uint64_t E, const uint8_t* rec) {
    checked out;
    out.info.length = L;
    out.info.end_record = E;
    // The comment length sits at offset 20 of the record. In lenient mode this end is less than
    // the length, and the difference is the extra data.
    out.info.zip_end = E + 22 + le16(rec + 20);
    auto refuse = [&](const char* reason) -> result<checked> {
        out.refusal = refusal(reason);
        return out;
    };

    bool locator = false;
    uint8_t loc[20];
    // The locator is 20 bytes long and stands directly before the end record. With less room than
    // that there is none, and `loc` stays unset and unread.
    if (E >= 20) {
        if (auto r = in.read_at(E - 20, 20, loc); !r) return r.error();
        locator = le32(loc) == locator_signature;
    }

    if (locator) {
        const uint64_t P = E - 20;
        if (le32(loc + 16) >= 2) return refuse("it is split over several disks");
        if (P < zip64_read) return refuse("its Zip64 record does not fit");
        std::optional<uint64_t> Z;
        // The stated offset is tried first, then the place directly before the locator. The second
        // finds the record when bytes put in front of the archive have made the stated offset too
        // small.
        for (uint64_t place : {le64(loc + 8), P - zip64_read}) {
            if (add_overflows(place, zip64_read) || place + zip64_read > P) continue;
            auto sig = signature_at(in, place, zip64_end_signature);
            if (sig && *sig) {
                Z = place;
                break;
            }
        }
        if (!Z) return refuse("its Zip64 locator does not lead to a Zip64 record");
        uint8_t z[zip64_read];
        if (auto r = in.read_at(*Z, zip64_read, z); !r) return r.error();
        // The record must end at or before the locator. Each sum is tested for overflow before it
        // is used, so a huge S cannot wrap round to a small end.
        uint64_t S = le64(z + 4);
        if (add_overflows(*Z, 12) || S < least_zip64_size || add_overflows(*Z + 12, S) ||
            *Z + 12 + S > P)
            return refuse("its Zip64 record has a size that does not fit");
        if (le32(z + 16) != 0 || le32(z + 20) != 0) return refuse("it is split over several disks");
        uint64_t D = le64(z + 48), N = le64(z + 40);
        if (add_overflows(D, N)) return refuse("its directory does not fit");
        if (D + N > *Z) return refuse("its directory runs past the Zip64 record");
        out.info.zip64 = true;
        out.info.directory = D;
        out.info.directory_size = N;
        out.info.entries = le64(z + 32);
        if (out.info.entries != 0) {
            bool found = false;
            // D + N <= *Z holds here, so the second place is never below D and the shift cannot
            // wrap.
            for (uint64_t place : {D, N > *Z ? 0 : *Z - N}) {
                if (add_overflows(place, 4) || place + 4 > *Z) continue;
                auto sig = signature_at(in, place, directory_signature);
                if (!sig) return sig.error();
                if (*sig) {
                    out.info.directory = place;
                    out.info.shift = place - D;
                    found = true;
                    break;
                }
            }
            if (!found) return refuse("its Zip64 record does not lead to a directory");
        }
    } else {
        uint16_t this_disk = le16(rec + 4), dir_disk = le16(rec + 6);
        uint16_t here = le16(rec + 8), total = le16(rec + 10);
        uint32_t size = le32(rec + 12), offset = le32(rec + 16);
        // A field with all bits set means that its real value is in a Zip64 record, and this
        // branch is reached only without a locator.
        if (this_disk == 0xFFFF || dir_disk == 0xFFFF || here == 0xFFFF || total == 0xFFFF ||
            size == 0xFFFFFFFF || offset == 0xFFFFFFFF)
            return refuse("its end record asks for a Zip64 record that is not there");
        if (this_disk != 0 || dir_disk != 0 || total != here)
            return refuse("it is split over several disks");
        if (E < uint64_t{offset} + size) return refuse("its directory runs past its end record");
        out.info.directory = offset;
        out.info.directory_size = size;
        out.info.entries = total;
        if (total != 0) {
            bool found = false;
            // The second place assumes the directory ends where the end record begins. With offset
            // 500, size 100 and 1000 bytes put in front, E is 1600, so the directory is found at
            // 1500 and the shift is 1000.
            for (uint64_t place : {uint64_t{offset}, E - size}) {
                if (place + 4 > E) continue;
                auto sig = signature_at(in, place, directory_signature);
                if (!sig) return sig.error();
                if (*sig) {
                    out.info.directory = place;
                    out.info.shift = place - offset;
                    found = true;
                    break;
                }
            }
            if (!found) return refuse("its end record does not lead to a directory");
        }
    }

    // This comes last because it reads through the whole input; the earlier refusals need only a
    // few small reads.
    auto count = count_signatures(in, L);
    if (!count) return count.error();
    if (*count > most_signatures)
        return refuse(
            ("it holds more than " + std::to_string(most_signatures) + " end-of-directory records")
                .c_str());
    return out;
}

result<zip_end_info> check(const byte_reader& in) {
    auto len = in.length();
    if (!len) return len.error();
    const uint64_t L = *len;
    if (L < shortest) return refusal("the file is too short");

    const uint64_t T = std::min(L, searched_tail);
    std::vector<uint8_t> tail(T);
    if (auto r = in.read_at(L - T, T, tail.data()); !r) return r.error();

    auto is_end_at = [&](uint64_t j) { return le32(&tail[j]) == end_signature; };
    auto comment_at = [&](uint64_t j) { return uint64_t{le16(&tail[j + 20])}; };

    std::vector<uint64_t> ending;
    // Requiring j + 22 <= T keeps the comment length at j + 20 inside the tail.
    for (uint64_t j = 0; j + 22 <= T; ++j)
        if (tail[j] == 'P' && is_end_at(j) && j + 22 + comment_at(j) == T) ending.push_back(j);

    uint64_t chosen;
    bool lenient = false;
    if (ending.size() == 1) {
        chosen = ending[0];
    } else if (ending.size() > 1) {
        return refusal("two end-of-directory records both end the file");
    } else {
        std::vector<uint64_t> inside;
        for (uint64_t i = 0; i + 22 <= T; ++i)
            if (tail[i] == 'P' && is_end_at(i) && i + 22 + comment_at(i) <= T) inside.push_back(i);
        if (inside.empty()) return refusal("there is no end-of-directory record at its end");
        // A second candidate leaves it open which record is meant, so that is refused as well. Up
        // to 65535 extra bytes pass.
        if (inside.size() > 1 || T - inside[0] - 22 - comment_at(inside[0]) >= tolerated_extra)
            return refusal(extra_data_reason);
        chosen = inside[0];
        lenient = true;
    }

    // Turns an index in the tail into a file offset: with L 200000 and T 131093, index 131071
    // becomes 199978, a record without a comment at the very end.
    const uint64_t E = L - T + chosen;
    auto c = check_from(in, L, E, &tail[chosen]);
    if (!c) return c.error();
    // In lenient mode the extra bytes explain more than the later step's own reason, so that
    // reason is replaced. Read failures have already left above, unchanged.
    if (c->refusal) return lenient ? refusal(extra_data_reason) : *c->refusal;
    if (auto r = in.rewind(); !r) return r.error();
    c->info.lenient = lenient;
    return c->info;
}

}  // namespace

result<zip_end_info> check_zip_end_file(int fd) { return check(byte_reader(fd)); }

result<zip_end_info> check_zip_end_bytes(std::span<const uint8_t> bytes) {
    return check(byte_reader(bytes));
}

}  // namespace qiro::zip
