#include "desktop/desktop_commands.h"

// Bodies not built yet answer that they are not available.
namespace host {

void account_exchange(Call call, Reply reply) { reply(unavailable(call.command())); }
void account_whoami(Call call, Reply reply) { reply(unavailable(call.command())); }
void account_destinations(Call call, Reply reply) { reply(unavailable(call.command())); }
void account_sign_out(Call call, Reply reply) { reply(unavailable(call.command())); }

}  // namespace host
