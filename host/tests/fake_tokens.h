#pragma once
// A token store in memory for the tests.
#include <optional>
#include <string>

#include "desktop/settings_store.h"

namespace host::testing {

// `refuse` makes every change fail with that sentence.
struct FakeTokens : TokenStore {
    std::optional<std::string> token;
    std::optional<std::string> refuse;
    std::optional<std::string> lookup() override { return token; }
    std::optional<std::string> store(const std::string& t) override {
        if (refuse) return refuse;
        token = t;
        return std::nullopt;
    }
    std::optional<std::string> clear() override {
        if (refuse) return refuse;
        token.reset();
        return std::nullopt;
    }
    bool exists() override { return token.has_value(); }
};

}  // namespace host::testing
