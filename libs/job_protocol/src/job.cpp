#include "job_protocol/job.h"

#include <algorithm>

#include "job_protocol/json_read.h"

namespace job_protocol {


bool is_format_id(std::string_view id) {
    return std::find(std::begin(kFormats), std::end(kFormats), id) != std::end(kFormats);
}

namespace {
Result<Options> read_options(const Json& j) {
    Options o;
    RecordReader r(j, "Options");
    r.opt_text("pages", o.pages);
    r.opt_text("paper", o.paper);
    r.boolean_or("backgrounds", o.backgrounds);
    r.boolean_or("notes", o.notes);
    r.opt_text("sheet", o.sheet);
    if (!r.ok()) return Error{r.error()};
    return o;
}
}  // namespace

Result<Job> read_job(const Json& j) {
    Job job;
    RecordReader r(j, "Job");
    r.u32_or("version", job.version);
    r.text("input", job.input);
    r.text("output", job.output);
    r.text("from", job.from);
    r.text("to", job.to);
    r.boolean_or("overwrite", job.overwrite);
    r.boolean_or("hidden_window", job.hidden_window);
    if (const Json* o = r.member("options"); r.ok() && o && !o->is_null()) {
        auto options = read_options(*o);
        if (!options) return Error{options.error()};
        job.options = std::move(options.value());
    }
    if (!r.ok()) return Error{r.error()};
    return job;
}

Result<Job> parse_job(std::string_view text) {
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) return Error{"the job file is not JSON"};
    return read_job(j);
}

namespace {
Json opt(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }
}  // namespace

Json job_to_json(const Job& job) {
    // Members in declared order.
    Json options = Json::object();
    options["pages"] = opt(job.options.pages);
    options["paper"] = opt(job.options.paper);
    options["backgrounds"] = job.options.backgrounds;
    options["notes"] = job.options.notes;
    options["sheet"] = opt(job.options.sheet);
    Json out = Json::object();
    out["version"] = job.version;
    out["input"] = job.input;
    out["output"] = job.output;
    out["from"] = job.from;
    out["to"] = job.to;
    out["overwrite"] = job.overwrite;
    out["hidden_window"] = job.hidden_window;
    out["options"] = options;
    return out;
}

}  // namespace job_protocol
