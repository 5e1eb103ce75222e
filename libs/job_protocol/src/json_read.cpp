/*
 * Parses the text of a record file and hands its members out one by one with type checks.
 * parse_file_json gives the JSON value, over which a caller sets up a RecordReader and calls one
 * method for each member in declared order. These methods fetch the value through next and record
 * a problem through fail. Since the first error stops the later reads, a caller can read the whole
 * record and check ok() once at the end.
 */
#include "job_protocol/json_read.h"

#include <cmath>
#include <limits>
#include <set>

namespace job_protocol {


// Strings are dumped with quotes and escapes, so the number 5 shows as "integer `5`" and the text
// 5 as "string "5"".
std::string invalid_type(const Json& found, std::string_view expected) {
    std::string what;
    switch (found.type()) {
        case Json::value_t::null: what = "null"; break;
        case Json::value_t::boolean: what = std::string("boolean `") + (found.get<bool>() ? "true" : "false") + "`"; break;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: what = "integer `" + found.dump() + "`"; break;
        case Json::value_t::number_float: what = "floating point `" + found.dump() + "`"; break;
        case Json::value_t::string: what = "string " + found.dump(); break;
        case Json::value_t::array: what = "sequence"; break;
        case Json::value_t::object: what = "map"; break;
        default: what = "bytes"; break;
    }
    return "invalid type: " + what + ", expected " + std::string(expected);
}

Result<Json> parse_file_json(std::string_view text, std::string_view not_json) {
    // nlohmann keeps the last of a repeated key; its parse events still show
    // every key, so each open object keeps the keys it has seen.
    std::vector<std::set<std::string>> open;
    // Only the first repeated key is kept for the message.
    std::optional<std::string> repeated;
    auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start: open.emplace_back(); break;
            case Json::parse_event_t::object_end:
                if (!open.empty()) open.pop_back();
                break;
            case Json::parse_event_t::key:
                // The top of the stack belongs to the innermost open object, so
                // {"a":{"x":1},"x":2} passes, while {"x":1,"x":2} is caught because the second
                // insert finds the key there.
                if (!open.empty() && !open.back().insert(parsed.get<std::string>()).second && !repeated)
                    repeated = parsed.get<std::string>();
                break;
            default: break;
        }
        return true;
    };
    // The callback returns true so that no value is dropped. The final false turns off exceptions:
    // bad text comes back as a discarded value. That is tested before `repeated`, so text with
    // both problems is reported as not JSON.
    Json j = Json::parse(text.begin(), text.end(), watch, false);
    if (j.is_discarded()) return Error{std::string(not_json)};
    if (repeated) return Error{"duplicate field `" + *repeated + "`"};
    return j;
}

// The reader keeps a reference to `j`, which must outlive it, as must the pointers that member
// gives out. A wrong kind of value sets the error at once, and the reads that follow then do
// nothing.
RecordReader::RecordReader(const Json& j, std::string_view record, bool objects_only)
    : j_(j), record_(record) {
    if (!j_.is_object() && (objects_only || !j_.is_array()))
        error_ = invalid_type(j_, "struct " + record_);
}

// In the array form the key is ignored and each call takes the next element, so calls must follow
// the declared order and none may be skipped. Elements past the end count as absent. Null is also
// returned after a failure, so callers check ok() before they treat it as a missing member.
const Json* RecordReader::next(std::string_view key) {
    if (!ok()) return nullptr;
    if (j_.is_array()) {
        std::size_t i = index_++;
        return i < j_.size() ? &j_[i] : nullptr;
    }
    // nlohmann keeps the last value of a repeated key, as the reading rule asks.
    auto it = j_.find(key);
    return it == j_.end() ? nullptr : &*it;
}

const Json* RecordReader::member(std::string_view key) { return next(key); }

// The message must not be empty, since ok() tests only whether the error text is.
void RecordReader::fail(std::string message) {
    if (ok()) error_ = std::move(message);
}

