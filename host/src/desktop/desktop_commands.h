#pragma once
// Desktop services: file watching, settings, reveal in folder, the browser, about, updates, the user name, names in documents and the account client.
#include "lib/call.h"

namespace host {

Answer file_watch(Call& call);
Answer file_unwatch(Call& call);
Answer file_check(Call& call);
Answer file_keep(Call& call);
void reveal_in_folder(Call call, Reply reply);
Answer get_setting(Call& call);
void set_setting(Call call, Reply reply);
Answer open_in_browser(Call& call);
Answer about_info(Call& call);
Answer package_managed(Call& call);
Answer system_user_name(Call& call);
Answer name_in_documents_get(Call& call);
Answer name_in_documents_set(Call& call);
Answer name_in_documents_preview(Call& call);
void account_signed_in(Call call, Reply reply);
void account_exchange(Call call, Reply reply);
void account_whoami(Call call, Reply reply);
void account_destinations(Call call, Reply reply);
void account_sign_out(Call call, Reply reply);

}  // namespace host
