#pragma once
// Errors as values: what failed, where, and one plain sentence.

#include <string>
#include <utility>

#include "base/result.h"

namespace qiro::sheetread {

struct error {
    std::string where;   // the part of the file, when one is known ("xl/worksheets/sheet1.xml")
    std::string reason;  // one sentence for a person; names the part when there is one
};

template <class T>
using result = qiro::basic_result<T, sheetread::error>;

}  // namespace qiro::sheetread
