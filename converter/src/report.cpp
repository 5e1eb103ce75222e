/*
 * Turns a conversion's outcome into a report, the report into a JSON object, and that object into
 * one printed line. Workers may print at the same time, so each line is built in full first and
 * then written under the lock shared by all users of the stream.
 */
#include "report.h"

#include <job_protocol/text.h>

namespace converter {

using nlohmann::json;

std::string_view status_text(FileStatus status) {
    switch (status) {
        case FileStatus::ok:
            return "ok";
        case FileStatus::failed:
            return "failed";
        case FileStatus::skipped:
            return "skipped";
    }
    // Reached only by a value outside the enumeration.
    return "failed";
}

FileReport outcome_status(const job_protocol::Outcome& outcome) {
    FileReport r;
    r.notes = outcome.notes;
    if (outcome.ok) {
        r.status = FileStatus::ok;
        r.pages = outcome.pages;
        r.outputs = outcome.outputs;
        return r;
    }
    r.status = FileStatus::failed;
    // A failure without a code still gets one, so its line carries the key.
    r.code = outcome.code.value_or("failed");
    r.error = outcome.error;
    return r;
}

json report_line(std::string_view in, const std::optional<std::string>& out,
                 std::optional<Format> from, std::optional<Format> to, const FileReport& report,
                 std::uint64_t ms) {
    using job_protocol::utf8_text;
    auto id = [](std::optional<Format> f) {
        // Both branches are json so that the conditional has one type; an unknown format prints as
        // null.
        return f ? json(job_protocol::format_id(*f)) : json(nullptr);
    };
    json line = json::object();
    line["in"] = utf8_text(in);
    line["out"] = out ? json(utf8_text(*out)) : json(nullptr);
    line["from"] = id(from);
    line["to"] = id(to);
    line["status"] = status_text(report.status);
    // Made an array at the start, so a report without notes prints [] and not null.
    json notes = json::array();
    for (const auto& n : report.notes)
        notes.push_back({{"kind", utf8_text(n.kind)}, {"what", utf8_text(n.what)}});
    line["notes"] = std::move(notes);
    line["ms"] = ms;
    // From here on a key is left out when it has no value, unlike "out", "from" and "to", which
    // are then null.
    if (report.code) line["code"] = utf8_text(*report.code);
    if (report.error) line["error"] = utf8_text(*report.error);
    if (report.pages) line["pages"] = *report.pages;
    if (!report.outputs.empty()) {
        json outputs = json::array();
        for (const auto& o : report.outputs) outputs.push_back(utf8_text(o));
        line["outputs"] = std::move(outputs);
    }
    return line;
}

std::string report_text(const json& line) {
    // An indent of -1 keeps everything on one line. The replace handler puts U+FFFD for invalid
    // UTF-8, where the default would throw.
    return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

void print_report_line(std::mutex& output_lock, const json& line, std::FILE* to) {
    // Text and line feed are joined before locking, so the lock covers only the write and flush.
    std::string text = report_text(line);
    text += '\n';
    std::lock_guard lock(output_lock);
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
    // A stream that failed keeps its error mark; the next line tries afresh.
    std::clearerr(to);
}

}  // namespace converter
