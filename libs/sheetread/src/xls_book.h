#pragma once
// The xls reader's entry points: the compound file opened with libgsf, and
// the workbook stream inside it (also what the fuzz target feeds).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sheetread/workbook.h"

namespace qiro::sheetread::detail {

result<std::unique_ptr<workbook>> open_xls_file(const std::string& path, const read_options& opts);
result<std::unique_ptr<workbook>> open_xls_bytes(std::span<const uint8_t> bytes,
                                                 const read_options& opts);
result<std::unique_ptr<workbook>> open_xls_stream(std::vector<uint8_t> stream,
                                                  const read_options& opts);

// Whether the file is a compound file holding an encrypted Office package,
// which is how Excel saves a password-protected xlsx or xlsb.
bool is_encrypted_package(const std::string& path);

// The refusal of an encrypted workbook, the same advice the pre-check gives.
inline constexpr const char* password_advice =
    "This workbook is password protected. Remove the password in Excel and open it again.";

}  // namespace qiro::sheetread::detail
