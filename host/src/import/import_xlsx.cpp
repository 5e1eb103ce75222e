#include "import/import_xlsx.h"

#include "lifecycle/lifecycle_commands.h"
#include "recent/recent_store.h"
#include "xlsx_import/import_workbook.h"

namespace host {

void import_xlsx_command(Call call, Reply reply) {
    std::string path = call.text("path");
    bool large = call.opt_boolean("large").value_or(false);
    if (!is_allowed(call.allowed(), path)) {
        reply(Answer::fail(not_chosen(path)));
        return;
    }
    call.runtime().blocking([path = std::move(path), large, reply = std::move(reply)] {
        auto text = qiro::xlsx_import::import_reply(path, large);
        if (!text) {
            reply(Answer::fail(text.sentence()));
            return;
        }
        // Only a workbook the window takes joins the recent list.
        if (!in_conversion()) (void)add_recent("qirosheet", path, excel_title(path));
        reply(Answer::json_text(std::move(text).value()));
    });
}

}  // namespace host
