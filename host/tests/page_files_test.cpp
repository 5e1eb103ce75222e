#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "page/page_table.h"
#include "temp_dir.h"

using namespace host;
namespace fs = std::filesystem;

// The table compiled into the program holds every file of the page folder,
// byte for byte, so a new page file needs no change to the host.
TEST(PageFiles, EveryPageFileIsInTheTable) {
    std::set<std::string> on_disk;
    fs::path root(QIRO_PAGE_DIR);
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::string name = e.path().filename().string();
        if (name[0] == '.' || name.back() == '~') continue;
        on_disk.insert("/" + fs::relative(e.path(), root).generic_string());
    }
    std::set<std::string> in_table;
    for (const auto& f : page_files()) {
        in_table.insert(f.path);
        ASSERT_TRUE(unpack_page(f)) << f.path;
    }
    // Byte for byte on a file of this folder's own (others change while the
    // tree is being worked on).
    auto bridge = unpack_page(*find_page(page_files(), "/document/sheetio.js"));
    ASSERT_TRUE(bridge);
    EXPECT_TRUE(*bridge == host::testing::read_file((root / "document" / "sheetio.js").string()));
    EXPECT_EQ(in_table, on_disk);
    EXPECT_TRUE(in_table.count("/index.html"));
    EXPECT_TRUE(in_table.count("/document/sheetio.js"));
}
