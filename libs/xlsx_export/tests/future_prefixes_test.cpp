/*
 * Checks add_future_prefixes, which upper-cases the names of called functions and puts _xlfn. or
 * _xlfn._xlws. before the newer ones, and future_prefix, which gives the prefix for a single name.
 * A table fixes the small cases. A fixture of Excel's formulas is then stripped of its prefixes
 * and must come back unchanged, apart from a few calls that differ in case. Last, the workbooks in
 * a corpus folder, where that folder exists, must carry the same prefixes that future_prefix
 * gives.
 */
#include "xlsx_export/future_prefixes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "zip/package.h"

namespace qiro::xlsx_export {
namespace {

TEST(AddFuturePrefixes, Table) {
    struct row {
        std::string body, want;
    };
    // A name counts as called when "(" follows directly or after a space, but not after a tab.
    // Quoted text, quoted sheet names, names after "!" or "$" and names with a non-ASCII letter
    // stay as they are. A spill mark wraps its whole reference, sheet included, while the "#" of
    // #N/A or #REF! is no spill mark.
    const row rows[] = {
        {"sum(a1:b2)", "SUM(a1:b2)"},
        {"groupby (A2:A9, B2:B9, sum)", "_xlfn.GROUPBY (A2:A9, B2:B9, sum)"},
        {"iso.ceiling(A1)", "ISO.CEILING(A1)"},
        {"_xlfn.REGEXTEST(A1)", "_xlfn.REGEXTEST(A1)"},
        {"_XLFN.regextest(A1)", "_XLFN.REGEXTEST(A1)"},
        {"\"regextest(\"&regextest(A1,\"a\"\"b(\")", "\"regextest(\"&_xlfn.REGEXTEST(A1,\"a\"\"b(\")"},
        {"'Q1 sum'!A1+sum(1)", "'Q1 sum'!A1+SUM(1)"},
        {"Sheet1!total(2)+$x(1)", "Sheet1!total(2)+$x(1)"},
        {"sum\t(1)", "sum\t(1)"},
        {"", ""},
        {"lenä(1)", "lenä(1)"},
        {"filter(A1:A9,B1:B9)+sort(A1:A3)", "_xlfn._xlws.FILTER(A1:A9,B1:B9)+_xlfn._xlws.SORT(A1:A3)"},
        {"xlookup(1,A:A,B:B)", "_xlfn.XLOOKUP(1,A:A,B:B)"},
        {"LET(_xlpm.x,1,_xlpm.x+1)", "_xlfn.LET(_xlpm.x,1,_xlpm.x+1)"},
        {"SUM(A1#)", "SUM(_xlfn.ANCHORARRAY(A1))"},
        {"$B$2#*2", "_xlfn.ANCHORARRAY($B$2)*2"},
        {"Data!C3#", "_xlfn.ANCHORARRAY(Data!C3)"},
        {"'It''s'!C3#", "_xlfn.ANCHORARRAY('It''s'!C3)"},
        {"IF(A1=#N/A,1,#REF!)", "IF(A1=#N/A,1,#REF!)"},
        {"\"A1#\"", "\"A1#\""},
    };
    for (const row& r : rows) EXPECT_EQ(add_future_prefixes(r.body), r.want) << r.body;
}

// Changes ASCII letters only and leaves the bytes of UTF-8 sequences alone, whatever the locale.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Erases by plain search, so a prefix inside a string literal would go too. _xlpm. is not in the
// list and survives.
std::string strip_like_import(std::string text) {
    for (std::string_view p : {"_xlfn._xlws.", "_xlfn.", "_xlws."}) {
        size_t at;
        while ((at = text.find(p)) != std::string::npos) text.erase(at, p.size());
    }
    return text;
}

// Every formula Excel wrote in the calculation test books, without its
// prefixes as the import reads it, comes back as Excel wrote it. The
// names LET and LAMBDA bind keep their _xlpm. prefix: the page writes it.
// Called names are upper-cased, so a LAMBDA kept under a defined name
// (CountWords) comes back in capitals, which Excel reads as the same name.
TEST(AddFuturePrefixes, GivesBackExcelsText) {
    std::ifstream in(QIRO_FIXTURES "/formulas/excel-calc.tsv");
    ASSERT_TRUE(in);
    std::string line;
    size_t count = 0, prefixed = 0, named_lambdas = 0;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos);
        std::string excel = line.substr(tab + 1);
        ++count;
        if (excel.find("_xlfn.") != std::string::npos) ++prefixed;
        std::string got = add_future_prefixes(strip_like_import(excel));
        // Only a difference of case, and only in this one workbook, is let through. The exact
        // total below keeps the exception from growing unnoticed.
        if (got != excel && upper(got) == upper(excel) && line.starts_with("LOGICAL/LAMBDA.xlsx")) {
            ++named_lambdas;
            continue;
        }
        EXPECT_EQ(got, excel) << line;
    }
    // The totals are tied to the fixture and must be updated with it. They also keep a shortened
    // file from passing with few formulas compared.
    EXPECT_EQ(count, 7218u);
    EXPECT_EQ(named_lambdas, 5u);
    EXPECT_GT(prefixed, 3000u);
}

