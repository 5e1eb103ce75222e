#pragma once
// The host's single entry for the page's command calls.
#include <string>
#include <string_view>

#include "lib/call.h"
#include "lib/command_table.h"

namespace host {

// "invalid args `{key}` for command `{command}`: {reason}"
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);
// "command {command} missing required key {key}"
std::string missing_key(std::string_view command, std::string_view key);
// The failure for a name the table does not hold.
std::string not_found(std::string_view command);

// Reads the row's shell values and page arguments into `call`, in the row's
// order (shell values first); answers the first failure.
// `text` is the raw text of the arguments, which the row's text-read
// arguments are read from.
std::optional<std::string> take_parameters(const CommandSpec& spec, const Json& args, Call& call,
                                           const Shell& shell, std::string_view text = {});

// Handles one call: false, leaving `reply` untouched, for a name the table
// does not hold. A synchronous command has answered when this returns; an
// asynchronous one answers later on the main loop.
bool invoke_handler(std::string_view name, const Json& args, const Shell& shell, Reply reply);

// The same for a call given as the raw text of its arguments (empty for a
// call without any), as the message carried them: the row's text-read
// arguments are read from that text, and its other members are parsed one
// by one. None, leaving `reply` untouched, when a member is not JSON.
std::optional<bool> invoke_text(std::string_view name, std::string_view args, const Shell& shell,
                                Reply reply);

}  // namespace host
