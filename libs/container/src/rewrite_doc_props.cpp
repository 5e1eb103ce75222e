/*
 * Builds a new package in memory in which docProps/core.xml and docProps/app.xml are written
 * afresh and the other entries are carried over still packed. rewrite_doc_properties checks the
 * end of the archive, opens it, and walks the entries in their order, so that order is kept. A
 * properties part that the package lacks is not added. The old text of a replaced part comes
 * through read_head, which accepts a long part cut short but not text that is invalid UTF-8.
 */
#include "container/doc_props.h"
#include "base/large_pages.h"
#include "xml/text.h"
#include "zip/package.h"
#include "zip/zip_end.h"
#include "container/zip_writer.h"

namespace qiro::container {

namespace {

constexpr uint64_t part_cap = 1u << 20;

uint16_t le16(std::span<const uint8_t> b, uint64_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// The length of `s` less a character that the cut left incomplete.
size_t whole_characters(std::string_view s) {
    // Steps back over continuation bytes to the last lead byte and compares the length it
    // announces with the bytes present. For "ab" followed by E2 82, the lead is found at back = 2
    // but needs 3 bytes, so the result is 2; with E2 82 AC nothing is dropped.
    size_t n = s.size();
    for (size_t back = 1; back <= 4 && back <= n; ++back) {
        unsigned char c = static_cast<unsigned char>(s[n - back]);
        if ((c & 0xC0) == 0x80) continue;
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        return len > back ? n - back : n;
    }
    return n;
}

// At most part_cap bytes of the part; a longer part is cut on a character
// boundary, so that the cut alone never makes it unreadable.
result<std::string> read_head(const zip::package& pkg, size_t index) {
    auto reader = pkg.open_part(index, part_cap);
    if (!reader) return fail(reader.error().message);
    zip::part_reader& in = **reader;
    std::string text(part_cap, '\0');
    size_t used = 0;
    bool cut = false;
    for (;;) {
        auto got = in.read(std::span<char>(text.data() + used, text.size() - used));
        if (got.failed) {
            // Running into the cap is not an error here: what was read so far is kept and marked
            // as cut. Other failures end the rewrite.
            if (!in.over_cap()) return fail(in.failure());
            cut = true;
            break;
        }
        if (got.size == 0) break;
        used += got.size;
        // A full buffer does not tell whether the part ended exactly there, so one more byte is
        // asked for. Getting it, or going over the cap, means the text was cut.
        if (used == text.size()) {
            char probe;
            auto more = in.read(std::span<char>(&probe, 1));
            if (more.failed && !in.over_cap()) return fail(in.failure());
            cut = more.failed || more.size > 0;
            break;
        }
    }
    text.resize(used);
    if (cut) text.resize(whole_characters(text));
    if (!xml::is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
    return text;
}

}  // namespace

result<std::vector<uint8_t>> rewrite_doc_properties(std::span<const uint8_t> package,
                                                    std::string_view application,
                                                    const DocProps& props) {
    if (auto end = zip::check_zip_end_bytes(package); !end) {
        std::string reason = end.error().message;
        if (reason.starts_with(zip::not_zip_prefix))
            reason.erase(0, std::string_view(zip::not_zip_prefix).size());
        return fail("i/o error: " + reason);
    }
    auto opened = zip::package::open_bytes(package);
    if (!opened) return fail(opened.error().message);
    const zip::package& pkg = *opened;

    std::vector<uint8_t> out;
    out.reserve(package.size() + 4096);
    qiro::advise_large_pages(out.data(), out.capacity());
    memory_sink sink(out);
    zip_writer zip(sink);
    for (size_t i = 0; i < pkg.entries().size(); ++i) {
        const zip::entry& e = pkg.entries()[i];
        const bool core = e.name == "docProps/core.xml", app = e.name == "docProps/app.xml";
        if (!core && !app) {
            // The packed bytes are passed on without being inflated, as a view into `package`. The
            // time and date come from the entry's local header, at bytes 10 and 12.
            raw_entry raw;
            raw.method = e.method;
            raw.flags = e.flags;
            raw.time = le16(package, e.header_offset + 10);
            raw.date = le16(package, e.header_offset + 12);
            raw.crc = e.crc;
            raw.packed = e.packed;
            raw.unpacked = e.unpacked;
            raw.data = std::string_view(reinterpret_cast<const char*>(package.data() + e.data_offset),
                                        static_cast<size_t>(e.packed));
            if (auto s = zip.add_raw(e.name, raw); !s) return fail(s.message());
            continue;
        }
        auto old = read_head(pkg, i);
        if (!old) return fail(old.message());
        std::string text;
        if (core) {
            // When the old core part cannot be merged, a new one is written from `props` alone, so
            // a damaged part does not stop the rewrite.
            auto merged = merge_core_xml(*old, props);
            text = merged ? std::move(merged).value() : write_core_xml(props);
        } else {
            text = write_app_xml(std::string_view(*old), application);
        }
        if (auto s = zip.add_deflated(e.name, text); !s) return fail(s.message());
    }
    if (auto s = zip.finish(); !s) return fail(s.message());
    return out;
}

}  // namespace qiro::container
