#include "desktop/desktop_commands.h"

// Bodies not built yet answer that they are not available.
namespace host {

Answer reveal_in_folder(Call& call) { return unavailable(call.command()); }
Answer open_in_browser(Call& call) { return unavailable(call.command()); }
Answer about_info(Call& call) { return unavailable(call.command()); }
Answer package_managed(Call& call) { return unavailable(call.command()); }
Answer system_user_name(Call& call) { return unavailable(call.command()); }
Answer name_in_documents_get(Call& call) { return unavailable(call.command()); }
Answer name_in_documents_set(Call& call) { return unavailable(call.command()); }
Answer name_in_documents_preview(Call& call) { return unavailable(call.command()); }
void account_exchange(Call call, Reply reply) { reply(unavailable(call.command())); }
void account_whoami(Call call, Reply reply) { reply(unavailable(call.command())); }
void account_destinations(Call call, Reply reply) { reply(unavailable(call.command())); }
void account_sign_out(Call call, Reply reply) { reply(unavailable(call.command())); }

}  // namespace host
