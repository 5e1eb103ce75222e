#pragma once
// Errors as values: what failed, where, and one plain sentence.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace exchange {

struct error {
    std::string what;     // the argument or record that failed, e.g. "book"
    std::uint64_t where;  // byte offset in the text that was read
    std::string message;  // the sentence the page receives
};

template <class T>
class result {
  public:
    result(T value) : v_(std::move(value)) {}
    result(error e) : v_(std::move(e)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    const error& err() const { return std::get<1>(v_); }

  private:
    std::variant<T, error> v_;
};

}  // namespace exchange
