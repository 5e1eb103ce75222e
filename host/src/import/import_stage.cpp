#include "import/import_stage.h"

#include <atomic>
#include <mutex>

namespace host {

namespace {
std::mutex stage_mu;
std::string stage_text;
std::atomic<bool> cancel_flag{false};
}  // namespace

void begin_import() {
    cancel_flag.store(false);
    std::lock_guard lock(stage_mu);
    stage_text.clear();
}

void set_import_stage(const std::string& stage) {
    std::lock_guard lock(stage_mu);
    stage_text = stage;
}

std::string current_import_stage() {
    std::lock_guard lock(stage_mu);
    return stage_text;
}

bool import_cancelled() { return cancel_flag.load(); }

void request_import_cancel() { cancel_flag.exchange(true); }

Answer import_stage(Call&) { return Answer::value(current_import_stage()); }

Answer cancel_import(Call&) {
    request_import_cancel();
    return Answer::null();
}

}  // namespace host
