#pragma once
// Recovery copies of unsaved work and their locks (Held).
#include "lib/call.h"

namespace host {

// The copy's cells text (`html`) and any furniture member come in the call,
// or were sent ahead through the page's scheme and are named by their parts'
// tokens in `uploads` ({"html": [...], "kept": [...]}), taken once.
Answer write_recovery(Call& call);
Answer read_recovery(Call& call);
Answer clear_recovery(Call& call);

}  // namespace host
