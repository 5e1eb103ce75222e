#pragma once
// What the book may bring back of a package: kept parts and items come from
// the page, and the page may have them from a hand-made file, so each is
// checked before the export can see it.

#include <string>
#include <string_view>
#include <vector>

#include "exchange/records.h"

namespace exchange::detail {

// A relative name inside the package: segments joined by "/", none empty,
// "." or "..", no backslash, colon or control character.
bool is_relative_package_name(std::string_view name);
// Names the workbook writer makes itself, which a kept part must not take.
bool is_written_name(std::string_view name);
// RFC 4648 base64 with padding, nothing else, unused bits zero.
bool decode_base64_strict(std::string_view text, std::string* out);
// Well-formed XML without a document type: a document has one root
// element; a fragment any number of elements and text between them.
bool is_well_formed_xml(std::string_view xml, bool document);

// Leaves out the parts and items that fail these checks, one sentence each
// in dropped.
void admit_kept(Opaque& opaque, std::vector<std::string>* dropped);

}  // namespace exchange::detail
