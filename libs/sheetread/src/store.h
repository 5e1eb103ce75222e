#pragma once
// What a range holds: cells in blocks (no reallocation of a large sheet at
// once), a text table shared between sheets (the shared strings) and one of
// the range's own.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sheetread/range.h"

namespace qiro::sheetread::detail {

template <class T>
class blocks {
  public:
    static constexpr size_t shift = 12;
    static constexpr size_t block = size_t(1) << shift;
    void push_back(const T& v) {
        if ((size_ & (block - 1)) == 0) {
            blocks_.emplace_back(new T[block]);
        }
        blocks_.back()[size_ & (block - 1)] = v;
        ++size_;
    }
    size_t size() const { return size_; }
    T& operator[](size_t i) { return blocks_[i >> shift][i & (block - 1)]; }
    const T& operator[](size_t i) const { return blocks_[i >> shift][i & (block - 1)]; }
    void clear() {
        blocks_.clear();
        size_ = 0;
    }
    T& back() { return (*this)[size_ - 1]; }

  private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    size_t size_ = 0;
};

class text_table {
  public:
    uint32_t add(std::string_view s) {
        spans_.push_back({bytes_.size(), uint32_t(s.size())});
        bytes_.append(s);
        return uint32_t(spans_.size() - 1);
    }
    std::string_view get(uint32_t i) const {
        const span& s = spans_[i];
        return std::string_view(bytes_).substr(s.at, s.len);
    }
    size_t size() const { return spans_.size(); }
    size_t bytes() const { return bytes_.size(); }
    // Whether any item has run settings (an rPr), so a reader of the runs knows to look.
    bool run_settings() const { return run_settings_; }
    void mark_run_settings() { run_settings_ = true; }

  private:
    bool run_settings_ = false;
    struct span {
        uint64_t at;
        uint32_t len;
    };
    std::string bytes_;
    std::vector<span> spans_;
};

struct value_slot {
    uint32_t row, col;
    value_kind kind;
    bool duration;
    union {
        double number;
        int64_t integer;
        uint32_t text;  // below the shared table's size: in it; else in the range's own
        bool truth;
    };
};

struct value_store {
    sheetread::extent extent;
    blocks<value_slot> cells;
    std::shared_ptr<const text_table> shared;
    text_table own;
    std::string_view text(uint32_t id) const {
        size_t n = shared ? shared->size() : 0;
        return id < n ? shared->get(id) : own.get(uint32_t(id - n));
    }
};

struct formula_slot {
    uint32_t row, col;
    uint32_t text;  // the text's id; the top bit marks an array formula
};
inline constexpr uint32_t array_formula_bit = 0x80000000u;

struct formula_store {
    sheetread::extent extent;
    blocks<formula_slot> cells;
    text_table texts;
    std::vector<array_block> arrays;
};

}  // namespace qiro::sheetread::detail
