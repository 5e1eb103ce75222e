#pragma once
// Strict reading of JSON records: the helpers behind every record reader of
// the job files and of the page's command arguments.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "job_protocol/result.h"

namespace job_protocol {

// Members keep the order they were written in, so records go out in declared order.
using Json = nlohmann::ordered_json;

// "invalid type: integer `5`, expected a string"
std::string invalid_type(const Json& found, std::string_view expected);

// The text of a job or result file: one JSON value and white space after it.
// Unlike the page's arguments, a member repeated inside an object refuses the
// whole text ("duplicate field `input`"). Text that is not JSON fails with
// `not_json` ("the job file is not JSON").
Result<Json> parse_file_json(std::string_view text, std::string_view not_json);

// Reads the members of one record, from an object by key or from an array of
// the members in declared order (the page's arguments; `objects_only` refuses
// the array form, as the job and result files do). Each call names the next
// declared member; the first failure is kept and later calls do nothing.
class RecordReader {
public:
    RecordReader(const Json& j, std::string_view record, bool objects_only = false);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Required members.
    void text(std::string_view key, std::string& out);
    void boolean(std::string_view key, bool& out);
    void u32(std::string_view key, std::uint32_t& out);
    // Members with a default: absent keeps `out`; null counts as absent only
    // when `nullable`.
    void text_or(std::string_view key, std::string& out, bool nullable = false);
    void boolean_or(std::string_view key, bool& out, bool nullable = false);
    void u32_or(std::string_view key, std::uint32_t& out, bool nullable = false);
    void opt_text(std::string_view key, std::optional<std::string>& out);  // "or null"
    void opt_boolean(std::string_view key, std::optional<bool>& out);     // "or null"
    void opt_u32(std::string_view key, std::optional<std::uint32_t>& out);  // "or null"
    void texts_or(std::string_view key, std::vector<std::string>& out);  // null keeps `out`
    // The member as it is, for readers of nested records; null when absent.
    const Json* member(std::string_view key);
    void fail(std::string message);

private:
    const Json* next(std::string_view key);
    const Json& j_;
    std::string record_;
    std::size_t index_ = 0;
    std::string error_;
};

}  // namespace job_protocol
