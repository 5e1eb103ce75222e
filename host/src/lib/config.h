#pragma once
// The shell's configuration, fixed at build time.
#include <span>
#include <string>
#include <vector>

#include "page/page_table.h"

namespace host {

struct WindowConfig {
    std::string label = "main";
    std::string url = "index.html";
    std::string title = "QiroSheet";
    int width = 1360, height = 860;          // inner size, logical pixels
    int min_width = 720, min_height = 480;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool focused = true, focusable = true, visible = true, decorations = true;
    bool drag_drop = true;
    bool centred = false, fullscreen = false, transparent = false, maximized = false;
    bool always_on_top = false, always_on_bottom = false, all_workspaces = false;
    bool content_protected = false, skip_taskbar = false;
};

struct UpdaterConfig {
    std::string endpoint;
    std::string windows_install_mode;
    std::string public_key;  // base64 of the two-line key file
};

struct ShellConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    std::string csp;
    std::vector<std::string> permissions;
    UpdaterConfig updater;
    std::string account_site;  // the built-in account site
    std::span<const PageFile> pages;
};

// The content security policy of the page.
extern const char kContentSecurityPolicy[];

// `pages` is the page file table compiled into the program.
ShellConfig build_config(std::span<const PageFile> pages);

// Makes every window hidden, unfocused and off the taskbar (a hidden
// conversion). Each page's address then ends in "?convert", which tells the
// page at its first script that nobody sees it, so it lays out no editor
// around the sheet.
void hide_windows(ShellConfig& config);

}  // namespace host
