#include "pdf/print_pdf.h"

#include <fcntl.h>
#include <glib.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <fsutil/replace_file.h>

#include "pdf/pdf_write.h"

extern char** environ;

namespace host {

namespace {

constexpr const char* kNoBrowser =
    "No Chromium, Chrome or Edge was found, and one of them is what turns the document into a PDF. Use Print "
    "instead and choose Print to File, or set RIZEVADI_VURUZIV to a browser's path.";

std::string hex(uint64_t v) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[v & 15]);
        v >>= 4;
    } while (v);
    return out;
}

uint64_t nanoseconds_now() {
    timespec ts{};
    if (::clock_gettime(CLOCK_REALTIME, &ts) != 0 || ts.tv_sec < 0) return 0;
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

void remove_quietly(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);  // a link is removed, never followed
}

// Writes a new file only: never through a link, never over one put there.
std::optional<std::string> write_new_file(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::string(std::strerror(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::string why = std::strerror(errno);
            ::close(fd);
            return why;
        }
        done += std::size_t(n);
    }
    if (::close(fd) != 0) return std::string(std::strerror(errno));
    return std::nullopt;
}

// A printed file, which lies in the printing user's folder: only a plain
// file is read, never one a link names.
std::optional<std::string> read_whole(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buf, std::size_t(n));
    }
    ::close(fd);
    return bytes;
}

// The last line of the browser's error output, read as UTF-8.
std::string last_error_line(const std::string& raw) {
    gchar* valid = g_utf8_make_valid(raw.data(), gssize(raw.size()));
    std::string text(valid);
    g_free(valid);
    const char* space = " \t\r\n\f\v";
    auto first = text.find_first_not_of(space);
    if (first == std::string::npos) return "";
    text = text.substr(first, text.find_last_not_of(space) - first + 1);
    auto nl = text.rfind('\n');
    std::string line = nl == std::string::npos ? text : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string deadline_text(std::chrono::milliseconds deadline) {
    auto s = std::chrono::duration_cast<std::chrono::seconds>(deadline).count();
    return "the browser did not finish in " + std::to_string(s) + (s == 1 ? " second" : " seconds");
}

void drain(int fd, std::string* keep, bool* open) {
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            // Only the end is ever read: keep the last 64 KiB.
            if (keep) {
                keep->append(buf, std::size_t(n));
                if (keep->size() > (128u << 10)) keep->erase(0, keep->size() - (64u << 10));
            }
            continue;
        }
        if (n == 0) *open = false;
        else if (errno == EINTR) continue;
        else if (errno != EAGAIN) *open = false;
        return;
    }
}

// Hands the private folder, and what is staged in it, to the printing user.
void give_to(const std::string& path, uid_t uid) {
    if (::lchown(path.c_str(), uid, uid) != 0) return;
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) return;
    for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        (void)::lchown(it->path().c_str(), uid, uid);
}

// Said once per run of the program, on standard error.
void note_no_sandbox(const char* why) {
    static std::atomic<bool> said{false};
    if (said.exchange(true)) return;
    std::fprintf(stderr,
                 "QiroSheet: the browser that makes PDF files runs without its own sandbox, %s; it still runs "
                 "with scripts off, without the network and under QiroSheet's content policy.\n",
                 why);
}

bool mentions_sandbox(const std::string& text) {
    std::string low;
    for (char c : text) low += char(std::tolower(static_cast<unsigned char>(c)));
    return low.find("sandbox") != std::string::npos;
}

// One document through the browser into `out`, in the private folder.
// The browser puts its sockets in a folder it makes under TMPDIR, and a
// socket's address holds no more than 107 bytes: under the staging folder
// that is passed once the temporary folder's own path is a few bytes longer
// than /tmp, and the browser fails. It gets a private folder of a short name
// instead, in the temporary folder where the address fits, else in /tmp.
struct SocketFolder {
    std::string path;
    SocketFolder() {
        std::string parent = g_get_tmp_dir();
        constexpr std::size_t kBrowserPart = sizeof("/qs-XXXXXX/.org.chromium.Chromium.XXXXXX/SingletonSocket");
        if (parent.size() + kBrowserPart > 107) parent = "/tmp";
        std::string name = parent + "/qs-XXXXXX";
        if (::mkdtemp(name.data())) path = name;
    }
    ~SocketFolder() {
        if (!path.empty()) remove_quietly(path);
    }
};

