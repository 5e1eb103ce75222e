#pragma once
// Document lifecycle: file dialogs, the launch document, the own format and Excel files, and plain text files. Every command that touches a file tests Allowed first.
#include "lib/call.h"

namespace host {

void pick_file(Call call, Reply reply);
void pick_save(Call call, Reply reply);
Answer launch_document(Call& call);
Answer choose_recent(Call& call);
Answer read_text(Call& call);
Answer write_text(Call& call);
Answer copy_web_mark(Call& call);
void open_document(Call call, Reply reply);
Answer save_document(Call& call);
void import_xlsx(Call call, Reply reply);
Answer export_xlsx(Call& call);

// The current UTC time as "%Y-%m-%dT%H:%M:%SZ".
std::string utc_now_text();
Answer now_iso(Call& call);

}  // namespace host
