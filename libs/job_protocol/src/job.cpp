/*
 * Turns a job into JSON text and back. Reading goes from parse_file_json to read_job and
 * read_options, which pull the members through a RecordReader and return its first error. Writing
 * builds the object in declared order, dumps it and stores the text through POSIX calls. The
 * version is read but not judged here; callers ask job_version_refusal for that.
 */
#include "job_protocol/job.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace job_protocol {

namespace {
// Does nothing more once the reader has failed, so an earlier error is kept. An id such as "doc"
// fails with "unknown variant `doc`, expected one of `docq`, `docx`, ..."; the list is built by
// casting 0 to 8 to Format, so it relies on the enum having no gaps.
void read_format(RecordReader& r, std::string_view key, Format& out) {
    std::string id;
    r.text(key, id);
    if (!r.ok()) return;
    if (auto f = format_from_id(id)) {
        out = *f;
        return;
    }
    std::string expected;
    for (std::size_t i = 0; i < kFormatCount; ++i)
        expected += std::string(i ? ", `" : "`") + std::string(format_id(static_cast<Format>(i))) + "`";
    r.fail("unknown variant `" + id + "`, expected one of " + expected);
}

Result<Options> read_options(const Json& j) {
    Options o;
    RecordReader r(j, "Options", true);
    r.opt_text("pages", o.pages);
    r.opt_text("paper", o.paper);
    r.opt_boolean("backgrounds", o.backgrounds);
    r.boolean_or("notes", o.notes);
    r.opt_text("sheet", o.sheet);
    if (!r.ok()) return Error{r.error()};
    return o;
}

Result<Job> read_job(const Json& j) {
    Job job;
    RecordReader r(j, "Job", true);
    r.u32("version", job.version);
    r.text("input", job.input);
    r.text("output", job.output);
    read_format(r, "from", job.from);
    read_format(r, "to", job.to);
    r.boolean_or("overwrite", job.overwrite);
    r.boolean_or("hidden_window", job.hidden_window);
    // Absent or null options leave the defaults. The nested reader has its own error, which is
    // returned as it stands; a value that is not an object fails there with "expected struct
    // Options".
    if (const Json* o = r.member("options"); r.ok() && o && !o->is_null()) {
        auto options = read_options(*o);
        if (!options) return Error{options.error()};
        job.options = std::move(options.value());
    }
    if (!r.ok()) return Error{r.error()};
    return job;
}

template <typename T>
Json opt(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}
}  // namespace

Result<Job> parse_job(std::string_view text) {
    auto j = parse_file_json(text, "the job file is not JSON");
    if (!j) return Error{j.error()};
    return read_job(j.value());
}

std::optional<std::string> job_version_refusal(std::uint32_t version) {
    if (version <= kJobVersion) return std::nullopt;
    return "the job is version " + std::to_string(version) + "; this app reads up to " +
           std::to_string(kJobVersion);
}

Json job_to_json(const Job& job) {
    Json options = Json::object();
    options["pages"] = opt(job.options.pages);
    options["paper"] = opt(job.options.paper);
    options["backgrounds"] = opt(job.options.backgrounds);
    options["notes"] = job.options.notes;
    options["sheet"] = opt(job.options.sheet);
    Json out = Json::object();
    out["version"] = job.version;
    out["input"] = job.input;
    out["output"] = job.output;
    out["from"] = format_id(job.from);
    out["to"] = format_id(job.to);
    out["overwrite"] = job.overwrite;
    out["hidden_window"] = job.hidden_window;
    out["options"] = std::move(options);
    return out;
}

// The replace handler matters: the default one throws on bytes that are not UTF-8.
std::string job_text(const Job& job) {
    // A path that is not UTF-8 cannot be a JSON string; its bad bytes become
    // U+FFFD as the converter's text of a path does.
    return job_to_json(job).dump(-1, ' ', false, Json::error_handler_t::replace);
}

Result<std::monostate> write_job_file(const std::string& path, const Job& job) {
    std::string text = job_text(job);
    // O_NOFOLLOW makes the open fail when the last component of the path is a symlink. The mode
    // 0600 counts only for a newly created file; an existing one keeps its own.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Error{std::strerror(errno)};
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from `done`; a call interrupted
    // by a signal is repeated.
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, because close may change errno.
            int e = errno;
            ::close(fd);
            return Error{std::strerror(e)};
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (::close(fd) != 0) return Error{std::strerror(errno)};
    return std::monostate{};
}

}  // namespace job_protocol
