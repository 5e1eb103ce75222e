#pragma once
// The file of one sheet when a table job writes every sheet to its own file.
#include <string>

namespace host {

// Cleans a sheet name for a file name: every character but letters and digits
// of any script and " ()-._" becomes "_", then white space and dots are
// trimmed from both ends; "Sheet" when nothing is left.
std::string clean_sheet_name(const std::string& sheet);

// The output's folder, with the name stem + "-" + clean + "." + ext, where the
// stem and extension come from the output's file name ("out" and "csv" when
// missing).
std::string sheet_file_path(const std::string& output, const std::string& sheet);

}  // namespace host
