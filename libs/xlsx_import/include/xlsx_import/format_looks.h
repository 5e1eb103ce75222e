#pragma once
// Every cell format's look of a package, one JSON line per format, as
// `xlsx_dump --formats` prints them for comparison with other readers.

#include <string>

#include "xlsx_import/looks.h"
#include "xlsx_import/result.h"
#include "zip/package.h"

namespace qiro::xlsx_import {

// {"index":N,"look":{...},"cs":NAME,"losses":[...]}: the style keys, the
// named style when there is one, and the loss texts its use would note.
std::string format_look_line(size_t index, const Look& look);
std::string format_looks_text(const zip::package& pkg);
result<std::string> format_looks_file(const std::string& path);

}  // namespace qiro::xlsx_import
