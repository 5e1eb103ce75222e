#pragma once
// The integrated title bar.
#include "lib/call.h"

namespace host {

Answer titlebar_appearance(Call& call);
Answer titlebar_install(Call& call);
Answer titlebar_max_hovered(Call& call);
Answer titlebar_set_max_button(Call& call);

}  // namespace host
