#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include <fsutil/replace_file.h>

#include "pdf/pdf_pages.h"

namespace host {

namespace {
void open_quietly(QPDF& pdf, const std::string& path) {
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str());
}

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
}  // namespace

std::variant<std::uint32_t, std::string> count_pdf_pages(const std::string& path) {
    try {
        QPDF pdf;
        open_quietly(pdf, path);
        return static_cast<std::uint32_t>(QPDFPageDocumentHelper(pdf).getAllPages().size());
    } catch (const std::exception& e) {
        return std::string("cannot read the PDF to count its pages: ") + e.what();
    }
}

std::variant<std::uint32_t, std::string> cut_pdf_pages(const std::string& path,
                                                       const std::vector<PageRange>& ranges) {
    QPDF in;
    std::vector<QPDFPageObjectHelper> pages;
    try {
        open_quietly(in, path);
        pages = QPDFPageDocumentHelper(in).getAllPages();
    } catch (const std::exception& e) {
        return std::string("cannot read the PDF to cut its pages: ") + e.what();
    }
    const std::size_t total = pages.size();
    // Pages in document order, each once, whatever order the ranges name them.
    std::set<std::size_t> keep;
    for (const auto& r : ranges)
        for (std::uint64_t p = r.first; p <= r.last && p <= total; ++p) keep.insert(p - 1);
    if (keep.empty())
        return "none of the pages asked for is in the document, which has " + std::to_string(total) +
               (total == 1 ? " page" : " pages");
    if (keep.size() == total) return static_cast<std::uint32_t>(total);

    // Through the one safe replacement: a crash or a full disk leaves the
    // whole PDF, never an empty or torn one.
    auto file = qiro::fsutil::file_replacement::begin(path);
    if (!file) return "cannot write the PDF with its pages cut: " + file.reason();
    try {
        QPDF out;
        out.emptyPDF();
        QPDFPageDocumentHelper helper(out);
        for (std::size_t i : keep) helper.addPage(pages[i], false);
        std::unique_ptr<std::FILE, closes_stream> stream(stdio_over(file->fd()));
        if (!stream) return std::string("cannot write the PDF with its pages cut: ") + std::strerror(errno);
        QPDFWriter w(out);
        w.setOutputFile(file->temporary_path().c_str(), stream.get(), false);
        w.write();
        // The writer does not report a failed last flush; a full disk shows here.
        if (std::fflush(stream.get()) != 0 || std::ferror(stream.get()) || std::fclose(stream.release()) != 0)
            return std::string("cannot write the PDF with its pages cut: ") + std::strerror(errno);
    } catch (const std::exception& e) {
        return std::string("cannot write the PDF with its pages cut: ") + e.what();
    }
    if (auto done = file->commit(); !done) return "cannot put the cut PDF in place: " + done.reason();
    return static_cast<std::uint32_t>(keep.size());
}

}  // namespace host
