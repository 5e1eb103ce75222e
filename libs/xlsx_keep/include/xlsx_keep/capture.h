#pragma once
// The capture on import: which parts of an Excel package the workbook model
// cannot hold are kept as they are (the macro project, links to other
// workbooks, persons, threaded comments, pivot tables with their caches,
// sparklines), copied into the kept-content record, and what had to be left
// out, as loss entries. Nothing here can stop the import.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/records.h"
#include "xlsx_keep/package.h"
#include "zip/package.h"

namespace qiro::xlsx_keep {

// Inclusive maxima of one import's kept content.
inline constexpr uint64_t most_kept_bytes = 64u << 20;
inline constexpr size_t most_kept_parts = 400;
inline constexpr size_t most_kept_items = 1000;
inline constexpr size_t most_kept_links = 200;

// One thing left out. A detail naming one sheet is sheet_detail(name).
struct Loss {
    std::string what;
    uint32_t count = 0;
    std::string detail;
    bool operator==(const Loss&) const = default;
};
// The byte 0x01, "in " and the sheet name: the loss report merges these per sheet.
std::string sheet_detail(std::string_view sheet);

// The working state of one capture, shared with the drawings capture.
struct CaptureState {
    std::vector<exchange::OpaquePart> parts;
    std::vector<exchange::OpaqueItem> items;
    uint64_t kept_bytes = 0;    // raw bytes of `parts`
    std::set<std::string> taken;  // kept part names, ASCII lower-cased
    ContentTypes types;
    std::vector<Loss> losses;
};

// Whether `name` is among the kept parts (ASCII case folded: the package
// reads two such names as one entry).
bool is_taken(const CaptureState& state, std::string_view name);

// The one way a part enters `parts`: true when it is kept afterwards (now or
// before). Refused, changing nothing, when it is absent, unreadable or over
// 32 MiB, when the kept bytes would pass 64 MiB or 400 parts are kept.
bool keep_part(CaptureState& state, const zip::package& pkg, std::string_view name,
               std::string_view content_type);

enum class keep_answer { kept, refused, unfit };
// keep_part for an XML part: also unfit, and not kept, when the part
// declares a document type, which a package written back may not hold.
keep_answer keep_xml_part(CaptureState& state, const zip::package& pkg, std::string_view name,
                          std::string_view content_type);

// The drawings capture of one sheet's drawing part; keeps nothing yet, so
// the drawings reader alone reads what a drawing holds.
void capture_drawing(const zip::package& pkg, std::string_view drawing_part, std::string_view sheet,
                     CaptureState& state);

struct Captured {
    exchange::Opaque opaque;
    std::vector<Loss> losses;
};
// `sheets`: (sheet name, worksheet part name) in workbook order.
Captured capture_opaque(const zip::package& pkg,
                        const std::vector<std::pair<std::string, std::string>>& sheets);

// The loss texts of the capture.
namespace loss {
inline constexpr std::string_view macro_not_enabled = "macro projects in a file that is not macro-enabled";
inline constexpr std::string_view macro_too_large = "macro projects that are too large to keep";
inline constexpr std::string_view links = "links to other workbooks that cannot be kept, and the links after them (their formulas are read as values)";
inline constexpr std::string_view threads = "threaded comments that are too large to keep";
inline constexpr std::string_view pivot_unknown = "pivot tables with an outside data source or parts QiroSheet does not know";
inline constexpr std::string_view pivot_too_large = "pivot tables that are too large to keep";
inline constexpr std::string_view sparklines = "sparklines of a kind QiroSheet cannot keep";
}  // namespace loss

}  // namespace qiro::xlsx_keep
