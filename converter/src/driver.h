#pragma once
// The convert command from its option checks to the summary and the status.
#include <string>

#include "command_line.h"

namespace converter {

// Writes "qirooffice: {message}" on standard error and ends the process.
[[noreturn]] void exit_with_message(int status, const std::string& message);

// 0 all converted or nothing to convert, 1 a file failed or was skipped,
// 3 a conversion had no browser; 2 and 3 may also end the process inside.
int run_convert(const ConvertArgs& args);

}  // namespace converter
