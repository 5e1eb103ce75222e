#include "desktop/desktop_commands.h"

// Bodies not built yet answer that they are not available.
namespace host {

Answer reveal_in_folder(Call& call) { return unavailable(call.command()); }
Answer about_info(Call& call) { return unavailable(call.command()); }
Answer package_managed(Call& call) { return unavailable(call.command()); }
void account_exchange(Call call, Reply reply) { reply(unavailable(call.command())); }
void account_whoami(Call call, Reply reply) { reply(unavailable(call.command())); }
void account_destinations(Call call, Reply reply) { reply(unavailable(call.command())); }
void account_sign_out(Call call, Reply reply) { reply(unavailable(call.command())); }

}  // namespace host
