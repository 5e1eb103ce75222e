// The file watcher's costs, each beside a peer or floor from the same run:
//   1. the digest of a large file against `openssl dgst -sha256` and
//      `sha256sum` of the same file;
//   2. the delay from another process's rewrite to its report, with many
//      files watched in one folder, beside the floor of the quiet period
//      plus one settling pause (the default options);
//   3. a large save through hold_and_write of a watched file against the
//      same save of an unwatched one.
//   bench_watch [DIGEST_MB=500] [REWRITES=200] [FILES=1000] [SAVE_MB=100]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <watch/watcher.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace qiro::watch;

namespace {

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

void write_bytes(const std::string& path, std::size_t size, unsigned seed) {
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = char((i * 2654435761u + seed) >> 13);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::size_t done = 0; done < size; done += block.size())
        out.write(block.data(), std::streamsize(std::min(block.size(), size - done)));
}

double run_seconds(const std::string& command) {
    auto t = Clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return seconds_since(t);
}

void bench_digest(const fs::path& dir, std::size_t mb) {
    std::string path = (dir / "big").string();
    write_bytes(path, mb << 20, 1);
    (void)content_digest(path);  // into the page cache for all three
    auto t = Clock::now();
    auto d = content_digest(path);
    double ours = seconds_since(t);
    double openssl = run_seconds("openssl dgst -sha256 '" + path + "' > /dev/null");
    double sum = run_seconds("sha256sum '" + path + "' > /dev/null");
    std::printf("digest of %zu MB: %.0f MB/s (%s); openssl dgst %.0f MB/s; sha256sum %.0f MB/s\n", mb,
                mb / ours, d ? "ok" : "failed", mb / openssl, mb / sum);
    std::printf("digest speed against openssl: %.2fx; against sha256sum: %.2fx\n", openssl / ours, sum / ours);
    fs::remove(path);
}

struct Reports {
    std::mutex mu;
    std::condition_variable cv;
    std::string last;
    int count = 0;
};

void bench_delay(const fs::path& dir, int rewrites, int files) {
    auto reports = std::make_shared<Reports>();
    auto started = start_watcher([reports](const std::string& id, Change) {
        std::lock_guard lock(reports->mu);
        reports->last = id;
        ++reports->count;
        reports->cv.notify_all();
    });
    if (!started) return;
    Watcher& w = *started.value();
    std::vector<std::string> paths;
    // Written before any is watched, so their creation is not a flood of
    // looks before the first rewrite.
    for (int i = 0; i < files; ++i) {
        paths.push_back((dir / ("f" + std::to_string(i))).string());
        std::ofstream(paths.back()) << "start " << i;
    }
    for (const auto& p : paths) (void)watch_file(w, p, p);
    std::vector<double> delays;
    for (int i = 0; i < rewrites; ++i) {
        const std::string& p = paths[(std::size_t(i) * 7919) % paths.size()];
        int before;
        {
            std::lock_guard lock(reports->mu);
            before = reports->count;
        }
        std::string command = "printf 'rewrite " + std::to_string(i) + "' > '" + p + "'";
        auto t = Clock::now();
        if (std::system(command.c_str()) != 0) break;
        std::unique_lock lock(reports->mu);
        if (!reports->cv.wait_for(lock, std::chrono::seconds(15), [&] { return reports->count > before; })) {
            std::printf("rewrite %d was not reported\n", i);
            continue;
        }
        delays.push_back(seconds_since(t) * 1000);
    }
    if (delays.empty()) return;
    std::sort(delays.begin(), delays.end());
    Options defaults;
    double floor = double((defaults.quiet + defaults.settle).count());
    std::printf("rewrite to report, %zu rewrites over %d watched files: median %.0f ms, worst %.0f ms; floor %.0f ms "
                "(median %.2fx the floor)\n",
                delays.size(), files, delays[delays.size() / 2], delays.back(), floor,
                delays[delays.size() / 2] / floor);
}

bool save_file(const std::string& path, std::size_t size, unsigned seed) {
    std::string temporary = path + ".saving";
    write_bytes(temporary, size, seed);
    return ::rename(temporary.c_str(), path.c_str()) == 0;
}

void bench_save(const fs::path& dir, std::size_t mb) {
    auto started = start_watcher([](const std::string&, Change) {});
    if (!started) return;
    Watcher& w = *started.value();
    std::string watched = (dir / "watched.wbkq").string();
    std::string plain = (dir / "plain.wbkq").string();
    write_bytes(watched, mb << 20, 0);
    write_bytes(plain, mb << 20, 0);
    (void)watch_file(w, watched, watched);
    double with = 1e9, without = 1e9;
    for (unsigned round = 1; round <= 3; ++round) {
        auto t = Clock::now();
        (void)hold_and_write(w, plain, [&] { return save_file(plain, mb << 20, round); });
        without = std::min(without, seconds_since(t));
        t = Clock::now();
        (void)hold_and_write(w, watched, [&] { return save_file(watched, mb << 20, round); });
        with = std::min(with, seconds_since(t));
    }
    std::printf("save of %zu MB: watched %.0f ms, unwatched %.0f ms (%.2fx)\n", mb, with * 1000, without * 1000,
                with / without);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t digest_mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500;
    int rewrites = argc > 2 ? std::atoi(argv[2]) : 200;
    int files = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1000;
    std::size_t save_mb = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 100;
    fs::path dir = fs::temp_directory_path() / ("bench-watch-" + std::to_string(getpid()));
    fs::create_directories(dir);
    bench_digest(dir, digest_mb);
    bench_save(dir, save_mb);
    fs::create_directories(dir / "many");
    bench_delay(dir / "many", rewrites, files);
    fs::remove_all(dir);
}
