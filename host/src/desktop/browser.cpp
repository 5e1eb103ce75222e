#include "desktop/browser.h"

#include <gio/gio.h>

#include <mutex>

#include <signin/site.h>

#include "lifecycle/document_identity.h"

namespace host {

namespace {

std::mutex launch_lock;
BrowserLaunch replaced;

// GIO's default handler for the address's scheme, given the address as one
// argument: no shell ever reads it.
std::optional<std::string> launch_default(const std::string& address) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) return std::nullopt;
    std::string why = error && error->message ? error->message : "no program opens web addresses";
    if (error) g_error_free(error);
    return why;
}

}  // namespace

void set_browser_launch(BrowserLaunch launch) {
    std::lock_guard<std::mutex> hold(launch_lock);
    replaced = std::move(launch);
}

std::optional<std::string> open_web_address(std::string_view url) {
    std::string address(trim_white(url));
    // Taken apart as the browser will read it: the host it reaches is the
    // one checked, never a userinfo dressed up as one.
    auto parts = qiro::signin::parse_web_address(address);
    bool secure = parts && !parts->has_userinfo &&
                  (parts->scheme == "https" ||
                   (parts->scheme == "http" && parts->host == "127.0.0.1" && parts->has_port));
    if (!secure) return std::string(kInsecureAddress);
    BrowserLaunch launch;
    {
        std::lock_guard<std::mutex> hold(launch_lock);
        launch = replaced;
    }
    auto failure = launch ? launch(address) : launch_default(address);
    if (failure) return "Could not open the browser: " + *failure;
    return std::nullopt;
}

}  // namespace host
