#pragma once
// Errors as values: an import fails with one sentence the person reads.

#include <string>
#include <utility>
#include <variant>

namespace qiro::xlsx_import {

struct failure {
    std::string sentence;
};

template <class T>
class [[nodiscard]] result {
  public:
    result(T value) : v_(std::move(value)) {}
    result(xlsx_import::failure f) : v_(std::move(f)) {}
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    const std::string& sentence() const { return std::get<1>(v_).sentence; }

  private:
    std::variant<T, xlsx_import::failure> v_;
};

inline failure fail(std::string sentence) { return failure{std::move(sentence)}; }

}  // namespace qiro::xlsx_import
