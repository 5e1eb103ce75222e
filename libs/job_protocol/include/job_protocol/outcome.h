#pragma once
// The outcome of one conversion, which the page sends with convert_done and
// the desktop program writes as the result file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "job_protocol/json_read.h"

#include "job_protocol/result.h"

namespace job_protocol {

struct Note {
    std::string kind;
    std::string what;
};

struct Outcome {
    bool ok = false;
    std::uint32_t pages = 0;
    std::vector<Note> notes;
    std::optional<std::string> error;
    // "job", "exists", "no-browser" from the host; "unreadable", "unsupported",
    // "export", "failed" from the page.
    std::optional<std::string> code;
    std::vector<std::string> outputs;
};

Result<Outcome> read_outcome(const Json& j);
Result<Outcome> parse_outcome(std::string_view text);
Json outcome_to_json(const Outcome& outcome);

// A failed outcome with one sentence and its code.
Outcome failed_outcome(std::string error, std::string code);

// Writes the outcome as the result file, through a temporary file beside it
// (fsutil::replace_file: a symlink is written through, the mode is kept).
// Fails with "cannot write the result {path}: {reason}".
Result<std::monostate> write_outcome_json(const std::string& path, const Outcome& outcome);

}  // namespace job_protocol
