#pragma once
// Printing to PDF through a headless browser, and the paper size of the system.
#include "lib/call.h"

namespace host {

// A browser run takes seconds: the work leaves the main loop.
void export_pdf(Call call, Reply reply);
Answer system_paper(Call& call);
Answer pdf_available(Call& call);

}  // namespace host
