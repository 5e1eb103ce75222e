#pragma once
// The launch document's import begun as the program starts, on a blocking
// worker, so it runs while the window and the page load. The page's later
// import_xlsx of the same path and flag takes it, running or finished; a
// call for anything else cancels a running one, waits for it to end and runs
// its own. The early reply is handed over once and never held beside
// another import's.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lib/answer_pieces.h"
#include "lib/runtime.h"
#include "xlsx_import/result.h"

namespace host {

using ImportText = qiro::xlsx_import::result<std::string>;
using ImportRun = std::function<ImportText(const std::string& path, bool large)>;

// The early import's reply, with its pieces deflated once as soon as it was
// made (null when it needs no pieces): the page fetches them as they stand.
struct EarlyReply {
    ImportText text;
    std::shared_ptr<const PackedPieces> packed;
};

class EarlyImport {
  public:
    // Runs `run(path, large)` on a worker of `runtime`; ignored when one has
    // already begun.
    void start(Runtime& runtime, std::string path, bool large, ImportRun run);
    // One import_xlsx call: `deliver` gets the early import's reply when this
    // call takes it (now or when it ends); else `own` runs the call's own
    // import, at once or once the early import has ended.
    void take(const std::string& path, bool large, std::function<void(EarlyReply)> deliver,
              std::function<void()> own);
    // Whether an early import is running or its reply waits to be taken.
    bool pending();

  private:
    void ended(EarlyReply reply);
    void reset();

    enum class state { none, running, finished };
    std::mutex mu_;
    state state_ = state::none;
    bool begun_ = false;
    std::string path_;
    bool large_ = false;
    std::optional<EarlyReply> text_;
    std::function<void(EarlyReply)> waiting_;
    std::vector<std::function<void()>> after_;
};

// The process's one early import.
EarlyImport& early_import();

// At start: when the launch document is an Excel or OpenDocument workbook, begins its import.
void start_launch_import(Runtime& runtime);

}  // namespace host
