// qpdf's old PointerHolder stays out of this code, as in the host.
#define POINTERHOLDER_TRANSITION 4
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "pdf/pdf_pages.h"
#include "temp_dir.h"

using namespace host;
using namespace host::testing;
namespace fs = std::filesystem;

namespace {

void write_blank_pdf(const std::string& path, int pages) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper helper(pdf);
    for (int i = 0; i < pages; ++i)
        helper.addPage(pdf.makeIndirectObject(QPDFObjectHandle::parse(
                           "<< /Type /Page /MediaBox [0 0 " + std::to_string(100 + i) + " 100] >>")),
                       false);
    QPDFWriter w(pdf, path.c_str());
    w.write();
}

std::size_t entries(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

}  // namespace

TEST(CutPdfPages, WritesThroughALinkAndKeepsTheMode) {
    TempDir dir;
    std::string real = dir.at("real.pdf");
    write_blank_pdf(real, 3);
    ::chmod(real.c_str(), 0640);
    fs::create_symlink("real.pdf", dir.at("out.pdf"));

    auto left = cut_pdf_pages(dir.at("out.pdf"), {{2, 3}});
    ASSERT_TRUE(std::holds_alternative<std::uint32_t>(left)) << std::get<std::string>(left);
    EXPECT_EQ(std::get<std::uint32_t>(left), 2u);
    EXPECT_TRUE(fs::is_symlink(dir.at("out.pdf")));
    auto count = count_pdf_pages(real);
    ASSERT_TRUE(std::holds_alternative<std::uint32_t>(count));
    EXPECT_EQ(std::get<std::uint32_t>(count), 2u);
    struct stat st;
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(dir.path), 2u);
}

TEST(CutPdfPages, AWriteCutShortLeavesTheWholePdf) {
    TempDir dir;
    std::string path = dir.at("out.pdf");
    write_blank_pdf(path, 3);
    std::string before = read_file(path);

    // A file size limit stands in for a full disk (it holds even for root).
    struct rlimit old_limit;
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    small.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &small);
    auto left = cut_pdf_pages(path, {{1, 1}});
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_TRUE(std::holds_alternative<std::string>(left));
    EXPECT_TRUE(std::get<std::string>(left).starts_with("cannot write the PDF with its pages cut: "))
        << std::get<std::string>(left);
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(entries(dir.path), 1u);
}
