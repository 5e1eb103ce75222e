#pragma once
// A byte source that hands over its bytes a few at a time: the hardest case
// for a streaming reader's window, used by the tests and the fuzz entries.

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "xml/tokenizer.h"

namespace qiro::xml {

class dribble : public byte_source {
  public:
    dribble(std::string_view data, size_t step) : data_(data), step_(step) {}
    result read(std::span<char> into) override {
        size_t n = std::min({into.size(), step_, data_.size()});
        std::memcpy(into.data(), data_.data(), n);
        data_.remove_prefix(n);
        return {n, false};
    }

  private:
    std::string_view data_;
    size_t step_;
};

}  // namespace qiro::xml
