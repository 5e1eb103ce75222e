#pragma once
// The package pre-check of an import: refuses, with a sentence the person can
// act on, a password-protected workbook, a damaged package, one whose parts
// would unpack beyond the limits, and sheets with too many cells or too wide
// a used area. It counts the cells of every sheet into the running-import
// state on the way. A refusal for size alone begins "too large: ".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qiro::import {

inline constexpr uint64_t most_sheet_cells = 5'000'000;
inline constexpr uint64_t most_used_area = 20'000'000;

// Nothing when the import may go on, else the refusal text.
std::optional<std::string> package_precheck(const std::string& path);

// The running result of the byte scan of one sheet part.
struct sheet_extent {
    uint64_t cells = 0;
    uint32_t first_col = 0, last_col = 0, first_row = 0, last_row = 0;
    bool seen = false;
};

// Counts cell starts ("<c" then a space, '/' or '>') among the first
// `scan_limit` bytes of `data` and widens the extent by their r="..."; bytes
// after the limit are only look-ahead. False once the count passes 5,000,000.
bool scan_sheet_extent(std::string_view data, size_t scan_limit, sheet_extent& extent);

// One sheet part fed to scan_sheet_extent piece by piece. The last 67 bytes
// of what is at hand are carried to the next piece, so every position is
// scanned once and every match sees 66 bytes ahead across piece boundaries.
class sheet_extent_scan {
  public:
    // False once the scan has stopped (past 5,000,000 cells); further pieces
    // are then ignored.
    bool feed(std::string_view piece);
    // Scans the carried tail in full; call once at the end of the part.
    bool finish();
    const sheet_extent& extent() const { return extent_; }

  private:
    std::string carried_;
    sheet_extent extent_;
    bool going_ = true;
};

// Whether a compound file holds the directory entry "EncryptedPackage",
// which is how Excel stores a workbook saved with a password.
bool compound_file_is_encrypted(int fd);

}  // namespace qiro::import
