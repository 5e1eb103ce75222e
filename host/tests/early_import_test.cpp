#include "import/early_import.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "import_state/running_import.h"

namespace host {
namespace {

using testing::QueueRuntime;

// An import that counts its runs and fails as cancelled when asked to stop.
struct Counted {
    int runs = 0;
    ImportRun run() {
        return [this](const std::string& path, bool large) -> ImportText {
            ++runs;
            if (qiro::import::cancel_requested()) return qiro::xlsx_import::fail("cancelled");
            return std::string("{\"path\":\"") + path +
                   "\",\"large\":" + (large ? "true" : "false") + "}";
        };
    }
};

struct Outcome {
    std::vector<std::string> delivered;  // reply text, or "fail: " and the sentence
    int own = 0;
    std::vector<std::shared_ptr<const PackedPieces>> packed;
    std::function<void(EarlyReply)> deliver() {
        return [this](EarlyReply r) {
            delivered.push_back(r.text ? r.text.value() : "fail: " + r.text.sentence());
            packed.push_back(r.packed);
        };
    }
    std::function<void()> own_import() {
        return [this] { ++own; };
    }
};

class EarlyImportTest : public ::testing::Test {
  protected:
    void TearDown() override { qiro::import::import_stage_begin(false); }
    QueueRuntime rt;
    Counted imports;
    EarlyImport early;
};

TEST_F(EarlyImportTest, TheSameCallTakesTheReplyOnceWhetherRunningOrFinished) {
    for (bool finish_first : {true, false}) {
        SCOPED_TRACE(finish_first ? "finished" : "running");
        EarlyImport e;
        Counted counted;
        Outcome first, second;
        e.start(rt, "/d/book.xlsx", false, counted.run());
        if (finish_first) rt.drain();
        e.take("/d//book.xlsx", false, first.deliver(), first.own_import());
        rt.drain();
        EXPECT_EQ(first.delivered,
                  std::vector<std::string>{"{\"path\":\"/d/book.xlsx\",\"large\":false}"});
        EXPECT_EQ(first.own, 0);
        EXPECT_FALSE(e.pending());
        // Used once: the next call runs its own import.
        e.take("/d/book.xlsx", false, second.deliver(), second.own_import());
        EXPECT_TRUE(second.delivered.empty());
        EXPECT_EQ(second.own, 1);
        EXPECT_EQ(counted.runs, 1);
    }
}

TEST_F(EarlyImportTest, AnotherPathOrFlagRunsItsOwnAndTheEarlyReplyIsDropped) {
    struct Case {
        const char* path;
        bool large;
        bool finish_first;
    };
    for (const Case& c : {Case{"/d/other.xlsx", false, true}, Case{"/d/book.xlsx", true, true},
                          Case{"/d/other.xlsx", false, false}, Case{"/d/book.xlsx", true, false}}) {
        SCOPED_TRACE(std::string(c.path) + (c.large ? " large" : "") +
                     (c.finish_first ? " finished" : " running"));
        qiro::import::import_stage_begin(false);
        EarlyImport e;
        Counted counted;
        Outcome out;
        e.start(rt, "/d/book.xlsx", false, counted.run());
        if (c.finish_first) rt.drain();
        e.take(c.path, c.large, out.deliver(), out.own_import());
        if (!c.finish_first) {
            // A running early import is stopped first and the call waits for it.
            EXPECT_TRUE(qiro::import::cancel_requested());
            EXPECT_EQ(out.own, 0);
            rt.drain();
        }
        EXPECT_EQ(out.own, 1);
        EXPECT_TRUE(out.delivered.empty());
        EXPECT_FALSE(e.pending());
    }
}

TEST_F(EarlyImportTest, CancelWhileTheCallWaitsAnswersTheCancelAndTheNextCallRunsItsOwn) {
    Outcome first, again;
    early.start(rt, "/d/book.xlsx", false, imports.run());
    early.take("/d/book.xlsx", false, first.deliver(), first.own_import());
    (void)qiro::import::cancel_import_command();
    rt.drain();
    EXPECT_EQ(first.delivered, std::vector<std::string>{"fail: cancelled"});
    early.take("/d/book.xlsx", false, again.deliver(), again.own_import());
    EXPECT_EQ(again.own, 1);
}

TEST_F(EarlyImportTest, ASecondCallWhileTheFirstWaitsDoesNotCancelIt) {
    Outcome first, second;
    early.start(rt, "/d/book.xlsx", false, imports.run());
    early.take("/d/book.xlsx", false, first.deliver(), first.own_import());
    early.take("/d/book.xlsx", false, second.deliver(), second.own_import());
    EXPECT_FALSE(qiro::import::cancel_requested());
    rt.drain();
    EXPECT_EQ(first.delivered.size(), 1u);
    EXPECT_EQ(second.own, 1);
}

// A reply the page fetches in pieces is deflated once, as soon as it is
// made; a small one goes whole.
TEST_F(EarlyImportTest, ALargeReplyComesWithItsPiecesDeflated) {
    for (std::size_t size : {std::size_t{100}, kReplyLimit + (std::size_t{3} << 20)}) {
        EarlyImport e;
        Outcome out;
        e.start(rt, "/d/book.xlsx", false, [size](const std::string&, bool) -> ImportText {
            return std::string(size, 'x');
        });
        rt.drain();
        e.take("/d/book.xlsx", false, out.deliver(), out.own_import());
        ASSERT_EQ(out.packed.size(), 1u);
        if (size <= kReplyLimit) {
            EXPECT_EQ(out.packed[0], nullptr);
            continue;
        }
        ASSERT_NE(out.packed[0], nullptr);
        EXPECT_EQ(out.packed[0]->bounds, piece_bounds(out.delivered[0], kPieceSize));
    }
}

TEST_F(EarlyImportTest, WithoutAnEarlyImportEveryCallRunsItsOwn) {
    Outcome out;
    early.take("/d/book.xlsx", false, out.deliver(), out.own_import());
    EXPECT_EQ(out.own, 1);
    EXPECT_EQ(imports.runs, 0);
}

}  // namespace
}  // namespace host
