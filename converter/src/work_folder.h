#pragma once
// The private folder of one conversion: it holds job.json and result.json.
#include <job_protocol/outcome.h>

#include <string>

namespace converter {

// TMPDIR when set and not empty, else /tmp.
std::string temporary_folder();

// A new folder "qirooffice-convert-<pid>-<16 hex digits>" in `parent` (the
// temporary folder when none), mode 0700. Up to 32 names are tried; the
// error is the system's text.
job_protocol::Result<std::string> make_work_folder();
job_protocol::Result<std::string> make_work_folder(const std::string& parent);

// Removes the folder and everything in it; links inside are removed, never
// followed. Failures are ignored.
void remove_work_folder(const std::string& path);

}  // namespace converter
