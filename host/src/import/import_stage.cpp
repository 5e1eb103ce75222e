#include "import/import_stage.h"

#include "import_state/running_import.h"

// One running-import state in the process: the import library's, which the
// import driver and every reader of the package use too.
namespace host {

void begin_import() {
    qiro::import::import_stage_begin(false);
    qiro::import::set_import_stage("");
}

void set_import_stage(const std::string& stage) { qiro::import::set_import_stage(stage); }

std::string current_import_stage() { return qiro::import::import_stage(); }

bool import_cancelled() { return qiro::import::cancel_requested(); }

void request_import_cancel() { (void)qiro::import::cancel_import_command(); }

Answer import_stage(Call&) { return Answer::json_text(qiro::import::import_stage_command()); }

Answer cancel_import(Call&) { return Answer::json_text(qiro::import::cancel_import_command()); }

}  // namespace host
