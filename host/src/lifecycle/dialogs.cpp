// pick_file and pick_save: the system's open and save dialogs. A chosen path
// is remembered as the next dialog's folder, then permitted, then answered.
#include "lib/app.h"
#include "lifecycle/dialog_rules.h"
#include "lifecycle/lifecycle_commands.h"
#include "lifecycle/path_text.h"

namespace host {

namespace {

void show(Call& call, FileDialog dialog, Reply reply) {
    if (!dialog.folder) dialog.folder = starting_folder();
    dialog.label = call.opt_text("label").value_or(kDefaultDialogLabel);
    dialog.extensions = call.texts("extensions");
    Allowed* allowed = &call.allowed();
    std::vector<std::string> extensions = dialog.extensions;
    bool save = dialog.save;
    call.app().show_file_dialog(dialog, [allowed, reply, extensions, save](DialogOutcome o) {
        if (o.failure) return reply(Answer::fail(*o.failure));
        if (!o.path) return reply(Answer::null());
        std::string path = save ? save_path_for(*o.path, extensions) : *o.path;
        remember_last_folder(path);
        allow_path(*allowed, path);
        reply(Answer::value(lossy_text(path)));
    });
}

}  // namespace

void pick_file(Call call, Reply reply) { show(call, FileDialog{}, std::move(reply)); }

void pick_save(Call call, Reply reply) {
    FileDialog d;
    d.save = true;
    if (auto s = call.opt_text("suggested")) d.suggested = proposed_name(*s);
    // Save as starts in the document's own folder while it is there.
    if (auto f = call.opt_text("folder")) d.folder = choose_dialog_folder(*f, std::nullopt, std::nullopt);
    show(call, std::move(d), std::move(reply));
}

}  // namespace host
