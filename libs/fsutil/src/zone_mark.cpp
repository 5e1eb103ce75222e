#include "fsutil/zone_mark.h"

#include <sys/xattr.h>

#include <string>

namespace qiro::fsutil {

void copy_zone_identifier(const std::string& from, const std::string& to) {
    for (const char* name : {"user.xdg.origin.url", "user.xdg.referrer.url"}) {
        char value[4097];
        ssize_t n = ::getxattr(from.c_str(), name, value, sizeof value);
        // None, no such attributes on this file system, or longer than 4096 bytes.
        if (n < 0 || n > 4096) continue;
        ::setxattr(to.c_str(), name, value, static_cast<size_t>(n), 0);
    }
}

}  // namespace qiro::fsutil
