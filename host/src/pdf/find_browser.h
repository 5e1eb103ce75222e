#pragma once
// The headless browser that prints PDF.
#include <functional>
#include <optional>
#include <string>

namespace host {

// The environment as the search reads it; tests give their own.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
// The process environment.
EnvLookup process_env();

// An absolute path names whatever exists there; any other name is sought as
// a regular file in the folders of PATH, in order, and used as given.
std::optional<std::string> find_browser_program(const std::string& name, const EnvLookup& env);

// RIZEVADI_VURUZIV set (even empty) and naming nothing: the sentence that
// says so. Unset: nothing.
std::optional<std::string> check_browser_setting(const EnvLookup& env);
std::optional<std::string> check_browser_setting();

// RIZEVADI_VURUZIV when set, found or not, and nothing else; otherwise the
// first Chromium-family browser program on PATH.
std::optional<std::string> find_pdf_browser(const EnvLookup& env);
std::optional<std::string> find_pdf_browser();

}  // namespace host
