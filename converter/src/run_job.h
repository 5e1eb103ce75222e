#pragma once
// One conversion: the job file, the application started hidden on it, its
// error output collected, the wait within the time limit, the result read.
#include <job_protocol/job.h>
#include <job_protocol/outcome.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace converter {

using job_protocol::Job;
using job_protocol::Outcome;

// How often the wait looks whether the application has ended.
inline constexpr std::chrono::milliseconds kWaitStep{40};
// An application past its limit gets this long after SIGTERM before SIGKILL.
inline constexpr std::chrono::seconds kStopGrace{2};
// Once the application has ended, its error output is read this much longer
// at most: a child of it may hold the pipe open for long after.
inline constexpr std::chrono::seconds kErrorGrace{2};
// The bytes of error output kept; what follows is read and dropped, so the
// application never meets a closed pipe.
inline constexpr std::size_t kErrorKept = 65536;

// Writes the job (with `hidden_window`) into `work_folder`, starts `program`
// with "--convert" JOB "--result" RESULT in a process group of its own, waits
// at most `limit_seconds` (strictly exceeded), stops it and its group when it
// runs over, and answers the application's own outcome or a failing one with
// the code "job", "app-start", "timeout" or "no-result". Never stops the
// caller; leaves no process of the group behind.
Outcome run_job(const std::string& program, Job job, const std::string& work_folder,
                bool hidden_window, std::uint64_t limit_seconds);

// "cannot make a working folder: {error}", code "work-folder".
Outcome work_folder_failure(const std::string& error);

// One item end to end: a working folder made, run_job in it, the folder
// removed whatever the outcome.
Outcome run_in_work_folder(const std::string& program, const Job& job, bool hidden_window,
                           std::uint64_t limit_seconds);

// The program's file name for messages, or "the app".
std::string program_name(std::string_view program);
// The last line that is not empty once trimmed of white space; "" when none.
std::string last_line(std::string_view text);

}  // namespace converter
