#pragma once
// Bytes as JSON text: paths and error output are bytes, JSON strings are UTF-8.
#include <string>
#include <string_view>

namespace job_protocol {

bool is_valid_utf8(std::string_view bytes);
// The bytes with every maximal run that cannot start a valid character (a
// cut sequence, a stray continuation byte, an overlong or surrogate form)
// replaced by one U+FFFD.
std::string utf8_text(std::string_view bytes);

}  // namespace job_protocol
