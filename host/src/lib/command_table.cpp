/*
 * Holds the fixed list of commands the page can call and the lookups over it. Each row ties a name
 * to where its body runs, the shell values it needs, the arguments to read and the body itself;
 * the small builders sync, serial and async fill in a row so that the body lands in the slot
 * matching its kind. The rows are built once and stay in place, so what find_command and
 * command_table hand out remains valid while the program runs.
 */
#include "lib/command_table.h"

#include <algorithm>

#include <exchange/book.h>

#include "chrome/titlebar_commands.h"
#include "convert/convert_commands.h"
#include "desktop/desktop_commands.h"
#include "import/import_stage.h"
#include "import/import_xlsx.h"
#include "lib/constant_commands.h"
#include "lifecycle/lifecycle_commands.h"
#include "pdf/pdf_commands.h"
#include "recent/recent.h"
#include "recovery/recovery_commands.h"

namespace host {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new Needs value without a key. The empty text after it is reached only by a value outside the
// enumerators.
const char* needs_key(Needs n) {
    switch (n) {
        case Needs::app: return "app";
        case Needs::window: return "window";
        case Needs::allowed: return "allowed";
        case Needs::watch: return "watch";
        case Needs::convert: return "convert";
        case Needs::held: return "held";
        case Needs::uploads: return "uploads";
    }
    return "";
}

namespace {

// The export book, read by the Excel exchange's strict reader straight from
// the arguments' text; its failure comes framed for the argument, and the
// dispatcher frames the reason again.
std::optional<std::string> read_book_arg(std::string_view args, std::any& out) {
    // The reader gets the text of the whole arguments object, not just the book's value, so
    // finding the member is its job.
    auto book = exchange::read_export_book(args);
    if (!book) {
        const std::string lead = "invalid args `book` for command `export_xlsx`: ";
        const std::string& m = book.err().message;
        // The lead is cut only where the message starts with it; rfind with position 0 tests the
        // prefix alone and does not search further. A message of the lead followed by "bad cell"
        // comes back as "bad cell", and one without the lead comes back whole.
        return m.rfind(lead, 0) == 0 ? m.substr(lead.size()) : m;
    }
    // The book is moved in, so its cells are not copied. The any then holds exactly the reader's
    // book type, and a body must name that same type when it takes the record, or the cast throws.
    // On failure `out` is left untouched.
    out = std::move(book.value());
    return std::nullopt;
}

// Short names that keep each row of the table readable. The trailing underscores on main_ and
// async_ matter for the latter, since a builder function below is already called async.
constexpr auto T = ArgType::text;
constexpr auto B = ArgType::boolean;
constexpr auto N = ArgType::number;
constexpr auto L = ArgType::texts;
constexpr auto M = ArgType::text_map;
constexpr auto V = ArgType::any;
constexpr auto main_ = Runs::main;
constexpr auto async_ = Runs::async;
using enum Needs;

// Marks the argument as one that may be absent. A body should read it with an opt_ accessor or ask
// has_arg first, because the plain accessors throw when the key is missing.
ArgSpec opt(const char* key, ArgType t) { return ArgSpec{key, t, true}; }

// Fills the sync slot and leaves the async one null; the async builder does the reverse. Whoever
// runs a row must therefore choose the pointer by `runs`.
CommandSpec sync(const char* name, std::vector<Needs> shell, std::vector<ArgSpec> args, SyncBody body) {
    return CommandSpec{name, main_, std::move(shell), std::move(args), body, nullptr};
}
// File work that must keep its order and stay off the main loop.
CommandSpec serial(const char* name, std::vector<Needs> shell, std::vector<ArgSpec> args, SyncBody body) {
    // Takes the same kind of body as sync, one that returns its answer, so moving a command
    // between the main loop and the serial worker changes only the builder named in its row. The
    // body then runs off the main loop and must not rely on being there.
    return CommandSpec{name, Runs::serial, std::move(shell), std::move(args), body, nullptr};
}
CommandSpec async(const char* name, std::vector<Needs> shell, std::vector<ArgSpec> args, AsyncBody body) {
    return CommandSpec{name, async_, std::move(shell), std::move(args), nullptr, body};
}

// One row per command: shell values in the order the command takes them, then
// the page arguments. A body lives in the file of its subsystem
// (host/src/<area>/); bodies not built yet answer "<command> is not available
// in this build" from their area's file, and building one changes only that
// file. The dispatcher has read and checked every argument of the row before
// the body runs, so a body takes them with call.text("path") and the like.
const std::vector<CommandSpec>& table() {
    // Built on the first call, under the language's guarantee that a local static is initialised
    // once even with several threads. Order carries no meaning for lookup unless a name is
    // repeated, when the first row wins. In the export_xlsx row, `book` is required with no tree
    // reader, is read by read_book_arg from the text, and may be left out when `uploads` is given.
    static const std::vector<CommandSpec> rows = {
        async("pick_file", {app, allowed}, {{"extensions", L}, opt("label", T)}, pick_file),
        async("pick_save", {app, allowed},
              {{"extensions", L}, opt("suggested", T), opt("label", T), opt("folder", T)}, pick_save),
        sync("launch_document", {allowed}, {}, launch_document),
        sync("choose_recent", {allowed}, {{"path", T}}, choose_recent),
        sync("recent_workbooks", {}, {}, recent_workbooks),
        sync("read_text", {allowed}, {{"path", T}}, read_text),
        sync("write_text", {allowed}, {{"path", T}, {"text", T}}, write_text),
        sync("copy_web_mark", {allowed}, {{"from", T}, {"to", T}}, copy_web_mark),
        async("open_document", {allowed}, {{"path", T}, opt("large", B)}, open_document),
        sync("save_document", {app, allowed, watch},
             {{"path", T}, {"mime", T}, {"manifest", V}, {"parts", M}, {"assets", M}}, save_document),
        async("import_xlsx", {allowed}, {{"path", T}, opt("large", B)}, import_xlsx_command),
        sync("import_stage", {}, {}, import_stage),
        sync("cancel_import", {}, {}, cancel_import),
        serial("export_xlsx", {app, allowed, watch},
             {{"path", T}, {"book", ArgType::raw_record, false, nullptr, read_book_arg, "uploads"}, opt("remember", B),
              opt("uploads", V)},
             export_xlsx),
        async("export_pdf", {allowed}, {{"runs", L}, {"path", T}}, export_pdf),
        sync("pdf_available", {}, {}, pdf_available),
        sync("system_paper", {}, {}, system_paper),
        sync("now_iso", {}, {}, now_iso),
        serial("write_recovery", {app, allowed, held, uploads},
               {{"id", T}, {"manifest", V}, opt("html", T), {"furniture", M}, opt("uploads", V)}, write_recovery),
        serial("read_recovery", {app, allowed, held}, {{"id", T}}, read_recovery),
        serial("clear_recovery", {app, allowed, held}, {{"id", T}}, clear_recovery),
        sync("file_watch", {allowed, watch}, {{"id", T}}, file_watch),
        sync("file_unwatch", {watch}, {{"id", T}}, file_unwatch),
        sync("file_check", {watch}, {{"id", T}}, file_check),
        sync("file_keep", {watch}, {{"id", T}}, file_keep),
        async("reveal_in_folder", {allowed}, {{"path", T}}, reveal_in_folder),
        sync("get_setting", {app}, {{"key", T}}, get_setting),
        async("set_setting", {app}, {{"key", T}, {"value", V}}, set_setting),
        sync("open_in_browser", {}, {{"url", T}}, open_in_browser),
        sync("about_info", {app}, {}, about_info),
        sync("package_managed", {}, {}, package_managed),
        sync("can_update_in_place", {}, {}, answer_true),
        sync("system_user_name", {}, {}, system_user_name),
        sync("name_in_documents_get", {}, {}, name_in_documents_get),
        sync("name_in_documents_set", {}, {{"on", B}}, name_in_documents_set),
        sync("name_in_documents_preview", {app}, {}, name_in_documents_preview),
        async("account_signed_in", {app}, {}, account_signed_in),
        async("account_exchange", {app}, {{"code", T}, {"verifier", T}}, account_exchange),
        async("account_whoami", {app}, {}, account_whoami),
        async("account_destinations", {app}, {}, account_destinations),
        async("account_sign_out", {app}, {}, account_sign_out),
        sync("titlebar_default", {}, {}, titlebar_default),
        sync("titlebar_appearance", {app}, {}, titlebar_appearance),
        sync("titlebar_install", {window}, {}, titlebar_install),
        sync("titlebar_max_hovered", {}, {}, titlebar_max_hovered),
        sync("titlebar_set_max_button", {window},
             {{"x", N}, {"y", N}, {"width", N}, {"height", N}}, titlebar_set_max_button),
        sync("convert_job", {convert, allowed}, {}, convert_job),
        sync("convert_sheet_file", {convert, allowed}, {{"sheet", T}}, convert_sheet_file),
        sync("convert_finish_pdf", {convert}, {}, convert_finish_pdf),
        sync("convert_done", {app, convert},
             {{"outcome", ArgType::record, false, read_outcome_arg}}, convert_done),
    };
    return rows;
}

}  // namespace

std::span<const CommandSpec> command_table() { return table(); }

const CommandSpec* find_command(std::string_view name) {
    // A plain walk over the rows, comparing contents and not pointers. The loop variable must stay
    // a reference: the address of a copy would dangle after the return.
    for (const auto& row : table())
        if (name == row.name) return &row;
    return nullptr;
}

bool reads_text(const CommandSpec& spec) {
    // One raw_record argument is enough to mark the row. Of the present rows only export_xlsx has
    // one, through `book`; a new row with such an argument is picked up without a change here.
    for (const ArgSpec& a : spec.args)
        if (a.type == ArgType::raw_record) return true;
    return false;
}

}  // namespace host