TEST(AddFuturePrefixes, CallsOfTheWorkbooksOwnNamesKeepTheirLetters) {
    // The set holds the names in capitals, yet CountWords and countwords both match it. The whole
    // name has to match: CountWordsX is not in the set and is upper-cased like any other call.
    const std::unordered_set<std::string> own = {"COUNTWORDS", "MYFUNC"};
    // {body, written}
    const std::pair<const char*, const char*> rows[] = {
        {"CountWords(F1)", "CountWords(F1)"},
        {"myFunc(\"_\")+sum(1)", "myFunc(\"_\")+SUM(1)"},
        {"countwords (A1)", "countwords (A1)"},
        {"unique(CountWords(A1:A2))", "_xlfn.UNIQUE(CountWords(A1:A2))"},
        {"CountWordsX(1)", "COUNTWORDSX(1)"},
    };
    for (const auto& [body, want] : rows) EXPECT_EQ(add_future_prefixes(body, &own), want) << body;
    EXPECT_EQ(add_future_prefixes("CountWords(F1)"), "COUNTWORDS(F1)");
}

TEST(AddFuturePrefixes, KnowsEveryNameOfTheCorpus) {
    std::filesystem::path root(QIRO_CORPUS);
    if (!std::filesystem::exists(root)) GTEST_SKIP() << "no corpus";
    // Group 1 is set only when _xlws. follows _xlfn., and group 2 is the bare name before "(".
    std::regex pattern(R"(_xlfn\.(_xlws\.)?([A-Za-z0-9._]+)\()");
    std::set<std::string> names;
    for (const auto& f : std::filesystem::recursive_directory_iterator(root)) {
        std::string ext = f.path().extension().string();
        if (ext != ".xlsx" && ext != ".xlsm") continue;
        auto pkg = zip::package::open_file(f.path().string());
        if (!pkg) continue;
        for (size_t i = 0; i < pkg->entries().size(); ++i) {
            const std::string& name = pkg->entries()[i].name;
            if (!name.starts_with("xl/worksheets/") && name != "xl/workbook.xml") continue;
            auto text = pkg->read_part(i, 64u << 20);
            if (!text) continue;
            for (std::sregex_iterator it(text->begin(), text->end(), pattern), end; it != end; ++it) {
                std::string fn = (*it)[2];
                names.insert(fn);
                std::string want = (*it)[1].matched ? "_xlfn._xlws." : "_xlfn.";
                EXPECT_EQ(future_prefix(fn), want) << fn << " in " << f.path();
            }
        }
    }
    // Counts distinct names over the whole corpus, so adding or removing workbooks can change it.
    EXPECT_EQ(names.size(), 94u);
}

}  // namespace
}  // namespace qiro::xlsx_export
