#pragma once
// The commands through which a page running a conversion job talks to the host.
#include <job_protocol/outcome.h>

#include "lib/call.h"

namespace host {

Answer convert_job(Call& call);
Answer convert_sheet_file(Call& call);
Answer convert_finish_pdf(Call& call);
Answer convert_done(Call& call);

// Reader of the `outcome` argument.
std::optional<std::string> read_outcome_arg(const Json& j, std::any& out);

}  // namespace host
