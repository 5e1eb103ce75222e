// The table and comments readers against their floor: a book of ten sheets
// with 20 tables each and 50,000 legacy comments (two rich runs each, as
// Excel writes them) on the first, read as the package reader reads them
// (the relationship scans, every table part, the comments placed as notes),
// against the same parts pumped through the import's event loop into a
// handler that does nothing. Best of nine, in turns; one figure per line.
//
//   bench_xlsx_tables_comments [COMMENTS] [SHEETS] [TABLES_PER_SHEET]   (defaults: 50000 10 20)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "import_state/part_ops.h"
#include "xlsx_import/part_readers.h"
#include "xlsx_package/relationships.h"
#include "zip_maker.h"

namespace {

using namespace qiro;
using namespace qiro::xlsx_import;
using clock_type = std::chrono::steady_clock;

// The best of nine runs of each, taken in turns so that a busy machine
// weighs on both alike.
std::pair<double, double> best_in_turns(const std::function<void()>& a, const std::function<void()>& b) {
    // The two minima are kept apart and may come from different rounds. The pair comes back in
    // argument order, which the caller relies on when it unpacks it.
    double best_a = 1e300, best_b = 1e300;
    auto time = [](const std::function<void()>& f) {
        auto t0 = clock_type::now();
        f();
        return std::chrono::duration<double>(clock_type::now() - t0).count();
    };
    for (int i = 0; i < 9; ++i) {
        best_a = std::min(best_a, time(a));
        best_b = std::min(best_b, time(b));
    }
    return {best_a, best_b};
}

// A relationship's full type is this base plus a suffix such as /table, and the timed run asks for
// tables by that suffix.
const char* rel_base = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Takes a zero-based column and row and gives an A1 reference, so (27, 0) becomes AB1.
std::string cell_name(size_t col, size_t row) {
    std::string letters;
    // Column letters have no zero digit, so 1 is taken off before both the remainder and the
    // division. For column 27, c is 28: 27 % 26 = 1 gives B, then c = 27 / 26 = 1 gives A, then 0
    // ends the loop. The last letter is found first, hence the insert at the front.
    for (size_t c = col + 1; c; c = (c - 1) / 26) letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    return letters + std::to_string(row + 1);
}

std::string comments_part(size_t n) {
    std::string s = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><comments xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><authors><author>Ann Author</author><author>Bob Builder</author></authors><commentList>)";
    s.reserve(n * 260);
    // Comments fill 50 columns, A to AX, before moving down a row, so each has a cell to itself.
    // Comment 1234 falls on column 34, row 24, which is AI25.
    for (size_t i = 0; i < n; ++i) {
        // The name has to follow authorId: an even i is the first entry of the authors list and an
        // odd one the second. It is repeated as the bold first run, and the remark's run opens
        // with a line break that xml:space="preserve" protects.
        const char* who = i % 2 ? "Bob Builder" : "Ann Author";
        s += "<comment ref=\"" + cell_name(i % 50, i / 50) + "\" authorId=\"" + std::to_string(i % 2) +
             "\" shapeId=\"0\"><text><r><rPr><b/><sz val=\"9\"/><color indexed=\"81\"/><rFont val=\"Tahoma\"/><family val=\"2\"/></rPr><t>" +
             who + ":</t></r><r><rPr><sz val=\"9\"/><color indexed=\"81\"/><rFont val=\"Tahoma\"/><family val=\"2\"/></rPr><t xml:space=\"preserve\">\nRemark number " +
             std::to_string(i) + " on this cell</t></r></text></comment>";
    }
    return s + "</commentList></comments>";
}

std::string table_part(size_t id, size_t first_row) {
    std::string name = "Table_" + std::to_string(id);
    // first_row is zero-based and the table spans 51 rows: header, 49 data rows and totals. For 60
    // the table is A61:H111 and its filter A61:H110, one row short so that the totals row stays
    // out of it.
    size_t last_row = first_row + 50;
    std::string s = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" id=")" +
                    std::to_string(id) + "\" name=\"" + name + "\" displayName=\"" + name + "\" ref=\"A" + std::to_string(first_row + 1) +
                    ":H" + std::to_string(last_row + 1) + "\" totalsRowCount=\"1\"><autoFilter ref=\"A" + std::to_string(first_row + 1) +
                    ":H" + std::to_string(last_row) + "\"/><tableColumns count=\"8\">";
    // Eight columns match both the count attribute and the A to H references. The first has the
    // label, the next five a sum, and the last two an average with a calculated column formula,
    // the only ones that need a child element and a closing tag.
    for (int c = 0; c < 8; ++c) {
        s += "<tableColumn id=\"" + std::to_string(c + 1) + "\" name=\"Column " + std::to_string(c + 1) + "\"";
        if (c == 0) s += " totalsRowLabel=\"Total\"/>";
        else if (c < 6) s += " totalsRowFunction=\"sum\"/>";
        else s += " totalsRowFunction=\"average\"><calculatedColumnFormula>" + name + "[[#This Row],[Column 2]]*" + name +
                  "[[#This Row],[Column 3]]</calculatedColumnFormula></tableColumn>";
    }
    return s + R"(</tableColumns><tableStyleInfo name="TableStyleMedium2" showFirstColumn="0" showLastColumn="0" showRowStripes="1" showColumnStripes="0"/></table>)";
}

}  // namespace

