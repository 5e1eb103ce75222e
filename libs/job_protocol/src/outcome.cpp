/*
 * Reads the JSON record of a finished job into an Outcome and writes an Outcome back as JSON. Both
 * public readers end in one internal read_outcome, whose flag decides whether a record must be an
 * object or may also be an array of its members in order. Failures come back as an Error value,
 * and text that does not parse stops before any field is read. Writing goes through
 * outcome_to_json, which outcome_text then dumps without line breaks.
 */
#include "job_protocol/outcome.h"

namespace job_protocol {

namespace {
Result<Note> read_note(const Json& j, bool objects_only) {
    Note n;
    RecordReader r(j, "Note", objects_only);
    r.text("kind", n.kind);
    r.text("what", n.what);
    if (!r.ok()) return Error{r.error()};
    return n;
}

Result<Outcome> read_outcome(const Json& j, bool objects_only) {
    Outcome o;
    RecordReader r(j, "Outcome", objects_only);
    r.boolean("ok", o.ok);
    r.opt_u32("pages", o.pages);
    // An earlier field's failure skips this block and is returned after the last field. Absent and
    // null notes both leave the list empty.
    if (const Json* notes = r.member("notes"); r.ok() && notes && !notes->is_null()) {
        if (!notes->is_array()) return Error{invalid_type(*notes, "a sequence")};
        for (const auto& n : *notes) {
            auto note = read_note(n, objects_only);
            if (!note) return Error{note.error()};
            o.notes.push_back(std::move(note.value()));
        }
    }
    r.opt_text("error", o.error);
    r.opt_text("code", o.code);
    r.texts_or("outputs", o.outputs);
    if (!r.ok()) return Error{r.error()};
    return o;
}

// An empty optional becomes null, so its key is still written.
template <typename T>
Json opt(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}
}  // namespace

Result<Outcome> read_outcome(const Json& j) { return read_outcome(j, false); }

Result<Outcome> parse_outcome(std::string_view text) {
    auto j = parse_file_json(text, "the result file is not JSON");
    if (!j) return Error{j.error()};
    return read_outcome(j.value(), true);
}

Json outcome_to_json(const Outcome& o) {
    Json notes = Json::array();
    for (const auto& n : o.notes) {
        Json note = Json::object();
        note["kind"] = n.kind;
        note["what"] = n.what;
        notes.push_back(std::move(note));
    }
    Json out = Json::object();
    out["ok"] = o.ok;
    out["pages"] = opt(o.pages);
    out["notes"] = std::move(notes);
    out["error"] = opt(o.error);
    out["code"] = opt(o.code);
    out["outputs"] = o.outputs;
    return out;
}

std::string outcome_text(const Outcome& o) {
    // A refusal's sentence may carry a path that is not UTF-8.
    return outcome_to_json(o).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// pages stays empty, so a failure is written with null and not with a count.
Outcome failed_outcome(std::string error, std::string code) {
    Outcome o;
    o.ok = false;
    o.error = std::move(error);
    o.code = std::move(code);
    return o;
}

}  // namespace job_protocol