// `sandbox_refused`: the export's earlier runs found the browser's sandbox
// would not start, so this one starts without it at once.
std::optional<std::string> print_one(const Staging& staging, const std::string& html, const std::string& out,
                                     const PrintOptions& options, bool& sandbox_refused) {
    if (auto refused = check_browser_setting(options.env)) return refused;
    auto browser = find_pdf_browser(options.env);
    if (!browser) return std::string(kNoBrowser);
    const std::string document = staging.path("print.html");
    const std::string profile = staging.path("profile");
    remove_quietly(document);
    remove_quietly(profile);
    if (auto failed = write_new_file(document, contained_html(html))) return "cannot stage the document: " + *failed;
    if (auto failed = seed_profile(profile)) return "cannot stage the document: " + *failed;
    SocketFolder sockets;
    if (sockets.path.empty()) return std::string("cannot stage the document: ") + std::strerror(errno);
    if (options.run_as) give_to(staging.folder(), *options.run_as), give_to(sockets.path, *options.run_as);
    else if (::geteuid() == 0) note_no_sandbox("because QiroSheet runs as root and found no user of its own to run it as");
    gchar* uri = g_filename_to_uri(document.c_str(), nullptr, nullptr);
    BrowserRun run{*browser, profile, out, uri ? uri : "file://" + document, staging.folder(), sockets.path,
                   options.run_as};
    g_free(uri);
    remove_quietly(out);

    BrowserOutcome last;
    auto attempt = [&](const char* header_flag) {
        last = run_headless_browser(run, header_flag, options.deadline);
        return !last.timed_out && printed_pdf(out);
    };
    if (run.run_as && sandbox_refused) run.no_sandbox = true;
    bool ok = attempt("--no-pdf-header-footer");
    // Given up from root on a machine where the browser's sandbox cannot
    // start (no user namespaces, no sandbox helper): once more without it,
    // still as the printing user, off the network and under the policy. The
    // other header flag would meet the same refusal, so it waits its turn.
    if (!ok && !last.timed_out && run.run_as && !run.no_sandbox && mentions_sandbox(last.error_output)) {
        note_no_sandbox("because this system lets it start none");
        sandbox_refused = true;
        run.no_sandbox = true;
        ok = attempt("--no-pdf-header-footer");
    }
    // A browser older than the first header flag knows the second.
    if (!ok && !last.timed_out) ok = attempt("--print-to-pdf-no-header");
    remove_quietly(document);
    remove_quietly(profile);
    if (ok) return std::nullopt;
    remove_quietly(out);
    if (last.timed_out) return deadline_text(options.deadline);
    std::string line = last.started ? last_error_line(last.error_output) : "";
    if (line.empty()) return std::string("the browser produced no PDF");
    return "the browser produced no PDF: " + line;
}

// A printed file's bytes over the target, through the safe replacement.
std::optional<std::string> place_pdf(const std::string& printed, const std::string& target) {
    auto bytes = read_whole(printed);
    if (!bytes) return "cannot write " + target + ": the printed PDF could not be read";
    auto file = qiro::fsutil::file_replacement::begin(target);
    auto why = [](const auto& r) { return r.reason().empty() ? r.message() : r.reason(); };
    if (!file) return "cannot write " + target + ": " + why(file);
    if (auto w = file->write(*bytes); !w) return "cannot write " + target + ": " + why(w);
    if (auto c = file->commit(); !c) return "cannot write " + target + ": " + why(c);
    return std::nullopt;
}

std::atomic<uint64_t> staging_counter{0};

}  // namespace

