/*
 * Checks the writer in two directions: markup built from calls is compared byte for byte and then
 * read back through the tokenizer, and events copied from a tokenizer must reproduce their source.
 * The writer appends to a string owned by the test.
 */
#include "xml/writer.h"

#include <gtest/gtest.h>

#include "xml/attributes.h"

namespace qiro::xml {
namespace {

TEST(Writer, EscapeXmlText) {
    EXPECT_EQ(escape_xml_text("a<b&c>\"d\""), "a&lt;b&amp;c&gt;\"d\"");
    // Vertical tab, form feed and U+FFFF vanish without a replacement, while tab, newline and
    // carriage return stay.
    EXPECT_EQ(escape_xml_text("v\vf\ft\tn\nr\r\xEF\xBF\xBF."), "vft\tn\nr\r.");
}

TEST(Writer, NewElementsAreEscaped) {
    std::string out;
    writer w(out);
    w.declaration();
    w.start("cp:coreProperties", {{"xmlns:cp", "u"}});
    w.start("dc:title");
    w.text("R&D <2024>");
    w.end("dc:title");
    w.empty("x", {{"v", "a\"b\n"}});
    w.end("cp:coreProperties");
    EXPECT_EQ(out,
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
              "<cp:coreProperties xmlns:cp=\"u\"><dc:title>R&amp;D &lt;2024&gt;</dc:title>"
              "<x v=\"a&quot;b&#x0A;\"/></cp:coreProperties>");
    // What it writes reads back to the same values.
    tokenizer t{std::string_view(out)};
    event ev;
    int empties = 0;
    while (t.next(ev) && ev.kind != kind::end) {
        if (ev.kind != kind::empty_tag) continue;
        ++empties;
        EXPECT_EQ(attr_value(ev.body, "v").value_or(""), "a\"b\n");
    }
    EXPECT_EQ(empties, 1);
    EXPECT_EQ(t.last_error().code, error_code::none);
}

TEST(Writer, CopiedEventsGiveTheSourceBack) {
    std::string src =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- keep --><a  x = 'q' "
        "><![CDATA[<]]>&amp;&#x41;<b/></a >";
    tokenizer t{std::string_view(src)};
    std::string out;
    writer w(out);
    event ev;
    while (t.next(ev) && ev.kind != kind::end) w.copy(ev);
    // The odd spacing and quotes survive the copy. The byte order mark is in no event, so it is
    // put back by hand before comparing.
    EXPECT_EQ("\xEF\xBB\xBF" + out, src);
}

}  // namespace
}  // namespace qiro::xml
