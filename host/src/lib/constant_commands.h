#pragma once
#include "lib/call.h"

namespace host {

// can_update_in_place: in this build the program may be replaced in place.
Answer answer_true(Call& call);

}  // namespace host
