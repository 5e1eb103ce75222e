// Excel's own series caches are the oracle of rebuild_chart_cache: for every
// series reference of the charts of outside workbooks, the cache rebuilt
// from the file's cells equals the one Excel wrote, in its point count and
// in its values, except where a row below says why not.

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>

#include "xlsx_keep/charts.h"
#include "xlsx_keep/package.h"
#include "xml/attributes.h"
#include "xml/text.h"
#include "xml/tokenizer.h"

namespace qiro::xlsx_keep {
namespace {

// Both kinds carry attributes, so a caller that reads them takes either. An empty tag brings no
// end tag after it, which is why the loops below that wait for an end tag ask for start_tag alone.
bool is_tag(const xml::event& ev) {
    return ev.kind == xml::kind::start_tag || ev.kind == xml::kind::empty_tag;
}

// A missing attribute and an empty one both read as an empty text; where the caller then parses a
// number, that is 0.
std::string attr(std::string_view body, std::string_view name) {
    return xml::attr_value(body, name).value_or("");
}

// "AB12" or "$AB$12" as (column, row), 0-based.
std::optional<std::pair<uint32_t, uint32_t>> cell_name(std::string_view s) {
    // Letters count in base 26 with A as 1 and Z as 26, so the 0-based column is one less. For
    // "AB12", A gives 1, B gives 1 * 26 + 2 = 28, and the result is column 27, row 11.
    uint32_t col = 0, row = 0;
    size_t i = 0;
    if (i < s.size() && s[i] == '$') ++i;
    size_t letters = i;
    while (i < s.size() && s[i] >= 'A' && s[i] <= 'Z') col = col * 26 + uint32_t(s[i++] - 'A' + 1);
    // At least one capital letter is required, so "$12" and "ab12" are refused.
    if (i == letters) return std::nullopt;
    if (i < s.size() && s[i] == '$') ++i;
    size_t digits = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') row = row * 10 + uint32_t(s[i++] - '0');
    // The whole text must be used up, so "A1:B2" or "A1 " is no cell name. Row 0 is refused
    // because row - 1 would wrap around in an unsigned number.
    if (i == digits || i != s.size() || row == 0) return std::nullopt;
    return std::pair{col - 1, row - 1};
}

// "Sheet1!$A$2:$A$5", "'My sheet'!$B$1".
std::optional<exchange::ChartRef> series_ref(std::string_view f) {
    // The last '!' is the divider: a quoted sheet name may hold one of its own, the range after it
    // does not.
    size_t bang = f.rfind('!');
    if (bang == std::string_view::npos) return std::nullopt;
    std::string sheet(f.substr(0, bang));
    // The outer quotes are dropped and a doubled apostrophe inside them becomes one, so 'It''s' is
    // the sheet It's. ChartCellValues is keyed by the plain name, and the quoted spelling would
    // not be found there.
    if (sheet.size() >= 2 && sheet.front() == '\'' && sheet.back() == '\'') {
        std::string s;
        for (size_t i = 1; i + 1 < sheet.size(); ++i) {
            s += sheet[i];
            if (sheet[i] == '\'' && sheet[i + 1] == '\'') ++i;
        }
        sheet = s;
    }
    std::string_view range = f.substr(bang + 1);
    // Without a colon find gives npos, substr then takes the whole range, and the single cell
    // serves as both ends. "Sheet1!$B$1" becomes columns 1 to 1, rows 0 to 0.
    size_t colon = range.find(':');
    auto a = cell_name(range.substr(0, colon));
    auto b = colon == std::string_view::npos ? a : cell_name(range.substr(colon + 1));
    if (!a || !b) return std::nullopt;
    return exchange::ChartRef{sheet, a->first, a->second, b->first, b->second};
}

zip::package open(const std::string& path) {
    auto p = zip::package::open_file(path);
    EXPECT_TRUE(p) << path;
    return std::move(p.value());
}

// A part that cannot be read comes back as an empty text, so a workbook without shared strings
// goes through the same loop and ends with an empty table.
std::string part(const zip::package& pkg, std::string_view name) {
    return read_package_part(pkg, name, part_read_limit).value_or("");
}

// Every sheet's cells: numbers, shared, inline and formula texts; booleans
// as 0 and 1; errors left out.
ChartCellValues workbook_cells(const zip::package& pkg) {
    // The shared texts are gathered before the sheets, since a cell of type "s" holds nothing but
    // an index into this list.
    std::vector<std::string> shared;
    {
        std::string text = part(pkg, "xl/sharedStrings.xml");
        xml::tokenizer tok(text);
        xml::event ev;
        bool in_si = false, in_t = false;
        // Phonetic runs (rPh) hold t elements of their own, whose text is a reading aid and not
        // part of the cell's text. While this depth is above 0 their text is passed over.
        int rph = 0;
        while (tok.next(ev) && ev.kind != xml::kind::end) {
            std::string_view n = xml::local_name(ev.name);
            // Each si takes one place in the list, an empty one too; skipping it would shift the
            // index of every text after it.
            if (ev.kind == xml::kind::start_tag && n == "si") in_si = true, shared.emplace_back();
            else if (ev.kind == xml::kind::empty_tag && n == "si") shared.emplace_back();
            else if (ev.kind == xml::kind::end_tag && n == "si") in_si = false;
            else if (ev.kind == xml::kind::start_tag && n == "rPh") ++rph;
            else if (ev.kind == xml::kind::end_tag && n == "rPh") --rph;
            else if (ev.kind == xml::kind::start_tag && n == "t") in_t = true;
            else if (ev.kind == xml::kind::end_tag && n == "t") in_t = false;
            else if (in_si && in_t && !rph) {
                // A text can come in several events, split by rich text runs and by references, so
                // the pieces are appended to the last entry and not assigned.
                if (ev.kind == xml::kind::text) shared.back() += xml::unescape_xml(ev.raw);
                else if (ev.kind == xml::kind::entity_ref || ev.kind == xml::kind::char_ref)
                    shared.back() += xml::reference_text(ev).value_or("");
            }
        }
    }
    ChartCellValues out;
    // A sheet is found in two steps: workbook.xml gives its name and relationship id, and the
    // relationship with that id gives the part with its cells.
    auto rels = read_relationships(part(pkg, "xl/_rels/workbook.xml.rels")).value_or(std::vector<Relationship>{});
    std::string book = part(pkg, "xl/workbook.xml");
    xml::tokenizer tok(book);
    xml::event ev;
    while (tok.next(ev) && ev.kind != xml::kind::end) {
        if (!is_tag(ev) || xml::local_name(ev.name) != "sheet") continue;
        std::string name = attr(ev.body, "name"), id = attr(ev.body, "id");
        for (const auto& r : rels) {
            if (r.id != id) continue;
            // The entry is made before any cell is read, so a sheet without cells is still a known
            // sheet with blanks and not an unknown one, for which rebuild_chart_cache returns
            // nothing.
            auto& cells = out[name];
            std::string text = part(pkg, resolve_part_target("xl/workbook.xml", r.target));
            xml::tokenizer st(text);
            xml::event e;
            std::string ref, type, value;
            bool in_v = false, in_is = false;
            while (st.next(e) && e.kind != xml::kind::end) {
                std::string_view n = xml::local_name(e.name);
                if (is_tag(e) && n == "c") {
                    // Clearing here keeps the value of one cell out of the next. A self-closed c
                    // sends no end tag, so it stores nothing and its range position stays blank.
                    ref = attr(e.body, "r"), type = attr(e.body, "t"), value.clear();
                } else if (e.kind == xml::kind::start_tag && (n == "v" || (in_is && n == "t"))) {
                    // A t counts only inside is. The text of a formula in f is not gathered
                    // either, since in_v is off there.
                    in_v = true;
                } else if (e.kind == xml::kind::start_tag && n == "is") {
                    in_is = true;
                } else if (e.kind == xml::kind::end_tag && (n == "v" || n == "t")) {
                    in_v = false;
                } else if (in_v && e.kind == xml::kind::text) {
                    value += xml::unescape_xml(e.raw);
                } else if (in_v && (e.kind == xml::kind::entity_ref || e.kind == xml::kind::char_ref)) {
                    value += xml::reference_text(e).value_or("");
                } else if (e.kind == xml::kind::end_tag && n == "c") {
                    // The flag is dropped before the continue below can leave this branch;
                    // otherwise a skipped inline cell would leave it set for the cells after it.
                    in_is = false;
                    auto at = cell_name(ref);
                    // A cell with formatting but no value stays blank, as does a formula whose
                    // text is empty. An inline string is kept even when empty.
                    if (!at || (value.empty() && type != "inlineStr")) continue;
                    if (type == "s") {
                        // The value is a 0-based place in the shared list: 3 means the fourth si.
                        // An index past the end stores nothing.
                        size_t i = std::strtoul(value.c_str(), nullptr, 10);
                        if (i < shared.size()) cells[*at] = shared[i];
                    } else if (type == "str" || type == "inlineStr") {
                        cells[*at] = value;
                    } else if (type != "e") {
                        // What is left are numbers, with or without a written type, and booleans,
                        // whose value is already 0 or 1.
                        cells[*at] = std::strtod(value.c_str(), nullptr);
                    }
                }
            }
        }
    }
    return out;
}

// Points carry their own index because blank cells have no pt. The count is the one declared in
// ptCount, so it can be greater than the number of points.
struct cache {
    bool number = false;
    std::string prefix, format_code, formula;
    uint64_t count = 0;
    std::vector<std::pair<uint64_t, std::string>> points;
};

// The caches of a chart part or a rebuilt cache text, in document order.
std::vector<cache> read_caches(std::string_view text) {
    std::vector<cache> out;
    xml::tokenizer tok(text);
    xml::event ev;
    // Text events are appended to whatever string into points at. An end tag sets it back to null,
    // so by the time a new point is pushed and the vector may move its elements, no pointer to an
    // older point is in use.
    std::string formula, *into = nullptr;
    std::optional<cache> open;
    while (tok.next(ev) && ev.kind != xml::kind::end) {
        std::string_view n = xml::local_name(ev.name);
        if (ev.kind == xml::kind::start_tag && (n == "numCache" || n == "strCache")) {
            open.emplace();
            open->number = n == "numCache";
            open->prefix = std::string(xml::name_prefix(ev.name));
            // In a chart the f stands before its cache, so the last formula read belongs to the
            // cache opening now. A rebuilt cache has no f, and its formula stays empty.
            open->formula = formula;
        } else if (ev.kind == xml::kind::end_tag && (n == "numCache" || n == "strCache") && open) {
            out.push_back(std::move(*open));
            open.reset();
        } else if (ev.kind == xml::kind::start_tag && n == "f") {
            formula.clear();
            into = &formula;
        } else if (ev.kind == xml::kind::start_tag && open && n == "formatCode") {
            into = &open->format_code;
        } else if (is_tag(ev) && open && n == "ptCount") {
            open->count = std::strtoull(attr(ev.body, "val").c_str(), nullptr, 10);
        } else if (is_tag(ev) && open && n == "pt") {
            // The point is added with an empty text and v fills it in, so a pt without v still
            // counts in the comparison.
            open->points.push_back({std::strtoull(attr(ev.body, "idx").c_str(), nullptr, 10), ""});
        } else if (ev.kind == xml::kind::start_tag && open && n == "v" && !open->points.empty()) {
            into = &open->points.back().second;
        } else if (ev.kind == xml::kind::end_tag) {
            into = nullptr;
        } else if (into && ev.kind == xml::kind::text) {
            *into += xml::unescape_xml(ev.raw);
        } else if (into && (ev.kind == xml::kind::entity_ref || ev.kind == xml::kind::char_ref)) {
            *into += xml::reference_text(ev).value_or("");
        }
    }
    return out;
}

// Numbers are compared as doubles, because the same value can be spelled in several ways:
// "0.10000000000000001" and "0.1" are equal here. Texts must agree byte for byte.
bool same_value(bool number, const std::string& a, const std::string& b) {
    if (!number) return a == b;
    return std::strtod(a.c_str(), nullptr) == std::strtod(b.c_str(), nullptr);
}

TEST(ChartCachesCorpus, RebuiltFromCellsAsExcelWroteThem) {
    const char* files[] = {"poi/123233_charts.xlsx",  "poi/60509.xlsx",        "poi/clone_sheet.xlsx",
                           "poi/chartTitle_noTitle.xlsx", "poi/45540_classic_Header.xlsx", "poi/WithChartSheet.xlsx",
                           "readers/issue252.xlsx",  "readers/any_sheets.xlsx", "readers/issue438.xlsx"};
    // (file, formula) whose cache Excel wrote otherwise, with the reason.
    const std::map<std::pair<std::string, std::string>, std::string> exceptions = {
        // Written by another program, whose series titles are plain words.
        {{"poi/clone_sheet.xlsx", "standard"}, "a title that is no range of cells"},
        {{"poi/clone_sheet.xlsx", "measurement"}, "a title that is no range of cells"},
        {{"poi/clone_sheet.xlsx", "Arkusz1!$D$3"}, "an empty cell cached as an empty text"},
        // A pivot chart: its cache follows the pivot table as it was laid
        // out when cached, six of the range's eight rows.
        {{"poi/WithChartSheet.xlsx", "Sheet2!$C$4:$C$11"}, "a pivot chart's cache"},
    };
    // Counts the caches that went through the whole comparison, for the check after the loops.
    int compared = 0;
    for (const char* file : files) {
        zip::package pkg = open(std::string(QIRO_CORPUS) + "/" + file);
        ChartCellValues cells = workbook_cells(pkg);
        for (const auto& e : pkg.entries()) {
            std::string name = e.name;
            // rfind at position 0 tests how the name begins, so xl/charts/chart1.xml is read while
            // xl/charts/style1.xml and xl/charts/colors1.xml are not.
            if (name.rfind("xl/charts/chart", 0) != 0 || name.find("/_rels/") != std::string::npos) continue;
            for (const cache& excel : read_caches(part(pkg, name))) {
                // This comes before series_ref, since a plain word such as "standard" has no '!'
                // and would fail the expectation on the reference.
                if (exceptions.count({file, excel.formula})) continue;
                auto ref = series_ref(excel.formula);
                EXPECT_TRUE(ref) << file << " " << excel.formula;
                if (!ref) continue;
                // A code is passed for numbers alone; strCache has none. Passing Excel's own code
                // and prefix leaves the count and the points as what the cells must supply.
                std::optional<std::string_view> code;
                if (excel.number) code = excel.format_code;
                auto rebuilt = rebuild_chart_cache(excel.prefix, excel.number, code, ref, cells);
                EXPECT_TRUE(rebuilt) << file << " " << excel.formula;
                if (!rebuilt) continue;
                auto back = read_caches(*rebuilt);
                // An ASSERT ends the test here, as the lines below index back[0].
                ASSERT_EQ(back.size(), 1u);
                EXPECT_EQ(back[0].count, excel.count) << file << " " << name << " " << excel.formula;
                EXPECT_EQ(back[0].format_code, excel.format_code) << file << " " << excel.formula;
                // The sizes are compared first, so the loop can index both lists by the same i. A
                // point must agree in its idx as well as its value: the same values moved by one
                // row are a difference.
                bool same = back[0].points.size() == excel.points.size();
                for (size_t i = 0; same && i < excel.points.size(); ++i)
                    same = back[0].points[i].first == excel.points[i].first &&
                           same_value(excel.number, back[0].points[i].second, excel.points[i].second);
                std::string got, want;
                for (const auto& p : back[0].points) got += std::to_string(p.first) + "=" + p.second + " ";
                for (const auto& p : excel.points) want += std::to_string(p.first) + "=" + p.second + " ";
                EXPECT_TRUE(same) << file << " " << name << " " << excel.formula << "\n rebuilt " << got << "\n excel   " << want;
                ++compared;
            }
        }
    }
    // If no chart part matched or each cache was skipped, the loops would pass without checking
    // anything; this makes that a failure.
    EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace qiro::xlsx_keep
