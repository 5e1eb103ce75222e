/*
 * Answers whether the search for a PDF browser finds one.
 */
#include "pdf/find_browser.h"
#include "pdf/pdf_commands.h"

namespace host {

Answer pdf_available(Call&) { return Answer::value(find_pdf_browser().has_value()); }

}  // namespace host
