/*
 * Runs a conversion from checked arguments to exit status. Options are validated first, then a
 * plan of input and output pairs is built, and each pair is checked on disk before any app is
 * looked up or started. Items that fail a check are reported and counted at once; the rest go to
 * the pool, which shares the output lock, the counters and the browser flag with this code. A bad
 * option or a missing app ends the process directly, while trouble with a single file only adds to
 * the totals that decide the final status.
 */
#include "driver.h"

#include <job_protocol/page_ranges.h>
#include <job_protocol/text.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "find_app.h"
#include "plan.h"
#include "pool.h"
#include "report.h"

namespace converter {

using job_protocol::Options;
using job_protocol::utf8_text;

namespace {

void warn(const std::string& message) {
    // The whole line is built first and handed over in a single call, so its parts cannot be
    // separated by other output.
    std::string line = "qirooffice: " + message + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

Options job_options(const ConvertArgs& args) {
    if (args.pages) {
        // The ranges are parsed only to refuse bad input before any work starts; the job receives
        // the original text, not the parsed result.
        auto ranges = job_protocol::parse_page_ranges(*args.pages);
        if (!ranges) exit_with_message(2, ranges.error());
    }
    Options options;
    options.pages = args.pages;
    if (args.paper) {
        std::string lower = *args.paper;
        // Lowers ASCII letters only and does not depend on the locale. "Letter" becomes "letter",
        // which matches the list and is what the job gets, while the error message quotes the
        // user's own spelling.
        for (char& ch : lower)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        static constexpr std::array<std::string_view, 6> kPapers{"a3",    "a4",     "a5",
                                                                 "legal", "letter", "tabloid"};
        if (std::find(kPapers.begin(), kPapers.end(), lower) == kPapers.end())
            exit_with_message(2, "\"" + *args.paper +
                                     "\" is not a paper size; use A3, A4, A5, Letter, Legal or "
                                     "Tabloid");
        options.paper = lower;
    }
    // Left unset when the option is absent, which differs from off: the document's own setting
    // then applies.
    if (args.backgrounds) options.backgrounds = *args.backgrounds == OnOff::on;
    options.notes = args.notes;
    options.sheet = args.sheet;
    return options;
}

Plan make_plan(const ConvertArgs& args) {
    // Without a target format the two paths are input and output; with one, each path is an input.
    // That is why exactly two are required here, and why the batch options are refused and not
    // ignored.
    if (!args.to) {
        if (args.paths.size() != 2)
            exit_with_message(2,
                              "give the input and the output (convert IN OUT), or --to FORMAT and "
                              "the files and folders to convert");
        if (args.out_dir || args.recursive)
            exit_with_message(2, "--out-dir and --recursive are for the batch form (--to FORMAT)");
        auto single = plan_single(args.paths[0], args.paths[1]);
        if (auto* stop = std::get_if<PlanStop>(&single)) exit_with_message(2, stop->message);
        return Plan{{std::get<PlanItem>(std::move(single))}, {}};
    }
    auto to = job_protocol::format_from_extension(*args.to);
    if (!to) exit_with_message(2, "\"" + *args.to + "\" is not a format qirooffice writes");
    auto batch = plan_inputs(args.paths, *to, args.out_dir, args.recursive);
    if (auto* stop = std::get_if<PlanStop>(&batch)) exit_with_message(2, stop->message);
    return std::get<Plan>(std::move(batch));
}

bool same_path(const std::string& a, const std::string& b) {
    // Compares the text of the paths by their parts and does not touch the disk: "a//b" equals
    // "a/b", but "./a" and "a" differ. The resolved paths in pre_check cover such cases when the
    // output exists.
    return std::filesystem::path(a).compare(std::filesystem::path(b)) == 0;
}

std::optional<std::string> real_path(const std::string& path) {
    // With a null buffer realpath allocates the result itself, so it has to be released with free
    // after copying.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string s = resolved;
    std::free(resolved);
    return s;
}

struct Checked {
    FileStatus status;
    std::string code;
    std::string message;
};

// The first pre-check the item fails, if any; may make its output folder.
std::optional<Checked> pre_check(const PlanItem& item, bool force) {
    // One buffer serves all the look-ups below, so each test of st must follow the stat call it
    // belongs to. stat follows symbolic links, so a link to a regular file is accepted as input.
    struct stat st {};
    if (::stat(item.input.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return Checked{FileStatus::failed, "missing", utf8_text(item.input) + " is not a file"};
    // An output that is not there resolves to nothing, so only one that is
    // there is resolved; a run of many files pays for no other look-up.
    bool out_exists = ::stat(item.output.c_str(), &st) == 0;
    std::optional<std::string> in_real, out_real;
    if (out_exists) in_real = real_path(item.input), out_real = real_path(item.output);
    // Stands before the test for an existing output, so that --force cannot replace the input with
    // its own result, and the case counts as failed and not as skipped.
    if ((in_real && out_real && *in_real == *out_real) || same_path(item.input, item.output))
        return Checked{FileStatus::failed, "same-file",
                       "the output is the input; it would be written over"};
    // st now describes the output, filled by the second stat call, and out_exists guards against
    // reading it when that call failed.
    if (out_exists && S_ISDIR(st.st_mode))
        return Checked{FileStatus::failed, "output-is-folder",
                       utf8_text(item.output) + " is a folder"};
    if (out_exists && !force)
        return Checked{FileStatus::skipped, "exists",
                       utf8_text(item.output) + " exists; use --force to replace it"};
    // A name without a slash lies in the current folder and needs no check. For "/out.pdf" the
    // slash is at position 0 and cutting there would leave an empty name, so the root is named
    // explicitly.
    auto slash = item.output.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    std::string folder = slash == 0 ? "/" : item.output.substr(0, slash);
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
    if (!item.may_make_folder)
        return Checked{FileStatus::failed, "no-folder",
                       "the folder " + utf8_text(folder) + " does not exist"};
    std::error_code ec;
    // Makes missing parents too: for "a/b/c.pdf" both "a" and "a/b". This happens during the
    // checks, so the folder can remain even if the app is then not found or the conversion fails.
    std::filesystem::create_directories(folder, ec);
    if (ec || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Checked{FileStatus::failed, "no-folder",
                       "cannot make the folder " + utf8_text(folder) + ": " +
                           (ec ? ec.message() : std::string("it is not a folder"))};
    return std::nullopt;
}

FileReport refusal_report(FileStatus status, std::string code, std::string message) {
    FileReport r;
    r.status = status;
    r.code = std::move(code);
    r.error = std::move(message);
    return r;
}

}  // namespace

void exit_with_message(int status, const std::string& message) {
    // std::exit does not unwind the stack, so destructors of locals in the callers do not run. The
    // calls in run_convert all come before the pool is started.
    warn(message);
    std::exit(status);
}

int run_convert(const ConvertArgs& args) {
    Options options = job_options(args);
    // An absent option does not compare equal to 0 and passes; the number is then chosen by
    // machine_jobs when the pool is set up.
    if (args.jobs == 0u) exit_with_message(2, "--jobs is at least 1");
    Plan plan = make_plan(args);

    // Taken before the items are moved out of the plan further down. Options that do not suit the
    // output formats bring a warning and do not stop the run.
    bool any_pdf = false, any_csv = false;
    for (const auto& item : plan.items) {
        any_pdf = any_pdf || item.to == Format::pdf;
        any_csv = any_csv || item.to == Format::csv;
    }
    if (!any_pdf && (args.pages || args.paper || args.backgrounds || args.notes))
        warn("--pages, --paper, --backgrounds and --notes apply to PDF output and were ignored");
    if (args.sheet && !any_csv) warn("--sheet applies to csv output and was ignored");

    std::mutex output_lock;
    std::uint64_t converted = 0, failed = 0, skipped = 0;
    // Inputs the plan turned down have no output or format to report, hence the empty values, and
    // they count as skipped.
    for (const auto& refusal : plan.refusals) {
        print_report_line(
            output_lock,
            report_line(refusal.input, std::nullopt, std::nullopt, std::nullopt,
                        refusal_report(FileStatus::skipped, refusal.code, refusal.message), 0));
        ++skipped;
    }

    std::vector<PlanItem> run_list;
    for (auto& item : plan.items) {
        auto checked = pre_check(item, args.force);
        if (!checked) {
            // The item is moved, so its entry in plan.items must not be read afterwards; from here
            // on run_list is the one to use.
            run_list.push_back(std::move(item));
            continue;
        }
        print_report_line(
            output_lock,
            report_line(item.input, item.output, item.from, item.to,
                        refusal_report(checked->status, checked->code, checked->message), 0));
        // The conditional yields the counter itself, not a copy, so the increment reaches the
        // chosen total.
        ++(checked->status == FileStatus::skipped ? skipped : failed);
    }

    std::atomic<bool> no_browser{false};
    if (!run_list.empty()) {
        std::array<std::optional<std::string>, job_protocol::kFamilyCount> programs;
        std::array<bool, job_protocol::kFamilyCount> needed{};
        // Marks the families that occur, so a run of one kind of document does not demand that the
        // other apps be installed.
        for (const auto& item : run_list) needed[ordinal(item.family)] = true;
        for (std::size_t f = 0; f < job_protocol::kFamilyCount; ++f) {
            if (!needed[f]) continue;
            auto family = static_cast<Family>(f);
            programs[f] = find_app(family);
            // One missing app ends the whole run before any file is converted, though the lines
            // for refused and failed items have been printed by then.
            if (!programs[f])
                exit_with_message(3, std::string(app_display_name(family)) + " (" +
                                         std::string(app_stem(family)) +
                                         ") was not found, and it converts these files. Install "
                                         "it, or set QIROOFFICE_APP_DIR to the folder it is in");
        }
        Counters counters;
        // A timeout of 0 is raised to 1 second here.
        run_pool({run_list, programs, options, args.force, args.jobs ? *args.jobs : machine_jobs(),
                  args.timeout == 0 ? 1 : args.timeout, no_browser, counters, output_lock});
        std::lock_guard hold(counters.lock);
        converted += counters.converted;
        failed += counters.failed;
    }

    // No item was planned or refused, for instance when a folder holds nothing to convert; this is
    // not treated as an error.
    if (converted + failed + skipped == 0) {
        warn("nothing to convert");
        return 0;
    }
    warn(std::to_string(converted) + " converted, " + std::to_string(failed) + " failed, " +
         std::to_string(skipped) + " skipped");
    // Comes before the test of the totals, so status 3 wins over 1 when both apply. Otherwise a
    // single skipped file is enough for 1, even if all others were converted.
    if (no_browser.load()) return 3;
    return failed + skipped > 0 ? 1 : 0;
}

}  // namespace converter
