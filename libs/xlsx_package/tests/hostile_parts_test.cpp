// Hostile parts end as the event loop says they must (quietly, with what was
// read) within its caps: nothing is expanded, fetched or held beyond the
// window's limit, and no part yields more than 50,000,000 events.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "import_state/part_ops.h"
#include "import_state/running_import.h"
#include "test_package.h"
#include "xlsx_package/attributes.h"

namespace qiro::xlsx {
namespace {

using import::part_event;
using testing::package_of;

const std::string fixtures = QIRO_PKG_FIXTURES;
const std::string zip_fixtures = QIRO_ZIP_FIXTURES;
const std::string corpus = QIRO_CORPUS;

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Events laid out as text: <name attrs>, </name>, [text].
struct recorder {
    std::string seen;
    uint64_t starts = 0, ends = 0, text_bytes = 0;
    void operator()(const part_event& ev) {
        switch (ev.what) {
            case part_event::kind::start:
                ++starts;
                if (seen.size() < 4096) seen += "<" + std::string(ev.name) + std::string(ev.attrs) + ">";
                break;
            case part_event::kind::end:
                ++ends;
                if (seen.size() < 4096) seen += "</" + std::string(ev.name) + ">";
                break;
            case part_event::kind::text:
                text_bytes += ev.text.size();
                if (seen.size() < 4096) seen += "[" + std::string(ev.text) + "]";
                break;
        }
    }
};

// A part made on the fly: a head, `repeat` copies of a unit, a tail; never
// held in memory.
class generated : public xml::byte_source {
  public:
    generated(std::string head, const std::string& unit, uint64_t repeat, std::string tail)
        : head_(std::move(head)), tail_(std::move(tail)) {
        // Whole copies of the unit, so any offset into the middle maps onto it.
        size_t copies = std::max<size_t>(1, 65536 / unit.size());
        for (size_t i = 0; i < copies; ++i) block_ += unit;
        unit_size_ = unit.size();
        middle_ = repeat * unit.size();
    }
    result read(std::span<char> into) override {
        size_t n = 0;
        uint64_t total = head_.size() + middle_ + tail_.size();
        while (n < into.size() && at_ < total) {
            const char* from;
            uint64_t avail;
            if (at_ < head_.size()) {
                from = head_.data() + at_;
                avail = head_.size() - at_;
            } else if (at_ < head_.size() + middle_) {
                uint64_t in_middle = at_ - head_.size();
                size_t offset = static_cast<size_t>(in_middle % unit_size_);
                from = block_.data() + offset;
                avail = std::min<uint64_t>(block_.size() - offset, middle_ - in_middle);
            } else {
                uint64_t in_tail = at_ - head_.size() - middle_;
                from = tail_.data() + in_tail;
                avail = tail_.size() - in_tail;
            }
            size_t k = static_cast<size_t>(std::min<uint64_t>(avail, into.size() - n));
            std::memcpy(into.data() + n, from, k);
            n += k;
            at_ += k;
        }
        return {n, false};
    }

