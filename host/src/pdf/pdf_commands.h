#pragma once
// Printing to PDF through a headless browser, and the paper size of the system.
#include "lib/call.h"

namespace host {

Answer export_pdf(Call& call);
Answer system_paper(Call& call);
Answer pdf_available(Call& call);

}  // namespace host
