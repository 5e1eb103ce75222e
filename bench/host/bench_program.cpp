// qirosheet with two commands for the bridge benchmark:
//   bench_answer {bytes, whole}: a JSON list of rows of about that many
//                          bytes; with whole true always through the reply
//   bench_memory {reset}: the process's resident and peak memory in KiB;
//                          with reset true the peak starts again from now
//   bench_heartbeat {reset}: the main loop's longest gap in ms between two
//                          turns of a 2 ms timer (started by the first call)
//                          since the last reset
#include <glib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/shell.h"

namespace {

std::string rows_of(std::size_t bytes) {
    std::string out;
    out.reserve(bytes + 64);
    out += '[';
    std::size_t row = 0;
    while (out.size() < bytes) {
        if (row) out += ',';
        out += "[\"row " + std::to_string(row) + "\",1.5,true,\"été\",null,\"" + std::string(24, 'x') + "\"]";
        ++row;
    }
    out += ']';
    return out;
}

host::Json memory() {
    std::ifstream in("/proc/self/status");
    std::string line;
    host::Json m = host::Json::object();
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        long kb = 0;
        s >> key >> kb;
        if (key == "VmRSS:") m["rss_kb"] = kb;
        if (key == "VmHWM:") m["peak_kb"] = kb;
    }
    return m;
}

struct Heartbeat {
    bool running = false;
    gint64 last = 0, longest = 0;
};
Heartbeat beat;

gboolean heartbeat_tick(gpointer) {
    const gint64 now = g_get_monotonic_time();
    if (beat.last) beat.longest = std::max(beat.longest, now - beat.last);
    beat.last = now;
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    return host::run_program(argc, argv, [](std::string_view name, const host::Json& args,
                                            const host::Shell&, host::Reply& reply) {
        if (name == "bench_answer") {
            auto answer = host::Answer::json_text(rows_of(args.value("bytes", std::size_t(1024))));
            if (args.value("whole", false)) answer.whole();
            reply(std::move(answer));
            return true;
        }
        if (name == "bench_memory") {
            if (args.value("reset", false)) std::ofstream("/proc/self/clear_refs") << "5";
            reply(host::Answer::value(memory()));
            return true;
        }
        if (name == "bench_heartbeat") {
            if (!beat.running) {
                beat.running = true;
                beat.last = g_get_monotonic_time();
                g_timeout_add(2, heartbeat_tick, nullptr);
            }
            host::Json m = host::Json::object();
            m["longest_ms"] = static_cast<double>(beat.longest) / 1000.0;
            if (args.value("reset", false)) {
                beat.longest = 0;
                beat.last = g_get_monotonic_time();
            }
            reply(host::Answer::value(m));
            return true;
        }
        return false;
    });
}
