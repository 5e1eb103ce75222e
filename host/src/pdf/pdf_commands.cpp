#include "pdf/pdf_commands.h"

#include <gtk/gtk.h>

#include "lifecycle/lifecycle_commands.h"
#include "pdf/print_pdf.h"

namespace host {

void export_pdf(Call call, Reply reply) {
    std::string path = call.text("path");
    if (!is_allowed(call.allowed(), path)) return reply(Answer::fail(not_chosen(path)));
    std::vector<std::string> runs = call.texts("runs");
    // Each export stages in a private folder of its own, so two may overlap.
    call.runtime().blocking([runs = std::move(runs), path, reply] {
        auto failed = print_runs_to_pdf(runs, path);
        reply(failed ? Answer::fail(*failed) : Answer::null());
    });
}

std::string paper_code(std::string_view gtk_name) {
    if (gtk_name == GTK_PAPER_NAME_LETTER) return "letter";
    if (gtk_name == GTK_PAPER_NAME_A4) return "a4";
    return {};
}

// GTK reads the regional paper from LC_PAPER; it never fails, and any other
// paper leaves the choice to the page's language.
std::string regional_paper() {
    const char* name = gtk_paper_size_get_default();
    return paper_code(name ? name : "");
}

Answer system_paper(Call&) { return Answer::value(regional_paper()); }

}  // namespace host
