#pragma once
// Base64 in the standard alphabet, with its trailing "=" characters.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qiro::container {

void append_base64(std::string& out, std::string_view bytes);
std::string base64_encode(std::string_view bytes);

// Strict: a length that is a multiple of four, "=" only at the end as the
// standard has it, no stray bits before the padding. The failure is a reason.
struct base64_fault {
    std::string reason;
};
bool base64_decode_into(std::string& out, std::string_view text, base64_fault* why = nullptr);

// The decoded length, from the text's length alone (for size tests).
uint64_t base64_decoded_size(std::string_view text);

// The text before and after the first ";base64,", or none.
std::optional<std::pair<std::string_view, std::string_view>> split_data_url(std::string_view text);

}  // namespace qiro::container
