/*
 * Holds the namespace URIs, the XML declaration and the escaping that fresh parts and merges use.
 * The merge compares these URIs character by character with those a document declares, so a
 * changed letter would keep it from recognising the elements.
 */
#pragma once
// What the fresh parts and the merges share.

#include <string>
#include <string_view>

namespace qiro::container::props {

inline constexpr std::string_view ns_cp = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
inline constexpr std::string_view ns_dc = "http://purl.org/dc/elements/1.1/";
inline constexpr std::string_view ns_dcterms = "http://purl.org/dc/terms/";
inline constexpr std::string_view ns_dcmitype = "http://purl.org/dc/dcmitype/";
inline constexpr std::string_view ns_xsi = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr std::string_view ns_extended =
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
inline constexpr std::string_view ns_vt =
    "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
// Opens a fresh part; a merge keeps whatever declaration its input has.
inline constexpr std::string_view declaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

// The five predefined entities, nothing else changed.
std::string escape(std::string_view text);

}  // namespace qiro::container::props
