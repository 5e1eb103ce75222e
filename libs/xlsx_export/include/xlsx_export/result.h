#pragma once
// Errors as values: a value, or the one sentence that ends the export.

#include <string>
#include <utility>

#include "base/result.h"

namespace qiro::xlsx_export {

struct failure {
    std::string message;
};

template <class T>
class [[nodiscard]] result : public qiro::basic_result<T, xlsx_export::failure> {
  public:
    using qiro::basic_result<T, xlsx_export::failure>::basic_result;
    const std::string& message() const { return this->error().message; }
};

struct nothing {};
using status = result<nothing>;
inline status done() { return nothing{}; }
inline xlsx_export::failure fail(std::string message) { return {std::move(message)}; }

}  // namespace qiro::xlsx_export
