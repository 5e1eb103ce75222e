// The store of texts the page sends ahead of a command through its scheme.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "lib/uploads.h"

using namespace host;

namespace {

bool is_token(const std::string& t) {
    if (t.size() != 32) return false;
    for (char c : t)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

TEST(Uploads, TokensAre128RandomBitsAndNeverRepeat) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        auto t = upload_token();
        ASSERT_TRUE(t);
        EXPECT_TRUE(is_token(*t)) << *t;
        EXPECT_TRUE(seen.insert(*t).second);
    }
}

TEST(Uploads, ATokenIsGoodOnceAndPartsJoinInTheOrderNamed) {
    Uploads u;
    auto a = u.add("first ");
    auto b = u.add("second");
    ASSERT_TRUE(a.failure.empty() && b.failure.empty());
    EXPECT_NE(a.token, b.token);
    EXPECT_EQ(u.pending(), 2u);
    EXPECT_EQ(u.bytes(), 12u);
    auto joined = u.take({b.token, a.token});
    ASSERT_TRUE(joined.failure.empty()) << joined.failure;
    EXPECT_EQ(joined.text, "secondfirst ");
    EXPECT_EQ(u.pending(), 0u);
    EXPECT_EQ(u.bytes(), 0u);
    // Taken once: the same token again is unknown.
    auto again = u.take({a.token});
    EXPECT_EQ(again.failure, kUploadUnknown);
}

TEST(Uploads, CellsReadAheadComeWithTheirPlaceInTheJoinedText) {
    Uploads u;
    auto a = u.add("{\"cells\":[");
    auto b = u.add("[0,0,\"a\"],", Uploads::Clock::now(), exchange::read_cell_run("[0,0,\"a\"],"));
    auto c = u.add("[0,1,\"b\"]]}", Uploads::Clock::now(), nullptr);
    auto d = u.add("[0,2,\"c\"],", Uploads::Clock::now(), exchange::read_cell_run("[0,2,\"c\"],"));
    auto joined = u.take({a.token, b.token, c.token});
    ASSERT_TRUE(joined.failure.empty()) << joined.failure;
    ASSERT_EQ(joined.ahead.size(), 1u);
    EXPECT_EQ(joined.ahead[0].at, 10u);
    EXPECT_EQ(joined.ahead[0].run->cells.size(), 1u);
    auto alone = u.take({d.token});
    ASSERT_EQ(alone.ahead.size(), 1u);
    EXPECT_EQ(alone.ahead[0].at, 0u);
}

TEST(Uploads, AnUnknownRepeatedOrMissingTokenFailsAndTakesTheOthersAlong) {
    Uploads u;
    auto a = u.add("a");
    auto b = u.add("b");
    EXPECT_EQ(u.take({a.token, "0123456789abcdef0123456789abcdef"}).failure, kUploadUnknown);
    EXPECT_EQ(u.pending(), 1u) << "the known one went with the failed call";
    EXPECT_EQ(u.take({b.token, b.token}).failure, kUploadUnknown);
    EXPECT_EQ(u.pending(), 0u);
    EXPECT_EQ(u.take({}).failure, kUploadUnknown);
}

TEST(Uploads, AnUploadNotNamedInTimeExpires) {
    Uploads u(1024, 4096, std::chrono::seconds(10));
    auto t0 = Uploads::Clock::now();
    auto old = u.add("old", t0);
    auto fresh = u.add("fresh", t0 + std::chrono::seconds(9));
    EXPECT_EQ(u.take({old.token}, t0 + std::chrono::seconds(10)).failure, kUploadUnknown);
    auto got = u.take({fresh.token}, t0 + std::chrono::seconds(10));
    EXPECT_TRUE(got.failure.empty());
    EXPECT_EQ(got.text, "fresh");
    // An expired one no longer counts against the limit.
    Uploads v(1024, 1024, std::chrono::seconds(10));
    ASSERT_TRUE(v.add(std::string(1000, 'x'), t0).failure.empty());
    EXPECT_TRUE(v.add(std::string(1000, 'y'), t0).too_large);
    EXPECT_TRUE(v.add(std::string(1000, 'y'), t0 + std::chrono::seconds(11)).failure.empty());
    EXPECT_EQ(v.bytes(), 1000u);
}

TEST(Uploads, APartOrAllWaitingTooLargeIsRefusedWithASentence) {
    Uploads u(100, 250);
    auto big = u.add(std::string(101, 'x'));
    EXPECT_TRUE(big.too_large);
    EXPECT_TRUE(big.token.empty());
    EXPECT_EQ(big.failure, upload_too_large(100));
    EXPECT_NE(big.failure.find("larger than the host takes"), std::string::npos);
    ASSERT_TRUE(u.add(std::string(100, 'a')).failure.empty());
    ASSERT_TRUE(u.add(std::string(100, 'b')).failure.empty());
    auto over = u.add(std::string(100, 'c'));
    EXPECT_TRUE(over.too_large);
    EXPECT_EQ(u.pending(), 2u);
    EXPECT_EQ(u.bytes(), 200u);
    // The default limits are the ones the shell serves with.
    Uploads d;
    EXPECT_EQ(d.part_limit(), kUploadPartLimit);
}

TEST(Uploads, APartThePageNamedIsWaitedForAndARefusedOneFailsTheCall) {
    const std::string a = "p" + std::string(32, 'a'), b = "p" + std::string(32, 'b');
    EXPECT_TRUE(page_named(a));
    for (const char* bad : {"", "p", "0123456789abcdef0123456789abcdef", "pABCDEF0123456789abcdef0123456789a", "q0123456789abcdef0123456789abcdef"})
        EXPECT_FALSE(page_named(bad)) << bad;
    // [what comes after the call started, and what the call gets]
    struct Case {
        const char* name;
        bool refuse;
        std::string text, failure;
    };
    const Case cases[] = {
        {"kept", false, "head [cells] tail", ""},
        {"refused", true, "", upload_too_large(64)},
    };
    for (const auto& c : cases) {
        Uploads u;
        ASSERT_TRUE(u.add("head ", Uploads::Clock::now(), nullptr, a).failure.empty());
        auto own = u.add(" tail");
        Uploads::Taken got;
        std::thread call([&] { got = u.take({a, b, own.token}); });
        while (u.waiting() == 0) std::this_thread::yield();
        if (c.refuse) u.refuse(b, upload_too_large(64));
        else ASSERT_TRUE(u.add("[cells]", Uploads::Clock::now(), nullptr, b).failure.empty());
        call.join();
        EXPECT_EQ(got.failure, c.failure) << c.name;
        EXPECT_EQ(got.text, c.text) << c.name;
        EXPECT_EQ(u.pending(), 0u) << c.name << ": every named part went with the call";
    }
    // A part that never comes fails the call once the wait is over; a name
    // is kept once.
    Uploads u(1024, 4096, kUploadLife, std::chrono::milliseconds(50));
    ASSERT_TRUE(u.add("x", Uploads::Clock::now(), nullptr, a).failure.empty());
    EXPECT_FALSE(u.add("y", Uploads::Clock::now(), nullptr, a).failure.empty());
    u.refuse(a, "refused");
    EXPECT_EQ(u.take({a, b}).failure, kUploadUnknown);
    EXPECT_EQ(u.pending(), 0u);
}

TEST(Uploads, ClearDropsEverything) {
    Uploads u;
    auto a = u.add("a");
    u.clear();
    EXPECT_EQ(u.pending(), 0u);
    EXPECT_EQ(u.bytes(), 0u);
    EXPECT_EQ(u.take({a.token}).failure, kUploadUnknown);
}
