#include "lib/constant_commands.h"

namespace host {

Answer answer_true(Call&) { return Answer::value(true); }

}  // namespace host
