// The page's commands over names in documents, the system's user name and
// the browser.
#include "desktop/browser.h"
#include "desktop/desktop_commands.h"
#include "lifecycle/document_identity.h"

namespace host {

namespace {

Json name_or_null(const std::optional<std::string>& name) {
    return name ? Json(*name) : Json(nullptr);
}

}  // namespace

Answer name_in_documents_get(Call&) { return Answer::value(Json(read_name_in_documents())); }

Answer name_in_documents_set(Call& call) {
    if (auto err = write_name_in_documents(call.boolean("on"))) return Answer::fail(*err);
    return Answer::null();
}

// The name the next save would record with the switch on, whatever it is now.
Answer name_in_documents_preview(Call&) {
    return Answer::value(name_or_null(author_name(true, account_name_from_settings())));
}

Answer system_user_name(Call&) {
    auto name = display_user_name();
    if (!name) name = login_name();
    return Answer::value(name_or_null(name));
}

Answer open_in_browser(Call& call) {
    if (auto err = open_web_address(call.text("url"))) return Answer::fail(*err);
    return Answer::null();
}

}  // namespace host
