#pragma once
// The conversion check at start, before any window exists.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <job_protocol/outcome.h>

#include "lib/state.h"

namespace host {

// The job file and result file named by "--convert FILE" and "--result FILE"
// anywhere among the arguments; none unless both are there.
std::optional<std::pair<std::string, std::string>> find_job_args(const std::vector<std::string>& args);

// No job file is larger: one over this is refused before it is read.
inline constexpr std::size_t kJobFileLimit = std::size_t(1) << 20;

// The text of a job file, or why it cannot be one (the system's reason,
// "it is not a regular file", or "it is larger than 1 MiB, more than any
// job"); a FIFO or device is never waited on.
struct JobText {
    std::string text;
    std::string failure;
};
JobText read_job_text(const std::string& path);

// What a job is refused for, as the failed outcome; none when it can run.
struct JobEnvironment {
    std::function<bool(const std::string&)> exists;   // anything at the path
    std::function<bool()> has_pdf_browser;
    // The sentence when the browser setting names nothing; none when it is fine.
    std::function<std::optional<std::string>()> browser_setting;
};
std::optional<job_protocol::Outcome> refuse_job(const job_protocol::Job& job, const JobEnvironment& env);

// The start's check: none in a normal start; the conversion when the job
// passes (and the process-wide conversion flag is set). A refused job writes
// its outcome to the result file and `refused_exit` ends the process (status 1).
std::optional<Conversion> convert_job_check(const std::vector<std::string>& args,
                                            const JobEnvironment& env,
                                            const std::function<void(int)>& refused_exit);
std::optional<Conversion> convert_job_check(const std::vector<std::string>& args);

}  // namespace host