std::optional<Staging> Staging::make(std::string* failure) {
    std::string name = std::string(g_get_tmp_dir()) + "/vadoredo-" + std::to_string(nanoseconds_now()) + "-" +
                       hex(staging_counter.fetch_add(1) ^ (uint64_t(::getpid()) << 32)) + "-XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) {
        if (failure) *failure = std::string("cannot stage the document: ") + std::strerror(errno);
        return std::nullopt;
    }
    return Staging(std::string(buf.data()));
}

Staging::Staging(Staging&& other) noexcept : folder_(std::move(other.folder_)) { other.folder_.clear(); }

Staging::~Staging() {
    if (!folder_.empty()) remove_quietly(folder_);
}

std::optional<uid_t> printing_user() {
    if (::geteuid() != 0) return std::nullopt;
    // A uid high in the range no distribution hands out, and that no account
    // names; the process id spreads two exports of two programs apart.
    for (uid_t tries = 0; tries < 64; ++tries) {
        uid_t uid = 0x7F000000u + ((uid_t(::getpid()) * 64u + tries) % 0x00FF0000u);
        if (!::getpwuid(uid) && !::getgrgid(gid_t(uid))) return uid;
    }
    return std::nullopt;
}

std::string contained_html(std::string_view html) {
    std::string body;
    body.reserve(html.size() + 512);
    for (std::size_t i = 0; i < html.size();) {
        if (html[i] == '<' && i + 5 <= html.size() && g_ascii_strncasecmp(html.data() + i + 1, "meta", 4) == 0) {
            body += "<x-";
            i += 1;
            continue;
        }
        body += html[i++];
    }
    std::size_t at = 0;
    if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
    while (at < body.size() && body[at] != '\0' && std::strchr(" \t\r\n\f", body[at])) ++at;
    if (body.size() - at >= 9 && g_ascii_strncasecmp(body.data() + at, "<!doctype", 9) == 0) {
        auto close = body.find('>', at);
        at = close == std::string::npos ? body.size() : close + 1;
    } else {
        at = 0;
    }
    std::string head = std::string("<meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" content=\"") +
                       kPrintPolicy + "\">";
    body.insert(at, head);
    return body;
}

std::optional<std::string> seed_profile(const std::string& profile) {
    std::error_code ec;
    std::filesystem::create_directories(profile + "/Default", ec);
    if (ec) return ec.message();
    // 2 blocks: no page's script runs, whatever the page says.
    return write_new_file(profile + "/Default/Preferences",
                          R"({"profile":{"default_content_setting_values":{"javascript":2}}})");
}

