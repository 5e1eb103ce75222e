// XML tokenizer throughput on a generated sheet part, against expat and
// libxml2's xmlTextReader on the same bytes in the same run; then one start
// tag holding a single long attribute, read in 8 KiB pieces as a part reader
// hands them over, against expat on the same bytes.
//
//   bench_xml_tokenizer [megabytes] [attribute megabytes]   (default 200 and 60)
//
// Prints one figure per line: MB/s of each reader and the ratios to expat.

#include <expat.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "xml/attributes.h"
#include "xml/tokenizer.h"

namespace {

// A worksheet part as Excel writes it: rows of numbers, shared strings and formulas.
std::string make_sheet(size_t bytes) {
    std::string s;
    // The loop below stops once the size reaches `bytes`, so the text overshoots by at most one
    // row and the closing tags. The extra 4096 bytes hold both, and the string does not reallocate
    // as it grows.
    s.reserve(bytes + 4096);
    s += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
         "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\">"
         "<dimension ref=\"A1:J9999999\"/><sheetData>";
    static const char* cols[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
    char buf[256];
    uint64_t seed = 12345;
    // The size is tested before a row is added, so the last row is always whole and the document
    // stays well formed. A `bytes` smaller than the header gives a sheet without rows.
    for (unsigned row = 1; s.size() < bytes; ++row) {
        // snprintf returns the length it wanted to write, and append reads that many bytes from
        // buf. A longer row or cell pattern must still fit in 256 bytes, or append would read past
        // the end.
        int n = std::snprintf(buf, sizeof buf,
                              "<row r=\"%u\" spans=\"1:10\" x14ac:dyDescent=\"0.25\">", row);
        s.append(buf, n);
        for (int c = 0; c < 10; ++c) {
            // A linear congruential step that wraps at 64 bits. The seed is fixed, so each run
            // with the same size builds the same bytes and its figures can be compared with
            // earlier ones.
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            // The low bits of such a generator repeat after short periods, so the top 24 are
            // taken, which gives values from 0 to 16777215.
            unsigned v = static_cast<unsigned>(seed >> 40);
            // The first column holds string indexes from 0 to 4999, the last a formula with an
            // entity in its text, and those between a decimal number: v = 1234 has remainder 70 by
            // 97 and is written as 1234.70.
            if (c == 0)
                n = std::snprintf(buf, sizeof buf, "<c r=\"%s%u\" t=\"s\"><v>%u</v></c>", cols[c],
                                  row, v % 5000);
            else if (c == 9)
                n = std::snprintf(
                    buf, sizeof buf,
                    "<c r=\"%s%u\" s=\"3\"><f>SUM(B%u:I%u)&amp;\"x\"</f><v>%u</v></c>", cols[c],
                    row, row, row, v);
            else
                n = std::snprintf(buf, sizeof buf, "<c r=\"%s%u\" s=\"1\"><v>%u.%02u</v></c>",
                                  cols[c], row, v, v % 97);
            s.append(buf, n);
        }
        s += "</row>";
    }
    s += "</sheetData></worksheet>";
    return s;
}

double seconds(const std::function<uint64_t()>& run, uint64_t& events) {
    // Best of three, so one noisy pass does not decide.
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        // Each pass overwrites the count, so the caller gets that of the last pass, while the time
        // returned is that of the fastest.
        events = run();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, s);
    }
    return best;
}

// A part of one element whose one attribute holds `bytes` bytes.
std::string make_long_tag(size_t bytes) {
    std::string s = "<?xml version=\"1.0\"?><sheetData><c r=\"A1\" v=\"";
    size_t head = s.size();
    s.resize(head + bytes);
    // The letters run from a to z and start again, so s[head + 26] is 'a' once more. No quote,
    // ampersand or angle bracket can occur, which keeps the value one unbroken run up to the
    // closing quote.
    for (size_t i = 0; i < bytes; ++i) s[head + i] = static_cast<char>('a' + i % 26);
    s += "\" t=\"s\"/></sheetData>";
    return s;
}

// Hands over the bytes in reads of at most `piece` bytes (0: as many as asked).
class chunks : public qiro::xml::byte_source {
  public:
    // The document is held by reference, so it must outlive this object; a temporary string would
    // dangle.
    explicit chunks(const std::string& s, size_t piece = 0) : s_(s), piece_(piece) {}
    result read(std::span<char> into) override {
        // at_ grows by no more than what is left, so the subtraction cannot wrap. When all bytes
        // are handed out, n is 0 and stays 0 on further calls.
        size_t n = std::min(into.size(), s_.size() - at_);
        if (piece_) n = std::min(n, piece_);
        std::memcpy(into.data(), s_.data() + at_, n);
        at_ += n;
        return {n, false};
    }

  private:
    const std::string& s_;
    size_t piece_;
    size_t at_ = 0;
};

uint64_t run_tokenizer(const std::string& doc, bool streamed, bool attributes, size_t piece = 0) {
    using namespace qiro::xml;
    // Declared before the tokenizer built on it and therefore destroyed after it. Both tokenizers
    // are constructed on each call, and `streamed` picks the one that is driven.
    chunks src(doc, piece);
    tokenizer whole{std::string_view(doc)};
    tokenizer stream(src);
    tokenizer& t = streamed ? stream : whole;
    event ev;
    uint64_t n = 0, attrs = 0;
    // Stops on a false return as well as on the end event, and the end event itself is not
    // counted. Since a failure also ends the loop, last_error is looked at afterwards to tell the
    // two apart.
    while (t.next(ev) && ev.kind != kind::end) {
        ++n;
        // Attributes are walked from the body of the event, so a run without this step measures
        // splitting into events alone.
        if (attributes && (ev.kind == kind::start_tag || ev.kind == kind::empty_tag)) {
            attribute_cursor cur(ev.body);
            attribute a;
            while (cur.next(a)) attrs += a.value.size();
        }
    }
    if (t.last_error().code != error_code::none)
        std::fprintf(stderr, "tokenizer: %s\n", t.last_error().message.c_str());
    // Lets the result depend on the attribute walk, so the optimizer cannot drop it as unused. The
    // count can come out one higher for this: 10 events whose values total 7 bytes return 11.
    return n + (attrs & 1);
}

