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

// Writes a PDF of empty pages whose widths are 100, 101, 102 and so on. The width serves as a
// page's name, so after a cut the widths tell which pages are left and in what order.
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

// Counts what lies directly in the folder, so that a temporary file left behind shows as one entry
// too many.
std::size_t entries(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

}  // namespace

TEST(CutPdfPages, WritesThroughALinkAndKeepsTheMode) {
    TempDir dir;
    std::string real = dir.at("real.pdf");
    write_blank_pdf(real, 3);
    ::chmod(real.c_str(), 0640);
    // The link's target is relative and so is resolved from the link's own folder, not from the
    // working directory.
    fs::create_symlink("real.pdf", dir.at("out.pdf"));

    // Ranges count from 1 and include both ends, so 2 to 3 leaves two of the three pages. The
    // result is either the number of pages left or a message.
    auto left = cut_pdf_pages(dir.at("out.pdf"), {{2, 3}});
    ASSERT_TRUE(std::holds_alternative<std::uint32_t>(left)) << std::get<std::string>(left);
    EXPECT_EQ(std::get<std::uint32_t>(left), 2u);
    // Replacing the file at the given path would have turned the link into a plain file and left
    // real.pdf with three pages.
    EXPECT_TRUE(fs::is_symlink(dir.at("out.pdf")));
    auto count = count_pdf_pages(real);
    ASSERT_TRUE(std::holds_alternative<std::uint32_t>(count));
    EXPECT_EQ(std::get<std::uint32_t>(count), 2u);
    struct stat st;
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions to compare.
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
    // A write past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error the code can report.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    // Only the soft limit goes down; the hard one stays, so the old value can be set again without
    // privilege. 64 bytes are too few for any PDF written here.
    small.rlim_cur = 64;
    ::setrlimit(RLIMIT_FSIZE, &small);
    auto left = cut_pdf_pages(path, {{1, 1}});
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    // The limit and the handler are put back before the first assertion, since a failed one leaves
    // the test at once and the rest of the process would keep them.
    std::signal(SIGXFSZ, old_handler);

    ASSERT_TRUE(std::holds_alternative<std::string>(left));
    EXPECT_TRUE(std::get<std::string>(left).starts_with("cannot write the PDF with its pages cut: "))
        << std::get<std::string>(left);
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(entries(dir.path), 1u);
}

TEST(CutPdfPages, KeepsThePagesAskedForInOrder) {
    TempDir dir;
    struct Case {
        int pages;
        std::vector<PageRange> ranges;
        std::vector<int> kept;  // widths of the pages left, 100 + page index
        // Null where the cut should succeed; otherwise the whole message, which also covers page
        // and pages.
        const char* failure;
    } cases[] = {
        {5, {{2, 3}, {5, 5}}, {101, 102, 104}, nullptr},
        {5, {{5, 5}, {2, 3}}, {101, 102, 104}, nullptr},  // ranges never reorder
        {5, {{1, 3}, {2, 4}}, {100, 101, 102, 103}, nullptr},
        {5, {{1, 9}}, {100, 101, 102, 103, 104}, nullptr},
        {5, {{7, 9}}, {}, "none of the pages asked for is in the document, which has 5 pages"},
        {1, {{7, 9}}, {}, "none of the pages asked for is in the document, which has 1 page"},
    };
    for (const auto& c : cases) {
        std::string path = dir.at("cut.pdf");
        write_blank_pdf(path, c.pages);
        {
            // The cut keeps the document's information.
            QPDF pdf;
            pdf.processFile(path.c_str());
            pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Title (Kept) >>")));
            // QPDF reads objects from its input as they are needed, so the result goes to a second
            // file and is then renamed over the first.
            QPDFWriter w(pdf, dir.at("titled.pdf").c_str());
            w.write();
            fs::rename(dir.at("titled.pdf"), path);
        }
        std::string before = read_file(path);
        auto left = cut_pdf_pages(path, c.ranges);
        if (c.failure) {
            ASSERT_TRUE(std::holds_alternative<std::string>(left));
            EXPECT_EQ(std::get<std::string>(left), c.failure);
            EXPECT_EQ(read_file(path), before);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<std::uint32_t>(left)) << std::get<std::string>(left);
        EXPECT_EQ(std::get<std::uint32_t>(left), c.kept.size());
        // When every page stays, as with 1 to 9 of a document with 5, the file must be the same
        // byte for byte, which a rewrite would hardly give.
        if (int(c.kept.size()) == c.pages) {
            EXPECT_EQ(read_file(path), before);  // untouched
        }
        QPDF cut;
        cut.processFile(path.c_str());
        std::vector<int> widths;
        // The box is 0 0 width 100, so item 2 is the width. For the overlapping ranges 1 to 3 and
        // 2 to 4 this gives 100 to 103, each page once.
        for (auto& p : QPDFPageDocumentHelper(cut).getAllPages())
            widths.push_back(p.getObjectHandle().getKey("/MediaBox").getArrayItem(2).getIntValueAsInt());
        EXPECT_EQ(widths, c.kept);
        EXPECT_EQ(cut.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Kept");
    }
    // A file that cannot be parsed is reported with a message and left as it was.
    std::string junk = dir.file("junk.pdf", "not a pdf");
    auto failed = cut_pdf_pages(junk, {{1, 1}});
    ASSERT_TRUE(std::holds_alternative<std::string>(failed));
    EXPECT_EQ(std::get<std::string>(failed).rfind("cannot read the PDF to cut its pages: ", 0), 0u);
    EXPECT_EQ(read_file(junk), "not a pdf");
}
