/*
 * Answers one workbook import from either of two sources. The path is tested first; then
 * EarlyImport::take gets two callbacks and runs just one of them, now or later. Both end in
 * answer_import on a blocking worker, which sends the reply.
 */
#include "import/import_xlsx.h"

#include <memory>

#include "import/early_import.h"
#include "lifecycle/lifecycle_commands.h"
#include "recent/recent_store.h"
#include "xlsx_import/import_workbook.h"

namespace host {

namespace {

void answer_import(const std::string& path, ImportText text, const Reply& reply,
                   std::shared_ptr<const PackedPieces> packed = nullptr) {
    if (!text) {
        reply(Answer::fail(text.sentence()));
        return;
    }
    // Only a workbook the window takes joins the recent list.
    if (!in_conversion()) (void)add_recent("qirosheet", path, excel_title(path));
    reply(Answer::json_text(std::move(text).value()).with_pieces(std::move(packed)));
}

}  // namespace

void import_xlsx_command(Call call, Reply reply) {
    std::string path = call.text("path");
    bool large = call.opt_boolean("large").value_or(false);
    if (!is_allowed(call.allowed(), path)) {
        reply(Answer::fail(not_chosen(path)));
        return;
    }
    Runtime* runtime = &call.runtime();
    // Both callbacks need the reply, and std::function wants copyable captures, so they share one
    // Reply.
    auto shared = std::make_shared<Reply>(std::move(reply));
    auto deliver = [runtime, path, shared](EarlyReply early) {
        // take may call deliver on the command's own thread, so the recent-list work moves to a
        // worker. The shared holder keeps the callback copyable while the text can still be moved
        // out.
        auto held = std::make_shared<EarlyReply>(std::move(early));
        runtime->blocking(
            [path, shared, held] { answer_import(path, std::move(held->text), *shared, std::move(held->packed)); });
    };
    auto own = [runtime, path, large, shared] {
        runtime->blocking([path, large, shared] {
            answer_import(path, qiro::xlsx_import::import_reply(path, large), *shared);
        });
    };
    early_import().take(path, large, std::move(deliver), std::move(own));
}

}  // namespace host
