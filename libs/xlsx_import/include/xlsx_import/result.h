#pragma once
// Errors as values: an import fails with one sentence the person reads.

#include <string>
#include <utility>

#include "base/result.h"

namespace qiro::xlsx_import {

struct failure {
    std::string sentence;
};

template <class T>
class [[nodiscard]] result : public qiro::basic_result<T, xlsx_import::failure> {
  public:
    using qiro::basic_result<T, xlsx_import::failure>::basic_result;
    const std::string& sentence() const { return this->error().sentence; }
};

inline failure fail(std::string sentence) { return failure{std::move(sentence)}; }

}  // namespace qiro::xlsx_import
