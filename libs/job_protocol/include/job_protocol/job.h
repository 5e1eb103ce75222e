#pragma once
// The conversion job the converter writes into job.Json and the desktop
// program reads at start.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "job_protocol/json_read.h"

#include "job_protocol/result.h"

namespace job_protocol {

// Format ids of conversion jobs, in their order.
inline constexpr std::string_view kFormats[] = {"docq", "docx", "wbkq", "xlsx", "csv",
                                                "dekq", "lyoq", "pptx", "pdf"};

struct Options {
    std::optional<std::string> pages;  // page-range text such as "1-3,5"
    std::optional<std::string> paper;  // "a4", "letter", ...
    bool backgrounds = false;
    bool notes = false;
    std::optional<std::string> sheet;  // one sheet by name
};

struct Job {
    std::uint32_t version = 1;
    std::string input;
    std::string output;
    std::string from;
    std::string to;
    bool overwrite = false;
    bool hidden_window = false;
    Options options;
};

// Reads a job record strictly: unknown members are ignored, absent optional
// members take their defaults, a wrong kind fails the whole record. The record
// may also come as an array of its members in declared order.
Result<Job> read_job(const Json& j);
// Reads the text of a job file.
Result<Job> parse_job(std::string_view text);
Json job_to_json(const Job& job);

bool is_format_id(std::string_view id);

}  // namespace job_protocol
