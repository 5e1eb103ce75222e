#pragma once
// The event handler of xl/workbook.xml: the sheets and defined names in
// file order, the 1904 flag, the calculation settings, the active sheet,
// the workbook protection and the kept workbook settings; what the file
// holds beyond them goes to the loss report.

#include <cstdint>
#include <optional>

#include "exchange/records.h"
#include "import_state/part_ops.h"
#include "xlsx_import/part_readers.h"
#include "xlsx_package/loss_report.h"

namespace qiro::xlsx_import {

class workbook_part_reader {
  public:
    // The flag, the report and the record belong to the caller and outlive
    // the reading; the record is made only when something goes in.
    workbook_part_reader(std::optional<exchange::Calc>& calc, bool& date1904, xlsx::LossReport& report)
        : calc_(calc), date1904_(date1904), report_(report) {}

    void event(const import::part_event& ev);
    // The sheets and names read; a name still open is dropped.
    workbook_read finish() { return std::move(out_); }

  private:
    enum class alternate_state { idle, clean, dirty };

    exchange::Calc& calc();
    void start(const import::part_event& ev);
    void end(std::string_view local);

    std::optional<exchange::Calc>& calc_;
    bool& date1904_;
    xlsx::LossReport& report_;
    workbook_read out_;
    uint32_t depth_ = 0;
    alternate_state alternate_ = alternate_state::idle;
    std::optional<defined_name_entry> name_;
};

}  // namespace qiro::xlsx_import
