#pragma once
// The application handle as command bodies see it. The shell implements it
// over GTK and WebKit; tests implement it with plain records.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json.h"

namespace host {

// One open or save dialog as the lifecycle commands ask for it.
struct FileDialog {
    bool save = false;
    std::optional<std::string> folder;  // where it starts; none: the system's choice
    std::string label;                  // the one filter's name
    std::vector<std::string> extensions;
    std::optional<std::string> suggested;  // the proposed file name (save)
};

// What the person did: a chosen path (bytes as the file system has them),
// nothing for cancel, or the dialog service's own failure.
struct DialogOutcome {
    std::optional<std::string> path;
    std::optional<std::string> failure;
};

// What the title-bar commands need to know of the window and the desktop.
struct CaptionFacts {
    bool integrated = false;   // the window was made without the system frame
    bool see_through = false;  // composited, with a visual whose corners can be clear
    std::string theme;         // the toolkit's theme name
    std::string desktop;       // XDG_CURRENT_DESKTOP
    std::string layout;        // the toolkit's decoration layout
    // "minimise", "maximise", "restore", "close" to PNG bytes; a missing
    // icon has no entry.
    std::map<std::string, std::string> icons;
};

class App {
public:
    virtual ~App() = default;
    // Sends an event to the page ("file-changed" with {id, change}).
    virtual void emit(std::string_view event, const Json& payload) = 0;
    // Ends the process at once with `status` (convert_done).
    virtual void exit_process(int status) = 0;
    // The native window of the caller, for the title bar commands; null
    // outside the shell.
    virtual void* native_window() { return nullptr; }
    // The web-view library's version as "major.minor.micro"; empty outside
    // the shell.
    virtual std::string shell_version() const { return ""; }
    // The caption's facts, the icons only when asked for; outside the shell
    // a plain window on no desktop.
    virtual CaptionFacts caption_facts(bool /*icons*/) { return {}; }
    // Shows the system's file dialog and calls `done` once, on the main loop,
    // when the person has answered; the caller goes on at once.
    virtual void show_file_dialog(const FileDialog&, std::function<void(DialogOutcome)> done) {
        done(DialogOutcome{std::nullopt, std::string("there is no file dialog without a window")});
    }
};

}  // namespace host
