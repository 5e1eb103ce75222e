#pragma once
// The last count of the package reader: the parts no reader took, by kind,
// the comments that found no place, and the parts that fit no kind.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "xlsx_package/loss_report.h"
#include "zip/package.h"

namespace qiro::xlsx_import {

// What a part no reader took is lost as, by its lower-cased name: a loss
// text, the empty text for a part passed over, or none for other content.
std::optional<std::string_view> part_loss_kind(std::string_view lower_name);

struct parts_taken {
    std::set<std::string> pictures;  // picture parts the drawings took in
    std::set<std::string> kept;      // parts the capture kept
    std::set<std::string> read;      // parts the package reader read itself
};

// Notes the parts no reader took, then the comments (`placed` legacy comments
// found their cells), then the other content.
void note_parts_not_read(const zip::package& pkg, const parts_taken& taken, uint64_t placed,
                         xlsx::LossReport& report);

// "a, b, c" for at most 8 names, else the first 8 and ", and N more".
std::string other_content_place(std::vector<std::string> names);

}  // namespace qiro::xlsx_import
