// reveal_in_folder: the Allowed test on the main loop, then the file manager
// asked on a worker, so a slow one never freezes the window.
#include "desktop/desktop_commands.h"
#include "desktop/reveal.h"

namespace host {

void reveal_in_folder(Call call, Reply reply) {
    std::string path = call.text("path");
    if (!is_allowed(call.allowed(), path)) return reply(Answer::fail(kRevealRefused));
    call.runtime().blocking([path, reply] {
        if (auto failure = reveal_file(path)) return reply(Answer::fail(*failure));
        reply(Answer::null());
    });
}

}  // namespace host
