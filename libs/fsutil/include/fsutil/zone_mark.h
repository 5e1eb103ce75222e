#pragma once
// The mark of the web: where a file came from, kept in the extended
// attributes user.xdg.origin.url and user.xdg.referrer.url.

#include <string>

namespace qiro::fsutil {

// Copies the mark of `from` onto `to`, each attribute only when it can be read
// and holds at most 4096 bytes. Never fails: a file system without extended
// attributes makes it do nothing.
void copy_zone_identifier(const std::string& from, const std::string& to);

}  // namespace qiro::fsutil
