#include "job_protocol/outcome.h"

namespace job_protocol {

namespace {
Result<Note> read_note(const Json& j) {
    Note n;
    RecordReader r(j, "Note");
    r.text("kind", n.kind);
    r.text("what", n.what);
    if (!r.ok()) return Error{r.error()};
    return n;
}
}  // namespace

Result<Outcome> read_outcome(const Json& j) {
    Outcome o;
    RecordReader r(j, "Outcome");
    r.boolean("ok", o.ok);
    r.u32_or("pages", o.pages);
    if (const Json* notes = r.member("notes"); r.ok() && notes) {
        if (!notes->is_array()) return Error{invalid_type(*notes, "a sequence")};
        for (const auto& n : *notes) {
            auto note = read_note(n);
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

Result<Outcome> parse_outcome(std::string_view text) {
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) return Error{"the result file is not JSON"};
    return read_outcome(j);
}

Json outcome_to_json(const Outcome& o) {
    Json notes = Json::array();
    for (const auto& n : o.notes) notes.push_back(Json{{"kind", n.kind}, {"what", n.what}});
    Json out = Json::object();
    out["ok"] = o.ok;
    out["pages"] = o.pages;
    out["notes"] = std::move(notes);
    out["error"] = o.error ? Json(*o.error) : Json(nullptr);
    out["code"] = o.code ? Json(*o.code) : Json(nullptr);
    out["outputs"] = o.outputs;
    return out;
}

Outcome failed_outcome(std::string error, std::string code) {
    Outcome o;
    o.ok = false;
    o.error = std::move(error);
    o.code = std::move(code);
    return o;
}

}  // namespace job_protocol
