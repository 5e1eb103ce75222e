#pragma once
// The package's content types and the running totals of what is kept whole,
// lent to the drawings readers so the charts they keep carry their types.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "exchange/records.h"
#include "xlsx_keep/charts.h"
#include "zip/package.h"

namespace qiro::xlsx_import {

// What the capture of parts the model cannot hold gave.
struct capture_result {
    std::vector<exchange::OpaquePart> parts;
    std::vector<exchange::OpaqueItem> items;
    bool macro_enabled = false;
    struct loss {
        std::string what;
        uint32_t count = 0;
        std::string place;
    };
    std::vector<loss> losses;
};

// The running totals and content types the chart keeping works with.
using KeepState = xlsx_keep::ChartKeepState;

// Reads [Content_Types].xml whole (under the package's text-part limit) and
// starts the keep state from the capture's totals.
KeepState read_content_types(const zip::package& pkg, const capture_result& capture);
// The content types of a part's text, for tests and for the reader above.
void read_content_types_text(std::string_view text, KeepState& state);
// Appends what the sheets kept after the capture's own parts and items.
void merge_kept(KeepState&& state, capture_result& capture);

}  // namespace qiro::xlsx_import