int main(int argc, char** argv) {
    size_t comments = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 50000;
    size_t sheets = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 10;
    size_t per_sheet = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 20;

    zip::testing::maker m;
    // sheet_parts holds the names the readers start from, while parts lists what the floor pumps.
    // The sheets are only named and not added to the package, since this benchmark reaches them
    // through their relationship parts alone.
    std::vector<std::string> sheet_parts, parts;
    // Runs on across sheets, because table ids and part names have to be unique in the whole
    // workbook: with 20 per sheet, the second sheet starts at table 21. The rId numbers may
    // restart, as they count only within one relationship part.
    size_t id = 0;
    for (size_t s = 0; s < sheets; ++s) {
        std::string n = std::to_string(s + 1);
        std::string sheet = "xl/worksheets/sheet" + n + ".xml";
        sheet_parts.push_back(sheet);
        std::string rels = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
        for (size_t t = 0; t < per_sheet; ++t) {
            std::string part = "xl/tables/table" + std::to_string(++id) + ".xml";
            // Starts are 60 rows apart and a table takes 51, so nine rows stay free between
            // neighbours on a sheet.
            m.add(part, table_part(id, t * 60));
            parts.push_back(part);
            rels += "<Relationship Id=\"rId" + std::to_string(t + 1) + "\" Type=\"" + rel_base + "/table\" Target=\"../tables/table" +
                    std::to_string(id) + ".xml\"/>";
        }
        if (s == 0) {
            m.add("xl/comments1.xml", comments_part(comments));
            parts.push_back("xl/comments1.xml");
            rels += std::string("<Relationship Id=\"rIdC\" Type=\"") + rel_base + "/comments\" Target=\"../comments1.xml\"/>";
            // Only the relationship is written: no drawing part is added, and parts does not list
            // one, so the floor has nothing to pump for it.
            rels += std::string("<Relationship Id=\"rIdV\" Type=\"") + rel_base + "/vmlDrawing\" Target=\"../drawings/vmlDrawing1.vml\"/>";
        }
        std::string rels_part = "xl/worksheets/_rels/sheet" + n + ".xml.rels";
        m.add(rels_part, rels + "</Relationships>");
        // The relationship parts count towards the floor too, because the readers have to scan
        // them to find the tables and comments.
        parts.push_back(rels_part);
    }
    std::string z = m.build();
    auto opened = zip::package::open_owned(std::vector<uint8_t>(z.begin(), z.end()));
    if (!opened) {
        std::fprintf(stderr, "cannot open the package made here\n");
        return 1;
    }
    // A reference into opened, which therefore has to stay alive for both timed runs.
    const zip::package& pkg = opened.value();

    auto floor_run = [&] {
        uint64_t events = 0;
        for (const auto& p : parts) import::read_part_events(pkg, p, [&](const import::part_event&) { ++events; });
        // No events at all, as with zero sheets, ends the program before any ratio is printed.
        if (!events) std::exit(1);
    };

    // These are made once, outside the timed lambda, so building them adds nothing to the readers'
    // figure.
    Styles styles;
    ColourTables colours;
    LookCache looks;
    RichStrings rich;
    size_t kept = 0, notes = 0;
    uint64_t placed = 0;
    auto readers_run = [&] {
        xlsx::LossReport report;
        sheet_context ctx{pkg, styles, colours, report, looks, rich};
        xlsx::persons_once persons;
        // Reset on each of the nine runs, so that the printed counts are those of one run and not
        // a sum.
        kept = notes = placed = 0;
        for (const auto& sheet : sheet_parts) {
            PackageSheet rec;
            // A table counts only when the reader returned a result and marked it accepted; the
            // printed total beside it is the number generated, so a gap between the two shows up.
            for (const auto& t : xlsx::rels_with_type(pkg, sheet, "/table"))
                if (auto got = read_table(ctx, t); got && got->accepted) ++kept;
            // The threads list is needed for the call and dropped after each sheet. What is
            // counted are the notes the call left in rec, which is also new for each sheet.
            std::vector<exchange::ThreadRef> threads;
            placed += read_sheet_comments(ctx, sheet, rec, threads, persons);
            notes += rec.notes.size();
        }
    };
    // The floor goes first to match the order of the names on the left; swapping the arguments
    // would turn the ratio upside down.
    auto [floor, ours] = best_in_turns(floor_run, readers_run);
    std::printf("sheets: %zu, tables: %zu (read as keepable: %zu), comments: %zu (placed: %llu, notes: %zu)\n", sheets,
                sheets * per_sheet, kept, comments, static_cast<unsigned long long>(placed), notes);
    std::printf("table, comments and relationship parts pumped (floor): %.3f s\n", floor);
    std::printf("tables and comments read, notes placed: %.3f s\n", ours);
    std::printf("ratio readers / floor: %.2f (goal: at most 1.5)\n", ours / floor);
    return 0;
}
