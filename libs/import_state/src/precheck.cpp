/*
 * Decides whether a workbook file may be opened, before a reader builds anything from it. The
 * checks go from cheap to costly: the zip end record, the package directory and its limits, then a
 * streamed count of the cells in each sheet part. The count works on raw bytes rather than parsed
 * XML, and a scanner carries a short tail between pieces so that a cell cut in two is still found
 * once. Stage texts and cell counts go to the running import, whose cancel flag is polled between
 * pieces. An empty result means no objection; otherwise the result is the sentence to show.
 */
#include "import_state/precheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "base/ascii.h"
#include "import_state/part_ops.h"
#include "import_state/running_import.h"
#include "xml/text.h"
#include "zip/package.h"
#include "zip/zip_end.h"

namespace qiro::import {

namespace {

constexpr size_t piece_size = 1048576;
// One more than a match can see, so every start that feed scans has its full window in the buffer.
constexpr size_t carry = 67;
constexpr size_t look_ahead = 66;  // a match sees bytes i to i + 65

class fd_closer {
  public:
    explicit fd_closer(int fd) : fd_(fd) {}
    ~fd_closer() {
        if (fd_ >= 0) ::close(fd_);
    }

  private:
    int fd_;
};

// Tells a cell tag from longer names that begin with c, such as cols or color.
bool is_cell_end(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '/' || c == '>';
}

}  // namespace

// Counts starts below scan_limit, though a match may look past it up to the end of data. The
// result is added to ext, so one extent can be built over several calls. A cell without a readable
// reference is counted but leaves the extent alone.
bool scan_sheet_extent(std::string_view data, size_t scan_limit, sheet_extent& ext) {
    scan_limit = std::min(scan_limit, data.size());
    const char* base = data.data();
    size_t i = 0;
    while (i < scan_limit) {
        const void* hit = std::memchr(base + i, '<', scan_limit - i);
        if (!hit) break;
        i = static_cast<size_t>(static_cast<const char*>(hit) - base);
        if (i + 2 < data.size() && data[i + 1] == 'c' && is_cell_end(data[i + 2])) {
            // On refusal the count stands at one past the limit, which is how package_precheck
            // recognises it.
            if (++ext.cells > most_sheet_cells) return false;
            // The window is the same length wherever the data was cut, so the result does not
            // depend on the size of the pieces.
            std::string_view window = data.substr(i, std::min(look_ahead, data.size() - i));
            size_t r = window.find("r=\"", 2);
            if (r != std::string_view::npos) {
                size_t close = window.find('"', r + 3);
                if (close != std::string_view::npos) {
                    std::string_view ref = window.substr(r + 3, close - r - 3);
                    auto pos = xml::is_valid_utf8(ref) ? parse_cell_ref(ref) : std::nullopt;
                    if (pos) {
                        // The first position sets both corners; taking the minimum with an unset
                        // corner could give a position that no cell has.
                        if (!ext.seen) {
                            ext.first_col = ext.last_col = pos->col;
                            ext.first_row = ext.last_row = pos->row;
                            ext.seen = true;
                        } else {
                            ext.first_col = std::min(ext.first_col, pos->col);
                            ext.last_col = std::max(ext.last_col, pos->col);
                            ext.first_row = std::min(ext.first_row, pos->row);
                            ext.last_row = std::max(ext.last_row, pos->row);
                        }
                    }
                }
            }
        }
        ++i;
    }
    return true;
}

// Scans what has a full window behind it and keeps the last 67 bytes for the next call. After a
// refusal it answers false without taking more. The extent is complete only after finish, as the
// tail may still hold cells.
bool sheet_extent_scan::feed(std::string_view piece) {
    if (!going_) return false;
    carried_.append(piece);
    // With 66 bytes or fewer nothing is scanned yet, and the subtraction would wrap.
    size_t scan_to = carried_.size() > carry - 1 ? carried_.size() - carry : 0;
    going_ = scan_sheet_extent(carried_, scan_to, extent_);
    carried_.erase(0, scan_to);
    return going_;
}

bool sheet_extent_scan::finish() {
    if (!going_) return false;
    // No more data follows, so the tail is scanned to its very end, with shorter windows near it.
    going_ = scan_sheet_extent(carried_, carried_.size(), extent_);
    carried_.clear();
    return going_;
}

// Looks for a directory entry named EncryptedPackage by testing each 128-byte slot of the file,
// without following the file's own tables. Names there are UTF-16, low byte first, so the 16
// letters take 32 bytes.
bool compound_file_is_encrypted(int fd) {
    static const std::string name = [] {
        std::string n;
        for (char c : std::string_view("EncryptedPackage")) {
            n += c;
            n += '\0';
        }
        return n;
    }();
    constexpr size_t record = 128;
    constexpr uint64_t most_records = 8388608;  // 1 GiB
    std::vector<char> buf(65536);
    uint64_t records = 0;
    off_t at = 0;
    while (records < most_records) {
        ssize_t got = ::pread(fd, buf.data(), buf.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        // Records lie on 128-byte boundaries of the file: a read that ends
        // inside one reads it again whole next time.
        size_t whole = static_cast<size_t>(got) / record;
        // Less than one record is left. Without this return the position would step back to where
        // it was and the same bytes would be read without end.
        if (whole == 0) return false;
        at -= static_cast<off_t>(got % record);
        for (size_t k = 0; k < whole && records < most_records; ++k, ++records) {
            const char* r = buf.data() + k * record;
            if (std::memcmp(r, name.data(), 32) != 0) continue;
            bool zeros = true;
            for (int b = 32; b < 64; ++b) zeros = zeros && r[b] == 0;
            uint16_t len = static_cast<uint16_t>(static_cast<unsigned char>(r[64]) |
                                                 (static_cast<unsigned char>(r[65]) << 8));
            // The stored length counts the two-byte terminator: 32 + 2 = 34. Together with the
            // zero padding it rules out longer names that begin the same way.
            if (zeros && len == 34) return true;
        }
    }
    return false;
}

std::optional<std::string> package_precheck(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return path + ": " + std::strerror(errno);
    // Declared before the package, so it is destroyed after it, and the descriptor is closed on
    // every way out.
    fd_closer closer(fd);

    auto end = zip::check_zip_end_file(fd);
    // A file without a usable zip end may still be a compound file, so its first bytes are looked
    // at before it is refused.
    if (!end) {
        unsigned char head[8];
        static const unsigned char compound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        if (::pread(fd, head, 8, 0) == 8 && std::memcmp(head, compound, 8) == 0) {
            if (compound_file_is_encrypted(fd))
                return std::string(
                    "This workbook is password protected. Remove the password in Excel and open it "
                    "again.");
            return std::nullopt;  // an xls workbook
        }
        return path + ": " + end.error().message;
    }

    auto pkg = zip::package::open_fd(fd, path);
    if (!pkg) {
        // A package whose directory and entries disagree, or whose entries
        // overlap, is refused here rather than left to the readers.
        if (pkg.error().fault == zip::fault::not_zip) return path + ": " + pkg.error().message;
        return std::nullopt;
    }

    // Only refusals over size get the "too large: " prefix; one over the number of parts, for
    // example, goes out without it.
    if (auto report = zip::check_package_limits(*pkg, import_limits()))
        return report->is_size_refusal() ? "too large: " + report->text() : report->text();

    std::vector<size_t> sheets;
    for (size_t i = 0; i < pkg->entries().size(); ++i)
        if (is_sheet_part(pkg->entries()[i].name)) sheets.push_back(i);
    if (sheets.empty()) return std::nullopt;

    // Keys are lower-cased because a relationship target and the entry's own name may differ in
    // case. A sheet part the workbook does not list is shown under its part name.
    std::map<std::string, std::string> names;  // lower-cased part name to sheet name
    rel_map rels = read_rels(*pkg, "xl/_rels/workbook.xml.rels");
    for (const auto& sheet : read_workbook_sheets(*pkg))
        if (auto sp = sheet_part_path(rels, sheet)) names[lower_ascii(sp->part)] = sp->sheet;

    for (size_t index : sheets) {
        const zip::entry& e = pkg->entries()[index];
        auto named = names.find(lower_ascii(e.name));
        const std::string& display = named != names.end() ? named->second : e.name;
        set_import_stage("Counting the cells in " + display);
        uint64_t limit = zip::part_size_limit(import_limits(), e.name);
        auto unreadable = [&](const std::string& reason) {
            return zip::package_report::part_unreadable(e.name, reason).text();
        };
        auto reader = pkg->open_part(index, limit);
        if (!reader) return unreadable(reader.error().message);

        sheet_extent_scan scan;
        bool going = true;
        std::vector<char> piece(piece_size);
        while (going) {
            // Polled once per piece, so at most 1 MiB is unpacked and scanned after a cancel.
            if (cancel_requested()) return std::string("cancelled");
            auto got = (*reader)->read(piece);
            if (got.failed) {
                // Compressed too strongly, whatever the directory says: the report alone.
                if ((*reader)->over_ratio()) return (*reader)->failure();
                if ((*reader)->over_cap())
                    return "too large: " +
                           zip::package_report::part_too_large_unsized(e.name, limit).text();
                return unreadable((*reader)->failure());
            }
            if (got.size == 0) break;
            going = scan.feed(std::string_view(piece.data(), got.size));
        }
        // The result can be dropped: if the tail holds the cell past the limit, ext.cells shows it
        // below.
        if (going) scan.finish();
        const sheet_extent& ext = scan.extent();

        // Tested before the area, because a scan that stopped early has only part of the extent.
        if (ext.cells > most_sheet_cells)
            return "The sheet " + display + " has more than " + with_thousands(most_sheet_cells) +
                   " cells, the most QiroSheet opens. The file is not opened.";
        if (ext.seen) {
            // Widened to 64 bits first: A1 to XFD1048576 is 16384 * 1048576 = 17,179,869,184, more
            // than 32 bits hold.
            uint64_t area = (uint64_t{ext.last_col} - ext.first_col + 1) *
                            (uint64_t{ext.last_row} - ext.first_row + 1);
            if (area > most_used_area)
                return "The sheet " + display + " has cells from " + column_letters(ext.first_col) +
                       std::to_string(uint64_t{ext.first_row} + 1) + " to " +
                       column_letters(ext.last_col) + std::to_string(uint64_t{ext.last_row} + 1) +
                       ", a used area of " + with_thousands(area) +
                       " cells, and the most QiroSheet opens is " + with_thousands(most_used_area) +
                       ". The file is not opened.";
        }
        // Reached only by a sheet within both limits; reading_sheet_stage later shows the count
        // under the same name.
        import_note_put(display, ext.cells);
    }
    return std::nullopt;
}

}  // namespace qiro::import
