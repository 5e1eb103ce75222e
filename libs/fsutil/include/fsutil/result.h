#pragma once
// Errors as values: a value, or one sentence saying what failed together with
// the system's reason alone, for callers that word the sentence themselves.

#include <string>
#include <utility>

#include "base/result.h"

namespace qiro::fsutil {

struct failure {
    std::string message;  // one plain sentence, ready for the person
    std::string reason;   // the cause without the path, e.g. "No space left on device"
};

template <class T>
class [[nodiscard]] result : public qiro::basic_result<T, fsutil::failure> {
  public:
    using qiro::basic_result<T, fsutil::failure>::basic_result;
    const std::string& message() const { return this->error().message; }
    const std::string& reason() const { return this->error().reason; }
};

struct nothing {};
using status = result<nothing>;
inline status done() { return nothing{}; }
inline fsutil::failure fail(std::string message, std::string reason) {
    return {std::move(message), std::move(reason)};
}

}  // namespace qiro::fsutil
