#pragma once
// The one JSON line the converter prints for every file it considers.
#include <job_protocol/format.h>
#include <job_protocol/outcome.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace converter {

using job_protocol::Format;
using job_protocol::Note;

enum class FileStatus { ok, failed, skipped };
std::string_view status_text(FileStatus status);  // "ok", "failed", "skipped"

struct FileReport {
    std::vector<Note> notes;           // the application's, in its order
    std::vector<std::string> outputs;  // files written, only when ok
    std::optional<std::string> code;   // why it failed or was skipped
    std::optional<std::string> error;  // the sentence for a person
    std::optional<std::uint32_t> pages;
    FileStatus status = FileStatus::failed;
};

// The report of a conversion that ran: ok takes pages, notes and outputs and
// drops any code or error; a failure takes its code ("failed" when none), its
// error and notes, and never pages or outputs.
FileReport outcome_status(const job_protocol::Outcome& outcome);

// The line as a JSON object; nlohmann::json keeps its keys in byte order, so
// it prints as code, error, from, in, ms, notes, out, outputs, pages, status,
// to. Paths that are not UTF-8 carry U+FFFD.
nlohmann::json report_line(std::string_view in, const std::optional<std::string>& out,
                           std::optional<Format> from, std::optional<Format> to,
                           const FileReport& report, std::uint64_t ms);

// Compact, as it is printed.
std::string report_text(const nlohmann::json& line);

// Prints the line and a line feed and flushes, all under `output_lock`, the
// one lock around standard output. A failed write loses the line, nothing more.
void print_report_line(std::mutex& output_lock, const nlohmann::json& line, std::FILE* to = stdout);

}  // namespace converter
