#include "lifecycle/lifecycle_commands.h"

// Bodies not built yet answer that they are not available.
namespace host {

void import_xlsx(Call call, Reply reply) { reply(unavailable(call.command())); }

}  // namespace host
