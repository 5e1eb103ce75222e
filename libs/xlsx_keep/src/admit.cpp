// Admitting kept parts: a path and content type that belong together, a
// size within bounds, Base64 that decodes and content that passes its test.
#include "container/base64.h"
#include "xlsx_keep/package.h"
#include "xlsx_keep/restore.h"
#include "xml/text.h"

namespace qiro::xlsx_keep {

namespace {

// The bytes read as UTF-8, invalid sequences replaced; copied only when
// something needs replacing.
std::string_view as_utf8(std::string_view bytes, std::string& repaired) {
    // The result views either `bytes` or `repaired`, so both must outlive it.
    if (xml::is_valid_utf8(bytes)) return bytes;
    repaired = xml::repair_utf8(bytes);
    return repaired;
}

// The size test stops prefix and tail from sharing characters. Nothing needs to stand between
// them: "xl/pivotTables/pivotTable.xml" passes, as does a name with any text in the middle.
bool prefixed(std::string_view path, std::string_view prefix, std::string_view tail) {
    return path.size() >= prefix.size() + tail.size() && path.starts_with(prefix) && path.ends_with(tail);
}

}  // namespace

bool is_admissible_pair(std::string_view ct, std::string_view path) {
    if (ct.size() > most_content_type) return false;
    // An empty type goes with relationships parts alone; the path gets its closer test from
    // is_keepable_rels during admission.
    if (ct.empty()) return path.size() >= 5 && path.ends_with(".rels");
    if (ct == ct::person) return path == "xl/persons/person.xml";
    if (ct == ct::vba_project) return path == "xl/vbaProject.bin";
    if (ct == ct::chart_style) return numbered_part_number(path, "xl/charts/style").has_value();
    if (ct == ct::chart_color_style) return numbered_part_number(path, "xl/charts/colors").has_value();
    if (ct == ct::threaded_comments)
        return numbered_part_number(path, "xl/threadedComments/threadedComment").has_value();
    if (ct == ct::chart) return numbered_part_number(path, "xl/charts/chart").has_value();
    if (ct == ct::external_link)
        return numbered_part_number(path, "xl/externalLinks/externalLink").has_value();
    if (ct == ct::pivot_table) return prefixed(path, "xl/pivotTables/pivotTable", ".xml");
    if (ct == ct::pivot_cache_records) return prefixed(path, "xl/pivotCache/pivotCacheRecords", ".xml");
    if (ct == ct::pivot_cache_definition) return prefixed(path, "xl/pivotCache/pivotCacheDefinition", ".xml");
    return false;
}

std::map<std::string, AdmittedPart, std::less<>> admit_kept_parts(
    const std::vector<exchange::OpaquePart>& parts) {
    std::map<std::string, AdmittedPart, std::less<>> admitted;
    uint64_t total = 0;
    size_t looked = 0;
    for (const auto& part : parts) {
        // Refused entries count here too, so a long list of bad parts still ends the loop.
        if (looked++ == most_restored_parts) break;
        if (!is_keepable_part_name(part.path) || !is_admissible_pair(part.ct, part.path)) continue;
        // Both length tests come before decoding, so oversized text is never expanded in memory.
        if (part.data.size() > most_restored_base64) continue;
        // Padded Base64 decodes to at most three bytes in four characters.
        if (uint64_t(part.data.size() / 4) * 3 + total > most_restored_bytes + 3) continue;
        std::string bytes;
        if (!container::base64_decode_into(bytes, part.data)) continue;
        // Decoded bytes count even if the content test below refuses the part. Going over the
        // bound ends the loop, and the parts admitted so far stay.
        total += bytes.size();
        if (total > most_restored_bytes) break;
        std::string repaired;
        // A macro project is binary and gets no content test. The UTF-8 repair serves the XML test
        // only: what is stored is the bytes as decoded.
        bool fits = part.path.ends_with(".rels") ? is_keepable_rels(part.path, bytes)
                    : part.ct == ct::vba_project ? true
                                                 : is_single_root_xml(as_utf8(bytes, repaired));
        if (!fits) continue;
        // When a path is listed twice, the last entry that passes replaces the earlier one.
        admitted.insert_or_assign(part.path, AdmittedPart{part.ct, std::move(bytes)});
    }
    return admitted;
}

}  // namespace qiro::xlsx_keep
