#pragma once
// Shared by the tests of the kept-content library.

#include <string>
#include <vector>

#include "zip/package.h"

namespace qiro::xlsx_keep {

// A document type whose entities would grow to a billion "lol"s.
std::string billion_laughs();

// A stored zip whose entry `name` now claims to be deflated to `unpacked`
// bytes in both its headers; its data is no deflate stream, so only a
// refusal on the declared size reads as a refusal.
std::string declare_deflated(std::string bytes, const std::string& name, uint32_t unpacked);

}  // namespace qiro::xlsx_keep
