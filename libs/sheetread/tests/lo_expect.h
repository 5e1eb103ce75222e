#pragma once
// The test over outside files against LibreOffice's CSV: every difference
// fails the test unless it is one of the `known` ones ("file sheet!A1: ...").

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "lo_compare.h"

namespace qiro::sheetread::compare {

inline void expect_same_values(const std::vector<std::string>& files, const std::string& folder,
                               const std::set<std::string>& known) {
    auto dir = std::filesystem::temp_directory_path() / folder;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(convert_with_soffice(files, dir.string()));
    for (const std::string& f : files) {
        auto o = compare_with_csv(f, dir.string());
        EXPECT_TRUE(o.failure.empty()) << f << ": " << o.failure;
        EXPECT_GT(o.sheets, 0u) << f;
        std::string name = std::filesystem::path(f).filename().string();
        for (const std::string& d : o.differences) {
            if (!known.count(name + " " + d)) ADD_FAILURE() << name << " " << d;
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace qiro::sheetread::compare
