#pragma once
// The application handle as command bodies see it. The shell implements it
// over GTK and WebKit; tests implement it with plain records.
#include <string>
#include <string_view>

#include "lib/json.h"

namespace host {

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
};

}  // namespace host
