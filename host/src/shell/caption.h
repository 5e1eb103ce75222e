#pragma once
// The window under the integrated caption: made without the system frame,
// moved, resized, minimised and maximised for the page, and what the
// title-bar commands learn of it.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "lib/app.h"

namespace host {

struct CaptionWindow {
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    bool integrated = false;
    bool see_through = false;
    // The last press on the web view, while its button is down.
    struct Press {
        guint button;
        double x_root, y_root;
        guint32 time;
    };
    std::optional<Press> press;
    int width = -1, height = -1;  // the view's last size told to the page
    std::optional<std::map<std::string, std::string>> icons;  // loaded at the first ask
    std::function<void(std::string_view, const Json&)> emit;
};

// Before the window is shown: the frame, and clear corners on a composited
// screen. `integrated` false leaves the system frame.
void caption_prepare(CaptionWindow& c, GtkWindow* window, WebKitWebView* view, bool integrated);
// Connects the presses, the state and the size to the page's events.
void caption_hook(CaptionWindow& c);
// The page's window operations; false for an op that is not one of them.
bool caption_op(CaptionWindow& c, const std::string& op);
CaptionFacts caption_facts(CaptionWindow& c, bool icons);

}  // namespace host
