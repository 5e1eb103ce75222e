#pragma once
// Making PDF files from the page layout's HTML documents with a headless
// Chromium-family browser, one run per paper, joined page by page.
#include <chrono>
#include <optional>
#include <string>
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

struct BrowserRun {
    std::string browser;
    std::string profile;
    std::string output;
    std::string url;
};

struct BrowserOutcome {
    bool started = false;
    bool timed_out = false;
    std::string error_output;
};

inline constexpr std::chrono::seconds browser_deadline{120};

// Runs the browser with no input, both output streams drained while it runs,
// in a process group of its own that is killed when it ends or overstays.
BrowserOutcome run_headless_browser(const BrowserRun& run, const std::string& header_flag,
                                    std::chrono::milliseconds deadline = browser_deadline);

// Whether a printed file is a PDF: readable, over 512 bytes, "%PDF-" first.
bool printed_pdf(const std::string& path);

struct PrintOptions {
    EnvLookup env = process_env();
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
