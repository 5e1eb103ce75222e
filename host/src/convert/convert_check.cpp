/*
 * Decides at start whether the process runs a conversion job, and vets that job before any work
 * begins. convert_job_check finds the two paths in the arguments, reads and parses the job file,
 * and passes the job to refuse_job with the environment's probes. A failure to read, parse or
 * accept the job yields an outcome, which goes to the result file before the exit callback runs
 * with status 1. A job that passes sets the process-wide conversion flag and is returned with its
 * result path.
 */
#include "convert/convert_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "pdf/find_browser.h"

namespace host {

using job_protocol::Outcome;
using job_protocol::failed_outcome;

std::optional<std::pair<std::string, std::string>> find_job_args(const std::vector<std::string>& args) {
    std::optional<std::string> job, result;
    // The bound leaves a value after each flag, so a flag in last place is ignored; of repeated
    // flags the first one counts.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--convert" && !job) job = args[i + 1];
        else if (args[i] == "--result" && !result) result = args[i + 1];
    }
    if (!job || !result) return std::nullopt;
    return std::make_pair(*job, *result);
}

namespace {
using job_protocol::Format;

// The conversions this program makes: its own format, Excel and tables among
// each other, and each of them to PDF.
bool converts(Format from, Format to) {
    // A format is not converted to itself, and a PDF is not accepted as a source.
    switch (to) {
        case Format::wbkq: return from == Format::xlsx || from == Format::csv;
        case Format::xlsx: return from == Format::wbkq || from == Format::csv;
        case Format::csv: return from == Format::wbkq || from == Format::xlsx;
        case Format::pdf: return from == Format::wbkq || from == Format::xlsx || from == Format::csv;
        default: return false;
    }
}

const char kNoBrowser[] =
    "QiroSheet makes a PDF with Chromium, Google Chrome or Microsoft Edge, and none is installed. "
    "Install one of them (on Linux, the chromium package) and try again";
}  // namespace

std::optional<Outcome> refuse_job(const job_protocol::Job& job, const JobEnvironment& env) {
    if (auto old = job_protocol::job_version_refusal(job.version)) return failed_outcome(*old, "job");
    if (!converts(job.from, job.to))
        return failed_outcome("QiroSheet does not convert " + std::string(format_id(job.from)) + " to " +
                                  std::string(format_id(job.to)),
                              "job");
    if (!job.overwrite && env.exists(job.output))
        return failed_outcome(job.output + " exists", "exists");
    if (job.to == Format::pdf) {
        // The probe may be left empty, so it is tested before the call; a wrong setting is
        // reported ahead of the search for a browser.
        if (env.browser_setting)
            if (auto wrong = env.browser_setting()) return failed_outcome(*wrong, "no-browser");
        if (!env.has_pdf_browser()) return failed_outcome(kNoBrowser, "no-browser");
    }
    return std::nullopt;
}

JobText read_job_text(const std::string& path) {
    // Without waiting on a FIFO or a device: only a regular file is a job.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {{}, std::strerror(errno)};
    struct stat st {};
    // Measured through the open descriptor, so the checks hold for the very file that is read,
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        // close can change errno, so the reason is saved first.
        int err = errno;
        ::close(fd);
        return {{}, std::strerror(err)};
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return {{}, "it is not a regular file"};
    }
    if (st.st_size > static_cast<off_t>(kJobFileLimit)) {
        ::close(fd);
        return {{}, "it is larger than 1 MiB, more than any job"};
    }
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return {{}, std::strerror(err)};
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        // One that grew since it was measured.
        if (text.size() > kJobFileLimit) {
            ::close(fd);
            return {{}, "it is larger than 1 MiB, more than any job"};
        }
    }
    ::close(fd);
    return {std::move(text), {}};
}

std::optional<Conversion> convert_job_check(const std::vector<std::string>& args,
                                            const JobEnvironment& env,
                                            const std::function<void(int)>& refused_exit) {
    auto files = find_job_args(args);
    if (!files) return std::nullopt;
    const auto& [job_path, result_path] = *files;

    std::optional<Outcome> refusal;
    std::optional<job_protocol::Job> job;
    auto text = read_job_text(job_path);
    // An empty job file leaves failure empty too, so it goes on to the parser.
    if (!text.failure.empty()) {
        refusal = failed_outcome("cannot read the job " + job_path + ": " + text.failure, "job");
    } else {
        auto parsed = job_protocol::parse_job(text.text);
        // In the last branch the assignment is also the test: the job is kept only when refuse_job
        // returns nothing.
        if (!parsed)
            refusal = failed_outcome("the job " + job_path + " is not valid: " + parsed.error(), "job");
        else if (!(refusal = refuse_job(parsed.value(), env)))
            job = std::move(parsed.value());
    }
    if (refusal) {
        if (auto w = job_protocol::write_outcome_json(result_path, *refusal); !w)
            std::cerr << w.error() << std::endl;
        // Runs even if the outcome could not be written. Should the callback return, the caller
        // gets the same empty answer as in a normal start.
        refused_exit(1);
        return std::nullopt;
    }
    set_in_conversion();
    return Conversion{std::move(*job), result_path};
}

std::optional<Conversion> convert_job_check(const std::vector<std::string>& args) {
    JobEnvironment env{
        [](const std::string& p) {
            // lstat does not follow links, so a dangling link at the output counts as existing.
            struct stat st {};
            return ::lstat(p.c_str(), &st) == 0;
        },
        [] { return find_pdf_browser().has_value(); },
        [] { return check_browser_setting(); }};
    return convert_job_check(args, env, [](int status) { std::exit(status); });
}

}  // namespace host
