#pragma once
// A shell without a display: the main loop is a queue the test drains.
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "lib/call.h"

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
    Shell shell() {
        return Shell{&app, &runtime, &convert, &allowed, &watch, &held};
    }
};

// One call's answer as the page would see it.
struct Seen {
    bool answered = false;
    bool ok = false;
    std::string text;  // JSON text or failure sentence
};

}  // namespace host::testing