// Counts start tags, end tags and text callbacks through one counter passed as user data. Expat
// may deliver one run of text in several calls, so this figure need not equal the tokenizer's
// event count.
uint64_t run_expat(const std::string& doc) {
    XML_Parser p = XML_ParserCreate(nullptr);
    uint64_t n = 0;
    XML_SetUserData(p, &n);
    // Expat takes plain C function pointers. The lambdas convert to them because they capture
    // nothing, which is why the counter travels through the void pointer.
    XML_SetElementHandler(
        p, [](void* u, const XML_Char*, const XML_Char**) { ++*static_cast<uint64_t*>(u); },
        [](void* u, const XML_Char*) { ++*static_cast<uint64_t*>(u); });
    XML_SetCharacterDataHandler(
        p, [](void* u, const XML_Char*, int) { ++*static_cast<uint64_t*>(u); });
    const size_t piece = 1 << 16;
    for (size_t at = 0; at < doc.size(); at += piece) {
        size_t len = std::min(piece, doc.size() - at);
        // The last argument tells expat that the input ends here, so it can report an unclosed
        // document. For 100000 bytes the pieces are 65536 and 34464, and the second one is final.
        if (XML_Parse(p, doc.data() + at, static_cast<int>(len), at + len == doc.size()) !=
            XML_STATUS_OK) {
            std::fprintf(stderr, "expat: %s\n", XML_ErrorString(XML_GetErrorCode(p)));
            break;
        }
    }
    XML_ParserFree(p);
    return n;
}

uint64_t run_libxml2(const std::string& doc) {
    // XML_PARSE_HUGE lifts the library's built-in size limits, which would otherwise refuse a text
    // or attribute as large as these runs can hold.
    xmlTextReaderPtr r = xmlReaderForMemory(doc.data(), static_cast<int>(doc.size()), nullptr,
                                            nullptr, XML_PARSE_HUGE);
    uint64_t n = 0;
    // The reader answers 1 for a node, 0 at the end and a negative number on an error, so the
    // value that ended the loop has to be kept for the test after it.
    int ret;
    while ((ret = xmlTextReaderRead(r)) == 1) ++n;
    if (ret < 0) std::fprintf(stderr, "libxml2: read failed\n");
    xmlFreeTextReader(r);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    std::string doc = make_sheet(mb << 20);
    // Taken from the finished document and not from the argument, because generation overshoots
    // the requested size a little.
    double size_mb = static_cast<double>(doc.size()) / (1 << 20);
    std::printf("sheet part: %.1f MB\n", size_mb);

    uint64_t events = 0;
    double expat = seconds([&] { return run_expat(doc); }, events);
    std::printf("expat: %.0f MB/s (%llu callbacks)\n", size_mb / expat,
                static_cast<unsigned long long>(events));
    double libxml2 = seconds([&] { return run_libxml2(doc); }, events);
    std::printf("libxml2 xmlTextReader: %.0f MB/s (%llu nodes)\n", size_mb / libxml2,
                static_cast<unsigned long long>(events));

    struct variant {
        const char* name;
        bool streamed, attributes;
    } variants[] = {
        {"tokenizer, whole part in memory", false, false},
        {"tokenizer, 8 KiB reads", true, false},
        {"tokenizer, 8 KiB reads, every attribute walked", true, true},
    };
    for (const auto& v : variants) {
        // No piece size is passed, so the source fills whatever span the tokenizer offers.
        double t = seconds([&] { return run_tokenizer(doc, v.streamed, v.attributes); }, events);
        // The ratios divide the other reader's time by this one's. The bytes are the same, so that
        // equals the ratio of speeds: 2.0 s for expat against 0.5 s here prints 4.00x.
        std::printf("%s: %.0f MB/s (%llu events), %.2fx expat, %.2fx libxml2\n", v.name,
                    size_mb / t, static_cast<unsigned long long>(events), expat / t, libxml2 / t);
    }

    size_t attr_mb = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 60;
    std::string tag = make_long_tag(attr_mb << 20);
    double tag_mb = static_cast<double>(tag.size()) / (1 << 20);
    std::printf("one start tag with a %zu MB attribute: %.1f MB\n", attr_mb, tag_mb);
    double tag_expat = seconds([&] { return run_expat(tag); }, events);
    std::printf("expat: %.3f s, %.0f MB/s\n", tag_expat, tag_mb / tag_expat);
    struct {
        const char* name;
        bool streamed;
        size_t piece;
    } tag_variants[] = {
        {"tokenizer, whole part in memory", false, 0},
        {"tokenizer, 8 KiB reads", true, 8192},
    };
    for (const auto& v : tag_variants) {
        double t = seconds([&] { return run_tokenizer(tag, v.streamed, true, v.piece); }, events);
        std::printf("%s: %.3f s, %.0f MB/s (%llu events), %.2fx expat\n", v.name, t, tag_mb / t,
                    static_cast<unsigned long long>(events), tag_expat / t);
    }
    return 0;
}
