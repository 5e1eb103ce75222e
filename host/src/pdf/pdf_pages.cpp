#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <set>

#include "pdf/pdf_pages.h"
#include "pdf/pdf_write.h"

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
    QPDF pdf;
    std::vector<QPDFPageObjectHelper> pages;
    try {
        open_quietly(pdf, path);
        pages = QPDFPageDocumentHelper(pdf).getAllPages();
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

    // The loaded document loses the other pages and keeps the rest, its
    // information and language included; the writer leaves out what only
    // the removed pages used.
    try {
        QPDFPageDocumentHelper helper(pdf);
        for (std::size_t i = 0; i < total; ++i)
            if (!keep.count(i)) helper.removePage(pages[i]);
    } catch (const std::exception& e) {
        return std::string("cannot write the PDF with its pages cut: ") + e.what();
    }
    // Through the one safe replacement: a crash or a full disk leaves the
    // whole PDF, never an empty or torn one.
    if (auto failed = write_pdf_over(pdf, path)) {
        if (failed->placing) return "cannot put the cut PDF in place: " + failed->reason;
        return "cannot write the PDF with its pages cut: " + failed->reason;
    }
    return static_cast<std::uint32_t>(keep.size());
}

}  // namespace host
