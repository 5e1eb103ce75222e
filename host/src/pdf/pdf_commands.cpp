#include "pdf/pdf_commands.h"

// Bodies not built yet answer that they are not available.
namespace host {

Answer export_pdf(Call& call) { return unavailable(call.command()); }
Answer system_paper(Call& call) { return unavailable(call.command()); }

}  // namespace host
