#pragma once
// The desktop shell over GTK 3 and WebKitGTK: the window "main", its web view,
// the page served from the page file table, and the command bridge.
#include <functional>
#include <string_view>

#include "lib/call.h"

namespace host {

// Extra commands answered before the table, for builds made to measure the
// bridge; the program itself passes none.
using ExtraHandler = std::function<bool(std::string_view name, const Json& args, const Shell& shell,
                                        Reply& reply)>;

// Process entry: runs the start sequence and the event loop; answers the exit
// status.
int run_program(int argc, char** argv, ExtraHandler extra = nullptr);

}  // namespace host
