#pragma once
// The event handlers of docProps/core.xml (title, author, creation time)
// and docProps/custom.xml (custom properties of the simple kinds).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exchange/records.h"
#include "import_state/part_ops.h"

namespace qiro::xlsx_import {

struct core_props_state {
    std::string current;  // local name of the element last opened; empty once any closes
    std::string gathered;  // its text so far
    std::optional<std::string> title, author, created;
};

// Text of title, creator and created, stripped of white space at both ends;
// a repeated element's text is appended to the first.
void core_props_event(core_props_state& state, const import::part_event& ev);

inline constexpr size_t most_custom_props = 256;
inline constexpr size_t most_custom_name_chars = 255;
inline constexpr size_t most_custom_text_chars = 4096;

struct custom_props_state {
    bool open = false;  // a property is being read
    std::string name, kind, text;
    size_t text_chars = 0;  // held at most one past the limit
    std::vector<exchange::CustomProp> kept;  // [name, kind, value], at most 256
    uint32_t refused = 0;
};

// Keeps lpwstr (and lpstr, as lpwstr), i4, r8 and bool properties whose
// name and text fit; counts the others in `refused`.
void custom_props_event(custom_props_state& state, const import::part_event& ev);

}  // namespace qiro::xlsx_import
