#pragma once
// Writing a PDF document over a file through the safe replacement, so the
// target is always the old file or the complete new one.
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <functional>
#include <optional>
#include <string>

namespace host {

struct PdfWriteFailure {
    bool placing = false;  // the bytes were written; putting them in place failed
    std::string reason;    // the system's or the library's words
};

std::optional<PdfWriteFailure> write_pdf_over(QPDF& pdf, const std::string& target,
                                              const std::function<void(QPDFWriter&)>& setup = {});

}  // namespace host
