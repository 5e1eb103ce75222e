#pragma once
// The export book read only the slow way, every object walked in key order
// from the start. The fuzz target holds the fast reading to it.

#include <string_view>

#include "exchange/records.h"
#include "exchange/result.h"

namespace exchange::detail {

result<XlsxOut> read_book_in_key_order(std::string_view args);

}  // namespace exchange::detail
