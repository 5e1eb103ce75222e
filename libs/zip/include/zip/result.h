#pragma once
// Errors as values: what failed, where, and one plain sentence.

#include <string>
#include <utility>
#include <variant>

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
class [[nodiscard]] result {
  public:
    result(T value) : v_(std::move(value)) {}
    result(zip::error e) : v_(std::move(e)) {}
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    T& operator*() & { return value(); }
    const zip::error& error() const { return std::get<1>(v_); }

  private:
    std::variant<T, zip::error> v_;
};

struct nothing {};
using status = result<nothing>;
inline status ok() { return nothing{}; }

}  // namespace qiro::zip
