/*
 * Builds loss reports by noting kinds of lost content with a count and an optional detail or
 * place, then turns them into display items. Notes gather in the report's entries, one per kind,
 * and finish_loss_report later joins an entry's details and places into one line of text. The
 * tests check both stages: the stored entries after noting, and the finished text with its order,
 * its limit on parts and its cut for long details.
 */
#include "xlsx_package/loss_report.h"

#include <gtest/gtest.h>

namespace qiro::xlsx {
namespace {

TEST(LossReport, NotingCollapsesByKind) {
    // A count of zero adds no entry, even when a detail comes with it.
    LossReport r;
    note_loss(r, "pictures", 0, "ignored detail");
    EXPECT_TRUE(r.entries.empty());
    note_loss(r, "pivot tables", 2);
    note_loss(r, "pictures", 1, "b");
    note_loss(r, "pivot tables", 3, "x");
    // A detail seen before still adds to the count but is stored once, and the empty detail below
    // counts without being stored. The pictures entry so reaches 1 + 1 + 1 = 3 with the single
    // detail "b".
    note_loss(r, "pictures", 1, "b");
    note_loss(r, "pictures", 1, "");
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[0].what, "pivot tables");  // order of first notes
    EXPECT_EQ(r.entries[0].count, 5u);
    EXPECT_EQ(r.entries[1].count, 3u);
    EXPECT_EQ(r.entries[1].details, (std::set<std::string>{"b"}));
    // Counts wrap rather than stop.
    note_loss(r, "pictures", 0xFFFFFFFFu);
    // 3 + 4294967295 is 2^32 + 2, so 32 bits keep 2.
    EXPECT_EQ(r.entries[1].count, 2u);
}

TEST(LossReport, FinishGathersPlacesAfterOtherDetails) {
    // Runs one fill on a fresh report and expects a single item. ASSERT macros need a void
    // function, so the lambda uses EXPECT and guards the index itself.
    auto item = [](auto fill) {
        LossReport r;
        fill(r);
        auto items = finish_loss_report(r);
        EXPECT_EQ(items.size(), 1u);
        return items.empty() ? exchange::LossItem{} : items[0];
    };
    EXPECT_EQ(item([](LossReport& r) {
                  note_loss_at(r, "k", 1, "Zeta");
                  note_loss_at(r, "k", 1, "Alpha");
                  note_loss_at(r, "k", 1, "Alpha");
              }).detail,
              "in Alpha, Zeta");
    EXPECT_EQ(item([](LossReport& r) {
                  note_loss_at(r, "k", 1, "S1");
                  note_loss(r, "k", 1, "b detail");
                  note_loss(r, "k", 1, "a detail");
              }).detail,
              "a detail, b detail, in S1");
    EXPECT_EQ(item([](LossReport& r) {
                  // Nine places: the first six are named and the other three become "and 3 more".
                  for (char c = 'A'; c <= 'I'; ++c) note_loss_at(r, "k", 1, std::string(1, c));
              }).detail,
              "in A, B, C, D, E, F, and 3 more");
    // Seven parts: six details and the place phrase.
    EXPECT_EQ(item([](LossReport& r) {
                  for (char c = '1'; c <= '6'; ++c) note_loss(r, "k", 1, std::string(1, c));
                  // The six details use up all the room, so the place phrase is the one counted as
                  // more, though it was a single place.
                  note_loss_at(r, "k", 1, "S");
              }).detail,
              "1, 2, 3, 4, 5, 6, and 1 more");
    // A detail that only looks like a place stays an ordinary detail.
    EXPECT_EQ(item([](LossReport& r) { note_loss(r, "k", 1, "\x01on S"); }).detail, "\x01on S");
    auto plain = item([](LossReport& r) { note_loss(r, "data connections", 4); });
    EXPECT_EQ(plain, (exchange::LossItem{"data connections", 4, "", false}));
}

TEST(LossReport, KeptKinds) {
    LossReport r;
    // A kind is marked kept by its exact text: "Manual calculation" with a capital is not.
    for (const char* what : {"manual calculation", "iterative calculation (circular references)",
                             "precision as displayed (values rounded when calculated)",
                             "Manual calculation", "macros"})
        note_loss(r, what, 1);
    auto items = finish_loss_report(r);
    ASSERT_EQ(items.size(), 5u);
    std::vector<bool> kept;
    for (const auto& i : items) kept.push_back(i.kept);
    EXPECT_EQ(kept, (std::vector<bool>{true, true, true, false, false}));
}

TEST(LossReport, LongDetailsAreCutOnACharacterBoundary) {
    const std::string ell = "\u2026";
    const std::string e64(64, 'e');
    std::string accents;
    // 70 characters but 140 bytes. The limit of 64 counts characters, so the cut falls after 128
    // bytes and never inside a two-byte pair.
    for (int i = 0; i < 70; ++i) accents += "\u00e9";  // two bytes each
    std::string accents64;
    for (int i = 0; i < 64; ++i) accents64 += "\u00e9";
    struct row {
        std::string detail;
        std::string stored;
    } rows[] = {
        {e64, e64},
        {e64 + "f", e64 + ell},
        {std::string(60'000'000, 'x'), std::string(64, 'x') + ell},
        {accents, accents64 + ell},
        // A place is cut the same way, its mark and "in " aside.
        {std::string("\x01in ") + e64, std::string("\x01in ") + e64},
        {std::string("\x01in ") + accents, std::string("\x01in ") + accents64 + ell},
    };
    for (const auto& r : rows) {
        LossReport rep;
        note_loss(rep, "k", 1, r.detail);
        ASSERT_EQ(rep.entries.size(), 1u);
        // The failure message shows at most 80 bytes, as one row holds 60 million.
        EXPECT_EQ(*rep.entries[0].details.begin(), r.stored) << r.detail.substr(0, 80);
    }
    LossReport rep;
    note_loss_at(rep, "k", 1, accents);
    EXPECT_EQ(finish_loss_report(rep)[0].detail, "in " + accents64 + ell);
}

}  // namespace
}  // namespace qiro::xlsx
