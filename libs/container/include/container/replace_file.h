#pragma once
// Replacing a file whole: the file layer's replacement under the names the
// container has always used. See fsutil/replace_file.h.

#include "fsutil/replace_file.h"

namespace qiro::container {

using fsutil::file_replacement;
using fsutil::next_temporary_counter;
using fsutil::replace_file;
using fsutil::replace_options;
using fsutil::temporary_name;

}  // namespace qiro::container
