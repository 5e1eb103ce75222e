#pragma once
// Making PDF files from the page layout's HTML documents with a headless
// Chromium-family browser, one run per paper, joined page by page.
#include <chrono>
#include <optional>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "pdf/find_browser.h"

namespace host {

// One private folder per export (mode 0700, made by mkdtemp in the system's
// temporary folder), holding the document, the browser profile and the
// printed runs; removed whole, links not followed, when it goes.
class Staging {
  public:
    // The folder, or "cannot stage the document: " + the reason.
    static std::optional<Staging> make(std::string* failure);
    Staging(Staging&& other) noexcept;
    Staging& operator=(Staging&&) = delete;
    Staging(const Staging&) = delete;
    ~Staging();
    const std::string& folder() const { return folder_; }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }

  private:
    explicit Staging(std::string folder) : folder_(std::move(folder)) {}
    std::string folder_;
};

// The user the browser runs as when the program runs as root: a uid that no
// account of this machine names, so that no process of anyone's shares it
// and the browser's own sandbox can run (it refuses to as root).
std::optional<uid_t> printing_user();

struct BrowserRun {
    std::string browser;
    std::string profile;
    std::string output;
    std::string url;
    std::string home;                // the private folder: HOME and the XDG folders of the browser
    std::string tmp;                 // its TMPDIR when not `home` (a short private folder)
    std::optional<uid_t> run_as;     // given up to before the browser starts (from root)
    bool no_sandbox = false;         // only when the browser's sandbox cannot run at all
};

// The policy the host puts first in every document it prints: no script, no
// request, no frame, no plugin; only its own inline styles and data images.
inline constexpr const char* kPrintPolicy =
    "default-src 'none'; img-src data:; style-src 'unsafe-inline'; font-src data:; base-uri 'none'; "
    "form-action 'none'";

// The document as printed: a meta element of the document's own turned
// into an inert element (a refresh would send the browser elsewhere, a
// local file among others), then the character set and the policy first in
// the document, after its doctype when it starts with one.
std::string contained_html(std::string_view html);

// The profile of a run: the browser's setting that blocks every script of
// every page, written before the browser starts. The failure is the
// system's reason.
std::optional<std::string> seed_profile(const std::string& profile);

struct BrowserOutcome {
    bool started = false;
    bool timed_out = false;
    std::string error_output;
};

inline constexpr std::chrono::seconds browser_deadline{120};

// Runs the browser with no input, both output streams drained while it runs,
// in a process group of its own that is killed when it ends or overstays,
// without the network (a network namespace of its own: as root before the
// user is given up, else in a user namespace where the system allows one;
// name resolution is refused to it as well), as `run_as` when given.
BrowserOutcome run_headless_browser(const BrowserRun& run, const std::string& header_flag,
                                    std::chrono::milliseconds deadline = browser_deadline);

// Whether a printed file is a PDF: readable, over 512 bytes, "%PDF-" first.
bool printed_pdf(const std::string& path);

struct PrintOptions {
    EnvLookup env = process_env();
    // Whom the browser runs as; none: this process's own user.
    std::optional<uid_t> run_as = printing_user();
    std::chrono::milliseconds deadline = browser_deadline;
};

// One document to `target`. Nothing or the failure text.
std::optional<std::string> print_run_to_pdf(const std::string& html, const std::string& target,
                                            const PrintOptions& options = {});
// Every document, in order, to one PDF at `target`.
std::optional<std::string> print_runs_to_pdf(const std::vector<std::string>& runs, const std::string& target,
                                             const PrintOptions& options = {});
// Joins printed PDFs page by page over `target`.
std::optional<std::string> join_pdf_runs(const std::vector<std::string>& parts, const std::string& target);

}  // namespace host
