// Saves a large container again and again until it is killed; or, with
// "once", saves round 0 and stops. Each round's contents are made from its
// number, so a reader can tell whether what it opened is one whole round.
//   container_kill_saver PATH MEGABYTES once|loop

#include <cstdio>
#include <cstdlib>
#include <string>

#include "container/base64.h"
#include "container/package.h"
#include "kill_rounds.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: container_kill_saver PATH MEGABYTES once|loop\n");
        return 2;
    }
    using namespace qiro::container;
    const std::string path = argv[1];
    const size_t bytes = std::strtoull(argv[2], nullptr, 10) << 20;
    const bool loop = std::string(argv[3]) == "loop";
    for (uint64_t round = 0;; ++round) {
        auto r = save_package(path, document_mime, kill_rounds::manifest(round),
                              {{"data/cells.json", kill_rounds::cells(round, bytes)}},
                              {{"media/blob.bin", "data:;base64," + base64_encode(kill_rounds::blob(round))}});
        if (!r) {
            std::fprintf(stderr, "%s\n", r.message().c_str());
            return 1;
        }
        if (!loop) return 0;
    }
}
