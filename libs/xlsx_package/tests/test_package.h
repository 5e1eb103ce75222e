/*
 * Zips named parts in memory and opens the result as a package, so tests need no files on disk.
 * The list form fills a maker and passes it to the other overload.
 */
#pragma once
// Packages for tests, built in memory from (name, data) pairs.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "zip/package.h"
#include "zip_maker.h"

namespace qiro::xlsx::testing {

inline zip::package package_of(const zip::testing::maker& m) {
    std::string bytes = m.build();
    auto p = zip::package::open_owned(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    // ASSERT macros can't be used in a function that returns a value.
    if (!p) ADD_FAILURE() << p.error().message;
    return std::move(p.value());
}

inline zip::package package_of(std::initializer_list<std::pair<std::string, std::string>> parts) {
    zip::testing::maker m;
    // Parts are added in list order, which tests on duplicate names rely on.
    for (const auto& [name, data] : parts) m.add(name, data);
    return package_of(m);
}

}  // namespace qiro::xlsx::testing
