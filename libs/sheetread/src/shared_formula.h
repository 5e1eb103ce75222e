#pragma once
// A shared formula of an xlsx sheet: the text of its first cell, read once
// into literal pieces and references, then written out for each cell of the
// group with its relative references moved by that cell's offset.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qiro::sheetread::detail {

inline constexpr uint32_t sheet_rows = 1048576;
inline constexpr uint32_t sheet_cols = 16384;

class shared_formula {
  public:
    explicit shared_formula(std::string_view text);
    // The formula as it reads `drow` rows and `dcol` columns away from its
    // first cell; a reference moved off the sheet becomes #REF!.
    void write_moved(int64_t drow, int64_t dcol, std::string& out) const;

  private:
    struct end_point {
        uint32_t col = 0, row = 0;
        bool col_abs = false, row_abs = false;
    };
    enum class piece_kind : uint8_t { literal, cell, area, cols, rows };
    struct piece {
        piece_kind kind;
        std::string text;  // literal
        end_point a, b;
    };
    void flush();
    void add_ref(piece p);
    std::vector<piece> pieces_;
    std::string literal_;
};

}  // namespace qiro::sheetread::detail
