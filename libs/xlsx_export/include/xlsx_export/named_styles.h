#pragma once
// Named cell styles ("Good", "Heading 1", custom ones), which the xlsx
// writer knows nothing of: each style's look is written through the same
// writer into a scratch workbook, its font, fill, border and number format
// are copied into the package's styles part as a cell style format with its
// cellStyle entry, and each cell that names the style gets a cell format
// whose xfId points at it.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "exchange/records.h"
#include "xlsx_export/patch_pass.h"
#include "xlsx_export/result.h"

namespace qiro::xlsx_export {

// The cells of the export that name a style (their `cs`), per sheet number.
struct named_cell {
    uint32_t row = 0, col = 0;
    uint32_t name = 0;  // into named_style_cells::names
    bool operator<(const named_cell& o) const { return row != o.row ? row < o.row : col < o.col; }
};
struct named_style_cells {
    std::vector<std::string> names;  // the distinct `cs` texts
    std::map<size_t, std::vector<named_cell>> sheets;  // each in row-major order
    // The index of a `cs` text, added when new.
    uint32_t name_index(const std::string& name);
    std::unordered_map<std::string, uint32_t> index;
};

struct taken_style {
    std::string name;
    exchange::json_text look;
    std::optional<uint32_t> builtin;
    bool hidden = false;
    bool custom_builtin = false;
};
// The styles that are written, in order, at most 512.
std::vector<taken_style> take_named_styles(const std::vector<exchange::NamedStyle>& styles);

// One merge over one package. `make` takes the styles and writes the scratch
// workbook; `begin` reads the package's styles part; then each sheet part
// that `links` is rewritten by `link`, and `finish` gives the new styles
// part, which goes last into the package.
class named_style_merge {
  public:
    static result<named_style_merge> make(const std::vector<exchange::NamedStyle>& styles,
                                          const named_style_cells& cells,
                                          const exchange::Defaults* defaults);
    // Whether any style is taken; without one the package stays as it is.
    bool any() const { return !taken_.empty(); }
    // False when the package's styles part has no cell formats or no cell
    // style formats: then no named style is written.
    status begin(std::string styles_xml);
    bool active() const { return active_; }
    bool links(uint64_t sheet_number) const;
    void link(uint64_t sheet_number, std::string& sheet_xml);
    result<std::string> finish();

  private:
    std::vector<taken_style> taken_;
    std::vector<uint32_t> scratch_index_;  // per taken style
    std::vector<std::string> scratch_xfs_, scratch_fonts_, scratch_fills_, scratch_borders_;
    std::map<std::string, std::string> scratch_numfmts_;
    const named_style_cells* cells_ = nullptr;
    std::vector<uint32_t> name_position_;  // per name of cells_: style position, 0 none
    bool active_ = false;
    std::string styles_;
    std::vector<std::string> fonts_, fills_, borders_, numfmts_, xfs_, style_xfs_, cell_styles_;
    size_t base_xfs_ = 0;
    std::unordered_map<uint64_t, uint32_t> pair_index_;
    std::vector<std::pair<uint32_t, uint32_t>> pairs_;  // (format index, style position)
};

// Rewrites the `s` of every cell tag found in `cells` (row-major) with the
// index `index_of` gives for its format and style position.
std::string link_cells_to_styles(std::string_view sheet_xml, const std::vector<named_cell>& cells,
                                 const std::vector<uint32_t>& name_position,
                                 const std::function<uint32_t(uint32_t, uint32_t)>& index_of);

// The whole step over the package bytes, as its own pass.
result<std::vector<uint8_t>> merge_named_styles(std::span<const uint8_t> bytes,
                                                const std::vector<exchange::NamedStyle>& styles,
                                                const named_style_cells& cells,
                                                const exchange::Defaults* defaults);

}  // namespace qiro::xlsx_export

namespace qiro::xlsx_export {

// The colours the book shows (cell, row and column styles, conditional-format
// looks and colours), which no gradient placeholder may take.
std::set<uint32_t> book_colours(const exchange::XlsxOut& book);

// The patch pass, the gradient fills and the named styles over the saved
// package, in one rewrite; `stepwise` runs them one after another, each over
// the whole package, which must give the same bytes.
result<std::vector<uint8_t>> patch_and_style_package(std::vector<uint8_t> bytes,
                                                     const exchange::XlsxOut& book,
                                                     const result_list& results,
                                                     const patch_lists& lists,
                                                     const named_style_cells& cells, bool stepwise);

}  // namespace qiro::xlsx_export
