#include "import/import_xlsx.h"

#include "xlsx_import/import_workbook.h"

namespace host {

void import_xlsx_command(Call call, Reply reply) {
    std::string path = call.text("path");
    bool large = call.opt_boolean("large").value_or(false);
    if (!is_allowed(call.allowed(), path)) {
        reply(Answer::fail(path + " was not chosen in a file dialog, so it cannot be read or written"));
        return;
    }
    call.runtime().blocking([path = std::move(path), large, reply = std::move(reply)] {
        auto text = qiro::xlsx_import::import_reply(path, large);
        if (!text) {
            reply(Answer::fail(text.sentence()));
            return;
        }
        reply(Answer::json_text(std::move(text).value()).whole());
    });
}

}  // namespace host
