#pragma once
// Errors as values: a result holds the value or the library's own error record.
// Each library names its error record and keeps its own accessors on top.

#include <utility>
#include <variant>

namespace qiro {

template <class T, class E>
class [[nodiscard]] basic_result {
  public:
    basic_result(T value) : v_(std::move(value)) {}
    basic_result(E e) : v_(std::move(e)) {}
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    T& operator*() & { return value(); }
    const E& error() const { return std::get<1>(v_); }

  private:
    std::variant<T, E> v_;
};

}  // namespace qiro
