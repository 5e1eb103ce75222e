/*
 * Reads entries out of zip packages and writes a changed copy of one. PackageEditor lays a map of
 * texts over a byte span it does not own: get_part serves a text from the map or unpacks the entry
 * into it, put_part replaces a text and marks its name as changed, and write passes the changed
 * texts to rebuild_package. Entries without a change are copied there in their packed form, so
 * replaced and new parts alone are deflated. The span must outlive the editor, because reads and
 * the final write go back to it.
 */
#include "xlsx_keep/package_edit.h"

#include <zlib.h>

#include "container/base64.h"
#include "container/zip_writer.h"
#include "xlsx_keep/package.h"

namespace qiro::xlsx_keep {

namespace {

// The export's own package: its entries are read whole, under the 32-bit
// sizes its directory can state, without the ratio test that guards
// packages from outside (a sheet of one repeated cell deflates far past it).
constexpr uint64_t own_part_cap = (uint64_t(1) << 32) - 1;

// The fixed part of a local header is 30 bytes. The packed size is compared with what is left
// after data_offset, which the check before it keeps from going below zero. In a package of 100
// bytes with data at 90, a packed size of 10 passes and 11 fails.
bool inside(std::span<const uint8_t> bytes, const zip::entry& e) {
    return e.header_offset + 30 <= bytes.size() && e.data_offset <= bytes.size() &&
           e.packed <= bytes.size() - e.data_offset;
}

// One deflated or stored entry in one call, checked against its size and
// checksum; anything else goes through the package reader.
std::optional<std::string> read_own_entry(const zip::package& pkg, std::span<const uint8_t> bytes,
                                          size_t index) {
    const zip::entry& e = pkg.entries()[index];
    if ((e.method != 8 && e.method != 0) || e.unpacked > own_part_cap || e.encrypted() ||
        !inside(bytes, e)) {
        auto text = pkg.read_part(index, own_part_cap);
        if (!text) return std::nullopt;
        return std::move(text).value();
    }
    std::string out(static_cast<size_t>(e.unpacked), '\0');
    auto packed = bytes.subspan(static_cast<size_t>(e.data_offset), static_cast<size_t>(e.packed));
    if (e.method == 8) {
        if (!container::inflate_whole(packed, out, e.crc)) return std::nullopt;
        return out;
    }
    if (e.packed != e.unpacked) return std::nullopt;
    out.assign(reinterpret_cast<const char*>(packed.data()), packed.size());
    // The cast to uInt loses nothing: the unpacked size is at most own_part_cap, and the stored
    // size was just found equal to it.
    if (crc32(0, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())) != e.crc)
        return std::nullopt;
    return out;
}

restore_error failed(std::string text) { return restore_error{std::move(text)}; }

}  // namespace

// An absent, an oversized and an unreadable entry all give nullopt. The size the directory states
// is tested first, so a part over the limit is refused before any unpacking, and read_part gets
// the same limit again.
std::optional<std::string> read_package_entry(const zip::package& pkg, std::string_view name) {
    auto at = pkg.find(name);
    if (!at) return std::nullopt;
    if (pkg.entries()[*at].unpacked > most_entry_bytes) return std::nullopt;
    auto data = pkg.read_part(*at, most_entry_bytes);
    if (!data) return std::nullopt;
    return std::move(data).value();
}

// The first part with the path decides: when it is too large or does not decode, a later one with
// the same path is not tried. Parts past the first most_found_parts are not looked at.
std::optional<KeptPart> find_kept_part(const std::vector<exchange::OpaquePart>& parts,
                                       std::string_view path) {
    size_t looked = 0;
    for (const auto& p : parts) {
        if (looked++ == most_found_parts) break;
        if (p.path != path) continue;
        // The encoded length is tested before decoding, so an oversized part is turned away before
        // its bytes are produced.
        if (p.data.size() > most_found_base64) return std::nullopt;
        KeptPart out;
        if (!container::base64_decode_into(out.bytes, p.data)) return std::nullopt;
        if (out.bytes.size() > most_found_bytes) return std::nullopt;
        out.ct = p.ct;
        return out;
    }
    return std::nullopt;
}

std::string io_error_text(std::string_view reason) { return std::string(reason); }

std::string zip_error_text(const zip::error& e) {
    std::string reason = e.message;
    switch (e.fault) {
        case zip::fault::not_zip:
            if (reason.starts_with(zip::not_zip_prefix))
                reason.erase(0, std::string_view(zip::not_zip_prefix).size());
            return "invalid Zip archive: " + reason;
        case zip::fault::missing: return "specified file not found in archive";
        case zip::fault::unreadable: return "unsupported Zip archive: " + reason;
        default: return "i/o error: " + reason;
    }
}

