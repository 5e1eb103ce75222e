#pragma once
// The Excel import command: tests the path against Allowed, runs the import
// on a worker of the blocking pool and answers its reply, measured once and
// written once, or the import's failure sentence.
#include "lib/call.h"

namespace host {

void import_xlsx_command(Call call, Reply reply);

}  // namespace host
