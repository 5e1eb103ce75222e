#include "container/stamp.h"

#include <gtest/gtest.h>

using namespace qiro::container;

namespace {
constexpr const char* gen = "QiroOffice Sheet 0.8.0";
}

TEST(Stamp, CasesOfTheManifest) {
    struct row {
        const char* before;
        std::optional<std::string_view> author;
        const char* after;
    };
    const row rows[] = {
        // A page save with a name.
        {R"({"modified":"2026-01-02T03:04:05Z","x":1})", "Ann",
         R"({"generator":"QiroOffice Sheet 0.8.0","lastSaved":{"at":"2026-01-02T03:04:05Z","by":"Ann"},"modified":"2026-01-02T03:04:05Z","x":1})"},
        // Blanks only, or no name: no `by`, even where the earlier stamp had one.
        {R"({"modified":"t","lastSaved":{"at":"old","by":"Bob"}})", " \t\u00a0",
         R"({"generator":"QiroOffice Sheet 0.8.0","lastSaved":{"at":"t"},"modified":"t"})"},
        {R"({"modified":"t"})", std::nullopt,
         R"({"generator":"QiroOffice Sheet 0.8.0","lastSaved":{"at":"t"},"modified":"t"})"},
        // A name with blanks around it keeps them.
        {R"({"modified":"t"})", "  Ann ",
         R"({"generator":"QiroOffice Sheet 0.8.0","lastSaved":{"at":"t","by":"  Ann "},"modified":"t"})"},
        // No usable modification time: generator set, lastSaved removed.
        {R"({"modified":"","lastSaved":{"at":"x"},"generator":"old"})", "Ann",
         R"({"generator":"QiroOffice Sheet 0.8.0","modified":""})"},
        {R"({"lastSaved":{"at":"x"}})", "Ann", R"({"generator":"QiroOffice Sheet 0.8.0"})"},
        {R"({"modified":12})", "Ann", R"({"generator":"QiroOffice Sheet 0.8.0","modified":12})"},
        // Not an object: nothing at all.
        {R"([1,2])", "Ann", R"([1,2])"},
        {R"("text")", "Ann", R"("text")"},
        {R"(null)", "Ann", R"(null)"},
    };
    for (const auto& r : rows) {
        Json m = Json::parse(r.before);
        stamp_manifest(m, gen, r.author);
        EXPECT_EQ(nlohmann::json::parse(m.dump()), nlohmann::json::parse(r.after)) << r.before;
    }
}

TEST(Stamp, TwoSavesLeaveOneStampAndUnknownMembersAlone) {
    Json m = Json::parse(R"({"modified":"a","future":{"z":1,"a":[true]}})");
    stamp_manifest(m, "first", "Ann");
    m["modified"] = "b";
    stamp_manifest(m, gen, std::nullopt);
    EXPECT_EQ(m["generator"], gen);
    EXPECT_EQ(m["lastSaved"], Json::parse(R"({"at":"b"})"));
    EXPECT_EQ(m["future"].dump(), R"({"z":1,"a":[true]})");
    EXPECT_EQ(m.size(), 4u);
}
