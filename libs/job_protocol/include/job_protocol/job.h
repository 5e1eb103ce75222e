#pragma once
// The conversion job the converter writes into job.json and the desktop
// program reads at start.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "job_protocol/format.h"
#include "job_protocol/json_read.h"
#include "job_protocol/result.h"

namespace job_protocol {

// The version the converter writes and the newest the applications read.
inline constexpr std::uint32_t kJobVersion = 1;

struct Options {
    std::optional<std::string> pages;  // page-range text such as "1-3,5"
    std::optional<std::string> paper;  // "a4", "letter", ...
    // None leaves the document's own setting.
    std::optional<bool> backgrounds;
    bool notes = false;
    std::optional<std::string> sheet;  // a sheet's name, its number from 1, or "all"
};

struct Job {
    std::uint32_t version = kJobVersion;
    std::string input;
    std::string output;
    Format from = Format::docq;
    Format to = Format::docq;
    bool overwrite = false;
    bool hidden_window = false;
    Options options;
};

// Reads the text of a job file strictly: one object and white space after
// it; `version`, `input`, `output`, `from` and `to` required; a repeated
// member, a wrong type or a format id other than the nine refuse it. Unknown
// members are ignored. Any version that fits 32 bits reads; see
// job_version_refusal.
Result<Job> parse_job(std::string_view text);
// "the job is version 2; this app reads up to 1" for versions other than 0 and 1.
std::optional<std::string> job_version_refusal(std::uint32_t version);

// Every member in declared order, absent values as null.
Json job_to_json(const Job& job);
// The job file's text: compact, control characters as lower-case \u00xx,
// bytes that are not UTF-8 as U+FFFD.
std::string job_text(const Job& job);
// Writes job_text in one go, creating or truncating the file; fails with the
// system's error text alone.
Result<std::monostate> write_job_file(const std::string& path, const Job& job);

}  // namespace job_protocol
