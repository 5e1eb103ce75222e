#pragma once
// Showing a file in the system's file manager: the file manager's own
// ShowItems call on the session bus, else the folder opened by xdg-open.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

inline constexpr const char* kRevealRefused =
    "QiroSheet did not open or choose that file in this window, so it will not show it.";

// How long the file manager may take to answer ShowItems.
inline constexpr int kShowItemsTimeoutMs = 10000;

// One way of showing the file: its program's name (for the failure
// sentence) and whether it worked.
struct RevealAttempt {
    std::string program;
    std::function<bool()> run;
};

// "file://" and the path's bytes, every byte but ASCII letters, digits and
// "-._~/" percent-encoded in upper case.
std::string file_uri(std::string_view path);

// The folder holding the path, "/" when it has none.
std::string parent_folder(const std::string& path);

// The path's checks, then the attempts in order until one works; the
// failure sentence otherwise.
std::optional<std::string> reveal_in_folder_impl(const std::string& path, const std::vector<RevealAttempt>& attempts);

// ShowItems with the one URI on the bus at `bus_address`, answered within
// `timeout_ms`.
bool show_items(const std::string& bus_address, const std::string& uri, int timeout_ms);

// Runs the program found on PATH with these arguments, no shell and every
// standard stream to nothing, and waits: true when it ended with status 0.
bool run_and_wait(const std::vector<std::string>& argv);

// This system's attempts: ShowItems on the bus at `bus_address` (none:
// skipped), then xdg-open on the folder.
std::vector<RevealAttempt> linux_attempts(const std::string& path, const std::optional<std::string>& bus_address,
                                          int timeout_ms = kShowItemsTimeoutMs);

// The session bus's address, none when there is no session bus.
std::optional<std::string> session_bus_address();

// reveal_in_folder_impl with this system's attempts on the session bus.
std::optional<std::string> reveal_file(const std::string& path);

}  // namespace host
