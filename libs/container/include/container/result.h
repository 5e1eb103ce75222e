#pragma once
// Errors as values: a value, or one sentence saying what failed.

#include <string>
#include <utility>
#include <variant>

namespace qiro::container {

struct failure {
    std::string message;  // one plain sentence, ready for the person
};

template <class T>
class [[nodiscard]] result {
  public:
    result(T value) : v_(std::move(value)) {}
    result(container::failure f) : v_(std::move(f)) {}
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    T& operator*() & { return value(); }
    const std::string& message() const { return std::get<1>(v_).message; }

  private:
    std::variant<T, container::failure> v_;
};

struct nothing {};
using status = result<nothing>;
inline status done() { return nothing{}; }
inline container::failure fail(std::string message) { return {std::move(message)}; }

}  // namespace qiro::container
