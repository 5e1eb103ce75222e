/*
 * Turns the events of relationship and person parts into lookup data. The per-event readers react
 * to one element's start event and write into a container the caller passes in, so any event loop
 * can drive them. rels_with_type and comment_rels do so over the relationship part of `owner`,
 * resolving targets against that owner. An entry without an attribute it needs is skipped
 * silently.
 */
#include "xlsx_package/relationships.h"

#include "xlsx_package/attributes.h"
#include "xml/tokenizer.h"

namespace qiro::xlsx {

namespace {

bool ends_with(std::string_view s, std::string_view tail) {
    // The size test must come first, as the subtraction would wrap for a text shorter than the
    // tail.
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool is_start_of(const part_event& ev, std::string_view local) {
    return ev.what == part_event::kind::start && xml::local_name(ev.name) == local;
}

}  // namespace

void rels_event(rel_map& rels, const part_event& ev) {
    if (!is_start_of(ev, "Relationship")) return;
    auto id = attr_value(ev.attrs, "Id");
    auto target = attr_value(ev.attrs, "Target");
    // The target is stored as written, not resolved against an owner as in the readers below. When
    // an Id repeats, the later target wins.
    if (id && target) rels[*id] = std::move(*target);
}

void read_rels_with_types(std::string_view owner, std::string_view suffix,
                          std::vector<std::string>& out, const part_event& ev) {
    if (!is_start_of(ev, "Relationship")) return;
    std::string type = attr_value(ev.attrs, "Type").value_or("");
    if (!ends_with(type, suffix)) return;
    auto target = attr_value(ev.attrs, "Target");
    if (!target) return;
    out.push_back(import::resolve_part_target(owner, *target));
}

void read_comment_rels(std::string_view owner, comment_parts& out, const part_event& ev) {
    if (!is_start_of(ev, "Relationship")) return;
    auto type = attr_value(ev.attrs, "Type");
    auto target = attr_value(ev.attrs, "Target");
    // The shorter suffix below, "/comments", has 9 characters, so a type of 8 or fewer can match
    // neither.
    if (!type || !target || type->size() <= 8) return;
    if (ends_with(*type, "/comments"))
        out.legacy = import::resolve_part_target(owner, *target);
    else if (ends_with(*type, "/threadedComment"))
        out.threaded = import::resolve_part_target(owner, *target);
}

std::vector<std::string> rels_with_type(const zip::package& pkg, std::string_view owner,
                                        std::string_view suffix) {
    std::vector<std::string> out;
    import::read_part_events(pkg, import::rels_part_path(owner), [&](const part_event& ev) {
        read_rels_with_types(owner, suffix, out, ev);
    });
    return out;
}

comment_parts comment_rels(const zip::package& pkg, std::string_view owner) {
    comment_parts out;
    import::read_part_events(pkg, import::rels_part_path(owner),
                             [&](const part_event& ev) { read_comment_rels(owner, out, ev); });
    return out;
}

void read_persons(persons_list& persons, const part_event& ev) {
    if (!is_start_of(ev, "person")) return;
    auto id = attr_value(ev.attrs, "id");
    auto name = attr_value(ev.attrs, "displayName");
    if (id && name) persons.insert_or_assign(std::move(*id), std::move(*name));
}

const persons_list& persons_once::get(const zip::package& pkg) {
    if (!read_) {
        // Set before the read, so a part that is missing or stops early is not tried again. Later
        // calls return the same list whatever package they pass.
        read_ = true;
        import::read_part_events(pkg, persons_part,
                                 [&](const part_event& ev) { read_persons(list_, ev); });
    }
    return list_;
}

}  // namespace qiro::xlsx
