#pragma once
// Strict reading of JSON records: the helpers behind every record reader of
// the job files and of the page's command arguments.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace job_protocol {

// Members keep the order they were written in, so records go out in declared order.
using Json = nlohmann::ordered_json;

// "invalid type: integer `5`, expected a string"
std::string invalid_type(const Json& found, std::string_view expected);

// Reads the members of one record, from an object by key or from an array of
// the members in declared order. Each call names the next declared member;
// the first failure is kept and later calls do nothing.
class RecordReader {
public:
    RecordReader(const Json& j, std::string_view record);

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
    void texts_or(std::string_view key, std::vector<std::string>& out);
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
