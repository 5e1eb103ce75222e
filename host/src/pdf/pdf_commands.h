#pragma once
// Printing to PDF through a headless browser, and the paper size of the system.
#include <string>
#include <string_view>

#include "lib/call.h"

namespace host {

// A browser run takes seconds: the work leaves the main loop.
void export_pdf(Call call, Reply reply);
Answer system_paper(Call& call);
// "letter" and "a4" for GTK's names of those papers, else the empty text.
std::string paper_code(std::string_view gtk_name);
// The paper of the LC_PAPER locale, as `paper_code` names it.
std::string regional_paper();
Answer pdf_available(Call& call);

}  // namespace host
