/*
 * Checks how a request address becomes a page file, what the build configuration holds, and how a
 * long answer is cut into pieces and handed out. The lookup tests compress small texts with Brotli
 * into a table of their own, so they do not depend on the real page folder. The answer tests cut a
 * text with piece_bounds, put it into an AnswerPieces store and take it back by id and index,
 * comparing the joined result with the start. Deflated pieces are inflated with zlib directly, so
 * the check does not rely on the host's own code.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "lib/answer_pieces.h"
#include "lib/config.h"
#include "page/page_table.h"

using namespace host;

namespace {
// Owns what a PageFile only points at: the path's characters and the compressed bytes. raw is the
// size before compression, which unpack_page checks its result against.
struct Packed {
    std::string path;
    std::vector<uint8_t> data;
    std::size_t raw = 0;
};

// Compresses text as a table entry would hold it. The buffer starts at Brotli's worst case for the
// size plus 16 bytes, and is cut down afterwards.
Packed pack(const std::string& path, const std::string& text) {
    Packed p{path, std::vector<uint8_t>(BrotliEncoderMaxCompressedSize(text.size()) + 16), text.size()};
    // n goes in as the room available and comes back as the number of bytes written, which is why
    // the resize below uses it.
    std::size_t n = p.data.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                          reinterpret_cast<const uint8_t*>(text.data()), &n, p.data.data());
    p.data.resize(n);
    return p;
}
}  // namespace

TEST(PageTable, LookupFallbacks) {
    std::vector<Packed> files = {pack("/index.html", "start"), pack("/about.html", "about"),
                                 pack("/help/index.html", "help"), pack("/sheet.css", "css"),
                                 pack("/shell/icons.js", "icons")};
    std::vector<PageFile> table;
    // The entries borrow pointers from files, so files must neither change nor go away while table
    // is in use.
    for (const auto& f : files) table.push_back({f.path.c_str(), f.data.data(), f.data.size(), f.raw});
    struct Case {
        const char* request;
        const char* served;
    } cases[] = {
        {"/sheet.css", "/sheet.css"},   {"/shell/icons.js", "/shell/icons.js"},
        {"/about", "/about.html"},      {"/help", "/help/index.html"},
        {"/help/", "/help/index.html"}, {"/", "/index.html"},
        {"/missing.js", "/index.html"}, {"/Sheet.css", "/index.html"},
        {"/shell", "/index.html"},
    };
    // The order shown is the exact name, then the name with .html, then index.html inside that
    // folder, then the start page. /shell has a file beneath it but no index.html, so it gets the
    // start page, and so does /Sheet.css, because names are compared with case.
    for (const auto& c : cases) {
        const PageFile* f = find_page(table, c.request);
        ASSERT_NE(f, nullptr) << c.request;
        EXPECT_STREQ(f->path, c.served) << c.request;
    }
    EXPECT_EQ(unpack_page(*find_page(table, "/help")), "help");
    // A copy of the entry for /about.html, whose text is 5 bytes long. With 99 claimed, unpacking
    // has to fail and not return a text of another length.
    PageFile broken = table[1];
    broken.raw_size = 99;
    EXPECT_FALSE(unpack_page(broken));
    // With no entries there is no start page to fall back on either, so the result is null and a
    // caller has to check for it.
    EXPECT_EQ(find_page({}, "/index.html"), nullptr);
}

TEST(PageTable, RequestPathsAndTypes) {
    // The query and the fragment are cut off before the lookup, and the next case shows %20 turned
    // into a space.
    EXPECT_EQ(request_path("/index.html?x=1#top"), "/index.html");
    EXPECT_EQ(request_path("/a%20b.js"), "/a b.js");
    // %zz has no hex digits and %2 ends too early; both stay as they were written and the request
    // is not refused.
    EXPECT_EQ(request_path("/bad%zz%2"), "/bad%zz%2");
    // The result begins with a slash even when the request does not, which is the form the table's
    // paths have.
    EXPECT_EQ(request_path(""), "/");
    EXPECT_EQ(request_path("index.html"), "/index.html");
    // A script only the editor needs is named by the query item "editor".
    for (auto [uri, editor] : std::initializer_list<std::pair<const char*, bool>>{
             {"qiro://app/shell/about.js?editor", true}, {"qiro://app/a.js?x=1&editor", true},
             {"qiro://app/a.js?editor&x", true}, {"qiro://app/a.js", false},
             {"qiro://app/a.js?editors", false}, {"qiro://app/a.js?x=editor", false},
             {"qiro://app/a.js#editor", false}, {"qiro://app/a.js?x#editor", false}})
        EXPECT_EQ(editor_only(uri), editor) << uri;
    // The type follows from the file's extension; a name without one, like /blob, is served as
    // plain bytes.
    EXPECT_STREQ(page_content_type("/x.js"), "text/javascript; charset=utf-8");
    EXPECT_STREQ(page_content_type("/x.css"), "text/css; charset=utf-8");
    EXPECT_STREQ(page_content_type("/index.html"), "text/html; charset=utf-8");
    EXPECT_STREQ(page_content_type("/icons/icon.svg"), "image/svg+xml");
    EXPECT_STREQ(page_content_type("/blob"), "application/octet-stream");
}

TEST(Config, FixedAtBuildTime) {
    ShellConfig c = build_config({});
    EXPECT_EQ(c.identifier, "org.qirooffice.sheet");
    EXPECT_EQ(c.version, "0.8.0");
    // The lengths stand in for the long texts themselves: a lost or added character fails here, a
    // change of the same length does not.
    EXPECT_EQ(c.csp.size(), 191u);
    EXPECT_EQ(c.updater.public_key.size(), 152u);
    ASSERT_EQ(c.windows.size(), 1u);
    const WindowConfig& w = c.windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.title, "QiroSheet");
    EXPECT_EQ(w.width, 1360);
    EXPECT_EQ(w.min_height, 480);
    EXPECT_TRUE(w.visible && w.focused && !w.skip_taskbar);
    EXPECT_EQ(w.url, "index.html");
    // Works on the config in place, so the same windows entry checked above now has all three
    // flags turned round.
    hide_windows(c);
    EXPECT_TRUE(!c.windows[0].visible && !c.windows[0].focused && c.windows[0].skip_taskbar);
    // The page learns from its address that it starts for a conversion nobody sees.
    EXPECT_EQ(c.windows[0].url, "index.html?convert");
}

TEST(AnswerPieces, CutsAtCharacterBoundariesAndDropsTheAnswerWhenTaken) {
    // The text is 33 bytes: 2, then 10, then 9 for characters of 2, 3 and 4 bytes, then 10 and 2.
    // The loop tries sizes 1 to 34, so cuts fall at every place in the multibyte stretch and the
    // last size is larger than the text.
    std::string text = "[\"" + std::string(10, 'a') + "é€😀" + std::string(10, 'b') + "\"]";
    for (std::size_t size = 1; size < text.size() + 2; ++size) {
        auto bounds = piece_bounds(text, size);
        std::string joined;
        // bounds holds the edges of the pieces, one more than there are pieces. Comparing i + 1
        // with the size keeps an empty list from wrapping below zero.
        for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
            std::string piece = text.substr(bounds[i], bounds[i + 1] - bounds[i]);
            ASSERT_FALSE(piece.empty());
            // A piece never begins inside a UTF-8 sequence (unless pieces are smaller than one).
            if (size >= 4) EXPECT_NE(static_cast<unsigned char>(piece[0]) & 0xC0, 0x80) << size;
            joined += piece;
        }
        EXPECT_EQ(joined, text) << size;
    }
    AnswerPieces store;
    auto [id, count] = store.add(std::make_shared<const std::string>(text), 8);
    EXPECT_GT(count, 1u);
    // Indexes run from 0 to count - 1, so count itself is refused, as is an unknown id. Neither
    // refusal uses up the answer, since the loop below still gets every piece.
    EXPECT_FALSE(store.take(id, count));
    EXPECT_FALSE(store.take("nope", 0));
    std::string joined;
    for (std::size_t i = 0; i < count; ++i) {
        auto p = store.take(id, i);
        ASSERT_TRUE(p);
        // A piece is a stretch of the shared text, given by offset and size, not a string of its
        // own.
        joined += p->text->substr(p->offset, p->size);
    }
    EXPECT_EQ(joined, text);
    // Taking the last piece is enough to drop the answer; nobody has to call clear for an answer
    // that was read to its end.
    EXPECT_EQ(store.pending(), 0u);

    // An answer left half taken by a page that went away is dropped whole.
    auto [left, pieces] = store.add(std::make_shared<const std::string>(text), 8);
    ASSERT_TRUE(store.take(left, 0));
    store.clear();
    EXPECT_EQ(store.pending(), 0u);
    // Piece 1 was never taken, yet it is gone with the rest, so an id does not outlive clear.
    EXPECT_FALSE(store.take(left, 1));
}

TEST(AnswerPieces, DeflatedPiecesInflateToThemselves) {
    std::string big;
    // Each round adds 26 bytes, which makes 1,300,000 in all, repetitive enough to shrink well
    // below a quarter.
    for (int i = 0; i < 50000; ++i) big += "{\"c\":" + std::to_string(i % 10) + ",\"src\":\"é€😀\"},";
    for (const std::string& text : {std::string(), std::string("[1]"), big}) {
        auto packed = deflate_piece(text);
        ASSERT_TRUE(packed);
        // Only the big text is held to this; an empty or tiny one grows, because zlib adds a
        // header and a checksum.
        if (text.size() > 1000) EXPECT_LT(packed->size(), text.size() / 4);
        // The spare byte gives the empty text a buffer too, and lets a result one byte too long
        // show up as a difference. n is the room going in and the true length coming out.
        std::string back(text.size() + 1, '\0');
        uLongf n = back.size();
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &n,
                             reinterpret_cast<const Bytef*>(packed->data()), packed->size()),
                  Z_OK);
        back.resize(n);
        EXPECT_EQ(back, text);
    }
}

// An answer deflated ahead: the pieces are cut where the text would be cut,
// each inflates to its stretch of the text, and the store serves them.
TEST(AnswerPieces, PiecesDeflatedAheadAreServedAsTheyStand) {
    std::string big;
    for (int i = 0; big.size() < kReplyLimit + 3'500'000; ++i) big += "{\"c\":" + std::to_string(i % 97) + ",\"src\":\"é€😀\"},";
    // A short answer is not deflated ahead: null tells the caller so, and it is not a failure.
    EXPECT_EQ(deflate_pieces("[1]"), nullptr);
    // The number of threads may change who deflates a piece but not where the cuts fall or what a
    // piece inflates to.
    for (unsigned threads : {1u, 3u, 8u}) {
        auto packed = deflate_pieces(big, 1 << 20, threads);
        ASSERT_TRUE(packed);
        ASSERT_EQ(packed->bounds, piece_bounds(big, 1 << 20));
        ASSERT_EQ(packed->packed.size(), packed->bounds.size() - 1);
        for (std::size_t i = 0; i < packed->packed.size(); ++i) {
            std::string want = big.substr(packed->bounds[i], packed->bounds[i + 1] - packed->bounds[i]);
            std::string back(want.size() + 1, '\0');
            uLongf n = back.size();
            ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &n,
                                 reinterpret_cast<const Bytef*>(packed->packed[i].data()), packed->packed[i].size()),
                      Z_OK);
            back.resize(n);
            EXPECT_EQ(back, want);
        }
        AnswerPieces store;
        // The store must count the pieces already packed, as the page asks for them by index.
        auto [id, count] = store.add(std::make_shared<const std::string>(big), kPieceSize, packed);
        EXPECT_EQ(count, packed->packed.size());
        auto first = store.take(id, 0);
        ASSERT_TRUE(first);
        // Compares pointers, not bytes: the store hands out the very object it was given. The
        // first piece starts at 0, so its size below equals the second bound.
        EXPECT_EQ(first->packed, packed);
        EXPECT_EQ(first->index, 0u);
        EXPECT_EQ(first->size, packed->bounds[1]);
    }
}

TEST(AnswerPieces, PiecePaths) {
    auto p = parse_piece_path("/.answer/12/3");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->first, "12");
    EXPECT_EQ(p->second, 3u);
    // Refused are a missing id or index, an index that is no number, and a path outside the answer
    // folder. The id itself stays text, as 12 does above.
    for (const char* bad : {"/.answer/", "/.answer/12", "/.answer/12/", "/.answer//1", "/.answer/1/x", "/index.html"})
        EXPECT_FALSE(parse_piece_path(bad)) << bad;
}
