// The legacy and threaded comments readers on small parts, the merging of
// threads into notes, and the notes and their counts through the import.

#include "xlsx_import/comments.h"

#include <gtest/gtest.h>

#include "small_book.h"

namespace qiro::xlsx_import {
namespace {

using namespace testing;

// Both arguments are inserted as raw markup. Callers must escape text themselves, and can pass
// broken XML on purpose, as the test of a cut part does.
std::string legacy_xml(const std::string& authors, const std::string& comments) {
    return R"(<comments xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><authors>)" + authors +
           "</authors><commentList>" + comments + "</commentList></comments>";
}

std::string comment(const std::string& attrs, const std::string& body) {
    return "<comment " + attrs + "><text>" + body + "</text></comment>";
}

// An authorId is a position in this list, starting at 0. The second name holds an entity, so the
// tests also see that author names are decoded.
const std::string two_authors = "<author>Ann</author><author>Bob &amp; Co</author>";

// Keeps the reader's own count beside the notes, because the two differ when one cell is commented
// twice: both are counted, yet one note remains.
struct legacy_result {
    sheet_notes notes;
    uint64_t placed = 0;
};

// The reading state is given r.notes and fills it while events arrive, so r has to outlive s. The
// count lives in the state and must be copied out before the state goes.
legacy_result read_legacy(const std::string& text) {
    legacy_result r;
    legacy_reading s(r.notes);
    pump_text(text, [&](const import::part_event& ev) { legacy_comments_event(s, ev); });
    r.placed = s.placed;
    return r;
}

TEST(LegacyComments, BodiesAuthorsAndCells) {
    // The rules behind the rows: runs are joined and phonetic text is skipped; a raw CR or CRLF
    // becomes a line feed, while the character reference &#13; stays a CR. An authorId that is
    // absent, negative or past the list gives an empty author but keeps the note. A ref must be
    // one plain cell within XFD1048576, and a body must hold from 1 to 32767 characters. Replacing
    // the last of 32767 letters with é still fits, so the limit does not count UTF-8 bytes.
    struct row {
        std::string comment;
        bool placed;
        position at;
        std::string text, author;
    } rows[] = {
        {comment(R"(ref="B2" authorId="0")",
                 R"(<r><rPr><b/><sz val="9"/></rPr><t>Ann:</t></r><r><rPr><sz val="9"/></rPr><t xml:space="preserve">
remark</t></r>)"),
         true, {1, 1}, "Ann:\nremark", "Ann"},
        {comment(R"(ref="C3" authorId="1")", "<t>plain &lt;text&gt;</t>"), true, {2, 2}, "plain <text>", "Bob & Co"},
        {comment(R"(ref="A1" authorId="0")", R"(<t>漢字</t><rPh sb="0" eb="2"><t>かんじ</t></rPh><phoneticPr fontId="1"/>)"),
         true, {0, 0}, "漢字", "Ann"},
        {comment(R"(ref="A1" authorId="0")", "<t>a\r\nb\rc&#13;d</t>"), true, {0, 0}, "a\nb\nc\rd", "Ann"},
        {comment(R"(ref="A1" authorId="5")", "<t>x</t>"), true, {0, 0}, "x", ""},
        {comment(R"(ref="A1")", "<t>x</t>"), true, {0, 0}, "x", ""},
        {comment(R"(ref="A1" authorId="-1")", "<t>x</t>"), true, {0, 0}, "x", ""},
        {comment(R"(ref="$A$1" authorId="0")", "<t>x</t>"), false, {}, "", ""},
        {comment(R"(authorId="0")", "<t>x</t>"), false, {}, "", ""},
        {comment(R"(ref="A0")", "<t>x</t>"), false, {}, "", ""},
        {comment(R"(ref="A1:B2")", "<t>x</t>"), false, {}, "", ""},
        {comment(R"(ref="XFD1048576")", "<t>x</t>"), true, {16383, 1048575}, "x", ""},
        {comment(R"(ref="XFE1")", "<t>x</t>"), false, {}, "", ""},
        {comment(R"(ref="A1048577")", "<t>x</t>"), false, {}, "", ""},
        {comment(R"(ref="ZZZ4294967295")", "<t>x</t>"), false, {}, "", ""},
        {comment(R"(ref="A1")", ""), false, {}, "", ""},
        {comment(R"(ref="A1")", "<r><t></t></r>"), false, {}, "", ""},
        {comment(R"(ref="A1")", "<t>" + std::string(32767, 'y') + "</t>"), true, {0, 0}, std::string(32767, 'y'), ""},
        {comment(R"(ref="A1")", "<t>" + std::string(32766, 'y') + "é</t>"), true, {0, 0}, std::string(32766, 'y') + "é", ""},
        {comment(R"(ref="A1")", "<t>" + std::string(32768, 'y') + "</t>"), false, {}, "", ""},
        {comment(R"(ref="A1")", "<t>" + std::string(40000, 'y') + "</t>"), false, {}, "", ""},
    };
    for (const auto& r : rows) {
        auto got = read_legacy(legacy_xml(two_authors, r.comment));
        // Some rows hold bodies of 40,000 characters, so the message shows just the beginning,
        // where the ref stands.
        std::string label = r.comment.substr(0, 80);
        EXPECT_EQ(got.placed, r.placed ? 1u : 0u) << label;
        if (!r.placed) {
            EXPECT_TRUE(got.notes.empty()) << label;
            continue;
        }
        ASSERT_EQ(got.notes.size(), 1u) << label;
        EXPECT_EQ(got.notes.begin()->first, r.at) << label;
        EXPECT_EQ(got.notes.begin()->second.text, r.text) << label;
        EXPECT_EQ(got.notes.begin()->second.author, r.author) << label;
    }
}

// The later comment on a cell replaces both text and author. The limit is then tried with 50,002
// comments on A1 to A50002: the last two are dropped, and the highest note kept is at row index
// 49,999.
TEST(LegacyComments, SameCellTwiceAndTheNoteLimit) {
    auto twice = read_legacy(legacy_xml(two_authors, comment(R"(ref="A1" authorId="0")", "<t>one</t>") +
                                                         comment(R"(ref="A1" authorId="1")", "<t>two</t>")));
    EXPECT_EQ(twice.placed, 2u);
    ASSERT_EQ(twice.notes.size(), 1u);
    EXPECT_EQ(twice.notes.begin()->second.text, "two");
    EXPECT_EQ(twice.notes.begin()->second.author, "Bob & Co");

    std::string many;
    for (int i = 0; i < 50'002; ++i) many += "<comment ref=\"A" + std::to_string(i + 1) + "\"><text><t>n</t></text></comment>";
    auto full = read_legacy(legacy_xml("", many));
    EXPECT_EQ(full.placed, most_sheet_notes);
    EXPECT_EQ(full.notes.size(), most_sheet_notes);
    EXPECT_EQ(full.notes.rbegin()->first, (position{0, 49'999}));

    // Malformed XML keeps what was read before the error.
    auto cut = read_legacy(legacy_xml("", comment(R"(ref="A1")", "<t>kept</t>") + "<comment ref=\"A2\"><text><t>lost</t></text><x a=\"1></comment>"));
    // The comment on A2 never reaches its end tag, because the open quote spoils the XML first. A
    // note is placed when its comment ends, so only A1 counts.
    EXPECT_EQ(cut.placed, 1u);
}

// ---- Threads

const xlsx::persons_list people{{"{P-ANN}", "Ann"}, {"{P-BOB}", "Bob"}};

std::string threads_xml(const std::string& inner) {
    return R"(<ThreadedComments xmlns="http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments">)" + inner +
           "</ThreadedComments>";
}

// The extra markup goes after the text element, which is where the mentions of a comment are put.
std::string threaded(const std::string& attrs, const std::string& text, const std::string& extra = "") {
    return "<threadedComment " + attrs + "><text>" + text + "</text>" + extra + "</threadedComment>";
}

struct merged {
    sheet_notes notes;
    std::vector<exchange::ThreadRef> threads;
};

// Reads the whole part first and merges afterwards, since a thread's note needs all its replies.
// The notes argument stands for what the legacy comments already placed; it is taken by value, so
// the caller's copy stays unchanged and can be compared with the result.
merged merge(const std::string& text, sheet_notes notes = {}) {
    merged m;
    m.notes = std::move(notes);
    threaded_reading s(people);
    pump_text(text, [&](const import::part_event& ev) { threaded_comments_event(s, ev); });
    merge_threads(s, m.notes, m.threads);
    return m;
}

// Each comment becomes a line "name: text", joined by line feeds, and the note's author is the one
// who began the thread. The ThreadRef repeats the joined text and also keeps every comment apart
// with its id. Its c and r start at 0, so B2 is 1, 1.
TEST(ThreadedComments, OneNotePerThreadWithEveryReply) {
    auto m = merge(threads_xml(
        threaded(R"(ref="B2" dT="2024-01-01T10:00:00" personId="{P-ANN}" id="{C1}")", "first",
                 R"(<mentions><mention mentionpersonId="{P-BOB}" mentionId="{M1}" startIndex="0" length="4"/></mentions>)") +
        threaded(R"(ref="B2" personId="{P-BOB}" id="{C2}" parentId="{C1}")", "second")));
    ASSERT_EQ(m.notes.size(), 1u);
    EXPECT_EQ(m.notes.begin()->first, (position{1, 1}));
    EXPECT_EQ(m.notes.begin()->second.text, "Ann: first\nBob: second");
    EXPECT_EQ(m.notes.begin()->second.author, "Ann");
    ASSERT_EQ(m.threads.size(), 1u);
    const auto& t = m.threads[0];
    EXPECT_EQ(t.c, 1u);
    EXPECT_EQ(t.r, 1u);
    EXPECT_EQ(t.id, "{C1}");
    EXPECT_EQ(t.text, "Ann: first\nBob: second");
    EXPECT_EQ(t.comments, (std::vector<exchange::ThreadComment>{{"{C1}", "Ann", "first"}, {"{C2}", "Bob", "second"}}));
}

TEST(ThreadedComments, EdgeCases) {
    // Text and threads are checked apart because a note can exist without a ThreadRef: that needs
    // a root with an id, so a lone reply or a root without one gives 0. An empty root still gives
    // its thread but adds no line. The length limit holds for the joined text: "Ann: " and 32762
    // letters make exactly 32767, while 32767 letters and a reply go past it, and the whole thread
    // is refused, not cut.
    struct row {
        const char* why;
        std::string part;
        std::string text, author;  // the note at A1, or no note when text is empty
        size_t threads;
    } rows[] = {
        {"a person nobody knows", threads_xml(threaded(R"(ref="A1" personId="{P-X}" id="{C1}")", "hi")), "hi", "", 1},
        {"no person", threads_xml(threaded(R"(ref="A1" id="{C1}")", "hi")), "hi", "", 1},
        {"line ends as XML reads them", threads_xml(threaded(R"(ref="A1" id="{C1}")", "a\r\nb\r")), "a\nb\n", "", 1},
        {"a reply without its root",
         threads_xml(threaded(R"(ref="A1" personId="{P-BOB}" id="{C2}" parentId="{C1}")", "late")), "Bob: late", "Bob", 0},
        {"a root without an id", threads_xml(threaded(R"(ref="A1" personId="{P-ANN}")", "hi")), "Ann: hi", "Ann", 0},
        {"an empty comment is left out",
         threads_xml(threaded(R"(ref="A1" personId="{P-ANN}" id="{C1}")", "") + threaded(R"(ref="A1" personId="{P-BOB}" id="{C2}" parentId="{C1}")", "b")),
         "Bob: b", "Bob", 1},
        {"the first root is the thread's",
         threads_xml(threaded(R"(ref="A1" personId="{P-ANN}" id="{C1}")", "a") + threaded(R"(ref="A1" personId="{P-BOB}" id="{C9}")", "b")),
         "Ann: a\nBob: b", "Ann", 1},
        {"past the last column", threads_xml(threaded(R"(ref="XFE1" personId="{P-ANN}" id="{C1}")", "a")), "", "", 0},
        {"past the last row", threads_xml(threaded(R"(ref="A1048577" personId="{P-ANN}" id="{C1}")", "a")), "", "", 0},
        {"no cell", threads_xml(threaded(R"(personId="{P-ANN}" id="{C1}")", "a")), "", "", 0},
        {"a note too long", threads_xml(threaded(R"(ref="A1" id="{C1}")", std::string(32767, 'z')) +
                                        threaded(R"(ref="A1" id="{C2}" parentId="{C1}")", "more")), "", "", 0},
        {"at the limit", threads_xml(threaded(R"(ref="A1" personId="{P-ANN}" id="{C1}")", std::string(32762, 'z'))),
         "Ann: " + std::string(32762, 'z'), "Ann", 1},
    };
    for (const auto& r : rows) {
        auto m = merge(r.part);
        if (r.text.empty()) {
            EXPECT_TRUE(m.notes.empty()) << r.why;
        } else {
            ASSERT_EQ(m.notes.size(), 1u) << r.why;
            EXPECT_EQ(m.notes.begin()->first, (position{0, 0})) << r.why;
            EXPECT_EQ(m.notes.begin()->second.text, r.text) << r.why;
            EXPECT_EQ(m.notes.begin()->second.author, r.author) << r.why;
        }
        EXPECT_EQ(m.threads.size(), r.threads) << r.why;
    }
}

TEST(ThreadedComments, OverLegacyNotesAndTheLimit) {
    // Positions are column then row from 0, so these two notes lie on A1 and F6, the cells the two
    // threads below name.
    sheet_notes legacy{{{0, 0}, {"old", "Zed"}}, {{5, 5}, {"kept", "Zed"}}};
    auto m = merge(threads_xml(threaded(R"(ref="A1" personId="{P-ANN}" id="{C1}")", "new") +
                               threaded(R"(ref="F6" id="{C2}")", std::string(40000, 'z'))),
                   legacy);
    ASSERT_EQ(m.notes.size(), 2u);
    EXPECT_EQ(m.notes[(position{0, 0})].text, "Ann: new");
    EXPECT_EQ(m.notes[(position{0, 0})].author, "Ann");
    // The thread too long for a note leaves the legacy note where it was.
    EXPECT_EQ(m.notes[(position{5, 5})].text, "kept");

    // With the sheet full, a thread may still replace a note but not add one.
    sheet_notes full;
    // Fills column A up to the limit, so that A1 is already taken and B1 would be one note more.
    for (uint32_t r = 0; r < most_sheet_notes; ++r) full[position{0, r}] = {"n", ""};
    auto f = merge(threads_xml(threaded(R"(ref="A1" id="{C1}")", "over") + threaded(R"(ref="B1" id="{C2}")", "new")), full);
    EXPECT_EQ(f.notes.size(), most_sheet_notes);
    EXPECT_EQ(f.notes[(position{0, 0})].text, "over");
    EXPECT_EQ(f.notes.count(position{1, 0}), 0u);
    // The thread refused on B1 leaves no ThreadRef either, so threads and notes stay in step.
    ASSERT_EQ(f.threads.size(), 1u);
    EXPECT_EQ(f.threads[0].id, "{C1}");
}

// Filling nine cells, overwriting one and adding one gives ten. The loop then writes 5000 more,
// each on its own row from 10000 down to 5001, so none of them meets another or an earlier cell.
TEST(SheetNotes, CellsInAnyOrder) {
    sheet_notes notes;
    // Row by row first, then back to earlier cells, then past the first table's size.
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t c = 0; c < 3; ++c) notes[position{c, r}].text = "a";
    EXPECT_EQ(notes.size(), 9u);
    notes[position{1, 1}].text = "again";
    notes[position{7, 0}].text = "late";
    for (uint32_t i = 0; i < 5000; ++i) notes[position{100 - i % 100, 10000 - i}].text = "back";
    EXPECT_EQ(notes.size(), 10u + 5000u);
    // Lookup answers with a pointer, null when the cell has no note. The assertion has to stop the
    // test here, because the next line follows the pointer.
    ASSERT_NE(notes.find(position{1, 1}), nullptr);
    EXPECT_EQ(notes.find(position{1, 1})->text, "again");
    EXPECT_EQ(notes.find(position{7, 0})->text, "late");
    EXPECT_EQ(notes.find(position{8, 0}), nullptr);
    EXPECT_EQ(notes.count(position{100, 10000}), 1u);
    // Iteration is ordered by position and not by insertion: the first element is still A1 after
    // thousands of later writes.
    EXPECT_EQ(notes.begin()->first, (position{0, 0}));
}

// The placed JSON must match, byte for byte, what the general JSON builder writes for the same
// keys. The texts hold quotes, backslashes, control characters and letters outside ASCII, where
// two ways of escaping would first differ. The record starts without cells, so placing the notes
// also has to make a cell for each.
TEST(SheetNotes, PlacedAsTheirJson) {
    sheet_notes notes{{{0, 0}, {"plain", ""}},
                      {{1, 0}, {"quote \" back \\ tab \t line \n feed \f cr \r bell \x07 del \x7f", "A \"B\""}},
                      {{2, 0}, {"Ümlaut and 漢字", "Zoë"}}};
    PackageSheet rec;
    place_notes(rec, notes);
    ASSERT_EQ(rec.notes.size(), 3u);
    ASSERT_EQ(rec.cells.size(), 3u);
    size_t i = 0;
    for (const auto& [at, n] : notes) {
        std::vector<std::pair<std::string, exchange::json_text>> m{{"text", exchange::json_text::string(n.text)}};
        // An empty author leaves its key out altogether; it is not written as an empty string.
        if (!n.author.empty()) m.emplace_back("author", exchange::json_text::string(n.author));
        EXPECT_EQ(rec.notes[i].text(), exchange::json_text::object_of(m).text()) << n.text;
        EXPECT_EQ(rec.cells[i].col, at.col);
        // A cell refers to its note by index into rec.notes, so cells and notes must be added in
        // the same order.
        EXPECT_EQ(rec.cells[i].note, i);
        ++i;
    }
}

// ---- Through the whole import

const std::string persons_part = R"(<personList xmlns="http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments"><person displayName="Ann" id="{P-ANN}" userId="ann" providerId="None"/><person displayName="Bob" id="{P-BOB}" providerId="None"/></personList>)";

// Returns a pointer into the given sheet, so the sheet must outlive it; null means that the cell
// or its note is absent. The presence of each key is tested before it is read, because reading a
// missing key of a const json is not defined.
const json* note_at(const json& sheet, int c, int r) {
    for (const auto& cell : sheet["cells"])
        if (cell["c"] == c && cell["r"] == r && cell.contains("style") && cell["style"].is_object() && cell["style"].contains("note"))
            return &cell["style"]["note"];
    return nullptr;
}

const json* cell_at(const json& sheet, int c, int r) {
    for (const auto& cell : sheet["cells"])
        if (cell["c"] == c && cell["r"] == r) return &cell;
    return nullptr;
}

// These two texts are the keys by which the report's counts are looked up, so they must equal the
// importer's wording exactly.
const std::string not_placed = "cell comments QiroSheet could not place";
const std::string threads_loss = "threaded comments (shown as one note per thread, replies in the same note)";

TEST(CommentsImport, NotesOnTheCellsAndWhatWasNotPlaced) {
    std::string comments = comment(R"(ref="A1" authorId="0")", "<r><rPr><b/></rPr><t>Ann:</t></r><r><t>\nremark</t></r>") +
                           comment(R"(ref="B1" authorId="1")", "<t>" + std::string(40000, 'y') + "</t>") +
                           comment(R"(ref="XFE1" authorId="1")", "<t>past the edge</t>") +
                           comment(R"(ref="C2" authorId="1")", "<t>under a thread</t>") +
                           comment(R"(ref="D2" authorId="1")", "<t>empty cell</t>");
    // The legacy comments carry one note that fits, one too long, one past the last column, one on
    // a cell that also has a thread, and one on D2, which has no cell in the sheet's XML. Each
    // sheet is given as name, rows and relationships, and the two sheets name different thread
    // parts but share one persons part.
    json r = import_book(
        {{"Data", R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>5</v></c></row><row r="2"><c r="C2"><v>7</v></c></row>)",
          {{"/comments", "../comments1.xml"}, {"/threadedComment", "../threadedComments/threadedComment1.xml"}}},
         {"More", "", {{"/threadedComment", "../threadedComments/threadedComment2.xml"}}}},
        {{"xl/comments1.xml", legacy_xml(two_authors, comments)},
         {"xl/threadedComments/threadedComment1.xml",
          threads_xml(threaded(R"(ref="C2" personId="{P-ANN}" id="{C1}")", "first") +
                      threaded(R"(ref="C2" personId="{P-BOB}" id="{C2}" parentId="{C1}")", "second"))},
         {"xl/threadedComments/threadedComment2.xml", threads_xml(threaded(R"(ref="A3" personId="{P-BOB}" id="{C3}")", "again"))},
         {"xl/persons/person.xml", persons_part}});
    ASSERT_EQ(r["sheets"].size(), 2u) << r.dump().substr(0, 400);
    const json& data = r["sheets"][0];
    ASSERT_NE(note_at(data, 0, 0), nullptr);
    EXPECT_EQ(*note_at(data, 0, 0), json::parse(R"({"text":"Ann:\nremark","author":"Ann"})"));
    EXPECT_EQ(cell_at(data, 0, 0)->at("src"), "1");
    // The comment too long leaves the cell as it was.
    EXPECT_EQ(note_at(data, 1, 0), nullptr);
    EXPECT_EQ(cell_at(data, 1, 0)->at("src"), "5");
    ASSERT_NE(note_at(data, 2, 1), nullptr);
    // The thread took the place of the legacy note on C2. That replaced note is not counted as
    // lost below.
    EXPECT_EQ(*note_at(data, 2, 1), json::parse(R"({"text":"Ann: first\nBob: second","author":"Ann"})"));
    EXPECT_EQ(cell_at(data, 2, 1)->at("src"), "7");
    ASSERT_NE(note_at(data, 3, 1), nullptr);
    // D2 had no cell of its own, so the import has to add one to carry the note.
    EXPECT_EQ(*note_at(data, 3, 1), json::parse(R"({"text":"empty cell","author":"Bob & Co"})"));
    // The persons part read for the first sheet names the second's too.
    ASSERT_NE(note_at(r["sheets"][1], 0, 2), nullptr);
    EXPECT_EQ(*note_at(r["sheets"][1], 0, 2), json::parse(R"({"text":"Bob: again","author":"Bob"})"));

    // Two notes have no place: the long one on B1 and the one on XFE1. The thread count is of
    // comments, not threads: two on the first sheet and one on the second make 3.
    EXPECT_EQ(loss_count(r, not_placed), 2);
    EXPECT_EQ(loss_count(r, threads_loss), 3);
}

TEST(CommentsImport, AtMost50000NotesOnASheet) {
    std::string many;
    // Spreads the comments over 20 columns, so i = 0 is A1, i = 20 is A2 and i = 59,999 is T3000.
    // No cell repeats, which makes notes kept and notes refused add up to 60,000.
    for (int i = 0; i < 60'000; ++i)
        many += "<comment ref=\"" + std::string(1, char('A' + i % 20)) + std::to_string(i / 20 + 1) + "\" authorId=\"0\"><text><t>n" +
                std::to_string(i) + "</t></text></comment>";
    json r = import_book({{"S", "", {{"/comments", "../comments/comment1.xml"}}}},
                         {{"xl/comments/comment1.xml", legacy_xml("<author>A</author>", many)}});
    ASSERT_EQ(r["sheets"].size(), 1u) << r.dump().substr(0, 400);
    size_t notes = 0;
    for (const auto& c : r["sheets"][0]["cells"]) notes += c.contains("style") && c["style"].contains("note");
    EXPECT_EQ(notes, most_sheet_notes);
    EXPECT_EQ(loss_count(r, not_placed), 10'000);
}

// The sheet names comment9.xml, which the package does not hold, and the comment1.xml that it does
// hold is named by no sheet. The absent part counts as one loss, and the unnamed part must not be
// picked up in its place.
TEST(CommentsImport, MissingPartsAreNotPlaced) {
    json r = import_book({{"S", "", {{"/comments", "../comments/comment9.xml"}}}},
                         {{"xl/comments/comment1.xml", legacy_xml("", comment(R"(ref="A1")", "<t>nobody's</t>"))}});
    EXPECT_EQ(loss_count(r, not_placed), 1);
    EXPECT_TRUE(r["sheets"][0]["cells"].empty());
}

}  // namespace
}  // namespace qiro::xlsx_import
