#pragma once
// Errors as values: what failed, where, and one plain sentence.

#include <string>
#include <utility>
#include <variant>

namespace qiro::sheetread {

struct error {
    std::string where;   // the part of the file, when one is known ("xl/worksheets/sheet1.xml")
    std::string reason;  // one sentence for a person; names the part when there is one
};

template <class T>
class [[nodiscard]] result {
  public:
    result(T value) : v_(std::move(value)) {}
    result(sheetread::error e) : v_(std::move(e)) {}
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    T& operator*() & { return value(); }
    const sheetread::error& error() const { return std::get<1>(v_); }

  private:
    std::variant<T, sheetread::error> v_;
};

}  // namespace qiro::sheetread
