#pragma once
// Package limits: how many parts, how large each part and all parts together,
// and how strongly one part may be compressed, before anything is unpacked;
// and the package report that says why a package is refused.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qiro::zip {

struct limit_rule {
    std::string text;  // a name prefix or suffix, compared byte for byte
    uint64_t limit = 0;
};

struct package_limits {
    std::vector<limit_rule> rules;  // tried first, in order
    uint64_t text_part_limit = 0;
    uint64_t media_part_limit = 0;
    uint64_t total_limit = 0;
    uint64_t max_parts = 20000;
    uint64_t max_ratio = 200;
    uint64_t ratio_floor = 1048576;  // unpacked size at or below which the ratio is not tested
};

// The four sets.
package_limits own_document_limits();
package_limits own_document_anyway_limits();  // also every container save
package_limits excel_package_limits();
package_limits excel_package_anyway_limits();

// The limit of one part by its name: rules, then media parts, then text parts.
uint64_t part_size_limit(const package_limits& limits, std::string_view part_name);
bool is_media_part(std::string_view part_name);
bool ratio_exceeded(const package_limits& limits, uint64_t packed, uint64_t unpacked);

// "512 MB", "2 KB", "1.0 GB", "0 bytes".
std::string size_text(uint64_t bytes);

struct package_report {
    enum class kind {
        not_zip,          // reason
        too_many_parts,   // count, most
        too_large,        // total, limit
        part_too_large,   // part, limit, size (or no size when found while reading)
        ratio_too_high,   // part, packed, unpacked, ratio
        part_missing,     // part
        part_unreadable,  // part, reason
    };
    kind what = kind::not_zip;
    std::string part;
    std::string reason;
    uint64_t count = 0, most = 0;   // too_many_parts
    uint64_t total = 0, limit = 0;  // too_large, part_too_large (limit)
    uint64_t size = 0;              // part_too_large
    bool has_size = false;
    uint64_t packed = 0, unpacked = 0, ratio = 0;

    static package_report not_zip_report(std::string reason);
    static package_report too_many(uint64_t count, uint64_t most);
    static package_report too_large_report(uint64_t total, uint64_t limit);
    static package_report part_too_large(std::string part, uint64_t limit, uint64_t size);
    static package_report part_too_large_unsized(std::string part, uint64_t limit);
    static package_report ratio_too_high(std::string part, uint64_t packed, uint64_t unpacked,
                                         uint64_t ratio);
    static package_report part_missing(std::string part);
    static package_report part_unreadable(std::string part, std::string reason);

    // The sentence, e.g. "The file has 20001 parts; the most it may have is 20000."
    std::string text() const;
    // Whether it is a refusal for size alone (too_large or part_too_large).
    bool is_size_refusal() const { return what == kind::too_large || what == kind::part_too_large; }
};

// The names the rest of the program knows these records by.
using PackageLimits = package_limits;
using PackageReport = package_report;

}  // namespace qiro::zip
