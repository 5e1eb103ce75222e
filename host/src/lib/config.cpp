/*
 * Builds the shell's settings from constants and the page table it is given. build_config yields
 * one window with the default WindowConfig values; hide_windows then alters a finished
 * configuration in place, so it has to run before the windows are made from it.
 */
#include "lib/config.h"

namespace host {

// Script must come from the page's own files, while inline styles are allowed. Any further host
// the page fetches from has to be listed under connect-src.
const char kContentSecurityPolicy[] =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; "
    "connect-src 'self' ipc: http://ipc.localhost https://qirooffice.org";

ShellConfig build_config(std::span<const PageFile> pages) {
    ShellConfig c;
    c.product_name = "QiroSheet";
    c.version = "0.8.0";
    c.identifier = "org.qirooffice.sheet";
    c.windows.push_back(WindowConfig{});
    c.csp = kContentSecurityPolicy;
    c.permissions = {
        "core:default",
        "core:window:allow-close",
        "core:window:allow-destroy",
        "core:window:allow-minimize",
        "core:window:allow-set-background-color",
        "core:window:allow-set-title",
        "core:window:allow-start-dragging",
        "core:window:allow-start-resize-dragging",
        "core:window:allow-toggle-maximize",
        "dialog:allow-message",
        "dialog:allow-open",
        "dialog:allow-save",
        "process:allow-exit",
        "process:allow-restart",
        "updater:allow-check",
        "updater:allow-download",
        "updater:allow-install",
        "updater:allow-download-and-install",
    };
    // The double-braced parts stay literal text here.
    c.updater.endpoint =
        "https://updates.qirooffice.org/updates/qirosheet/{{target}}/{{arch}}/{{current_version}}";
    c.updater.windows_install_mode = "passive";
    // The two-line key file (comment line, then the key), as base64.
    c.updater.public_key =
        "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNTFBMEMzRTI3RDVGMTlCOApSV1M0R1Y5OTQ4T2dVZGpzN1JxazZOL0xaMFl2UXk5bUZXdEszYlowZElxN2hId3EwcE0zalgyYwo=";
    c.account_site = "https://qirooffice.org";
    // Only a view is stored, so the table must outlive the configuration.
    c.pages = pages;
    return c;
}

void hide_windows(ShellConfig& config) {
    for (auto& w : config.windows) {
        w.focused = false;
        w.visible = false;
        w.skip_taskbar = true;
        // "index.html" becomes "index.html?convert"; an address that already has a query is left
        // alone, so a second call adds nothing.
        if (w.url.find('?') == std::string::npos) w.url += "?convert";
    }
}

}  // namespace host
