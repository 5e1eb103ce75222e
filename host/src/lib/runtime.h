#pragma once
// Where work runs: the main loop (which owns the window and the web view) and
// a pool of workers for blocking work.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace host {

class Runtime {
public:
    virtual ~Runtime() = default;
    // Runs `task` on the main loop, later; safe from any thread.
    virtual void on_main(std::function<void()> task) = 0;
    // Runs `task` on a worker of the blocking pool.
    virtual void blocking(std::function<void()> task) = 0;
    // Runs `task` on the one serial worker: tasks run one at a time, in the
    // order they were given.
    virtual void serial(std::function<void()> task) = 0;
};

// A fixed pool of worker threads; what runs on the main loop is the shell's.
class WorkerPool {
public:
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    void post(std::function<void()> task);

private:
    void run();
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
};

}  // namespace host
