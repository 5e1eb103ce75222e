/*
 * Checks how a paper is chosen: paper_code maps a GTK paper name to the page's code, and
 * regional_paper gives the code for the process's LC_PAPER locale. The second test changes
 * LC_PAPER and LOCPATH for the whole process, so it saves both and puts them back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pdf/pdf_commands.h"
#include "temp_dir.h"

using namespace host;
using namespace host::testing;

// The whole name must match: iso_a4_extra gives an empty code although it starts with iso_a4.
TEST(SystemPaper, NamesTwoPapersAndLeavesTheRestToThePage) {
    const struct {
        const char* gtk;
        const char* code;
    } cases[] = {
        {"na_letter", "letter"}, {"iso_a4", "a4"}, {"na_legal", ""},
        {"iso_a3", ""},          {"", ""},         {"iso_a4_extra", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(paper_code(c.gtk), c.code) << c.gtk;
}

// The regional paper of two real locales, compiled into a private folder so
// the test needs no locale installed on the machine.
TEST(SystemPaper, FollowsThePaperOfTheLocale) {
    if (!std::filesystem::exists("/usr/share/i18n/locales/en_US") ||
        !std::filesystem::exists("/usr/share/i18n/locales/de_DE"))
        GTEST_SKIP() << "no locale sources";
    TempDir dir;
    for (const char* name : {"en_US", "de_DE"}) {
        std::string cmd = std::string("localedef -c -i ") + name + " -f UTF-8 '" +
                          dir.at(std::string(name) + ".UTF-8") + "' >/dev/null 2>&1";
        // localedef can exit with an error for mere warnings after writing the locale, so the test
        // is skipped only if the output is missing too.
        if (std::system(cmd.c_str()) != 0 && !std::filesystem::exists(dir.at(std::string(name) + ".UTF-8")))
            GTEST_SKIP() << "localedef failed for " << name;
    }
    const char* old_path = std::getenv("LOCPATH");
    std::string saved_path = old_path ? old_path : "";
    // Copied at once, because later setlocale calls may overwrite the returned text.
    std::string saved_locale = std::setlocale(LC_PAPER, nullptr);
    setenv("LOCPATH", dir.path.c_str(), 1);
    const struct {
        const char* locale;
        const char* code;
    } cases[] = {{"en_US.UTF-8", "letter"}, {"de_DE.UTF-8", "a4"}};
    for (const auto& c : cases) {
        ASSERT_NE(std::setlocale(LC_PAPER, c.locale), nullptr) << c.locale;
        EXPECT_EQ(regional_paper(), c.code) << c.locale;
    }
    std::setlocale(LC_PAPER, saved_locale.c_str());
    if (old_path) setenv("LOCPATH", saved_path.c_str(), 1);
    else unsetenv("LOCPATH");
}
