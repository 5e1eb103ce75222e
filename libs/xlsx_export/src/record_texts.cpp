/*
 * Builds the formula and cell reference texts for the sheet records. Formulas lose their leading
 * "=" or array braces and gain function prefixes where needed; references turn zero-based indices
 * into A1 text.
 */
#include "xlsx_export/future_prefixes.h"
#include "xlsx_export/sheet_records.h"
#include "xlsx_export/xml_patch.h"

namespace qiro::xlsx_export {

std::string writer_formula(std::string_view text) {
    if (text.starts_with("{")) {
        text.remove_prefix(1);
        if (text.starts_with("=")) text.remove_prefix(1);
        if (text.ends_with("}")) text.remove_suffix(1);
    } else if (text.starts_with("=")) {
        text.remove_prefix(1);
    }
    // Text that already has a prefix is taken as fully prefixed and left alone.
    if (text.find("_xlfn.") != std::string_view::npos) return std::string(text);
    return add_future_prefixes(text);
}

std::string a1_ref_text(uint32_t col, uint32_t row) {
    return column_letters(col) + std::to_string(uint64_t(row) + 1);
}

std::string sqref_text(const std::vector<exchange::rect>& ranges) {
    std::string out;
    out.reserve(ranges.size() * 12);
    // A single cell is still written as a pair, such as B2:B2.
    for (const exchange::rect& r : ranges) {
        if (!out.empty()) out += ' ';
        out += a1_ref_text(r[0], r[1]);
        out += ':';
        out += a1_ref_text(r[2], r[3]);
    }
    return out;
}

}  // namespace qiro::xlsx_export
