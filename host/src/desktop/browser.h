#pragma once
// Web addresses in the person's browser: only secure ones, and the local
// account callback.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace host {

inline constexpr const char* kInsecureAddress = "Only a secure web address can be opened";

// Starts the default handler of the address without waiting for it; the
// failure is the system's message.
using BrowserLaunch = std::function<std::optional<std::string>(const std::string& address)>;

// The address trimmed and checked, then launched; the refusal, or "Could not
// open the browser: " and the launch's message.
std::optional<std::string> open_web_address(std::string_view url);

// Replaces the launch (tests); an empty function puts GIO's back.
void set_browser_launch(BrowserLaunch launch);

}  // namespace host
