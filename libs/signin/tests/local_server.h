#pragma once
// A scripted account site on 127.0.0.1 for the tests: a thread that answers
// each route as told, records what it was sent, and stops by itself when the
// test ends or its life runs out. Never reachable from another computer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace signin_test {

struct Script {
    Script(unsigned status = 200, std::string body = "") : status(status), body(std::move(body)) {}
    // Reads the request and never answers.
    static Script never() {
        Script s;
        s.silent = true;
        return s;
    }
    static Script redirect(std::string to) {
        Script s(302, "{}");
        s.location = std::move(to);
        return s;
    }
    unsigned status;
    std::string body;
    bool silent = false;
    std::string location;  // sent as a Location header when set
};

struct Seen {
    std::string method, path, authorization, content_type, body;
};

inline int listen_loopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("no socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port = ntohs(a.sin_port);
    return fd;
}

// Waits for `fd` to be readable, at most `ms`; false when the time ran out.
inline bool readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

class LocalServer {
public:
    enum class Mode { answer, close_at_once };

    explicit LocalServer(std::map<std::string, Script> routes, Mode mode = Mode::answer,
                         std::chrono::milliseconds life = std::chrono::seconds(30))
        : routes_(std::move(routes)), mode_(mode) {
        fd_ = listen_loopback(port_);
        auto until = std::chrono::steady_clock::now() + life;
        thread_ = std::thread([this, until] { run(until); });
    }
    ~LocalServer() {
        stop_ = true;
        thread_.join();
        for (int fd : held_) ::close(fd);
        ::close(fd_);
    }
    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<Seen> seen() {
        std::lock_guard lock(mu_);
        return seen_;
    }

private:
    void run(std::chrono::steady_clock::time_point until) {
        while (!stop_ && std::chrono::steady_clock::now() < until) {
            if (!readable(fd_, 20)) continue;
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            if (mode_ == Mode::close_at_once) {
                ::close(c);
                continue;
            }
            serve(c);
        }
    }

    void serve(int c) {
        std::string in;
        char buf[4096];
        size_t head_end;
        while ((head_end = in.find("\r\n\r\n")) == std::string::npos) {
            if (!readable(c, 2000)) return (void)::close(c);
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) return (void)::close(c);
            in.append(buf, static_cast<size_t>(n));
        }
        Seen s;
        std::string head = in.substr(0, head_end);
        s.method = head.substr(0, head.find(' '));
        size_t p0 = head.find(' ') + 1;
        s.path = head.substr(p0, head.find(' ', p0) - p0);
        size_t length = 0;
        for (size_t at = head.find("\r\n"); at != std::string::npos;) {
            size_t next = head.find("\r\n", at + 2);
            std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
            auto colon = line.find(':');
            std::string name = line.substr(0, colon);
            std::string value = colon == std::string::npos ? "" : line.substr(colon + 2);
            for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (name == "authorization") s.authorization = value;
            if (name == "content-type") s.content_type = value;
            if (name == "content-length") length = std::stoul(value);
            at = next;
        }
        s.body = in.substr(head_end + 4);
        while (s.body.size() < length && readable(c, 2000)) {
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            s.body.append(buf, static_cast<size_t>(n));
        }
        {
            std::lock_guard lock(mu_);
            seen_.push_back(s);
        }
        auto it = routes_.find(s.path);
        Script script = it == routes_.end() ? Script{404, "{\"detail\":\"Not found.\"}"} : it->second;
        if (script.silent) {
            held_.push_back(c);
            return;
        }
        std::string out = "HTTP/1.1 " + std::to_string(script.status) +
                          " Scripted\r\nContent-Type: application/json\r\n" +
                          (script.location.empty() ? "" : "Location: " + script.location + "\r\n") +
                          "Content-Length: " +
                          std::to_string(script.body.size()) + "\r\nConnection: close\r\n\r\n" + script.body;
        for (size_t sent = 0; sent < out.size();) {
            ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        ::close(c);
    }

    std::map<std::string, Script> routes_;
    Mode mode_;
    int fd_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<int> held_;  // silent connections, closed at the end
    std::mutex mu_;
    std::vector<Seen> seen_;
};

// An https server on 127.0.0.1 whose certificate signs itself: it takes one
// handshake and keeps the reason it failed, as OpenSSL words it.
class SelfSignedServer {
public:
    explicit SelfSignedServer(const std::filesystem::path& dir) {
        std::string key = (dir / "key.pem").string(), cert = (dir / "cert.pem").string();
        std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                          "-days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                          key + "' -out '" + cert + "' 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl req failed");
        ctx_ = SSL_CTX_new(TLS_server_method());
        if (!ctx_ || SSL_CTX_use_certificate_file(ctx_, cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx_, key.c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("cannot load the certificate");
        fd_ = listen_loopback(port_);
        thread_ = std::thread([this] { run(); });
    }
    ~SelfSignedServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
        SSL_CTX_free(ctx_);
    }
    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    // What ended the handshake; empty while none came.
    std::string refusal() {
        std::lock_guard lock(mu_);
        return refusal_;
    }

private:
    void run() {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!stop_ && std::chrono::steady_clock::now() < until) {
            if (!readable(fd_, 20)) continue;
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            timeval tv{5, 0};
            ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            SSL* ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, c);
            std::string why = "handshake completed";
            if (SSL_accept(ssl) != 1) {
                char text[256];
                ERR_error_string_n(ERR_get_error(), text, sizeof text);
                why = text;
            }
            ERR_clear_error();
            SSL_free(ssl);
            ::close(c);
            std::lock_guard lock(mu_);
            refusal_ = why;
        }
    }
    SSL_CTX* ctx_ = nullptr;
    int fd_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mu_;
    std::string refusal_;
};

}  // namespace signin_test
