/*
 * Checks the table of formats and the routes between them. The first two tests compare ids,
 * families, extensions and path lookups with rows written out by hand. The route test walks every
 * ordered pair of formats and works out the expected answer from a small set plus the rules for
 * PDF, so a route added or lost in check_route shows up as a failing pair.
 */
#include "job_protocol/format.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

using namespace job_protocol;

TEST(Format, IdsFamiliesAndExtensionsInOrder) {
    struct Row {
        const char* id;
        std::optional<Family> family;
        std::vector<std::string_view> extensions;
    } rows[] = {
        {"docq", Family::vadoredo, {"docq"}},
        {"docx", Family::vadoredo, {"docx"}},
        {"wbkq", Family::qirosheet, {"wbkq"}},
        {"xlsx", Family::qirosheet, {"xlsx", "xlsm"}},
        {"csv", Family::qirosheet, {"csv", "tsv"}},
        {"dekq", Family::viridade, {"dekq"}},
        {"lyoq", Family::viridade, {"lyoq"}},
        {"pptx", Family::viridade, {"pptx"}},
        {"pdf", std::nullopt, {"pdf"}},
    };
    // rows is indexed by the Format value, so a new format needs its row at the same position as
    // its enumerator. A kFormatCount above the nine rows would read past the array.
    for (std::size_t i = 0; i < kFormatCount; ++i) {
        auto f = static_cast<Format>(i);
        EXPECT_EQ(format_id(f), rows[i].id);
        EXPECT_EQ(format_from_id(rows[i].id), f);
        EXPECT_EQ(format_family(f), rows[i].family) << rows[i].id;
        auto ext = format_extensions(f);
        // Copied into a vector so that the number and the order of the extensions are compared
        // too.
        EXPECT_EQ(std::vector<std::string_view>(ext.begin(), ext.end()), rows[i].extensions);
    }
    // Ids match exactly, with no folding of case and no trimming. "xlsm" and "tsv" are extensions
    // of xlsx and csv but not ids.
    for (const char* id : {"PDF", "xlsm", "tsv", "", " pdf", "pdf "})
        EXPECT_FALSE(format_from_id(id)) << id;
}

TEST(Format, FromExtensionAndPath) {
    struct Case {
        const char* text;
        std::optional<Format> ext;   // format_from_extension
        std::optional<Format> path;  // format_of_path
    } cases[] = {
        {"PDF", Format::pdf, std::nullopt},
        {".pdf", Format::pdf, std::nullopt},
        {"..pdf", Format::pdf, Format::pdf},
        {"XLSM", Format::xlsx, std::nullopt},
        {"TSV", Format::csv, std::nullopt},
        {"doc", std::nullopt, std::nullopt},
        {"xls", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {".", std::nullopt, std::nullopt},
        {"report.tar.pdf", std::nullopt, Format::pdf},
        {"out/Book.XLSX", std::nullopt, Format::xlsx},
        {"dir.xlsx/book", std::nullopt, std::nullopt},
        {"book.", std::nullopt, std::nullopt},
        {"a.pdf/", std::nullopt, Format::pdf},
        {"..", std::nullopt, std::nullopt},
        {"book.p\xffg", std::nullopt, std::nullopt},
    };
    // Each text goes through both lookups, because they differ: ".pdf" is a good extension, but as
    // a path it is a name without one, while "report.tar.pdf" is no extension, yet as a path it
    // ends in one.
    for (const auto& c : cases) {
        EXPECT_EQ(format_from_extension(c.text), c.ext) << c.text;
        EXPECT_EQ(format_of_path(c.text), c.path) << c.text;
    }
}

TEST(CheckRoute, EveryPairOfTheTable) {
    using F = Format;
    // Rows by target.
    const std::set<std::pair<F, F>> routes = {
        {F::docx, F::docq}, {F::docq, F::docx}, {F::xlsx, F::wbkq}, {F::csv, F::wbkq},
        {F::wbkq, F::xlsx}, {F::csv, F::xlsx},  {F::wbkq, F::csv},  {F::xlsx, F::csv},
        {F::pptx, F::dekq}, {F::pptx, F::lyoq}, {F::dekq, F::pptx}, {F::lyoq, F::pptx},
    };
    for (std::size_t a = 0; a < kFormatCount; ++a) {
        for (std::size_t b = 0; b < kFormatCount; ++b) {
            auto from = static_cast<F>(a), to = static_cast<F>(b);
            std::string pair = std::string(format_id(from)) + " to " + std::string(format_id(to));
            auto r = check_route(from, to);
            // PDF is a target for every other format, so those pairs are not in the set. For the
            // nine formats that makes 12 listed routes and 8 to PDF, 20 accepted pairs out of 81.
            bool accepted =
                from != F::pdf && from != to && (to == F::pdf || routes.count({from, to}));
            if (accepted) {
                // ASSERT ends the test here, since std::get throws when the variant holds the
                // other type.
                ASSERT_TRUE(std::holds_alternative<Family>(r)) << pair;
                // The family follows the source: a PDF target has none of its own.
                EXPECT_EQ(std::get<Family>(r), format_family(from)) << pair;
                continue;
            }
            ASSERT_TRUE(std::holds_alternative<RouteRefusal>(r)) << pair;
            const auto& why = std::get<RouteRefusal>(r);
            // PDF to PDF fits this case and the next. It must give "pdf-import", so the source is
            // judged before the two formats are compared.
            if (from == F::pdf) {
                EXPECT_EQ(why.code, "pdf-import") << pair;
                EXPECT_EQ(why.message, "a PDF cannot be converted yet: PDF import comes after 0.8");
            } else if (from == to) {
                EXPECT_EQ(why.code, "same-format") << pair;
                EXPECT_EQ(why.message, "the input and the output are both " +
                                           std::string(format_id(from)) +
                                           "; there is nothing to convert");
            } else {
                EXPECT_EQ(why.code, "no-route") << pair;
                EXPECT_EQ(why.message, std::string(format_id(from)) + " cannot be converted to " +
                                           std::string(format_id(to)));
            }
        }
    }
    // A few answers are spelled out by hand, so that they do not rest on the expectation computed
    // in the loop.
    EXPECT_EQ(std::get<Family>(check_route(F::csv, F::wbkq)), Family::qirosheet);
    EXPECT_EQ(std::get<Family>(check_route(F::pptx, F::pdf)), Family::viridade);
    EXPECT_EQ(std::get<RouteRefusal>(check_route(F::docx, F::pptx)).message,
              "docx cannot be converted to pptx");
}
