#include "recovery/recovery_commands.h"

// Bodies not built yet answer that they are not available.
namespace host {

Answer write_recovery(Call& call) { return unavailable(call.command()); }
Answer read_recovery(Call& call) { return unavailable(call.command()); }
Answer clear_recovery(Call& call) { return unavailable(call.command()); }

}  // namespace host
