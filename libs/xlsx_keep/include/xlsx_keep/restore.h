#pragma once
// The restore on export: what the import kept of an Excel package (the
// macro project, links to other workbooks, pivot tables with their caches,
// sparklines, threaded comments with their persons) goes back into the
// package the export wrote, with the relationships, references and content
// types it needs. The kept record has travelled through the page and the
// own format, so every part and item is tested again; what fails is left
// out, and the restore notes it and goes on. Only a package that lacks one
// of the ends the edits need ends the restore with an error.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/records.h"
#include "xlsx_keep/package_edit.h"

namespace qiro::xlsx_keep {

// A kept thread tied to the note the export writes for it.
struct PreparedComment {
    std::string id;
    std::optional<std::string> text;  // absent when unchanged
};
struct PreparedThread {
    std::string id;
    std::string note;
    std::vector<PreparedComment> comments;
    std::pair<uint32_t, uint32_t> from{};  // column, row of the thread
    std::pair<uint32_t, uint32_t> at{};    // column, row of its note
};

// Exported sheet name to its 1-based position ("xl/worksheets/sheet{}.xml").
using SheetPositions = std::map<std::string, uint32_t, std::less<>>;
// Sheet name to the threads prepared for it, never empty lists.
using PreparedThreads = std::map<std::string, std::vector<PreparedThread>, std::less<>>;
// A kept threaded-comments part made to follow the notes; nothing when it
// cannot be.
using ThreadRewrite =
    std::function<std::optional<std::string>(std::string_view, const std::vector<PreparedThread>&)>;

// Something kept that the restore left out, with how many.
struct LeftOut {
    std::string text;
    uint32_t count = 1;
    bool operator==(const LeftOut&) const = default;
};

struct AdmittedPart {
    std::string ct;
    std::string bytes;
};

struct RestoreState {
    std::map<std::string, AdmittedPart, std::less<>> admitted;
    std::optional<PackageEditor> editor;
    std::set<std::string, std::less<>> to_write;
    std::map<std::string, std::string, std::less<>> rewritten;
    std::map<uint32_t, std::vector<std::string>> sheet_rel_entries;
    std::vector<std::string> book_rel_entries;
    std::vector<std::pair<uint32_t, size_t>> pivot_caches;  // cache id, index into book_rel_entries
    std::vector<size_t> link_entries;                        // indexes into book_rel_entries
    std::map<uint32_t, std::vector<exchange::OpaqueItem>> anchor_items;
    std::map<uint32_t, std::vector<std::string>> sparkline_texts;
    std::optional<std::string> macro_part;
    std::optional<std::string> persons_part;
    std::map<uint32_t, std::string> drawing_ids;
    std::vector<std::pair<std::string, std::string>> new_parts;
    std::vector<std::pair<std::string, std::string>> content_types;
    std::vector<LeftOut> left_out;
};

// Limits of what the restore looks at.
inline constexpr size_t most_restored_parts = 400;
inline constexpr size_t most_restored_items = 1000;
inline constexpr uint64_t most_restored_bytes = 64u << 20;
inline constexpr size_t most_restored_base64 = 44739243;
inline constexpr size_t most_content_type = 84;

// Whether a kept part's content type belongs with its path.
bool is_admissible_pair(std::string_view ct, std::string_view path);
// The kept parts that pass their tests, decoded, by path.
std::map<std::string, AdmittedPart, std::less<>> admit_kept_parts(
    const std::vector<exchange::OpaquePart>& parts);

// Decides item by item what goes back, filling the state for the later
// steps; notes what it leaves out. Without `rewrite` the kept
// threaded-comments parts go through rewrite_threaded_comments.
void collect_kept_items(const std::vector<exchange::OpaqueItem>& items, RestoreState& state,
                        const SheetPositions& positions, const PreparedThreads& prepared,
                        bool macro_enabled, bool macro_target, const ThreadRewrite& rewrite = {});
void drop_pivot_table_entries(std::vector<std::string>& entries);

// Worksheet elements, worksheet and workbook relationships, the workbook's
// references and the content types; the error names the end it missed.
std::optional<restore_error> restore_references(RestoreState& state, bool macro_target);

// The package with the put parts and the parts to write.
restore_result<std::vector<uint8_t>> write_package(const RestoreState& state);

struct Restored {
    std::vector<uint8_t> package;  // the input itself when nothing was restored
    std::vector<LeftOut> left_out;
};
restore_result<Restored> restore_opaque_parts(std::vector<uint8_t> package,
                                              const exchange::Opaque& opaque,
                                              const SheetPositions& positions, bool macro_target,
                                              const PreparedThreads& prepared);

// A left-out entry as one sentence: its text, and the count when above 1.
std::string left_out_sentence(const LeftOut& entry);

// The texts of what the restore leaves out.
namespace left_out {
inline constexpr std::string_view macro = "the macro project (it is written only to a macro-enabled .xlsm file)";
inline constexpr std::string_view pivot_sheet_gone = "pivot tables on a sheet that is no longer there";
inline constexpr std::string_view anchor_sheet_gone = "shapes and charts on a sheet that is no longer there";
inline constexpr std::string_view sparklines_sheet_gone = "sparklines on a sheet that is no longer there";
inline constexpr std::string_view pivot_outside_source = "pivot tables with an outside data source";
inline constexpr std::string_view threads_notes_gone = "threaded comments whose notes are gone or that could not be read";
inline constexpr std::string_view threads_unreadable = "threaded comments that could not be read (saved as ordinary notes)";
inline constexpr std::string_view links = "links to other workbooks that could not be kept, and the links after them";
}  // namespace left_out

}  // namespace qiro::xlsx_keep
