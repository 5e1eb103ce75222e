#include "lib/dispatch.h"

#include <memory>

#include <job_protocol/json_read.h>

#include "lib/call_text.h"

namespace host {

using job_protocol::invalid_type;

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(reason);
}

std::string missing_key(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string not_found(std::string_view command) {
    return "command " + std::string(command) + " not found";
}

namespace {

bool shell_has(const Shell& s, Needs n) {
    switch (n) {
        case Needs::app: return s.app != nullptr;
        case Needs::window: return s.app != nullptr;
        case Needs::allowed: return s.allowed != nullptr;
        case Needs::watch: return s.watch != nullptr;
        case Needs::convert: return s.convert != nullptr;
        case Needs::held: return s.held != nullptr;
        case Needs::uploads: return s.uploads != nullptr;
    }
    return false;
}

// Converts one present, non-null-or-required member; answers the reason.
std::optional<std::string> read_arg(const ArgSpec& a, const Json& v, std::string_view text,
                                    Call& call) {
    switch (a.type) {
        case ArgType::text:
            if (!v.is_string()) return invalid_type(v, "a string");
            call.set_arg(a.key, v.get<std::string>());
            return std::nullopt;
        case ArgType::boolean:
            if (!v.is_boolean()) return invalid_type(v, "a boolean");
            call.set_arg(a.key, v.get<bool>());
            return std::nullopt;
        case ArgType::number:
            if (!v.is_number()) return invalid_type(v, "f64");
            call.set_arg(a.key, v.get<double>());
            return std::nullopt;
        case ArgType::texts: {
            if (!v.is_array()) return invalid_type(v, "a sequence");
            std::vector<std::string> list;
            list.reserve(v.size());
            for (const auto& e : v) {
                if (!e.is_string()) return invalid_type(e, "a string");
                list.push_back(e.get<std::string>());
            }
            call.set_arg(a.key, std::move(list));
            return std::nullopt;
        }
        case ArgType::text_map: {
            if (!v.is_object()) return invalid_type(v, "a map");
            std::map<std::string, std::string> map;
            for (const auto& [k, e] : v.items()) {
                if (!e.is_string()) return invalid_type(e, "a string");
                map[k] = e.get<std::string>();
            }
            call.set_arg(a.key, std::move(map));
            return std::nullopt;
        }
        case ArgType::any:
            call.set_arg(a.key, v);
            return std::nullopt;
        case ArgType::record: {
            std::any out;
            if (auto why = a.read(v, out)) return why;
            call.set_arg(a.key, std::move(out));
            return std::nullopt;
        }
        case ArgType::raw_record: {
            std::any out;
            if (auto why = a.read_text(text, out)) return why;
            call.set_arg(a.key, std::move(out));
            return std::nullopt;
        }
    }
    return std::string("unknown argument type");
}

}  // namespace

std::optional<std::string> take_parameters(const CommandSpec& spec, const Json& args, Call& call,
                                           const Shell& shell, std::string_view text) {
    for (Needs n : spec.shell) {
        if (!shell_has(shell, n))
            return "state `" + std::string(needs_key(n)) + "` for command `" + spec.name +
                   "` is not registered; it must be registered before the command is used";
    }
    for (const ArgSpec& a : spec.args) {
        const Json* v = nullptr;
        if (args.is_object()) {
            auto it = args.find(a.key);
            if (it != args.end()) v = &*it;
        }
        if (a.optional && (!v || v->is_null())) continue;
        if (a.unless && !v && args.is_object() && args.contains(a.unless)) continue;
        if (!v) return invalid_args(a.key, spec.name, missing_key(spec.name, a.key));
        if (auto why = read_arg(a, *v, text, call)) return invalid_args(a.key, spec.name, *why);
    }
    return std::nullopt;
}

namespace {

// A body that throws has failed; its message is the call's failure.
Answer run_sync(const CommandSpec& spec, Call& call) {
    try {
        return spec.sync(call);
    } catch (const std::exception& e) {
        return Answer::fail(e.what());
    }
}

}  // namespace

namespace {

bool run_call(const CommandSpec* spec, const Json& args, std::string_view text, const Shell& shell,
              Reply reply) {
    Call call(spec->name, shell);
    if (spec->runs == Runs::main) {
        if (auto failure = take_parameters(*spec, args, call, shell, text)) {
            reply(Answer::fail(*failure));
            return true;
        }
        reply(run_sync(*spec, call));
        return true;
    }
    // Asynchronous: answered once, later, on the main loop, whichever thread
    // the body finishes on.
    Runtime* rt = shell.runtime;
    auto shared = std::make_shared<Reply>(std::move(reply));
    Reply once = [rt, shared](Answer a) {
        if (!*shared) return;
        Reply r = std::move(*shared);
        *shared = nullptr;
        rt->on_main([r = std::move(r), a = std::move(a)]() mutable { r(std::move(a)); });
    };
    auto failure = take_parameters(*spec, args, call, shell, text);
    if (failure) {
        once(Answer::fail(*failure));
        return true;
    }
    if (spec->runs == Runs::serial) {
        rt->serial([spec, call = std::move(call), once]() mutable { once(run_sync(*spec, call)); });
        return true;
    }
    rt->on_main([spec, call = std::move(call), once]() mutable {
        try {
            spec->async(std::move(call), once);
        } catch (const std::exception& e) {
            once(Answer::fail(e.what()));
        }
    });
    return true;
}

}  // namespace

bool invoke_handler(std::string_view name, const Json& args, const Shell& shell, Reply reply) {
    const CommandSpec* spec = find_command(name);
    if (!spec) return false;
    // A caller holding a tree still reaches a row that reads from text.
    std::string text = reads_text(*spec) ? args.dump() : std::string();
    return run_call(spec, args, text, shell, std::move(reply));
}

std::optional<bool> invoke_text(std::string_view name, std::string_view args, const Shell& shell,
                                Reply reply) {
    const CommandSpec* spec = find_command(name);
    if (!spec) return false;
    // The members read from the text stand in the tree as a mark, so that a
    // missing or null one is told apart as for any other argument; the other
    // members are small and parsed each on its own.
    Json rest = args.empty() ? Json::object() : Json();
    if (auto members = object_members(args)) {
        rest = Json::object();
        for (const TextMember& m : *members) {
            const ArgSpec* raw = nullptr;
            for (const ArgSpec& a : spec->args)
                if (a.type == ArgType::raw_record && m.key == a.key) raw = &a;
            if (raw) {
                rest[m.key] = m.value == "null" ? Json() : Json(true);
                continue;
            }
            Json v = Json::parse(m.value, nullptr, false);
            if (v.is_discarded()) return std::nullopt;
            rest[m.key] = std::move(v);
        }
    } else if (!args.empty()) {
        rest = Json::parse(args, nullptr, false);
        if (rest.is_discarded()) return std::nullopt;
    }
    return run_call(spec, rest, args, shell, std::move(reply));
}

}  // namespace host