// Old entries keep their order, with a replacement standing where its entry stood; then come
// replacements without an old entry, in name order, then new_parts in the caller's order. A name
// that would be written twice fails the whole rebuild. The views in both arguments must stay valid
// until this returns.
restore_result<std::vector<uint8_t>> rebuild_package(
    const zip::package& old, std::span<const uint8_t> bytes,
    const std::map<std::string, std::string_view, std::less<>>& replacements,
    const std::vector<std::pair<std::string_view, std::string_view>>& new_parts) {
    uint64_t added = 0;
    for (const auto& [name, data] : replacements) added += data.size();
    for (const auto& [name, data] : new_parts) added += data.size();
    std::vector<uint8_t> out;
    // An estimate that takes deflated additions at half their size: a package of 10000 bytes with
    // 6000 added reserves 17096. A low guess costs a reallocation and nothing else.
    out.reserve(bytes.size() + added / 2 + 4096);
    container::memory_sink sink(out);
    container::zip_writer zip(sink);
    std::set<std::string_view> written;
    auto add_new = [&](std::string_view name, std::string_view data) -> std::optional<restore_error> {
        if (!written.insert(name).second)
            return failed("invalid Zip archive: " + std::string(name) + " is written twice");
        if (auto s = zip.add_deflated(name, data); !s) return failed(io_error_text(s.message()));
        return std::nullopt;
    };
    for (const zip::entry& e : old.entries()) {
        if (auto r = replacements.find(e.name); r != replacements.end()) {
            if (auto f = add_new(e.name, r->second)) return *f;
            continue;
        }
        if (!inside(bytes, e)) return failed("invalid Zip archive: " + e.name + " lies outside the package");
        if (!written.insert(e.name).second)
            return failed("invalid Zip archive: " + e.name + " is written twice");
        if (auto s = zip.add_raw(e.name, container::raw_entry_of(bytes, e)); !s) return failed("i/o error: " + s.message());
    }
    for (const auto& [name, data] : replacements) {
        // These were written at their old place by the loop above; adding them again would fail as
        // a second write.
        if (old.find(name)) continue;
        if (auto f = add_new(name, data)) return *f;
    }
    for (const auto& [name, data] : new_parts)
        if (auto f = add_new(name, data)) return *f;
    if (auto s = zip.finish(); !s) return failed("i/o error: " + s.message());
    return out;
}

const std::string empty_relationships_text =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "</Relationships>";

// One more than the highest number among ids of the form rId and digits, with an optional plus
// sign: rId2, rId+7 and rIdx give 8. Unreadable text or no such id gives 1. Ids above 32 bits are
// passed over, so the result is at most 4294967296, which is why it is 64 bits wide.
uint64_t next_rel_id(std::string_view rels_text) {
    auto rels = read_relationships_strict(rels_text);
    if (!rels) return 1;
    uint64_t highest = 0;
    bool any = false;
    for (const auto& r : *rels) {
        std::string_view id = r.id;
        if (!id.starts_with("rId")) continue;
        id.remove_prefix(3);
        if (id.starts_with("+")) id.remove_prefix(1);
        if (id.empty() || id.size() > 10) continue;
        uint64_t n = 0;
        bool digits = true;
        for (char c : id) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            n = n * 10 + uint64_t(c - '0');
        }
        if (!digits || n > 0xFFFFFFFFull) continue;
        if (!any || n > highest) highest = n;
        any = true;
    }
    return any ? highest + 1 : 1;
}

// Meant for closing tags, where the last occurrence is the one that ends the root. On false the
// text is unchanged.
bool insert_before_last(std::string& text, std::string_view literal, std::string_view insertion) {
    size_t at = text.rfind(literal);
    if (at == std::string::npos) return false;
    text.insert(at, insertion);
    return true;
}

PackageEditor::PackageEditor(zip::package archive, std::span<const uint8_t> bytes)
    : archive_(std::move(archive)), bytes_(bytes) {
    for (const auto& e : archive_.entries()) entry_names_.insert(e.name);
}

restore_result<PackageEditor> PackageEditor::open(std::span<const uint8_t> bytes) {
    if (auto end = zip::check_zip_end_bytes(bytes); !end) return failed("i/o error: " + end.error().message);
    auto opened = zip::package::open_bytes(bytes);
    if (!opened) return failed(zip_error_text(opened.error()));
    return PackageEditor(std::move(opened).value(), bytes);
}

// Returns a copy, so edits count only once they are handed to put_part. A text read here is cached
// in overrides_ but not named in changed_, so reading a part does not make write deflate it again.
// Nullopt means absent or unreadable alike.
std::optional<std::string> PackageEditor::get_part(std::string_view name) {
    if (auto it = overrides_.find(name); it != overrides_.end()) return it->second;
    if (!entry_names_.contains(name)) return std::nullopt;
    auto at = archive_.find(name);
    if (!at) return std::nullopt;
    auto data = read_own_entry(archive_, bytes_, *at);
    if (!data) return std::nullopt;
    overrides_.emplace(std::string(name), *data);
    return data;
}

// A name the archive does not have is accepted too, and becomes a new entry on write.
void PackageEditor::put_part(std::string_view name, std::string bytes) {
    overrides_.insert_or_assign(std::string(name), std::move(bytes));
    changed_.insert(std::string(name));
}

restore_result<std::vector<uint8_t>> PackageEditor::write(
    const std::vector<std::pair<std::string_view, std::string_view>>& more) const {
    std::map<std::string, std::string_view, std::less<>> put;
    // put_part fills overrides_ and changed_ together, so the lookup finds each name. The views
    // point into overrides_, which stays as it is during the call.
    for (const auto& name : changed_) put.emplace(name, overrides_.find(name)->second);
    return rebuild_package(archive_, bytes_, put, more);
}

}  // namespace qiro::xlsx_keep
