#pragma once
// The import loss report: what the file holds that the program does not
// keep, by kind, with a count and details. One per import, lent to every
// part reader in turn, turned into the reply's loss items at the end.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/records.h"

namespace qiro::xlsx {

// Marks a detail as a place ("\x01in Sheet1"): never shown, and it sorts
// place details before the others.
inline constexpr char place_mark = '\x01';

struct LossEntry {
    std::string what;                // told apart by exact bytes
    uint32_t count = 0;              // additions wrap
    std::set<std::string> details;   // distinct, in byte order
};

struct LossReport {
    std::vector<LossEntry> entries;  // in the order each kind was first noted
};

// Details quote the file, which may hold a value of any size: past 64
// characters (Unicode scalar values; of a place detail, its place) a detail
// is cut on a character boundary and ends in "…".
inline constexpr size_t most_detail_chars = 64;
std::string cut_detail(std::string_view detail);

// Adds `count` under `what`; a count of 0 does nothing at all, an empty
// detail adds no detail, a long one is cut as cut_detail says.
void note_loss(LossReport& report, std::string_view what, uint32_t count,
               std::string_view detail = {});
// The same with the place detail of `place` (a sheet or object name).
void note_loss_at(LossReport& report, std::string_view what, uint32_t count,
                  std::string_view place);

// One loss item per entry, in order: details first, then one "in ..." phrase
// of the places; more than six of either end in ", and N more".
std::vector<exchange::LossItem> finish_loss_report(const LossReport& report);

}  // namespace qiro::xlsx
