#pragma once
// Errors as values: a value, or one sentence saying what failed.

#include <string>
#include <utility>

#include "base/result.h"

namespace qiro::container {

struct failure {
    std::string message;  // one plain sentence, ready for the person
};

template <class T>
class [[nodiscard]] result : public qiro::basic_result<T, container::failure> {
  public:
    using qiro::basic_result<T, container::failure>::basic_result;
    const std::string& message() const { return this->error().message; }
};

struct nothing {};
using status = result<nothing>;
inline status done() { return nothing{}; }
inline container::failure fail(std::string message) { return {std::move(message)}; }

}  // namespace qiro::container
