#pragma once
// The running import's progress, kept by the import library: its stage text
// behind a mutex and the cancel flag, set by cancel_import without a lock.
#include <string>

#include "lib/call.h"

namespace host {

// Clears the cancel flag and the stage; the import calls it when it starts.
void begin_import();
void set_import_stage(const std::string& stage);
std::string current_import_stage();
// Readers of a running import look at this between their steps.
bool import_cancelled();
void request_import_cancel();

Answer import_stage(Call& call);
Answer cancel_import(Call& call);

}  // namespace host
