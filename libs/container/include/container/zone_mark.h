#pragma once
// The mark of the web under the container's name. See fsutil/zone_mark.h.

#include "fsutil/zone_mark.h"

namespace qiro::container {

using fsutil::copy_zone_identifier;

}  // namespace qiro::container
