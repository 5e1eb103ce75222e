#pragma once
// The host's one JSON type: members keep their written order, so records go
// out in declared order.
#include <job_protocol/json_read.h>

namespace host {
using Json = job_protocol::Json;
}
