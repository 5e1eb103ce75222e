#include "watch/fingerprint.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qiro::watch {

namespace {

constexpr std::size_t kBlock = 1 << 20;

failure system_failure(int err) { return failure{std::strerror(err), err == ENOENT || err == ENOTDIR}; }

struct Fd {
    int fd;
    ~Fd() { ::close(fd); }
};

struct DigestCtx {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~DigestCtx() { EVP_MD_CTX_free(ctx); }
};

result<Digest> digest_through(const std::string& path, std::vector<unsigned char>& buffer) {
    // Non-blocking, so a FIFO put in the file's place never holds the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return system_failure(errno);
    Fd closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) return system_failure(errno);
    if (!S_ISREG(st.st_mode)) return failure{"not a plain file", false};
    DigestCtx d;
    if (!d.ctx || EVP_DigestInit_ex(d.ctx, EVP_sha256(), nullptr) != 1)
        return failure{"the digest could not start", false};
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_failure(errno);
        }
        if (n == 0) break;
        EVP_DigestUpdate(d.ctx, buffer.data(), std::size_t(n));
    }
    Digest out{};
    unsigned int len = 0;
    EVP_DigestFinal_ex(d.ctx, out.data(), &len);
    return out;
}

result<Stamp> stamp_or_failure(const std::string& path) {
    StampRead s = file_stamp(path);
    if (s.kind == StampRead::present) return s.stamp;
    if (s.kind == StampRead::missing) return failure{std::strerror(ENOENT), true};
    return failure{s.message, false};
}

}  // namespace

StampRead file_stamp(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        int err = errno;
        if (err == ENOENT || err == ENOTDIR) return StampRead{StampRead::missing, {}, {}};
        return StampRead{StampRead::error, {}, std::strerror(err)};
    }
    Stamp s;
    s.length = uint64_t(st.st_size);
    if (st.st_mtim.tv_sec >= 0)
        s.modified_ms = uint64_t(st.st_mtim.tv_sec) * 1000 + uint64_t(st.st_mtim.tv_nsec) / 1000000;
    s.device = uint64_t(st.st_dev);
    s.inode = uint64_t(st.st_ino);
    s.changed_ns = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return StampRead{StampRead::present, s, {}};
}

result<Digest> content_digest(const std::string& path) {
    std::vector<unsigned char> buffer(kBlock);
    return digest_through(path, buffer);
}

result<Fingerprint> fingerprint_file(const std::string& path, const std::function<void()>& before_digest) {
    std::vector<unsigned char> buffer(kBlock);
    Fingerprint fp;
    for (int pass = 0; pass < 3; ++pass) {
        auto a = stamp_or_failure(path);
        if (!a) return a.error();
        if (before_digest) before_digest();
        auto digest = digest_through(path, buffer);
        if (!digest) return digest.error();
        auto b = stamp_or_failure(path);
        if (!b) return b.error();
        fp = Fingerprint{*b, *digest};
        if (*a == *b) break;
    }
    return fp;
}

}  // namespace qiro::watch
