#pragma once
// The running-import state: one per process, shared by the import's worker
// and the page's commands. The stage text and the cell estimates each have a
// mutex of their own; cancel and large are atomics, tested, never waited on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qiro::import {

// Starts an import: clears cancel, stores large, empties the cell estimates,
// and sets the stage "Opening the file".
void import_stage_begin(bool large);
void set_import_stage(std::string_view text);
std::string import_stage();
// Told every stage as it is set, on the import's thread (for timing tools).
using stage_observer = void (*)(std::string_view text);
void observe_import_stages(stage_observer observer);

// The cells the pre-check counted in a sheet, by sheet name (exact bytes).
void import_note_put(std::string_view sheet, uint64_t count);
std::optional<uint64_t> import_note_get(std::string_view sheet);

bool cancel_requested();
// The person chose to open the file anyway: read under the wider limits.
bool large_requested();

// The bodies of the commands: `import_stage` answers the stage as a JSON
// string; `cancel_import` sets the cancel flag and answers null.
std::string import_stage_command();
std::string cancel_import_command();

// "Reading sheet 2 of 3: Data, about 1200 cells" (without the estimate when
// there is none): the stage the import driver sets before each sheet.
std::string reading_sheet_stage(size_t index, size_t count, std::string_view name);

}  // namespace qiro::import
