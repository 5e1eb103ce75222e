#include "desktop/desktop_commands.h"

// Bodies not built yet answer that they are not available.
namespace host {

Answer reveal_in_folder(Call& call) { return unavailable(call.command()); }
Answer about_info(Call& call) { return unavailable(call.command()); }
Answer package_managed(Call& call) { return unavailable(call.command()); }

}  // namespace host
