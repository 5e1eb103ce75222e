#include "pdf/pdf_write.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fsutil/replace_file.h>

namespace host {

namespace {

// A stream of its own over the replacement's file; the replacement keeps its
// own descriptor to flush and rename.
struct closes_stream {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::FILE* stdio_over(int fd) {
    int own = ::dup(fd);
    if (own < 0) return nullptr;
    std::FILE* f = ::fdopen(own, "wb");
    if (!f) ::close(own);
    return f;
}

template <class R>
std::string reason_of(const R& r) {
    return r.reason().empty() ? r.message() : r.reason();
}

}  // namespace

std::optional<PdfWriteFailure> write_pdf_over(QPDF& pdf, const std::string& target,
                                              const std::function<void(QPDFWriter&)>& setup) {
    auto file = qiro::fsutil::file_replacement::begin(target);
    if (!file) return PdfWriteFailure{false, reason_of(file)};
    try {
        std::unique_ptr<std::FILE, closes_stream> stream(stdio_over(file->fd()));
        if (!stream) return PdfWriteFailure{false, std::strerror(errno)};
        QPDFWriter w(pdf);
        w.setOutputFile(file->temporary_path().c_str(), stream.get(), false);
        if (setup) setup(w);
        w.write();
        // The writer does not report a failed last flush; a full disk shows here.
        if (std::fflush(stream.get()) != 0 || std::ferror(stream.get()) || std::fclose(stream.release()) != 0)
            return PdfWriteFailure{false, std::strerror(errno)};
    } catch (const std::exception& e) {
        return PdfWriteFailure{false, e.what()};
    }
    if (auto done = file->commit(); !done) return PdfWriteFailure{true, reason_of(done)};
    return std::nullopt;
}

}  // namespace host
