/*
 * Pins the rules that sort parts into media and text, the limits that follow from that, and the
 * exact wording of the reports built from them. Most cases sit on both sides of a boundary, so a
 * change from "more than" to "at least", or in rounding, fails here. Limits are plain values that
 * each test takes from a preset and may alter without touching the others.
 */
#include "zip/limits.h"

#include <gtest/gtest.h>

namespace qiro::zip {
namespace {

TEST(Limits, MediaAndTextParts) {
    // Extensions match whole and without regard to case, so "tiffxx" and "jp" fail. A name without
    // a dot is compared as a whole, which makes "png" media. A fonts or embeddings folder decides
    // whatever the extension is, but a file called fonts.xml is no folder.
    struct row {
        const char* name;
        bool media;
    } rows[] = {
        {"xl/media/image1.PNG", true},
        {"image1.PNG", true},
        {"xl/worksheets/sheet1.xml", false},
        {"a.b/c", false},
        {"png", true},
        {"word/fonts.xml", false},
        {"x/tiffxx", false},
        {"x/a.fntdata", true},
        {"xl/embeddings/oleObject1.xyz", true},
        {"x/FONTS/a.xml", true},
        {"x/a.odttf", true},
        {"x/a.webp", true},
        {"x/a.jp", false},
    };
    for (const auto& r : rows) EXPECT_EQ(is_media_part(r.name), r.media) << r.name;
}

TEST(Limits, PartSizeLimitRulesFirst) {
    package_limits l = excel_package_limits();
    l.rules = {{"cells/", 7}, {".json", 9}};
    EXPECT_EQ(part_size_limit(l, "cells/sheet1.xml"), 7u);
    EXPECT_EQ(part_size_limit(l, "x/meta.json"), 9u);
    EXPECT_EQ(part_size_limit(l, "x/META.JSON"), 134217728u);  // rules count case
    EXPECT_EQ(part_size_limit(l, "xl/media/a.png"), 536870912u);
}

TEST(Limits, Ratio) {
    package_limits l = own_document_limits();
    // Up to the floor of 1048576 unpacked bytes no ratio is too high; one byte more and the ratio
    // counts, even with zero packed bytes.
    EXPECT_FALSE(ratio_exceeded(l, 1, 1048576));
    EXPECT_TRUE(ratio_exceeded(l, 1, 1048577));
    EXPECT_TRUE(ratio_exceeded(l, 0, 1048577));
    EXPECT_FALSE(ratio_exceeded(l, 10000, 2000000));  // exactly 200 to 1
    EXPECT_TRUE(ratio_exceeded(l, 9950, 2000000));    // 201 to 1
}

TEST(Limits, SizeText) {
    // KB and MB round up, so a size just over a limit never reads as equal to it: 536870913 gives
    // 513 MB. From 1 GB on there is one decimal instead. The largest value guards against a sum
    // that wraps while rounding.
    struct row {
        uint64_t n;
        const char* text;
    } rows[] = {{0, "0 bytes"},
                {1, "1 bytes"},
                {1023, "1023 bytes"},
                {1024, "1 KB"},
                {1025, "2 KB"},
                {1048576, "1 MB"},
                {1048577, "2 MB"},
                {536870912, "512 MB"},
                {536870913, "513 MB"},
                {1073741824, "1.0 GB"},
                {8589934592, "8.0 GB"},
                {1610612736, "1.5 GB"},
                {UINT64_MAX, "17179869184.0 GB"}};
    for (const auto& r : rows) EXPECT_EQ(size_text(r.n), r.text) << r.n;
}

TEST(Limits, ReportTexts) {
    // The order of arguments differs: too_large_report takes the size and then the limit,
    // part_too_large the limit and then the size.
    struct row {
        package_report r;
        const char* text;
    } rows[] = {
        {package_report::not_zip_report("bad"), "The file is not a readable zip archive (bad)."},
        {package_report::too_many(20001, 20000),
         "The file has 20001 parts; the most it may have is 20000."},
        {package_report::too_large_report(3221225472, 2147483648),
         "The file unpacks to 3.0 GB (the limit is 2.0 GB)."},
        {package_report::part_too_large("a.xml", 536870912, 536870913),
         "The part a.xml unpacks to 513 MB (the limit is 512 MB)."},
        {package_report::part_too_large_unsized("a.xml", 134217728),
         "The part a.xml unpacks to more than 128 MB (the limit is 128 MB)."},
        {package_report::ratio_too_high("a.bin", 1, 1048577, 200),
         "The part a.bin is 1 bytes packed and 2 MB unpacked, more than 200 to 1."},
        {package_report::part_missing("xl/x.xml"), "The part xl/x.xml is not in the file."},
        {package_report::part_unreadable("xl/x.xml", "it is encrypted"),
         "The part xl/x.xml cannot be read (it is encrypted)."},
    };
    for (const auto& r : rows) EXPECT_EQ(r.r.text(), r.text);
    EXPECT_TRUE(package_report::too_large_report(1, 0).is_size_refusal());
    EXPECT_FALSE(package_report::too_many(1, 0).is_size_refusal());
}

TEST(Limits, TheFourSets) {
    // The "anyway" sets raise only the three byte limits; the part count, ratio and floor are the
    // same in every row.
    struct row {
        package_limits l;
        uint64_t text, media, total;
    } rows[] = {{own_document_limits(), 536870912, 536870912, 536870912},
                {own_document_anyway_limits(), 1073741824, 2147483648, 8589934592},
                {excel_package_limits(), 134217728, 536870912, 2147483648},
                {excel_package_anyway_limits(), 1073741824, 2147483648, 8589934592}};
    for (const auto& r : rows) {
        EXPECT_EQ(r.l.text_part_limit, r.text);
        EXPECT_EQ(r.l.media_part_limit, r.media);
        EXPECT_EQ(r.l.total_limit, r.total);
        EXPECT_EQ(r.l.max_parts, 20000u);
        EXPECT_EQ(r.l.max_ratio, 200u);
        EXPECT_EQ(r.l.ratio_floor, 1048576u);
        EXPECT_TRUE(r.l.rules.empty());
    }
}

}  // namespace
}  // namespace qiro::zip
