#pragma once
// Entries of the package our own writer saved, for the steps after the patch
// pass that rewrite one or a few parts: copied raw, or read as text.

#include <cstdint>
#include <span>
#include <string>

#include "container/zip_writer.h"
#include "xlsx_export/result.h"
#include "zip/package.h"

namespace qiro::xlsx_export {

// The entry as stored: compressed data, time stamp and flags unchanged.
status copy_entry_raw(container::zip_writer& zip, std::span<const uint8_t> bytes,
                      const zip::entry& e);
// The entry's whole text; the failure is the step's failure text.
result<std::string> read_entry_text(std::span<const uint8_t> bytes, const zip::package& pkg,
                                    size_t index);

}  // namespace qiro::xlsx_export
