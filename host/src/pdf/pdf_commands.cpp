#include "pdf/pdf_commands.h"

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

// Not built yet: it answers that it is not available.
Answer system_paper(Call& call) { return unavailable(call.command()); }

}  // namespace host
