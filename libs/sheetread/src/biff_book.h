#pragma once
// What the xls and xlsb workbooks share once open: the sheet list as 3-D
// references count it, the books and sheet spans those references go
// through, the defined names, and the date kinds of the cell formats.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "biff_formula.h"
#include "date_format.h"
#include "sheet_builder.h"
#include "sheetread/workbook.h"
#include "store.h"

namespace qiro::sheetread::detail {

// An RK number: a 30-bit integer or the top of a double, perhaps over 100.
double rk_value(uint32_t rk);

class biff_book : public workbook, public formula_names {
  public:
    explicit biff_book(read_options opts)
        : opts_(opts), strings_(std::make_shared<text_table>()) {}

    const std::vector<std::string>& sheet_names() const override { return names_; }
    const std::vector<sheet_state>& sheet_states() const override { return states_; }
    std::optional<size_t> active_sheet() const override;
    bool date1904() const override { return date1904_; }
    std::optional<std::string> sheet_prefix(uint32_t ixti) const override;
    std::optional<std::string> name(uint32_t index) const override;

  protected:
    // A book 3-D references reach: this one, an add-in's, or another file.
    struct linked_book {
        enum kind_t : uint8_t { self, addin, external } kind = self;
        uint32_t external_number = 0;    // 1-based among the external books
        std::vector<std::string> sheets;  // an external book's sheets
        std::vector<std::string> names;   // its names (xls EXTERNNAME records)
    };
    // Sheets first..last of a linked book (an XTI).
    struct sheet_span {
        uint32_t book;
        int32_t first, last;
    };

    // The cell formats' date kinds, from each format's number format id and
    // the workbook's own number formats.
    void set_date_kinds(const std::vector<uint16_t>& xf_formats,
                        const std::map<uint16_t, std::string>& formats);
    // A number, or a date or duration where its cell format says so.
    bool put_number(sheet_builder& b, uint32_t r, uint32_t c, uint32_t xf, double v) const;

    read_options opts_;
    std::vector<std::string> names_;       // the worksheets
    std::vector<std::string> all_sheets_;  // every sheet, as 3-D references count them
    std::vector<sheet_state> states_;      // per worksheet
    std::vector<size_t> places_;           // per worksheet, its place in all_sheets_
    std::optional<uint32_t> active_;       // the open tab, a place in all_sheets_
    // Files a worksheet read from the book's sheet list; `state` as the file
    // writes it (0 shown, 1 hidden, 2 very hidden).
    void add_worksheet(std::string name, uint32_t state);
    bool date1904_ = false;
    std::shared_ptr<text_table> strings_;
    std::vector<date_kind> xf_dates_;
    std::vector<linked_book> books_;
    std::vector<sheet_span> xtis_;
    std::vector<std::string> defined_;  // defined names, "" where unreadable
};

}  // namespace qiro::sheetread::detail
