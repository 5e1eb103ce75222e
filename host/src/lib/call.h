#pragma once
// One command call as its body receives it: the page arguments already read
// and checked against the command's row, and the shell values it asked for.
#include <any>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/answer.h"
#include "lib/app.h"
#include "lib/json.h"
#include "lib/runtime.h"
#include "lib/state.h"
#include "lib/uploads.h"

namespace host {

// Everything the shell hands to commands. A null member is a state that was
// not registered; the dispatcher refuses commands that need it.
struct Shell {
    App* app = nullptr;
    Runtime* runtime = nullptr;
    ConvertState* convert = nullptr;
    Allowed* allowed = nullptr;
    WatchState* watch = nullptr;
    Held* held = nullptr;
    Uploads* uploads = nullptr;  // texts the page sent ahead through its scheme
};

class Call {
public:
    Call(std::string command, Shell shell) : command_(std::move(command)), shell_(shell) {}

    const std::string& command() const { return command_; }

    // Page arguments by key, as the command's row declares them. Asking for a
    // key the row does not declare, or with another type, is a programming
    // mistake and throws.
    const std::string& text(const std::string& key) const;
    std::optional<std::string> opt_text(const std::string& key) const;
    bool boolean(const std::string& key) const;
    std::optional<bool> opt_boolean(const std::string& key) const;
    double number(const std::string& key) const;
    const std::vector<std::string>& texts(const std::string& key) const;
    const std::map<std::string, std::string>& text_map(const std::string& key) const;
    const Json& value(const std::string& key) const;
    template <typename T>
    const T& record(const std::string& key) const {
        return std::any_cast<const T&>(args_.at(key));
    }
    // The record moved out of the call, for a body that changes it: a book
    // of a million cells is not copied.
    template <typename T>
    T take_record(const std::string& key) {
        return std::move(std::any_cast<T&>(args_.at(key)));
    }

    // Shell values; the dispatcher has checked that the row's ones exist.
    App& app() const { return *shell_.app; }
    Runtime& runtime() const { return *shell_.runtime; }
    ConvertState& convert() const { return *shell_.convert; }
    Allowed& allowed() const { return *shell_.allowed; }
    WatchState& watch() const { return *shell_.watch; }
    Held& held() const { return *shell_.held; }
    Uploads& uploads() const { return *shell_.uploads; }
    // Whether this call's window takes texts sent ahead (a stand-in shell may not).
    bool has_uploads() const { return shell_.uploads != nullptr; }
    // The texts one member of `uploads` names, taken out of the store even when
    // the member is no list of tokens, so that none stays behind; `good` says
    // whether it was one.
    Uploads::Taken take_uploads(const Json& tokens, bool& good) const {
        std::vector<std::string> list;
        good = tokens.is_array();
        if (good)
            for (const auto& t : tokens) {
                if (!t.is_string()) good = false;
                else list.push_back(t.get<std::string>());
            }
        return uploads().take(list);
    }

    // Filled by the dispatcher.
    void set_arg(const std::string& key, std::any value) { args_[key] = std::move(value); }
    bool has_arg(const std::string& key) const { return args_.count(key) != 0; }

private:
    std::string command_;
    Shell shell_;
    std::map<std::string, std::any> args_;  // absent optional arguments are not here
};

// The answer channel of one call: takes exactly one answer.
using Reply = std::function<void(Answer)>;

using SyncBody = Answer (*)(Call& call);
// An asynchronous body answers through `reply` when it is done, from any
// thread; the dispatcher brings the answer back to the main loop.
using AsyncBody = void (*)(Call call, Reply reply);

}  // namespace host
