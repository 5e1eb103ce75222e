#include "package_entries.h"

#include "xlsx_export/patch_pass.h"

namespace qiro::xlsx_export {

namespace {

// Our own writer's parts; the cap only keeps a damaged size from running
// away, and keeps a part within one zlib call.
constexpr uint64_t part_cap = (uint64_t(1) << 32) - 1;

}  // namespace

status copy_entry_raw(container::zip_writer& zip, std::span<const uint8_t> bytes,
                      const zip::entry& e) {
    if (auto s = zip.add_raw(e.name, container::raw_entry_of(bytes, e)); !s) return fail(io_error_text(s.message()));
    return done();
}

// Inflated in one call into a buffer of the size the directory gives: the
// package is the one this export wrote, so no ratio test applies.
result<std::string> read_entry_text(std::span<const uint8_t> bytes, const zip::package& pkg,
                                    size_t index) {
    const zip::entry& e = pkg.entries()[index];
    if (e.method != 8 || e.unpacked > part_cap || e.data_offset + e.packed > bytes.size()) {
        auto text = pkg.read_part(index, part_cap);
        if (!text) return fail(zip_error_text(text.error()));
        return std::move(text).value();
    }
    std::string out(static_cast<size_t>(e.unpacked), '\0');
    if (!container::inflate_whole(bytes.subspan(static_cast<size_t>(e.data_offset), static_cast<size_t>(e.packed)),
                                  out, e.crc))
        return fail("invalid Zip archive: " + e.name + " does not inflate to its size and checksum");
    return out;
}

}  // namespace qiro::xlsx_export
