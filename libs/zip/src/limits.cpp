/*
 * Decides how large a part may be from its name, tests compression ratios, and words the refusals.
 * The limit sets are plain values built by make(); part_size_limit() picks one limit out of a set,
 * and ratio_exceeded() compares two sizes against it. Callers turn a failed test into a
 * package_report through one of its factories, and text() later builds the sentence from the
 * fields that factory filled in.
 */
#include "zip/limits.h"

#include <array>
#include <cstdio>

namespace qiro::zip {

namespace {

constexpr uint64_t MiB = 1048576;
constexpr uint64_t GiB = 1073741824;

// Sets only the three size limits. The part count, the ratio and its floor keep the defaults of
// package_limits, so the four sets below share them, and rules starts empty.
package_limits make(uint64_t text, uint64_t media, uint64_t total) {
    package_limits l;
    l.text_part_limit = text;
    l.media_part_limit = media;
    l.total_limit = total;
    return l;
}

// ASCII only and independent of the locale; other bytes, such as those of UTF-8 letters, pass
// unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The array size must match the list: a larger one would add empty entries, which match a name
// ending in a dot.
constexpr std::array<std::string_view, 21> media_extensions = {
    "png", "jpg", "gif", "bmp", "tif", "emf",  "wmf",  "svg",  "mp3",   "mp4",    "m4a",
    "wav", "mov", "avi", "wmv", "bin", "jpeg", "tiff", "webp", "odttf", "fntdata"};

std::string decimal(uint64_t n) { return std::to_string(n); }

}  // namespace

package_limits own_document_limits() { return make(512 * MiB, 512 * MiB, 512 * MiB); }
package_limits own_document_anyway_limits() { return make(GiB, 2 * GiB, 8 * GiB); }
package_limits excel_package_limits() { return make(128 * MiB, 512 * MiB, 2 * GiB); }
package_limits excel_package_anyway_limits() { return make(GiB, 2 * GiB, 8 * GiB); }

// A folder match wins over the extension, so "ppt/media/notes.xml" counts as media. The folder
// needs a slash on both sides: "media/notes.xml" at the top of the package does not match.
bool is_media_part(std::string_view name) {
    std::string low(name);
    for (char& c : low) c = lower(c);
    for (std::string_view folder : {"/media/", "/embeddings/", "/fonts/"})
        if (low.find(folder) != std::string::npos) return true;
    // Without a dot the whole name is taken as the extension. A dot in a folder name does no harm:
    // "a.png/b" gives "png/b", which is not in the list.
    size_t dot = low.rfind('.');
    std::string_view ext =
        dot == std::string::npos ? std::string_view(low) : std::string_view(low).substr(dot + 1);
    for (auto m : media_extensions)
        if (ext == m) return true;
    return false;
}

uint64_t part_size_limit(const package_limits& limits, std::string_view name) {
    // The first matching rule wins, so a narrow rule must stand before a broader one. The text may
    // match at either end of the name, case counts, and an empty text matches every name.
    for (const auto& rule : limits.rules) {
        std::string_view t = rule.text;
        if (name.size() >= t.size() &&
            (name.substr(0, t.size()) == t || name.substr(name.size() - t.size()) == t))
            return rule.limit;
    }
    return is_media_part(name) ? limits.media_part_limit : limits.text_part_limit;
}

// Whole-number division drops the fraction, so with a ratio of 200 a part is refused from 201
// times its packed size: 10000 bytes packed may give 2009999 (200), but not 2010000 (201).
// ratio_bound() in package.cpp relies on this rounding.
bool ratio_exceeded(const package_limits& limits, uint64_t packed, uint64_t unpacked) {
    if (unpacked <= limits.ratio_floor) return false;
    // Avoids dividing by zero; a part that claims no packed bytes is judged as if it had one.
    if (packed == 0) packed = 1;
    return unpacked / packed > limits.max_ratio;
}

std::string size_text(uint64_t n) {
    if (n < 1024) return decimal(n) + " bytes";
    // KB and MB round up, so a size just past a limit does not read as the limit itself: 1025
    // bytes give "2 KB".
    if (n < MiB) return decimal((n + 1023) / 1024) + " KB";
    if (n < GiB) return decimal((n + MiB - 1) / MiB) + " MB";
    // Tenths of a GiB, half rounded up, in whole numbers so no float rounding creeps in.
    unsigned __int128 tenths = (static_cast<unsigned __int128>(n) * 10 + GiB / 2) / GiB;
    uint64_t t = static_cast<uint64_t>(tenths);
    return decimal(t / 10) + "." + decimal(t % 10) + " GB";
}

package_report package_report::not_zip_report(std::string reason) {
    package_report r;
    r.what = kind::not_zip;
    r.reason = std::move(reason);
    return r;
}

package_report package_report::too_many(uint64_t count, uint64_t most) {
    package_report r;
    r.what = kind::too_many_parts;
    r.count = count;
    r.most = most;
    return r;
}

package_report package_report::too_large_report(uint64_t total, uint64_t limit) {
    package_report r;
    r.what = kind::too_large;
    r.total = total;
    r.limit = limit;
    return r;
}

package_report package_report::part_too_large(std::string part, uint64_t limit, uint64_t size) {
    package_report r;
    r.what = kind::part_too_large;
    r.part = std::move(part);
    r.limit = limit;
    r.size = size;
    r.has_size = true;
    return r;
}

// Leaves has_size false, which makes text() say "more than" the limit instead of naming a size.
package_report package_report::part_too_large_unsized(std::string part, uint64_t limit) {
    package_report r;
    r.what = kind::part_too_large;
    r.part = std::move(part);
    r.limit = limit;
    return r;
}

package_report package_report::ratio_too_high(std::string part, uint64_t packed, uint64_t unpacked,
                                              uint64_t ratio) {
    package_report r;
    r.what = kind::ratio_too_high;
    r.part = std::move(part);
    r.packed = packed;
    r.unpacked = unpacked;
    r.ratio = ratio;
    return r;
}

package_report package_report::part_missing(std::string part) {
    package_report r;
    r.what = kind::part_missing;
    r.part = std::move(part);
    return r;
}

package_report package_report::part_unreadable(std::string part, std::string reason) {
    package_report r;
    r.what = kind::part_unreadable;
    r.part = std::move(part);
    r.reason = std::move(reason);
    return r;
}

// read_part_capped() recognises a ratio refusal by its opening words "The part ", so rewording
// that sentence means changing the test there too.
std::string package_report::text() const {
    switch (what) {
        case kind::not_zip:
            return "The file is not a readable zip archive (" + reason + ").";
        case kind::too_many_parts:
            return "The file has " + decimal(count) + " parts; the most it may have is " +
                   decimal(most) + ".";
        case kind::too_large:
            return "The file unpacks to " + size_text(total) + " (the limit is " +
                   size_text(limit) + ").";
        case kind::part_too_large:
            if (has_size)
                return "The part " + part + " unpacks to " + size_text(size) + " (the limit is " +
                       size_text(limit) + ").";
            return "The part " + part + " unpacks to more than " + size_text(limit) +
                   " (the limit is " + size_text(limit) + ").";
        case kind::ratio_too_high:
            return "The part " + part + " is " + size_text(packed) + " packed and " +
                   size_text(unpacked) + " unpacked, more than " + decimal(ratio) + " to 1.";
        case kind::part_missing:
            return "The part " + part + " is not in the file.";
        case kind::part_unreadable:
            return "The part " + part + " cannot be read (" + reason + ").";
    }
    // Reached only if what holds none of the listed kinds.
    return {};
}

}  // namespace qiro::zip
