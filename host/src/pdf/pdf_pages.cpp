#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "pdf/page_ranges.h"

namespace host {

namespace {
void open_quietly(QPDF& pdf, const std::string& path) {
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str());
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

    std::string tmp = path + ".cut-" + std::to_string(getpid());
    try {
        QPDF out;
        out.emptyPDF();
        QPDFPageDocumentHelper helper(out);
        for (std::size_t i : keep) helper.addPage(pages[i], false);
        QPDFWriter w(out, tmp.c_str());
        w.write();
    } catch (const std::exception& e) {
        std::remove(tmp.c_str());
        return std::string("cannot write the PDF with its pages cut: ") + e.what();
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string why = std::strerror(errno);
        std::remove(tmp.c_str());
        return "cannot put the cut PDF in place: " + why;
    }
    return static_cast<std::uint32_t>(keep.size());
}

}  // namespace host
