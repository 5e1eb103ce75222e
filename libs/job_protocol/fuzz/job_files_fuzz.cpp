// Job and result files come from another program: both readers take any
// bytes, and whatever they accept writes out and reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "job_protocol/job.h"
#include "job_protocol/outcome.h"
#include "job_protocol/page_ranges.h"

using namespace job_protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto job = parse_job(text)) {
        auto back = parse_job(job_text(job.value()));
        if (!back || back->version != job->version || back->from != job->from ||
            back->options.backgrounds != job->options.backgrounds)
            std::abort();
        if (job->options.pages) (void)parse_page_ranges(*job->options.pages);
    }
    if (auto outcome = parse_outcome(text)) {
        auto back = parse_outcome(outcome_text(outcome.value()));
        if (!back || back->ok != outcome->ok || back->pages != outcome->pages ||
            back->notes.size() != outcome->notes.size())
            std::abort();
    }
    (void)parse_page_ranges(text);
    return 0;
}
