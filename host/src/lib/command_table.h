#pragma once
// The table of the page's host commands: for each name, where its body runs,
// the shell values it takes, its page arguments and its body.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/call.h"

namespace host {

// main: a body run on the main loop; serial: a body run on the serial worker,
// in call order, answered on the main loop; async: a body that answers later.
enum class Runs { main, serial, async };

enum class ArgType {
    text,
    boolean,
    number,     // double precision
    texts,      // list of texts
    text_map,   // JSON object of text members
    any,        // any JSON value
    record,     // read by the row's record reader
    raw_record, // read by the row's reader from the arguments' own text
};

// Reads a record argument into `out`; answers the reader's reason on failure.
using RecordRead = std::optional<std::string> (*)(const Json& j, std::any& out);
// Reads a record argument from the raw text of the whole arguments object,
// so a large record crosses into the host without a tree being built of it.
using TextRead = std::optional<std::string> (*)(std::string_view args, std::any& out);

struct ArgSpec {
    const char* key;
    ArgType type;
    bool optional = false;
    RecordRead read = nullptr;
    TextRead read_text = nullptr;
    // A required argument that may be left out when this other one is given.
    const char* unless = nullptr;
};

// Shell values, with the keys used in failure texts.
enum class Needs { app, window, allowed, watch, convert, held, uploads };
const char* needs_key(Needs n);

struct CommandSpec {
    const char* name;
    Runs runs;
    std::vector<Needs> shell;
    std::vector<ArgSpec> args;
    SyncBody sync = nullptr;
    AsyncBody async = nullptr;
};

std::span<const CommandSpec> command_table();
// True for a row with an argument read from the arguments' text.
bool reads_text(const CommandSpec& spec);
// Exact, case-sensitive lookup; null for a name the table does not hold.
const CommandSpec* find_command(std::string_view name);

}  // namespace host
