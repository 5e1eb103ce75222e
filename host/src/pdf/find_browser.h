#pragma once
// The headless browser that prints PDF.
#include <functional>
#include <optional>
#include <string>

namespace host {

// The override variable RIZEVADI_VURUZIV when it names a program, else the
// first Chromium-family browser on PATH.
std::optional<std::string> find_pdf_browser();

// The same search over a given environment, for tests.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> find_pdf_browser(const EnvLookup& env);

}  // namespace host
