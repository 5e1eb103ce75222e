#pragma once
// Whether a number format shows a date or time, or an elapsed duration:
// the only thing the reader needs of the styles to type a number cell.

#include <cstdint>
#include <string_view>

namespace qiro::sheetread::detail {

enum class date_kind : uint8_t { none, date, duration };

// Excel's built-in formats by id (14-22, 27-36, 45-47, 50-58; 46 is elapsed hours).
date_kind builtin_date_kind(uint32_t id);
// A format code: a date or time letter outside quotes, escapes and brackets
// makes a date; [h], [m] or [s] (doubled or more) makes a duration.
date_kind code_date_kind(std::string_view code);

}  // namespace qiro::sheetread::detail
