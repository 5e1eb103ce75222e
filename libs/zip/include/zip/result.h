#pragma once
// Errors as values: what failed, where, and one plain sentence.

#include <string>
#include <utility>

#include "base/result.h"

namespace qiro::zip {

enum class fault {
    not_zip,     // refused by the end-record check or found damaged: the message says why
    io,          // the file could not be opened, sought or read: the system's words
    too_large,   // a part or the package is beyond its limits
    missing,     // a named part is not in the package
    unreadable,  // a part's data cannot be read (encrypted, bad checksum, bad compression)
    cancelled,   // the person stopped the work
};

struct error {
    zip::fault fault = fault::io;
    std::string where;    // a path or part name, when one is known
    std::string message;  // one sentence, or for not_zip the full refusal text
};

template <class T>
using result = qiro::basic_result<T, zip::error>;

struct nothing {};
using status = result<nothing>;
inline status ok() { return nothing{}; }

}  // namespace qiro::zip
