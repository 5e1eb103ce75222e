#pragma once
// Editing the package an export wrote without unpacking it: entries read by
// their exact names, kept parts found and decoded, changed parts held in
// memory, and one new zip in which every entry nobody changed is copied with
// its compressed bytes as they are. The failure texts are the zip library's
// and the system's, as the export shows them.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "exchange/records.h"
#include "zip/package.h"

namespace qiro::xlsx_keep {

// The one sentence that ends a restore, and the export with it.
struct restore_error {
    std::string text;
};
template <class T>
using restore_result = qiro::basic_result<T, restore_error>;

// Limits of what is read back.
inline constexpr uint64_t most_entry_bytes = 64u << 20;
inline constexpr size_t most_found_parts = 400;
inline constexpr size_t most_found_base64 = 22369627;
inline constexpr uint64_t most_found_bytes = 16u << 20;

// The entry of exactly this name (no slash or case folding), its declared
// size and its data at most 64 MiB; nothing otherwise.
std::optional<std::string> read_package_entry(const zip::package& pkg, std::string_view name);

struct KeptPart {
    std::string ct;
    std::string bytes;
};
// The first of the first 400 kept parts with exactly this path, decoded
// (strict Base64, at most 16 MiB); nothing otherwise.
std::optional<KeptPart> find_kept_part(const std::vector<exchange::OpaquePart>& parts,
                                       std::string_view path);

// A zip-library failure as the library words it.
std::string zip_error_text(const zip::error& e);
// An I/O failure: its own text.
std::string io_error_text(std::string_view reason);

// A new package: the old entries in directory order, each replaced one
// written anew and every other copied raw; then the replacements the old
// package lacks, by name; then the new parts in order. New entries are
// deflated at the default level and dated 1980-01-01. A name written twice
// fails.
restore_result<std::vector<uint8_t>> rebuild_package(
    const zip::package& old, std::span<const uint8_t> bytes,
    const std::map<std::string, std::string_view, std::less<>>& replacements,
    const std::vector<std::pair<std::string_view, std::string_view>>& new_parts);

// An XML declaration, a line feed and an empty Relationships element.
extern const std::string empty_relationships_text;

// One past the highest "rId" N (N an unsigned 32-bit decimal, a leading "+"
// allowed) of a relationships text read strictly; 1 when there is none.
uint64_t next_rel_id(std::string_view rels_text);
// Puts `insertion` right before the last `literal`; false, changing
// nothing, when there is none.
bool insert_before_last(std::string& text, std::string_view literal, std::string_view insertion);

class PackageEditor {
  public:
    // The bytes must outlive the editor.
    static restore_result<PackageEditor> open(std::span<const uint8_t> bytes);

    // What the part holds now: put bytes, else the entry of exactly this
    // name (remembered, not marked changed); nothing when neither has it or
    // the entry does not read.
    std::optional<std::string> get_part(std::string_view name);
    void put_part(std::string_view name, std::string bytes);
    bool has_entry(std::string_view name) const { return entry_names_.contains(name); }
    bool has_part(std::string_view name) const { return has_entry(name) || overrides_.contains(name); }
    const std::set<std::string, std::less<>>& entry_names() const { return entry_names_; }
    const std::set<std::string, std::less<>>& changed() const { return changed_; }
    const zip::package& archive() const { return archive_; }

    // The package with the put parts, then `more` in order.
    restore_result<std::vector<uint8_t>> write(
        const std::vector<std::pair<std::string_view, std::string_view>>& more) const;

  private:
    PackageEditor(zip::package archive, std::span<const uint8_t> bytes);
    zip::package archive_;
    std::span<const uint8_t> bytes_;
    std::set<std::string, std::less<>> entry_names_;
    std::map<std::string, std::string, std::less<>> overrides_;
    std::set<std::string, std::less<>> changed_;
};

}  // namespace qiro::xlsx_keep
