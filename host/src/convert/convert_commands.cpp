#include "convert/convert_commands.h"

#include <sys/stat.h>

#include <unistd.h>

#include <iostream>
#include <map>

#include "convert/sheet_file.h"
#include "pdf/pdf_pages.h"

namespace host {

namespace {
const char kNotConversion[] = "this is not a conversion";

// Copies the conversion and lets the lock go before anything else happens.
std::optional<Conversion> read_conversion(ConvertState& state) {
    std::lock_guard lock(state.mu);
    return state.conversion;
}

bool anything_at(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::optional<std::pair<unsigned long, unsigned long>> identity_at(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return std::make_pair(static_cast<unsigned long>(st.st_dev), static_cast<unsigned long>(st.st_ino));
}

// A failed job leaves none of the tables it wrote: each one answered whose
// file is new, or another file than was there when it was answered (every
// write replaces the file whole), goes.
void remove_written_sheet_files(ConvertState& state) {
    std::map<std::string, std::optional<std::pair<unsigned long, unsigned long>>> before;
    {
        std::lock_guard lock(state.mu);
        before = state.sheet_file_before;
    }
    for (const auto& [path, was] : before) {
        auto now = identity_at(path);
        if (now && now != was) ::unlink(path.c_str());
    }
}
}  // namespace

Answer convert_job(Call& call) {
    auto conv = read_conversion(call.convert());
    if (!conv) return Answer::null();
    allow_path(call.allowed(), conv->job.input);
    allow_path(call.allowed(), conv->job.output);
    return Answer::value(job_protocol::job_to_json(conv->job));
}

Answer convert_sheet_file(Call& call) {
    auto conv = read_conversion(call.convert());
    if (!conv) return Answer::fail(kNotConversion);
    if (conv->job.to != job_protocol::Format::csv) return Answer::fail("the job does not write tables");
    std::string path = sheet_file_path(conv->job.output, call.text("sheet"));
    bool ours;
    {
        std::lock_guard lock(call.convert().mu);
        ours = call.convert().sheet_files.count(path) > 0;
    }
    if (!conv->job.overwrite && !ours && anything_at(path)) return Answer::fail(path + " exists");
    {
        std::lock_guard lock(call.convert().mu);
        if (call.convert().sheet_files.insert(path).second)
            call.convert().sheet_file_before[path] = identity_at(path);
    }
    allow_path(call.allowed(), path);
    return Answer::value(path);
}

Answer convert_finish_pdf(Call& call) {
    auto conv = read_conversion(call.convert());
    if (!conv) return Answer::fail(kNotConversion);
    const std::string& output = conv->job.output;
    std::variant<std::uint32_t, std::string> pages;
    if (!conv->job.options.pages) {
        pages = count_pdf_pages(output);
    } else {
        auto ranges = job_protocol::parse_page_ranges(*conv->job.options.pages);
        if (!ranges) return Answer::fail(ranges.error());
        pages = cut_pdf_pages(output, ranges.value());
    }
    if (auto* why = std::get_if<std::string>(&pages)) return Answer::fail(*why);
    return Answer::value(std::get<std::uint32_t>(pages));
}

Answer convert_done(Call& call) {
    const auto& outcome = call.record<job_protocol::Outcome>("outcome");
    auto conv = read_conversion(call.convert());
    if (!conv) return Answer::fail(kNotConversion);
    if (!outcome.ok) remove_written_sheet_files(call.convert());
    // Unwritten, the converter would wait for its time limit: the reason goes
    // to standard error, which it quotes, and the run ends now.
    if (auto w = job_protocol::write_outcome_json(conv->result_path, outcome); !w) {
        std::cerr << w.error() << std::endl;
        call.app().exit_process(1);
        return Answer::fail(w.error());
    }
    call.app().exit_process(outcome.ok ? 0 : 1);
    // Reached only where ending the process is replaced (tests).
    return Answer::null();
}

std::optional<std::string> read_outcome_arg(const Json& j, std::any& out) {
    auto o = job_protocol::read_outcome(j);
    if (!o) return o.error();
    out = std::move(o.value());
    return std::nullopt;
}

}  // namespace host
