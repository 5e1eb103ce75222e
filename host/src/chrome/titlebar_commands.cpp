#include "chrome/titlebar_commands.h"

// Bodies not built yet answer that they are not available.
namespace host {

Answer titlebar_appearance(Call& call) { return unavailable(call.command()); }
Answer titlebar_install(Call& call) { return unavailable(call.command()); }
Answer titlebar_max_hovered(Call& call) { return unavailable(call.command()); }
Answer titlebar_set_max_button(Call& call) { return unavailable(call.command()); }

}  // namespace host
