#pragma once
// Shared by the tests of the kept-content library.

#include <string>
#include <vector>

#include "zip/package.h"

namespace qiro::xlsx_keep {

// A document type whose entities would grow to a billion "lol"s.
std::string billion_laughs();

}  // namespace qiro::xlsx_keep
