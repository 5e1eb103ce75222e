#pragma once
// A shell without a display: the main loop is a queue the test drains.
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "lib/call.h"
#include "lib/dispatch.h"

namespace host::testing {

struct FakeApp : App {
    std::vector<std::pair<std::string, Json>> events;
    std::optional<int> exit_status;
    CaptionFacts caption;  // what the shell would learn of its window
    void emit(std::string_view event, const Json& payload) override {
        events.emplace_back(std::string(event), payload);
    }
    void exit_process(int status) override { exit_status = status; }
    CaptionFacts caption_facts(bool icons) override {
        CaptionFacts f = caption;
        if (!icons) f.icons.clear();
        return f;
    }
};

struct QueueRuntime : Runtime {
    std::deque<std::function<void()>> main;
    void on_main(std::function<void()> task) override { main.push_back(std::move(task)); }
    void blocking(std::function<void()> task) override { main.push_back(std::move(task)); }
    void serial(std::function<void()> task) override { main.push_back(std::move(task)); }
    void drain() {
        while (!main.empty()) {
            auto t = std::move(main.front());
            main.pop_front();
            t();
        }
    }
};

struct FakeShell {
    FakeApp app;
    QueueRuntime runtime;
    ConvertState convert;
    Allowed allowed;
    WatchState watch;
    Held held;
    Uploads uploads;
    Shell shell() {
        return Shell{&app, &runtime, &convert, &allowed, &watch, &held, &uploads};
    }
};

// One call's answer as the page would see it.
struct Seen {
    bool answered = false;
    bool ok = false;
    std::string text;  // JSON text or failure sentence
};

// Calls one command through the dispatcher and drains the main loop; answers
// what the page got ("<not handled>" for a name no row has, "<answered twice>"
// for a body that answered more than once).
inline Seen dispatch_call(FakeShell& fs, const std::string& name, const Json& args = Json::object(),
                          const Shell* shell = nullptr) {
    Seen seen;
    bool twice = false;
    bool handled = invoke_handler(name, args, shell ? *shell : fs.shell(), [&](Answer a) {
        if (seen.answered) twice = true;
        seen.answered = true;
        seen.ok = a.ok();
        seen.text = a.ok() ? *a.text() : a.failure();
    });
    fs.runtime.drain();
    if (!handled) seen.text = "<not handled>";
    if (twice) seen.text = "<answered twice>";
    return seen;
}

}  // namespace host::testing
