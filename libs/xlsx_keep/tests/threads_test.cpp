/*
 * Checks how comment threads kept from an imported workbook find their way back to edited notes,
 * and how the XML holding them is then rewritten. The first tests build a kept record, pass it
 * with a sheet's current notes to prepare_kept_items and flatten the result to one string. The
 * rewrite tests start from prepared threads instead, build a part from small XML helpers and
 * compare the whole output byte for byte. Between them stand checks of cell references and of the
 * text and author given to a thread's note. Nearly all of it is table-driven, with the failing row
 * named in the message.
 */
#include "xlsx_keep/threads.h"

#include <gtest/gtest.h>

#include "test_helpers.h"
#include "xlsx_keep/package.h"

namespace qiro::xlsx_keep {
namespace {

using exchange::Opaque;
using exchange::OpaqueItem;
using exchange::ThreadComment;
using exchange::ThreadRef;

// Both the kept part and the item pointing at it use this path; the tests of a lost part change
// one side so that the two no longer meet.
const std::string tc_path = "xl/threadedComments/threadedComment1.xml";

// A thread as the import keeps it: its note text is its comments, each
// "who: text", joined by line feeds.
ThreadRef thread(uint32_t c, uint32_t r, std::string id, std::vector<ThreadComment> comments) {
    // The comments are moved into the thread first, so the loop below must read t.comments; the
    // parameter is moved-from by then.
    ThreadRef t{c, r, std::move(id), "", std::move(comments)};
    for (size_t i = 0; i < t.comments.size(); ++i) {
        // Without comments the text stays empty, which is why an empty note counts as unchanged
        // for such a thread.
        if (i) t.text += "\n";
        // A comment without an author gets no marker at all, not even the colon: its text stands
        // bare in the note. The cases about missing authors depend on this.
        t.text += (t.comments[i].who.empty() ? "" : t.comments[i].who + ": ") + t.comments[i].text;
    }
    return t;
}

// Builds a record that is accepted as it stands: one kept part and one item of kind "threads"
// naming it. Tests of refusals start from this and spoil a single thing.
Opaque with_threads(std::vector<ThreadRef> threads, std::string sheet = "S") {
    Opaque o;
    o.parts = {{tc_path, std::string(ct::threaded_comments), ""}};
    OpaqueItem it;
    it.kind = "threads";
    it.sheet = std::move(sheet);
    it.part = tc_path;
    it.threads = std::move(threads);
    o.items = {it};
    return o;
}

// "T1 B2>D5 c1 c2=text", threads joined by " | "; "nothing" for none.
std::string shown(const std::optional<std::vector<PreparedThread>>& got) {
    // No value and an empty list must read differently: "nothing" means that no thread of the
    // sheet goes back, while an empty string means the item was accepted but no thread found its
    // note.
    if (!got) return "nothing";
    std::string out;
    for (const auto& t : *got) {
        if (!out.empty()) out += " | ";
        out += t.id + " " + cell_reference(t.from.first, t.from.second) + ">" + cell_reference(t.at.first, t.at.second);
        // An unset text means the comment is unchanged and prints the id alone. A text set to
        // empty prints "c1=", so a comment that was emptied is not mistaken for an untouched one.
        for (const auto& c : t.comments) out += " " + c.id + (c.text ? "=" + *c.text : "");
    }
    return out;
}

const ThreadComment ann{"c1", "Ann", "hi"};
const ThreadComment bob{"c2", "Bob", "yo"};

// Notes are keyed by zero-based column, then row, so {3, 4} is D5. A thread first has a claim to
// its own cell; only a note elsewhere with exactly its text counts as moved. With equal notes at
// C3 {2, 2} and B9 {1, 8}, the first thread gets B9, since column 1 comes before 2 although its
// row is further down. In an edited note the "who: " markers show where each comment begins; where
// a reply's marker cannot be found, its lines fall to the comment before it and the reply is
// dropped.
TEST(PrepareKeptItems, TiesThreadsToTheirNotes) {
    struct {
        const char* what;
        std::vector<ThreadRef> threads;
        SheetNotes notes;
        std::string want;
    } cases[] = {
        {"unchanged at its own cell", {thread(1, 1, "T1", {ann, bob})}, {{{1, 1}, "Ann: hi\nBob: yo"}}, "T1 B2>B2 c1 c2"},
        {"cut from B2 and pasted at D5", {thread(1, 1, "T1", {ann})}, {{{3, 4}, "Ann: hi"}}, "T1 B2>D5 c1"},
        {"a moved note never lands on another thread's cell; that thread takes its own cell",
         {thread(1, 1, "T1", {ann}), thread(3, 4, "T2", {bob})}, {{{3, 4}, "Ann: hi"}}, "T2 D5>D5 c2=Ann: hi"},
        {"equal moved notes go in column order",
         {thread(0, 0, "T1", {ann}), thread(0, 1, "T2", {ann})}, {{{2, 2}, "Ann: hi"}, {{1, 8}, "Ann: hi"}},
         "T1 A1>B9 c1 | T2 A2>C3 c1"},
        {"in column order, then row", {thread(0, 0, "T1", {ann})}, {{{1, 8}, "Ann: hi"}, {{1, 2}, "Ann: hi"}}, "T1 A1>B3 c1"},
        {"the reply edited", {thread(1, 1, "T1", {ann, bob})}, {{{1, 1}, "Ann: hi\nBob: yes"}}, "T1 B2>B2 c1 c2=yes"},
        {"a line appended joins the last comment", {thread(1, 1, "T1", {ann, bob})},
         {{{1, 1}, "Ann: hi\nBob: yo\nmore"}}, "T1 B2>B2 c1 c2=yo\nmore"},
        {"the first comment edited", {thread(1, 1, "T1", {ann, bob})}, {{{1, 1}, "Ann: hello\nBob: yo"}},
         "T1 B2>B2 c1=hello c2"},
        {"a comment emptied", {thread(1, 1, "T1", {ann, bob})}, {{{1, 1}, "Ann: \nBob: yo"}}, "T1 B2>B2 c1= c2"},
        {"the first author's marker deleted: one comment with the whole note", {thread(1, 1, "T1", {ann, bob})},
         {{{1, 1}, "hi\nBob: yo"}}, "T1 B2>B2 c1=hi\nBob: yo"},
        {"a reply's marker deleted", {thread(1, 1, "T1", {ann, bob})}, {{{1, 1}, "Ann: hi\nyo"}}, "T1 B2>B2 c1=hi\nyo"},
        {"a reply without an author cannot be found again",
         {thread(1, 1, "T1", {ann, {"c2", "", "yo"}})}, {{{1, 1}, "Ann: hello\nyo"}}, "T1 B2>B2 c1=hello\nyo"},
        {"a first comment without an author", {thread(1, 1, "T1", {{"c1", "", "hi"}, bob})},
         {{{1, 1}, "hey\nBob: yo"}}, "T1 B2>B2 c1=hey c2"},
        {"several-byte characters", {thread(1, 1, "T1", {{"c1", "Zoë", "café"}, {"c2", "Zoë", "ünë"}})},
         {{{1, 1}, "Zoë: café\nZoë: ünë!"}}, "T1 B2>B2 c1 c2=ünë!"},
        {"a thread whose note is gone is left out", {thread(1, 1, "T1", {ann}), thread(2, 2, "T2", {bob})},
         {{{2, 2}, "Bob: yo"}}, "T2 C3>C3 c2"},
        {"two threads of one cell: the second finds no note", {thread(1, 1, "T1", {ann}), thread(1, 1, "T2", {ann})},
         {{{1, 1}, "Ann: hi"}}, "T1 B2>B2 c1"},
        {"every note gone", {thread(1, 1, "T1", {ann})}, {}, ""},
        {"an unchanged note of a thread without comments", {thread(1, 1, "T1", {})}, {{{1, 1}, ""}}, "T1 B2>B2"},
        // No thread of the sheet goes back.
        {"a changed note of a thread without comments", {thread(1, 1, "T1", {})}, {{{1, 1}, "new"}}, "nothing"},
        {"a thread id with a space", {thread(1, 1, "T 1", {ann})}, {{{1, 1}, "Ann: hi"}}, "nothing"},
        {"a thread id of 65 characters", {thread(1, 1, std::string(65, 'a'), {ann})}, {{{1, 1}, "Ann: hi"}}, "nothing"},
        {"a comment id breaking the rule", {thread(1, 1, "T1", {{"c<1", "Ann", "hi"}})}, {{{1, 1}, "Ann: hi"}}, "nothing"},
        {"an empty comment id", {thread(1, 1, "T1", {{"", "Ann", "hi"}})}, {{{1, 1}, "Ann: hi"}}, "nothing"},
        {"a later thread breaking the rule", {thread(1, 1, "T1", {ann}), thread(2, 2, "T:2", {bob})},
         {{{1, 1}, "Ann: hi"}}, "nothing"},
        {"a threads item with no thread", {}, {}, "nothing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(prepare_kept_items(with_threads(c.threads), "S", c.notes)), c.want) << c.what;

    // The longest id accepted, 64 characters with braces at both ends, against the 65 refused
    // above. The comment id beside it covers both letter cases, a hyphen and a digit.
    std::string longest(64, 'x');
    longest[0] = '{';
    longest[63] = '}';
    EXPECT_EQ(shown(prepare_kept_items(with_threads({thread(0, 0, longest, {{"a-Z9", "", "x"}})}), "S", {{{0, 0}, "x"}})),
              longest + " A1>A1 a-Z9");
}

TEST(PrepareKeptItems, ItemsAndParts) {
    // This note matches the thread at B2 exactly, so an unspoiled record would give "T1 B2>B2 c1".
    // A result of "nothing" therefore comes from the one change made to the record.
    SheetNotes notes = {{{1, 1}, "Ann: hi"}};
    Opaque other_sheet = with_threads({thread(1, 1, "T1", {ann})}, "s");
    Opaque part_gone = with_threads({thread(1, 1, "T1", {ann})});
    part_gone.parts.front().path = "xl/threadedComments/threadedComment2.xml";
    Opaque no_part = with_threads({thread(1, 1, "T1", {ann})});
    no_part.items.front().part.reset();
    Opaque second_gone = with_threads({thread(1, 1, "T1", {ann})});
    second_gone.items.push_back(second_gone.items.front());
    // The first item is still in order here; one item whose part is missing holds back the whole
    // sheet, not just its own threads.
    second_gone.items.back().part = "xl/threadedComments/threadedComment9.xml";
    Opaque two = with_threads({thread(1, 1, "T1", {ann})});
    two.items.push_back(two.items.front());
    // T2 sits at F6, where there is no note, and has the same text as the note at B2. That cell
    // belongs to T1, so T2 finds nothing and is left out.
    two.items.back().threads = {thread(5, 5, "T2", {ann})};
    Opaque other_kinds = with_threads({thread(1, 1, "T1", {ann})});
    other_kinds.items.front().kind = "anchor";
    struct {
        const char* what;
        // A reference, so the records above must outlive the table. The temporary in the last row
        // lives as long as the array, because brace initialization binds it directly to this
        // member.
        const Opaque& opaque;
        std::string want;
    } cases[] = {
        {"sheet names compare byte for byte", other_sheet, "nothing"},
        {"the item's part is no longer kept", part_gone, "nothing"},
        {"an item without a part", no_part, "nothing"},
        {"a later item's part is gone", second_gone, "nothing"},
        {"another kind", other_kinds, "nothing"},
        // The second item's thread is a thread cell of the sheet: the
        // first thread does not take B2 as a moved note of F6's thread.
        {"two items, the second thread's note moved onto nothing", two, "T1 B2>B2 c1"},
        {"an empty record", Opaque{}, "nothing"},
    };
    for (const auto& c : cases) EXPECT_EQ(shown(prepare_kept_items(c.opaque, "S", notes)), c.want) << c.what;
}

TEST(ThreadedNotes, CellReferencesAndNoteTexts) {
    struct {
        // Both are zero-based. Column letters have no zero digit: A to Z cover 0 to 25, two
        // letters run from 26 to 26 + 26 * 26 - 1 = 701, and 702 starts AAA. The last row needs
        // the added one to be computed in more than 32 bits, or UINT32_MAX would wrap to 0 instead
        // of giving row 4294967296.
        uint32_t c, r;
        const char* want;
    } refs[] = {{0, 0, "A1"}, {25, 0, "Z1"}, {26, 4, "AA5"}, {2, 4, "C5"}, {701, 9, "ZZ10"},
                {702, 0, "AAA1"}, {16383, 1048575, "XFD1048576"}, {UINT32_MAX, UINT32_MAX, "MWLQKWV4294967296"}};
    for (const auto& c : refs) EXPECT_EQ(cell_reference(c.c, c.r), c.want);

    // Only the beginning and the end of the fixed wording are compared. Each line of the note is
    // indented by four spaces, not just the first.
    std::string text = threaded_note_text("Ann: hi\nBob: yo");
    EXPECT_TRUE(text.starts_with("[Threaded comment]\n\nYour version of Excel allows you to read this threaded comment;"));
    EXPECT_TRUE(text.ends_with("\n\nComment:\n    Ann: hi\n    Bob: yo")) << text;
    EXPECT_EQ(threaded_note_author("{A-1}"), "tc={A-1}");
}

// ---- the rewrite

const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
// The root binds a default namespace and the prefix x. One case relies on the prefix: an
// x:threadedComment still has its ref moved, so elements are matched without regard to their
// prefix, and its single quotes survive.
std::string doc(const std::string& body) {
    return decl + "<ThreadedComments xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments\" "
                  "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + body + "</ThreadedComments>";
}
// Neither inner nor more is escaped; more goes in after the id and must bring its own leading
// space, as the parentId of a reply does.
std::string comment(const std::string& ref, const std::string& id, const std::string& inner,
                    const std::string& more = "") {
    return "<threadedComment ref=\"" + ref + "\" dT=\"2021-01-02T03:04:05.00\" personId=\"{P1}\" id=\"" + id + "\"" +
           more + ">" + inner + "</threadedComment>";
}
// The numbers are 64 bits wide so that a case can write the largest value and make start plus
// length overflow.
std::string mention(uint64_t start, uint64_t length) {
    return "<mention mentionpersonId=\"{P2}\" mentionId=\"{M}\" startIndex=\"" + std::to_string(start) +
           "\" length=\"" + std::to_string(length) + "\"/>";
}
std::string mentions(const std::vector<std::string>& list) {
    std::string out = "<mentions>";
    for (const auto& m : list) out += m;
    return out + "</mentions>";
}
// Takes markup, not plain text: callers escape it themselves, which lets a case put character
// references or a broken one into the old text.
std::string txt(const std::string& t) { return "<text>" + t + "</text>"; }

// The old cell is fixed at B2 even for parts whose comments stand at A1, so the expected refs
// follow from the new cell {c, r} alone. Comments are looked up by their own ids.
PreparedThread prepared(uint32_t c, uint32_t r, std::vector<PreparedComment> comments) {
    return PreparedThread{"{1}", "", std::move(comments), {1, 1}, {c, r}};
}

TEST(RewriteThreadedComments, CommentsFollowTheirNotes) {
    // The mention covers "@Ann": three characters precede it in "Hi @Ann there", and it is four
    // long. The reply carries the same ref as its parent, so moving the thread must change both.
    const std::string kept = doc(comment("B2", "{1}", txt("Hi @Ann there") + mentions({mention(3, 4)})) +
                                 comment("B2", "{2}", txt("reply"), " parentId=\"{1}\""));
    struct {
        const char* what;
        std::string part;
        std::vector<PreparedThread> threads;
        // No value means the part is refused as a whole, as with any document type or malformed
        // XML; it differs from a valid part left with no comments.
        std::optional<std::string> want;
    } cases[] = {
        {"unchanged, byte for byte", kept, {prepared(1, 1, {{"{1}", {}}, {"{2}", {}}})}, kept},
        {"moved from B2 to D7: the first comment and the reply", kept, {prepared(3, 6, {{"{1}", {}}, {"{2}", {}}})},
         doc(comment("D7", "{1}", txt("Hi @Ann there") + mentions({mention(3, 4)})) +
             comment("D7", "{2}", txt("reply"), " parentId=\"{1}\""))},
        {"a comment not prepared goes with all it holds", kept, {prepared(1, 1, {{"{2}", {}}})},
         doc(comment("B2", "{2}", txt("reply"), " parentId=\"{1}\""))},
        {"no comment prepared", kept, {}, doc("")},
        {"a later entry of one id wins", kept, {prepared(1, 1, {{"{2}", {}}}), prepared(4, 0, {{"{2}", {}}})},
         doc(comment("E1", "{2}", txt("reply"), " parentId=\"{1}\""))},
        {"the reply's text changed, alone", kept, {prepared(1, 1, {{"{1}", {}}, {"{2}", "new <&> text"}})},
         doc(comment("B2", "{1}", txt("Hi @Ann there") + mentions({mention(3, 4)})) +
             comment("B2", "{2}", txt("new &lt;&amp;&gt; text"), " parentId=\"{1}\""))},
        {"the mentioned name further on", kept, {prepared(1, 1, {{"{1}", "Well, hi @Ann there"}, {"{2}", {}}})},
         doc(comment("B2", "{1}", txt("Well, hi @Ann there") + mentions({mention(9, 4)})) +
             comment("B2", "{2}", txt("reply"), " parentId=\"{1}\""))},
        {"the mentioned name gone, and the mentions with it", kept, {prepared(1, 1, {{"{1}", "Hi all"}})},
         doc(comment("B2", "{1}", txt("Hi all")))},
        {"a form feed is dropped before positions are counted", kept, {prepared(1, 1, {{"{1}", "\f\fHi @Ann"}})},
         doc(comment("B2", "{1}", txt("Hi @Ann") + mentions({mention(3, 4)})))},
        {"an empty new text", kept, {prepared(1, 1, {{"{1}", ""}})}, doc(comment("B2", "{1}", txt("")))},
        {"an empty comment and a ref-less one", doc("<x:threadedComment id=\"{1}\" ref='A1'/><threadedComment id=\"{2}\"/>"),
         {prepared(2, 0, {{"{1}", {}}, {"{2}", "t"}})},
         doc("<x:threadedComment id=\"{1}\" ref='C1'/><threadedComment id=\"{2}\"/>")},
        {"other elements stay", doc("<!-- c --><extLst><ext uri=\"u\"/></extLst>" + comment("B2", "{1}", txt("a") + "<x:ext/>")),
         {prepared(0, 0, {{"{1}", "b"}})}, doc("<!-- c --><extLst><ext uri=\"u\"/></extLst>" + comment("A1", "{1}", txt("b") + "<x:ext/>"))},
        {"a document type", "<!DOCTYPE x>" + kept, {prepared(1, 1, {{"{1}", {}}})}, std::nullopt},
        {"entities defined in a document type", billion_laughs(), {prepared(1, 1, {{"{1}", {}}})}, std::nullopt},
        {"a parser error", kept.substr(0, kept.size() - 3), {prepared(1, 1, {{"{1}", {}}})}, std::nullopt},
        {"an undecodable escape", doc(comment("B2", "{1}", txt("a &#; b"))), {prepared(1, 1, {{"{1}", "x"}})}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(rewrite_threaded_comments(c.part, c.threads), c.want) << c.what;
}

// Each mention's name is cut from the old text and searched for in the new one, starting after the
// last place found. In "x @Ann y @Ann" the first match covers 2 to 5, so the second mention gets 9
// and not 2 again. A name that is not found drops its mention without moving the search on.
// Positions count UTF-16 units of the decoded text: an emoji takes two, so two of them and a space
// put "@Ann" at 5.
TEST(RewriteThreadedComments, MentionsReanchored) {
    // Old text, its mentions, new text: the mentions that survive.
    struct {
        const char* what;
        std::string old_text;
        std::vector<std::string> found;
        std::string new_text;
        // Only startIndex is rewritten; a length of "+4" stays as it was written. Content inside a
        // surviving mention is dropped, as are other tags between mentions.
        std::vector<std::string> want;
    } cases[] = {
        {"two mentions of one name take successive places", "@Ann and @Ann", {mention(0, 4), mention(9, 4)},
         "x @Ann y @Ann", {mention(2, 4), mention(9, 4)}},
        {"never twice the same place", "@Ann and @Ann", {mention(0, 4), mention(9, 4)}, "x @Ann", {mention(2, 4)}},
        {"a lost mention leaves the search where it was", "@Bo @Ann", {mention(0, 3), mention(4, 4)}, "@Ann",
         {mention(0, 4)}},
        {"past the end of the old text", "@Ann", {mention(1, 4), mention(0, 4)}, "@Ann", {mention(0, 4)}},
        {"of length 0", "@Ann", {mention(0, 0)}, "@Ann!", {}},
        {"overflowing numbers", "@Ann", {mention(18446744073709551615u, 1), "<mention startIndex=\"99999999999999999999\" length=\"1\"/>",
                                         "<mention startIndex=\"0\" length=\"18446744073709551615\"/>"}, "@Ann", {}},
        {"attributes missing or not numbers", "@Ann",
         {"<mention length=\"4\"/>", "<mention startIndex=\"-0\" length=\"4\"/>", "<mention startIndex=\"0x0\" length=\"4\"/>",
          "<mention startIndex=\"\" length=\"4\"/>", "<mention startIndex=\"+0\" length=\"+4\"/>"},
         "x@Ann", {"<mention startIndex=\"1\" length=\"+4\"/>"}},
        {"outside the basic plane two units each", "\U0001F600 @Ann", {mention(3, 4)}, "\U0001F600\U0001F600 @Ann",
         {mention(5, 4)}},
        {"references in the old text are one character each", "&lt;&#x41;&#66;@Ann", {mention(3, 4)}, "xx@Ann",
         {mention(2, 4)}},
        {"a mention with content and other tags", "@Ann", {"<mention startIndex=\"0\" length=\"4\">@<b/></mention>", "<other/>"},
         ".@Ann", {"<mention startIndex=\"1\" length=\"4\"/>"}},
    };
    for (const auto& c : cases) {
        std::string part = doc(comment("A1", "{1}", txt(c.old_text) + mentions(c.found)));
        // With no survivor the whole mentions element must be gone, not left empty. The new text
        // goes in unescaped here, so rows of this table must keep markup characters out of it.
        std::string want = doc(comment("A1", "{1}", txt(c.new_text) + (c.want.empty() ? "" : mentions(c.want))));
        EXPECT_EQ(rewrite_threaded_comments(part, {prepared(0, 0, {{"{1}", c.new_text}})}), want) << c.what;
    }
    // An empty mentions element goes with a changed text and stays with an unchanged one.
    std::string part = doc(comment("A1", "{1}", txt("a") + "<mentions/>"));
    EXPECT_EQ(rewrite_threaded_comments(part, {prepared(0, 0, {{"{1}", "b"}})}), doc(comment("A1", "{1}", txt("b"))));
    EXPECT_EQ(rewrite_threaded_comments(part, {prepared(0, 0, {{"{1}", {}}})}), part);
}

}  // namespace
}  // namespace qiro::xlsx_keep