namespace {
bool read_u32(const Json& v, std::uint32_t& out) {
    if (v.is_number_unsigned() || v.is_number_integer()) {
        // is_number_integer also holds for unsigned values, so both kinds pass through here. -1 is
        // refused on this line and 4294967296 by the limit below; 5.0 is a float and gets to
        // neither. `out` changes only on success.
        if (v.is_number_integer() && v.get<std::int64_t>() < 0) return false;
        auto n = v.get<std::uint64_t>();
        if (n > std::numeric_limits<std::uint32_t>::max()) return false;
        out = static_cast<std::uint32_t>(n);
        return true;
    }
    return false;
}
}  // namespace

void RecordReader::text(std::string_view key, std::string& out) {
    const Json* v = next(key);
    if (!ok()) return;
    if (!v) return fail("missing field `" + std::string(key) + "`");
    if (!v->is_string()) return fail(invalid_type(*v, "a string"));
    out = v->get<std::string>();
}

void RecordReader::boolean(std::string_view key, bool& out) {
    const Json* v = next(key);
    if (!ok()) return;
    if (!v) return fail("missing field `" + std::string(key) + "`");
    if (!v->is_boolean()) return fail(invalid_type(*v, "a boolean"));
    out = v->get<bool>();
}

void RecordReader::u32(std::string_view key, std::uint32_t& out) {
    const Json* v = next(key);
    if (!ok()) return;
    if (!v) return fail("missing field `" + std::string(key) + "`");
    if (!read_u32(*v, out)) return fail(invalid_type(*v, "u32"));
}

void RecordReader::text_or(std::string_view key, std::string& out, bool nullable) {
    const Json* v = next(key);
    if (!ok() || !v || (nullable && v->is_null())) return;
    if (!v->is_string()) return fail(invalid_type(*v, "a string"));
    out = v->get<std::string>();
}

void RecordReader::boolean_or(std::string_view key, bool& out, bool nullable) {
    const Json* v = next(key);
    // Unless `nullable` is set, null goes on to the type check and fails with "invalid type: null,
    // expected a boolean".
    if (!ok() || !v || (nullable && v->is_null())) return;
    if (!v->is_boolean()) return fail(invalid_type(*v, "a boolean"));
    out = v->get<bool>();
}

void RecordReader::u32_or(std::string_view key, std::uint32_t& out, bool nullable) {
    const Json* v = next(key);
    if (!ok() || !v || (nullable && v->is_null())) return;
    if (!read_u32(*v, out)) return fail(invalid_type(*v, "u32"));
}

void RecordReader::opt_text(std::string_view key, std::optional<std::string>& out) {
    const Json* v = next(key);
    if (!ok() || !v || v->is_null()) return;
    if (!v->is_string()) return fail(invalid_type(*v, "a string"));
    out = v->get<std::string>();
}

void RecordReader::opt_boolean(std::string_view key, std::optional<bool>& out) {
    const Json* v = next(key);
    if (!ok() || !v || v->is_null()) return;
    if (!v->is_boolean()) return fail(invalid_type(*v, "a boolean"));
    out = v->get<bool>();
}

void RecordReader::opt_u32(std::string_view key, std::optional<std::uint32_t>& out) {
    const Json* v = next(key);
    if (!ok() || !v || v->is_null()) return;
    // Read into a local first, so `out` is not set when the number is refused.
    std::uint32_t n = 0;
    if (!read_u32(*v, n)) return fail(invalid_type(*v, "u32"));
    out = n;
}

void RecordReader::texts_or(std::string_view key, std::vector<std::string>& out) {
    const Json* v = next(key);
    if (!ok() || !v || v->is_null()) return;
    if (!v->is_array()) return fail(invalid_type(*v, "a sequence"));
    // Collected apart from `out`, so a wrong element halfway leaves the caller's list as it was.
    // An empty array does replace it.
    std::vector<std::string> list;
    for (const auto& e : *v) {
        if (!e.is_string()) return fail(invalid_type(e, "a string"));
        list.push_back(e.get<std::string>());
    }
    out = std::move(list);
}

}  // namespace job_protocol
