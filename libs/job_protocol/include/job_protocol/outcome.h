#pragma once
// The outcome of one conversion, which the page sends with convert_done and
// the application writes as the result file for the converter to read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "job_protocol/json_read.h"
#include "job_protocol/result.h"

namespace job_protocol {

struct Note {
    std::string kind;  // "lost", "kept" or "changed"
    std::string what;
};

struct Outcome {
    bool ok = false;
    // Pages of a PDF, sheets of a workbook, files of a CSV conversion.
    std::optional<std::uint32_t> pages;
    std::vector<Note> notes;
    std::optional<std::string> error;
    // "job", "exists", "no-browser" from the host; "unreadable", "unsupported",
    // "export", "failed" from the page; the converter's own for what it sees.
    std::optional<std::string> code;
    std::vector<std::string> outputs;
};

// The page's `outcome` argument, by the bridge's rules.
Result<Outcome> read_outcome(const Json& j);
// The text of a result file: one object and white space after it; a repeated
// member refuses it.
Result<Outcome> parse_outcome(std::string_view text);
// Every member in declared order, absent values as null.
Json outcome_to_json(const Outcome& outcome);
// Compact, bytes that are not UTF-8 as U+FFFD.
std::string outcome_text(const Outcome& outcome);

// A failed outcome with one sentence and its code.
Outcome failed_outcome(std::string error, std::string code);

// Writes the outcome as the result file, through a temporary file beside it
// (fsutil::replace_file: a symlink is written through, the mode is kept).
// Fails with "cannot write the result {path}: {reason}".
Result<std::monostate> write_outcome_json(const std::string& path, const Outcome& outcome);

// The result files the converter reads are at most this long; it reads no
// further than one byte past it.
inline constexpr std::size_t kResultFileLimit = std::size_t{64} << 20;
// Reads a result file whole and parses it; any failure (no file, too long,
// not a valid result) is an error whose text says why.
Result<Outcome> read_result_file(const std::string& path);

}  // namespace job_protocol