BrowserOutcome run_headless_browser(const BrowserRun& run, const std::string& header_flag,
                                    std::chrono::milliseconds deadline) {
    BrowserOutcome outcome;
    std::vector<std::string> args = {run.browser, "--headless", "--disable-gpu", "--user-data-dir=" + run.profile,
                                     "--no-first-run"};
    // The sandbox refuses root, and a root that could not give itself up
    // runs the browser without it (contained as below all the same).
    const bool as_root = ::geteuid() == 0;
    if (run.no_sandbox || (as_root && !run.run_as)) args.push_back("--no-sandbox");
    for (const char* quiet : {"--disable-background-networking", "--disable-component-update", "--disable-sync",
                              "--disable-extensions", "--disable-plugins", "--host-resolver-rules=MAP * ~NOTFOUND"})
        args.push_back(quiet);
    args.push_back("--virtual-time-budget=10000");
    args.push_back(header_flag);
    args.push_back("--print-to-pdf=" + run.output);
    args.push_back(run.url);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The same, for a root that cannot give itself up after all.
    std::vector<std::string> root_args = args;
    if (std::find(root_args.begin(), root_args.end(), "--no-sandbox") == root_args.end())
        root_args.insert(root_args.begin() + 5, "--no-sandbox");
    std::vector<char*> root_argv;
    for (auto& a : root_args) root_argv.push_back(a.data());
    root_argv.push_back(nullptr);

    // Its own folders, and no session bus of the user's.
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string v(*e);
        std::string key = v.substr(0, v.find('='));
        if (key != "HOME" && key != "XDG_CONFIG_HOME" && key != "XDG_CACHE_HOME" && key != "XDG_DATA_HOME" &&
            key != "DBUS_SESSION_BUS_ADDRESS" && key != "TMPDIR")
            vars.push_back(std::move(v));
    }
    if (!run.home.empty()) {
        vars.push_back("HOME=" + run.home);
        vars.push_back("XDG_CONFIG_HOME=" + run.home + "/config");
        vars.push_back("XDG_CACHE_HOME=" + run.home + "/cache");
        vars.push_back("XDG_DATA_HOME=" + run.home + "/data");
        vars.push_back("TMPDIR=" + (run.tmp.empty() ? run.home : run.tmp));
    }
    vars.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    // Written by the child into its own user namespace: made here, since
    // after fork only plain system calls are safe.
    const std::string uid_map = std::to_string(::geteuid()) + " " + std::to_string(::geteuid()) + " 1\n";
    const std::string gid_map = std::to_string(::getegid()) + " " + std::to_string(::getegid()) + " 1\n";
    const uid_t drop_to = run.run_as.value_or(0);

    int out[2], err[2], report[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return outcome;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]), ::close(out[1]);
        return outcome;
    }
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(out[0]), ::close(out[1]), ::close(err[0]), ::close(err[1]);
        return outcome;
    }
    int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        if (null_in >= 0) ::dup2(null_in, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        char* const* use = argv.data();
        if (as_root) {
            // A network of its own with nothing in it, then another user.
            (void)::unshare(CLONE_NEWNET);
            if (drop_to != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(gid_t(drop_to)) != 0 ||
                                 ::setuid(drop_to) != 0))
                use = root_argv.data();
        } else if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) {
            // The same user inside, so files keep their owner.
            auto put = [](const char* file, const std::string& text) {
                int fd = ::open(file, O_WRONLY | O_CLOEXEC);
                if (fd < 0) return;
                (void)!::write(fd, text.data(), text.size());
                ::close(fd);
            };
            put("/proc/self/setgroups", "deny");
            put("/proc/self/uid_map", uid_map);
            put("/proc/self/gid_map", gid_map);
        }
        ::execve(use[0], use, envp.data());
        int e = errno;
        (void)!::write(report[1], &e, sizeof e);
        ::_exit(127);
    }
    if (null_in >= 0) ::close(null_in);
    ::close(out[1]), ::close(err[1]), ::close(report[1]);
    if (pid < 0) {
        ::close(out[0]), ::close(err[0]), ::close(report[0]);
        return outcome;
    }
    ::setpgid(pid, pid);
    int exec_errno = 0;
    ssize_t got;
    do got = ::read(report[0], &exec_errno, sizeof exec_errno);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    outcome.started = got == 0;

    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    ::fcntl(err[0], F_SETFL, O_NONBLOCK);
    bool out_open = true, err_open = true;
    // Readable the moment the browser ends, so the wait below wakes then and
    // not at its next tick (its pipes close a little before it ends).
    int ended_fd = int(::syscall(SYS_pidfd_open, pid, 0));
    const auto until = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        siginfo_t info{};
        // Seen ended but not yet reaped, so its group id cannot be reused yet.
        bool ended = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
        if (ended) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            outcome.timed_out = true;
            break;
        }
        pollfd fds[3] = {{out_open ? out[0] : -1, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0},
                         {ended_fd, POLLIN, 0}};
        int wait_ms = int(std::min<long long>(left.count(), 100));
        if (::poll(fds, 3, wait_ms) > 0) {
            if (out_open && fds[0].revents) drain(out[0], nullptr, &out_open);
            if (err_open && fds[1].revents) drain(err[0], &outcome.error_output, &err_open);
        }
    }
    if (ended_fd >= 0) ::close(ended_fd);
    // Whatever it left running in its group goes with it.
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (out_open) drain(out[0], nullptr, &out_open);
    if (err_open) drain(err[0], &outcome.error_output, &err_open);
    ::close(out[0]), ::close(err[0]);
    return outcome;
}

