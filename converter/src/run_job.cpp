#include "run_job.h"

#include <fcntl.h>
#include <job_protocol/text.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "find_app.h"
#include "work_folder.h"

extern char** environ;

namespace converter {

using job_protocol::failed_outcome;
using Clock = std::chrono::steady_clock;

namespace {
std::string system_error(int e) { return std::strerror(e); }

// Reads the application's error output on a thread of its own, keeping the
// first kErrorKept bytes, until the pipe ends or finish() gives up on it.
class ErrorCollector {
  public:
    // Takes the pipe's read end; fails (with errno set) when no thread starts.
    bool start(int fd) {
        fd_ = fd;
        wake_ = ::eventfd(0, EFD_CLOEXEC);
        if (wake_ < 0) return false;
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error& e) {
            errno = e.code().value();
            return false;
        }
        return true;
    }

    // The bytes kept; empty when reading failed. Waits at most `grace` for
    // the pipe's end before it stops reading.
    std::string finish(std::chrono::milliseconds grace) {
        if (thread_.joinable()) {
            {
                std::unique_lock lock(mu_);
                cv_.wait_for(lock, grace, [this] { return done_; });
            }
            std::uint64_t one = 1;
            [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
            thread_.join();
        }
        return failed_ ? std::string() : std::move(kept_);
    }

    ~ErrorCollector() {
        if (thread_.joinable()) finish(std::chrono::milliseconds(0));
        if (fd_ >= 0) ::close(fd_);
        if (wake_ >= 0) ::close(wake_);
    }

  private:
    void run() {
        char buf[16384];
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                failed_ = true;
                break;
            }
            if (fds[1].revents) break;
            if (!fds[0].revents) continue;
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n < 0) failed_ = true;
            if (n <= 0) break;
            std::size_t room = kErrorKept - kept_.size();
            kept_.append(buf, std::min(room, static_cast<std::size_t>(n)));
        }
        std::lock_guard lock(mu_);
        done_ = true;
        cv_.notify_all();
    }

    int fd_ = -1;
    int wake_ = -1;
    std::thread thread_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool done_ = false;
    bool failed_ = false;
    std::string kept_;
};

// Whether the child has ended, without reaping it: while it is a zombie its
// process group id cannot be taken by another process.
enum class Ended { no, yes, lost };
Ended has_ended(pid_t pid, int& error) {
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            return info.si_pid == 0 ? Ended::no : Ended::yes;
        if (errno == EINTR) continue;
        error = errno;
        return Ended::lost;
    }
}

// Sleeps `step`, or less when the child ends first (through its pidfd).
void wait_step(int pidfd, std::chrono::milliseconds step) {
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(step.count()));
    } else {
        std::this_thread::sleep_for(step);
    }
}

// The status as a shell shows it: the exit code, or 128 + the signal.
int exit_code(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Started with the four arguments, standard input and output on /dev/null,
// standard error into `err`, in a new process group, SIGPIPE at its default
// (the converter ignores it) and no signal blocked.
int spawn_app(const std::string& program, const std::string& job_path,
              const std::string& result_path, int err, pid_t& pid) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::string a0 = program, a1 = "--convert", a2 = job_path, a3 = "--result", a4 = result_path;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr};
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc;
}
}  // namespace

std::string program_name(std::string_view program) {
    while (program.size() > 1 && program.back() == '/') program.remove_suffix(1);
    std::size_t slash = program.rfind('/');
    std::string_view name = slash == std::string_view::npos ? program : program.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return "the app";
    return std::string(name);
}

std::string last_line(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::string_view found;
    for (std::size_t start = 0;;) {
        std::size_t feed = text.find('\n', start);
        std::string_view line =
            text.substr(start, feed == std::string_view::npos ? feed : feed - start);
        while (!line.empty() && is_space(line.front())) line.remove_prefix(1);
        while (!line.empty() && is_space(line.back())) line.remove_suffix(1);
        if (!line.empty()) found = line;
        if (feed == std::string_view::npos) break;
        start = feed + 1;
    }
    return std::string(found);
}

Outcome work_folder_failure(const std::string& error) {
    return failed_outcome("cannot make a working folder: " + error, "work-folder");
}

Outcome run_job(const std::string& program, Job job, const std::string& work_folder,
                bool hidden_window, std::uint64_t limit_seconds) {
    const std::string job_path = join_path(work_folder, "job.json");
    const std::string result_path = join_path(work_folder, "result.json");
    ::unlink(result_path.c_str());
    job.hidden_window = hidden_window;
    if (auto w = job_protocol::write_job_file(job_path, job); !w)
        return failed_outcome("cannot write the job file: " + w.error(), "job");

    auto would_not_start = [&](int e) {
        return failed_outcome(program + " would not start: " + system_error(e), "app-start");
    };
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return would_not_start(errno);
    // The collector starts first: an application is never left without one.
    ErrorCollector collector;
    if (!collector.start(pipe_fds[0])) {
        int e = errno;
        ::close(pipe_fds[1]);
        return would_not_start(e);
    }
    pid_t pid = 0;
    int rc = spawn_app(program, job_path, result_path, pipe_fds[1], pid);
    ::close(pipe_fds[1]);
    if (rc != 0) {
        collector.finish(kErrorGrace);
        return would_not_start(rc);
    }
    const auto started = Clock::now();
    // Past some 30 years a limit means none; beyond that the clock's count
    // would overflow and stop the application at once.
    const auto limit = std::chrono::seconds(std::min<std::uint64_t>(limit_seconds, 1'000'000'000));
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));

    bool timed_out = false;
    for (;;) {
        int error = 0;
        Ended e = has_ended(pid, error);
        if (e == Ended::lost) {
            if (pidfd >= 0) ::close(pidfd);
            collector.finish(kErrorGrace);
            return failed_outcome("lost the app: " + system_error(error), "app-start");
        }
        if (e == Ended::yes) break;
        if (Clock::now() - started > limit) {
            // The platform's taskkill /T /F: the whole group, politely first.
            timed_out = true;
            ::kill(-pid, SIGTERM);
            const auto grace_end = Clock::now() + kStopGrace;
            while (has_ended(pid, error) == Ended::no && Clock::now() < grace_end)
                wait_step(pidfd, kWaitStep);
            break;
        }
        wait_step(pidfd, kWaitStep);
    }
    // The application has ended or is past its grace; whatever it left in its
    // group goes now, while its own id still holds the group's.
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (pidfd >= 0) ::close(pidfd);

    std::string errors = collector.finish(kErrorGrace);
    if (!job_protocol::is_valid_utf8(errors)) errors.clear();

    if (timed_out)
        return failed_outcome(program_name(program) + " did not finish in " +
                                  std::to_string(limit_seconds) + " seconds and was stopped",
                              "timeout");
    if (auto outcome = job_protocol::read_result_file(result_path))
        return std::move(outcome.value());
    std::string message = program_name(program) + " ended with status " +
                          std::to_string(exit_code(status)) + " and gave no result";
    if (std::string line = last_line(errors); !line.empty()) message += ": " + line;
    return failed_outcome(std::move(message), "no-result");
}

Outcome run_in_work_folder(const std::string& program, const Job& job, bool hidden_window,
                           std::uint64_t limit_seconds) {
    auto folder = make_work_folder();
    if (!folder) return work_folder_failure(folder.error());
    Outcome outcome = run_job(program, job, folder.value(), hidden_window, limit_seconds);
    remove_work_folder(folder.value());
    return outcome;
}

}  // namespace converter
