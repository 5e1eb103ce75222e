#pragma once
// The parsed-formula token streams of xls (BIFF8) and xlsb (BIFF12) turned
// back into formula text. The two share their tokens and differ in the width
// of rows, columns, strings and name indexes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qiro::sheetread::detail {

enum class biff_version : uint8_t { biff8, biff12 };

struct function_info {
    std::string_view name;
    int args;  // -1 where the token carries its own count
};
// Excel's built-in function by number.
std::optional<function_info> builtin_function(uint16_t number);

// What a token stream refers to outside itself, as the workbook knows it.
class formula_names {
  public:
    virtual ~formula_names() = default;
    // The prefix a 3-D reference through this index writes ("Sheet1!",
    // "'A b'!", "Sheet1:Sheet3!", "[1]Data!"); none when it names no sheet.
    virtual std::optional<std::string> sheet_prefix(uint32_t ixti) const = 0;
    // A defined name by its 1-based index.
    virtual std::optional<std::string> name(uint32_t index) const = 0;
    // A name through a 3-D index: an add-in function, or another book's name.
    virtual std::optional<std::string> extern_name(uint32_t ixti, uint32_t index) const = 0;
};

struct formula_input {
    biff_version version = biff_version::biff8;
    std::span<const uint8_t> tokens;  // rgce
    std::span<const uint8_t> extra;   // rgcb: array constants and the like
    uint32_t row = 0, col = 0;        // the cell relative references are read from
    const formula_names* names = nullptr;
};

// The formula without its leading "=", or none when the stream is damaged or
// holds a token that has no text here (data tables, table references).
std::optional<std::string> decode_formula(const formula_input& in);

// The text of an Excel error code (0x07 gives "#DIV/0!"); none for an unknown code.
std::optional<std::string_view> biff_error_text(uint8_t code);

// "A1", "$B$7": column letters and a 1-based row, with "$" where absolute.
void append_cell(std::string& out, uint32_t row, uint32_t col, bool row_abs, bool col_abs);

// A sheet name as a formula writes it before "!": quoted when it needs to be.
std::string quote_sheet_name(std::string_view name);

}  // namespace qiro::sheetread::detail
