#pragma once
#include "lib/call.h"

namespace host {

// titlebar_default and can_update_in_place: in this build the integrated
// title bar is the default and the program may be replaced in place.
Answer answer_true(Call& call);

}  // namespace host
