#pragma once
// Recovery copies of unsaved work and their locks (Held).
#include "lib/call.h"

namespace host {

Answer write_recovery(Call& call);
Answer read_recovery(Call& call);
Answer clear_recovery(Call& call);

}  // namespace host
