#include "lifecycle/lifecycle_commands.h"

// Bodies not built yet answer that they are not available.
namespace host {

void pick_file(Call call, Reply reply) { reply(unavailable(call.command())); }
void pick_save(Call call, Reply reply) { reply(unavailable(call.command())); }
Answer launch_document(Call& call) { return unavailable(call.command()); }
Answer choose_recent(Call& call) { return unavailable(call.command()); }
Answer read_text(Call& call) { return unavailable(call.command()); }
Answer write_text(Call& call) { return unavailable(call.command()); }
Answer copy_web_mark(Call& call) { return unavailable(call.command()); }
void open_document(Call call, Reply reply) { reply(unavailable(call.command())); }
Answer save_document(Call& call) { return unavailable(call.command()); }
void import_xlsx(Call call, Reply reply) { reply(unavailable(call.command())); }
Answer export_xlsx(Call& call) { return unavailable(call.command()); }

}  // namespace host
