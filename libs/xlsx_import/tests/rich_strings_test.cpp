// Rich runs of shared strings: which items keep runs, what each run keeps,
// and the bounds on runs, characters and items.

#include "xlsx_import/rich_strings.h"

#include <gtest/gtest.h>

#include "dribble.h"

namespace qiro::xlsx_import {
namespace {

// Black stands first and white second here, yet a colour with theme="1" is expected to give
// #000000: the reader swaps the first two entries, as spreadsheet theme numbers do.
ColourTables tables() {
    ColourTables t;
    t.theme = {"#000000", "#ffffff", "#44546a", "#e7e6e6", "#4472c4"};
    t.palette = default_palette();
    return t;
}

// One state gathers across the events of the whole part, because an item's index depends on the
// items before it.
RichStrings rich_of(std::string_view xml) {
    shared_strings_reading st;
    auto t = tables();
    xml::dribble src(xml, 11);
    import::pump_part_events(src, {}, [&](const import::part_event& ev) { shared_strings_event(st, ev, t); });
    return std::move(st.rich);
}

// The namespace is an arbitrary "m", so the reader has to go by element names and not by the
// namespace address.
std::string sst(const std::string& items) { return "<sst xmlns=\"m\">" + items + "</sst>"; }

// An item is stored as its index with its runs, and an empty table means that the item kept none.
std::string runs_of(const std::string& item) {
    RichStrings r = rich_of(sst(item));
    return r.empty() ? "none" : r.items()[0].second.text();
}

TEST(RichStrings, Items) {
    std::string long_name(65, 'f');
    struct row {
        const char* what;
        std::string item;
        const char* runs;
    };
    // An item keeps runs when at least one run ends up with a setting. A refused value is dropped
    // alone: size 410 goes but its text stays, while 409 is kept. Settings count only if they
    // stand before the text, and a second text in a run is ignored. A run without text disappears.
    const row rows[] = {
        {"plain text", "<si><t>plain</t></si>", "none"},
        {"second run bold", "<si><r><t>a </t></r><r><rPr><b/></rPr><t>b</t></r></si>", R"([{"t":"a "},{"b":true,"t":"b"}])"},
        {"runs without settings", "<si><r><t>a</t></r><r><rPr></rPr><t>b</t></r></si>", "none"},
        {"every setting", R"(<si><r><rPr><b val="1"/><i/><u val="single"/><strike/><sz val="10.5"/><color theme="1"/><rFont val="Arial"/><vertAlign val="subscript"/></rPr><t>x</t></r></si>)",
         R"([{"b":true,"color":"#000000","font":"Arial","i":true,"s":true,"script":"sub","size":10.5,"t":"x","u":true}])"},
        {"settings turned off", R"(<si><r><rPr><b val="0"/><i val="false"/><u val="none"/><strike val="0"/><vertAlign val="baseline"/></rPr><t>x</t></r><r><rPr><b/></rPr><t>y</t></r></si>)",
         R"([{"t":"x"},{"b":true,"t":"y"}])"},
        {"sizes out of range", R"(<si><r><rPr><sz val="0"/></rPr><t>a</t></r><r><rPr><sz val="-3"/></rPr><t>b</t></r><r><rPr><sz val="410"/></rPr><t>c</t></r><r><rPr><sz val="12pt"/></rPr><t>d</t></r><r><rPr><sz val="409"/></rPr><t>e</t></r></si>)",
         R"([{"t":"a"},{"t":"b"},{"t":"c"},{"t":"d"},{"size":409.0,"t":"e"}])"},
        {"font name too long", "<si><r><rPr><rFont val=\"" + long_name + "\"/><i/></rPr><t>a</t></r></si>", R"([{"i":true,"t":"a"}])"},
        {"colour past the palette", R"(<si><r><rPr><color indexed="80"/><b/></rPr><t>a</t></r></si>)", R"([{"b":true,"t":"a"}])"},
        {"colour that is no colour", R"(<si><r><rPr><color rgb="12345"/><b/></rPr><t>a</t></r></si>)", R"([{"b":true,"t":"a"}])"},
        {"settings after the text", R"(<si><r><t>a</t><rPr><b/></rPr></r></si>)", "none"},
        {"second text of a run", R"(<si><r><rPr><b/></rPr><t>a</t><t>b</t></r></si>)", R"([{"b":true,"t":"a"}])"},
        {"run without text", R"(<si><r><rPr><b/></rPr></r><r><rPr><i/></rPr><t>b</t></r></si>)", R"([{"i":true,"t":"b"}])"},
        {"escaped text", R"(<si><r><rPr><b/></rPr><t>a &amp; &#x3B1;</t></r></si>)", R"([{"b":true,"t":"a & α"}])"},
        {"empty item", "<si/>", "none"},
    };
    for (const auto& r : rows) EXPECT_EQ(runs_of(r.item), r.runs) << r.what;
}

TEST(RichStrings, Bounds) {
    auto runs = [](int n) {
        std::string s = "<si>";
        // One bold run is enough to make the item worth keeping, so the number of runs alone
        // decides the result.
        for (int i = 0; i < n; ++i) s += i == 0 ? "<r><rPr><b/></rPr><t>x</t></r>" : "<r><t>x</t></r>";
        return s + "</si>";
    };
    // An item over the bound loses its runs altogether; it is not cut to the first 200.
    EXPECT_EQ(runs_of(runs(201)), "none");
    EXPECT_NE(runs_of(runs(200)), "none");
    auto chars = [](size_t n) {
        // The last character takes two bytes in UTF-8, so n characters are n + 1 bytes. The 32,767
        // case is kept at 32,768 bytes, which shows that characters are counted.
        return "<si><r><rPr><b/></rPr><t>" + std::string(n - 1, 'a') + "</t></r><r><t>\xc3\xa9</t></r></si>";
    };
    EXPECT_EQ(runs_of(chars(32'768)), "none");
    EXPECT_NE(runs_of(chars(32'767)), "none");

    std::string items;
    // A rich item is 39 bytes, so 40 for each avoids regrowing the string.
    items.reserve(100'002 * 40);
    items += "<si><t>plain first</t></si>";
    // With a plain item at index 0, the rich ones take 1 to 100,001, one more than the table
    // holds.
    for (int i = 0; i < 100'001; ++i) items += "<si><r><rPr><b/></rPr><t>x</t></r></si>";
    items += "<si><t>plain last</t></si>";
    RichStrings r = rich_of(sst(items));
    ASSERT_EQ(r.size(), 100'000u);
    EXPECT_EQ(r.find(0), nullptr);
    ASSERT_NE(r.find(1), nullptr);
    EXPECT_EQ(r.find(1)->text(), R"([{"b":true,"t":"x"}])");
    EXPECT_NE(r.find(100'000), nullptr);
    EXPECT_EQ(r.find(100'001), nullptr);  // the 100,001st rich item
    EXPECT_EQ(r.find(100'002), nullptr);
}

TEST(RichStrings, IndexCountsEveryItem) {
    // Indices 0 and 1 are an empty and a plain item, which still count, so the rich ones land at 2
    // and 3. The prefixed item is read like the others, and the phonetic text "e" stays out of the
    // runs.
    RichStrings r = rich_of(sst(R"(<si/><si><t>b</t></si><x:si xmlns:x="m"><x:r><x:rPr><x:i/></x:rPr><x:t>c</x:t></x:r></x:si><si><r><rPr><b/></rPr><t>d</t></r><rPh><t>e</t></rPh></si>)"));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r.items()[0].first, 2u);
    EXPECT_EQ(r.items()[1].first, 3u);
    EXPECT_EQ(r.find(3)->text(), R"([{"b":true,"t":"d"}])");
}

}  // namespace
}  // namespace qiro::xlsx_import