bool printed_pdf(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    char head[5] = {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 512 &&
              ::pread(fd, head, 5, 0) == 5 && std::memcmp(head, "%PDF-", 5) == 0;
    ::close(fd);
    return ok;
}

std::optional<std::string> print_run_to_pdf(const std::string& html, const std::string& target,
                                            const PrintOptions& options) {
    std::string failure;
    auto staging = Staging::make(&failure);
    if (!staging) return failure;
    const std::string printed = staging->path("run0.pdf");
    bool sandbox_refused = false;
    if (auto failed = print_one(*staging, html, printed, options, sandbox_refused)) return failed;
    return place_pdf(printed, target);
}

std::optional<std::string> print_runs_to_pdf(const std::vector<std::string>& runs, const std::string& target,
                                             const PrintOptions& options) {
    if (runs.empty()) return std::string("there were no pages to print");
    if (runs.size() == 1) return print_run_to_pdf(runs.front(), target, options);
    std::string failure;
    auto staging = Staging::make(&failure);
    if (!staging) return failure;
    std::vector<std::string> parts;
    bool sandbox_refused = false;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        parts.push_back(staging->path("run" + std::to_string(i) + ".pdf"));
        if (auto failed = print_one(*staging, runs[i], parts.back(), options, sandbox_refused)) return failed;
    }
    return join_pdf_runs(parts, target);
}

std::optional<std::string> join_pdf_runs(const std::vector<std::string>& parts, const std::string& target) {
    // The runs stay open until the joined file is written: page contents are
    // copied from them then.
    std::vector<std::shared_ptr<std::string>> run_bytes;  // outlives the runs read from it
    std::vector<std::unique_ptr<QPDF>> runs;
    QPDF joined;
    joined.emptyPDF();
    QPDFPageDocumentHelper pages(joined);
    bool info_taken = false;
    for (const auto& part : parts) {
        auto run = std::make_unique<QPDF>();
        // Kept alive with the run: qpdf reads its objects from these bytes.
        auto bytes = std::make_shared<std::string>();
        try {
            auto read = read_whole(part);
            if (!read) throw std::runtime_error(part + ": not a file that can be read");
            *bytes = std::move(*read);
            run->setSuppressWarnings(true);
            run->processMemoryFile(part.c_str(), bytes->data(), bytes->size());
        } catch (const std::exception& e) {
            return std::string("cannot read a printed run of pages: ") + e.what();
        }
        try {
            QPDFPageDocumentHelper helper(*run);
            helper.pushInheritedAttributesToPage();
            if (!info_taken) {
                QPDFObjectHandle info = run->getTrailer().getKey("/Info");
                if (info.isDictionary()) {
                    if (!info.isIndirect()) info = run->makeIndirectObject(info);
                    joined.getTrailer().replaceKey("/Info", joined.copyForeignObject(info));
                    QPDFObjectHandle lang = run->getRoot().getKey("/Lang");
                    if (lang.isString()) joined.getRoot().replaceKey("/Lang", QPDFObjectHandle::newString(lang.getStringValue()));
                    else joined.getRoot().removeKey("/Lang");
                    info_taken = true;
                }
            }
            for (auto& page : helper.getAllPages()) {
                // The structure tree stays behind, so nothing may point into it.
                page.getObjectHandle().removeKey("/StructParents");
                pages.addPage(page, false);
            }
        } catch (const std::exception& e) {
            return std::string("a printed page could not be read: ") + e.what();
        }
        runs.push_back(std::move(run));
        run_bytes.push_back(std::move(bytes));
    }
    auto failed = write_pdf_over(joined, target, [](QPDFWriter& w) {
        w.setMinimumPDFVersion("1.4");
        w.setObjectStreamMode(qpdf_o_disable);
        w.setCompressStreams(true);
    });
    if (failed) return "cannot write " + target + ": " + failed->reason;
    return std::nullopt;
}

}  // namespace host