  private:
    std::string head_, tail_, block_;
    size_t unit_size_ = 1;
    uint64_t middle_ = 0, at_ = 0;
};

bool pump(xml::byte_source& src, recorder& rec) {
    return import::pump_part_events(src, {}, [&](const part_event& ev) { rec(ev); });
}

TEST(HostileParts, BillionLaughsIsNeverExpanded) {
    import::import_stage_begin(false);
    auto pkg = package_of({{"xl/worksheets/sheet1.xml", file_text(fixtures + "/billion_laughs.xml")}});
    recorder rec;
    EXPECT_TRUE(import::read_part_events(pkg, "xl/worksheets/sheet1.xml", std::ref(rec)));
    // Only the line breaks around the subset and after the root are text.
    EXPECT_EQ(rec.seen,
              "[\n][\n]<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>"
              "<t></t></is></c></row></sheetData></worksheet>[\n]");
}

TEST(HostileParts, ExternalEntityIsNeverFetched) {
    import::import_stage_begin(false);
    auto pkg = package_of({{"xl/worksheets/sheet1.xml", file_text(fixtures + "/external_entity.xml")}});
    recorder rec;
    EXPECT_TRUE(import::read_part_events(pkg, "xl/worksheets/sheet1.xml", std::ref(rec)));
    // The internal subset is skipped whole, quoted "]>" included.
    EXPECT_EQ(rec.seen,
              "[\n][\n]<worksheet><sheetData><row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is>"
              "<t>[safe]</t></is></c></row></sheetData></worksheet>[\n]");
}

TEST(HostileParts, ReferencesToNoCharacter) {
    import::import_stage_begin(false);
    auto pkg = package_of({{"xl/sharedStrings.xml", file_text(fixtures + "/no_char_refs.xml")}});
    recorder rec;
    std::optional<std::string> name;
    EXPECT_TRUE(import::read_part_events(pkg, "xl/sharedStrings.xml", [&](const part_event& ev) {
        rec(ev);
        if (ev.what == part_event::kind::start && !name) name = attr_value(ev.attrs, "name");
    }));
    const std::string r = "\xEF\xBF\xBD";
    EXPECT_NE(rec.seen.find("[a][" + r + "][b][" + r + "][c][" + r + "][d][A]"), std::string::npos)
        << rec.seen;
    EXPECT_EQ(name.value_or("?"), "x" + r + "y" + r + "z");
}

TEST(HostileParts, SixtyMegabyteAttribute) {
    import::import_stage_begin(false);
    {
        // Within the 64 MiB window limit: read to its end, the value whole.
        generated src("<worksheet><c r=\"A1\" v=\"", "x", 60'000'000, "\"/><c r=\"B1\"/></worksheet>");
        size_t got = 0;
        uint64_t starts = 0;
        EXPECT_TRUE(import::pump_part_events(src, {}, [&](const part_event& ev) {
            if (ev.what != part_event::kind::start) return;
            ++starts;
            if (auto v = attr_value(ev.attrs, "v")) got = v->size();
        }));
        EXPECT_EQ(got, 60'000'000u);
        EXPECT_EQ(starts, 3u);
    }
    // A tag past the window limit stops the part there.
    generated src("<worksheet><c r=\"A1\"/><c v=\"", "x", 70'000'000, "\"/></worksheet>");
    recorder rec;
    EXPECT_FALSE(pump(src, rec));
    EXPECT_EQ(rec.seen, "<worksheet><c r=\"A1\"></c>");
}

TEST(HostileParts, TenMillionEmptyElements) {
    import::import_stage_begin(false);
    std::string part = "<sheetData>";
    part.reserve(40'000'100);
    for (int i = 0; i < 10'000'000; ++i) part += "<c/>";
    part += "</sheetData>";
    auto pkg = package_of({{"xl/worksheets/sheet1.xml", std::move(part)}});
    recorder rec;
    EXPECT_TRUE(import::read_part_events(pkg, "xl/worksheets/sheet1.xml", std::ref(rec)));
    EXPECT_EQ(rec.starts, 10'000'001u);
    EXPECT_EQ(rec.ends, 10'000'001u);
}

TEST(HostileParts, FiftyMillionEventsAtMost) {
    import::import_stage_begin(false);
    // <r>, the elements, </r> and the end of the part: exactly 50,000,000.
    {
        generated src("<r>", "<a/>", 49'999'997, "</r>");
        recorder rec;
        EXPECT_TRUE(pump(src, rec));
        EXPECT_EQ(rec.starts, 49'999'998u);
    }
    {
        generated src("<r>", "<a/>", 49'999'998, "</r>");
        recorder rec;
        EXPECT_FALSE(pump(src, rec));
        // The closing tag is the 50,000,000th event; the end of the part is never read.
        EXPECT_EQ(rec.starts, 49'999'999u);
        EXPECT_EQ(rec.ends, 49'999'999u);
    }
}

TEST(HostileParts, DataPastTheByteLimit) {
    // The directory says 1 MiB, the data runs on to 129 MiB of spaces.
    import::import_stage_begin(false);
    auto pkg = zip::package::open_file(zip_fixtures + "/lying_size.xlsx");
    ASSERT_TRUE(pkg) << pkg.error().message;
    recorder rec;
    EXPECT_FALSE(import::read_part_events(*pkg, "xl/worksheets/sheet1.xml", std::ref(rec)));
    EXPECT_LE(rec.text_bytes, uint64_t{128} << 20);
}

TEST(HostileParts, OutsideHostileFiles) {
    // Every part of the outside corpus's damaged and hostile workbooks reads
    // to an answer; the loop never gives more than its cap.
    const char* folders[] = {"/poi", "/readers"};
    bool any = false;
    for (const char* folder : folders) any = any || std::filesystem::exists(corpus + folder);
    if (!any) GTEST_SKIP() << "no outside corpus at " << corpus;
    import::import_stage_begin(false);
    size_t packages = 0;
    for (const char* folder : folders) {
        if (!std::filesystem::exists(corpus + folder)) continue;
        for (const auto& f : std::filesystem::directory_iterator(corpus + folder)) {
            auto name = f.path().filename().string();
            bool hostile = name.find("clusterfuzz") != std::string::npos ||
                           name.find("crash") != std::string::npos ||
                           name.find("OOM") != std::string::npos ||
                           name.find("bomb") != std::string::npos ||
                           name.find("issue_594") != std::string::npos;
            if (!hostile) continue;
            auto pkg = zip::package::open_file(f.path().string());
            if (!pkg) continue;
            ++packages;
            for (const auto& e : pkg->entries()) {
                uint64_t events = 0;
                (void)import::read_part_events(*pkg, e.name,
                                               [&](const part_event&) { ++events; });
                EXPECT_LE(events, 2 * import::most_part_events) << name << " " << e.name;
            }
        }
    }
    // Present but with no hostile file left in it would check nothing.
    EXPECT_GT(packages, 0u);
}

}  // namespace
}  // namespace qiro::xlsx
