/*
 * Saves documents with save_package and reads them back with open_package, or looks at the raw zip
 * through qiro::zip::package. Damaged containers are made by cutting or flipping bytes of a good
 * save, odd ones with write_zip, and many failure messages are compared word for word, so a change
 * of wording in the library shows up here. The file tests work inside a scratch folder, which also
 * lets them count what a save leaves beside its target. The kill test runs the saver as a separate
 * process, so that SIGKILL ends the saver and not the test. The two ZipWriter tests stay in memory
 * and compare archives built through different ways of adding the same text.
 */
#include "container/package.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>
#include <set>

#include "container/base64.h"
#include "container/replace_file.h"
#include "container/stamp.h"
#include "kill_rounds.h"
#include "test_files.h"
#include "zip/package.h"
#include "container/zip_writer.h"

using namespace qiro::container;
using container_test::scratch;
using container_test::slurp;
using container_test::spit;

namespace {

// Covers all 256 byte values, zero included, so a step that treats binary data as text shows up as
// a difference. 256 leaves a remainder of 1 when divided by 3, so its base64 form also ends in two
// padding characters.
std::string all_bytes() {
    std::string b;
    for (int i = 0; i < 256; ++i) b.push_back(char(i));
    return b;
}

// The keys are deliberately not in alphabetical order: LayoutOnDisk expects the saved manifest to
// start with "active" and the author with "email", which holds only if the save sorts them.
Json sample_manifest() {
    return Json::parse(R"({"title":"T","format":"qirooffice/sheet","version":"1.0.0",
        "author":{"url":"","name":"Ann","email":""},"active":1,"created":"c","modified":"m",
        "sheets":[{"id":1,"name":"Sheet 1","used":{"rows":2,"cols":3}}],"parts":[]})");
}

// One text carries a character outside ASCII. "top.svg" counts as text because it lies outside
// assets/; the same extension under assets/ is an asset, as sample_assets has it.
named_texts sample_parts() {
    return {{"data/cells.json", "{\n  \"version\": 1,\n  \"sheets\": []\n}\n"},
            {"content/sheet-1.html", "<!doctype html><p>h\u00e9llo</p>"},
            {"top.svg", "<svg/>"}};
}

// Two of the declared media types do not fit their names, so the round trip can show that opening
// takes the type from the name. "empty.bin" covers a data URL with nothing after the comma.
named_texts sample_assets() {
    return {{"xlsx/xl/vbaProject.bin", "data:application/x-whatever;base64," + base64_encode(all_bytes())},
            {"assets/pic.svg", "data:text/plain;base64," + base64_encode("<svg/>")},
            {"media/IMG.PNG", "data:image/png;base64," + base64_encode("\x89PNG")},
            {"empty.bin", "data:;base64,"}};
}

// A zip written by the program's own writer, for damaged or hostile shapes.
void write_zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    // Entries are written in the order given and their names go in unchecked, which is how a name
    // such as "../../x.txt" gets into a container. The writer's results are dropped; the tests
    // judge by what open_package makes of the file.
    std::vector<uint8_t> bytes;
    memory_sink sink(bytes);
    zip_writer zip(sink);
    for (const auto& [name, data] : entries) {
        // mimetype is stored uncompressed, as a real save does it; the rest is deflated.
        if (name == "mimetype")
            (void)zip.add_stored(name, data);
        else
            (void)zip.add_deflated(name, data);
    }
    (void)zip.finish();
    spit(path, std::string(bytes.begin(), bytes.end()));
}

}  // namespace

TEST(Package, RoundTripGivesBackEveryPartAndAsset) {
    scratch s;
    std::string path = s / "book.wbkq";
    auto saved = save_package(path, document_mime, sample_manifest(), sample_parts(), sample_assets());
    ASSERT_TRUE(saved) << saved.message();
    EXPECT_EQ(*saved, path);
    EXPECT_EQ(s.others("book.wbkq"), 0u) << "no temporary file is left";

    auto opened = open_package(path, false);
    ASSERT_TRUE(opened) << opened.message();
    EXPECT_EQ(opened->path, path);
    // Json keeps its keys in insertion order, as the check of the reply's keys below relies on,
    // while the save writes them sorted. Parsing both sides again as nlohmann::json, whose objects
    // are sorted by key, takes the order out of the comparison.
    EXPECT_EQ(nlohmann::json::parse(opened->manifest.dump()), nlohmann::json::parse(sample_manifest().dump()));
    EXPECT_FALSE(opened->manifest_error);
    EXPECT_EQ(opened->parts, sample_parts());
    // The types come from the names and not from the saved data URLs: the svg went in as
    // text/plain and comes back as image/svg+xml, and the .bin file that claimed
    // application/x-whatever comes back as application/octet-stream.
    named_texts want = {
        {"xlsx/xl/vbaProject.bin", "data:application/octet-stream;base64," + base64_encode(all_bytes())},
        {"assets/pic.svg", "data:image/svg+xml;base64," + base64_encode("<svg/>")},
        {"media/IMG.PNG", "data:image/png;base64," + base64_encode("\x89PNG")},
        {"empty.bin", "data:application/octet-stream;base64,"},
    };
    EXPECT_EQ(opened->assets, want);

    // The opened package is moved from here, so checks on its fields have to come before this
    // line. The key order of the reply is pinned as well as its contents.
    Json reply = open_document_json(std::move(opened).value());
    std::vector<std::string> keys;
    for (auto it = reply.begin(); it != reply.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"manifest", "parts", "assets", "path", "manifest_error"}));
    EXPECT_TRUE(reply["manifest_error"].is_null());
}

TEST(Package, LayoutOnDisk) {
    scratch s;
    std::string path = s / "book.wbkq";
    ASSERT_TRUE(save_package(path, document_mime, sample_manifest(), sample_parts(), sample_assets()));
    std::string bytes = slurp(path);
    // A stored local header for mimetype first, its data right after the name.
    ASSERT_GT(bytes.size(), 70u);
    // A zip local header has 30 fixed bytes, then the name, then an optional extra field. With an
    // 8-byte name and no extra field the data starts at 30 + 8 = 38, and the 32 bytes of the type
    // end at 70. A program can then recognise the format from fixed offsets without unpacking
    // anything.
    EXPECT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
    EXPECT_EQ(bytes[8], 0);  // method: stored
    EXPECT_EQ(bytes.substr(30, 8), "mimetype");
    EXPECT_EQ(bytes.substr(38, 32), "application/vnd.qirooffice.sheet");

    auto pkg = qiro::zip::package::open_file(path);
    ASSERT_TRUE(pkg);
    std::vector<std::string> names;
    for (const auto& e : pkg->entries()) names.push_back(e.name);
    // The order is mimetype, manifest, then the parts sorted by name, then the assets sorted by
    // name. "assets/pic.svg" therefore follows "top.svg", although it would come first in one
    // common sort.
    EXPECT_EQ(names, (std::vector<std::string>{"mimetype", "manifest.json", "content/sheet-1.html",
                                               "data/cells.json", "top.svg", "assets/pic.svg",
                                               "empty.bin", "media/IMG.PNG", "xlsx/xl/vbaProject.bin"}));
    auto manifest = pkg->read_part(*pkg->find("manifest.json"), 1 << 20);
    ASSERT_TRUE(manifest);
    // Pins both the sorted keys and the two-space indent, since either one changing would change
    // the bytes of every saved file.
    EXPECT_TRUE(manifest->starts_with("{\n  \"active\": 1,\n  \"author\": {\n    \"email\": \"\",\n"
                                      "    \"name\": \"Ann\",\n    \"url\": \"\"\n  },\n  \"created\""))
        << *manifest;
    // Every entry carries 1980-01-01 00:00:00.
    for (const auto& e : pkg->entries()) {
        // Time and date sit at offsets 10 and 12 of the local header, two little-endian bytes
        // each. A DOS date holds the years since 1980 in the top bits, then month times 32, then
        // the day: 1 January 1980 is 0 + 32 + 1 = 33, or 0x21. The explicit length 4 is needed
        // because the literal contains zero bytes. A fixed time is also what lets the second save
        // below match the first.
        uint64_t h = e.header_offset;
        EXPECT_EQ(bytes.substr(h + 10, 4), std::string("\x00\x00\x21\x00", 4)) << e.name;
    }

    // The same workbook saved again gives the same bytes.
    std::string again = s / "again.wbkq";
    ASSERT_TRUE(save_package(again, document_mime, sample_manifest(), sample_parts(), sample_assets()));
    EXPECT_EQ(slurp(again), bytes);
}

TEST(Package, SaveRefusalsLeaveTheFileThatWasThere) {
    scratch s;
    std::string path = s / "book.wbkq";
    // The old content is plain text and no package, so a save has to leave it alone without
    // needing to understand it.
    spit(path, "the old file");
    struct row {
        const char* what;
        named_texts parts, assets;
        std::string message;
    };
    named_texts many;
    // 19999 parts plus mimetype and manifest.json make 20001 entries, one over the limit of 20000.
    // The message counts the two entries the package adds itself.
    for (int i = 0; i < 19999; ++i) many["p" + std::to_string(i) + ".txt"] = "";
    // In "QQ=A" the fault is reported at index 2, where padding starts although another character
    // follows. In "QR==" the two characters stand for 16 and 17, that is 010000 and 010001; one
    // byte takes the first eight bits, and the four left over are 0001 and not zero, so the text
    // is refused although its byte could be read. The parts and assets share one set of names,
    // hence the row with "a.txt" in both.
    const row rows[] = {
        {"no base64 marker", {}, {{"a.png", "data:image/png,xyz"}}, "a.png is not a base64 data URL"},
        {"does not decode", {}, {{"a.png", "data:image/png;base64,QQ=A"}},
         "a.png does not decode: the character at 2 is not base64"},
        {"stray bits", {}, {{"a.png", "data:image/png;base64,QR=="}},
         "a.png does not decode: it has stray bits before its padding"},
        {"a name reaching outside", {{"../evil.txt", "x"}}, {}, "../evil.txt is not a usable part name"},
        {"an absolute name", {{"/etc/x.txt", "x"}}, {}, "/etc/x.txt is not a usable part name"},
        {"a name the package keeps", {{"mimetype", "x"}}, {}, "mimetype is a name the package keeps for itself"},
        {"a name given twice", {{"a.txt", "x"}}, {{"a.txt", "data:;base64,"}},
         "a.txt is given both as a part and as an asset"},
        {"too many parts", many, {},
         "too large to save: The file has 20001 parts; the most it may have is 20000. Nothing was "
         "written; the file that was there is unchanged."},
    };
    // The rows share one target, so each refusal has to leave the old file in place for the next
    // row too. Counting the other files in the folder catches a temporary file left behind by a
    // late refusal.
    for (const auto& r : rows) {
        auto saved = save_package(path, document_mime, sample_manifest(), r.parts, r.assets);
        ASSERT_FALSE(saved) << r.what;
        EXPECT_EQ(saved.message(), r.message) << r.what;
        EXPECT_EQ(slurp(path), "the old file") << r.what;
        EXPECT_EQ(s.others("book.wbkq"), 0u) << r.what;
    }
    // A manifest the writer cannot write.
    Json bad = sample_manifest();
    // The byte 0xff cannot occur in UTF-8, so the manifest cannot be written as JSON text. Only
    // the mention of UTF-8 is checked here, not the whole message.
    bad["title"] = std::string("\xff");
    auto saved = save_package(path, document_mime, bad, {}, {});
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.message().find("UTF-8"), std::string::npos) << saved.message();
}

TEST(Package, PathsFoldersTemporaryNamesModesAndLinks) {
    scratch s;
    // A folder that does not exist is made.
    std::string deep = s / "a/b/c/book.wbkq";
    ASSERT_TRUE(save_package(deep, document_mime, sample_manifest(), {}, {}));
    EXPECT_TRUE(open_package(deep, false));

    // ".." is no file name, but its folder is made first.
    std::string dots = s / "made/..";
    auto refused = save_package(dots, document_mime, sample_manifest(), {}, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.message(), dots + " is not a file path");
    EXPECT_TRUE(std::filesystem::is_directory(s / "made"));

    // Temporary names already taken are skipped, not overwritten.
    std::string path = s / "book.wbkq";
    // Occupies the three counter values that follow the one returned here: if it returns 10, the
    // names for 11, 12 and 13 exist before the save starts. temporary_name also puts the process
    // id into the name, so this works only because the save runs in the same process.
    uint64_t next = next_temporary_counter() + 1;
    for (uint64_t c = next; c < next + 3; ++c) spit(s / temporary_name("book.wbkq", c), "someone's");
    ASSERT_TRUE(save_package(path, document_mime, sample_manifest(), {}, {}));
    for (uint64_t c = next; c < next + 3; ++c) EXPECT_EQ(slurp(s / temporary_name("book.wbkq", c)), "someone's");

    // The file keeps its permission bits.
    ::chmod(path.c_str(), 0640);
    // The save goes through a temporary file, which would bring its own mode along unless the old
    // one is carried over. 0640 differs from the 0644 that a new file gets under the common umask
    // 022, so a lost mode is noticed.
    ASSERT_TRUE(save_package(path, document_mime, sample_manifest(), sample_parts(), {}));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permission bits with setuid, setgid and
    // sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A symlink is written through and stays a symlink.
    std::filesystem::create_directory(s / "real");
    spit(s / "real/book.wbkq", "old");
    // The link's target is relative and is resolved from the link's own folder, not from the
    // working directory of the test.
    std::filesystem::create_symlink("real/book.wbkq", s / "link.wbkq");
    ASSERT_TRUE(save_package(s / "link.wbkq", document_mime, sample_manifest(), sample_parts(), {}));
    EXPECT_TRUE(std::filesystem::is_symlink(s / "link.wbkq"));
    // Opened by its real path, to show that the new contents arrived in the linked file and not in
    // a new file at the link's place.
    auto through = open_package(s / "real/book.wbkq", false);
    ASSERT_TRUE(through) << through.message();
    EXPECT_EQ(through->parts, sample_parts());
}

TEST(Package, DamagedContainersOpenWithANoteOrFail) {
    scratch s;
    std::string good = s / "good.wbkq";
    ASSERT_TRUE(save_package(good, document_mime, sample_manifest(), sample_parts(), sample_assets()));
    std::string bytes = slurp(good);

    // Truncated anywhere: a failure sentence, never a crash.
    for (size_t cut : {size_t(0), size_t(10), bytes.size() / 2, bytes.size() - 1}) {
        std::string p = s / ("cut" + std::to_string(cut));
        spit(p, bytes.substr(0, cut));
        auto opened = open_package(p, false);
        ASSERT_FALSE(opened) << cut;
        EXPECT_TRUE(opened.message().starts_with("not a document: ")) << opened.message();
    }
    // A flipped byte in the packed data: the part is named.
    {
        std::string flipped = bytes;
        // The first hit is the name in the local header, because the directory, which repeats it,
        // comes after all the entries. The name has 13 bytes, so 40 bytes from its start is 27
        // bytes past its end, within the packed data.
        size_t at = flipped.find("manifest.json") + 40;
        // XOR with a value other than zero changes the byte whatever it held, so the damage does
        // not depend on what the packer wrote.
        flipped[at] = char(flipped[at] ^ 0x55);
        std::string p = s / "flipped";
        spit(p, flipped);
        auto opened = open_package(p, false);
        ASSERT_FALSE(opened);
        EXPECT_TRUE(opened.message().starts_with("manifest.json could not be read: ")) << opened.message();
    }

    struct row {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;
        Json manifest;
        // Empty when the container should open without a manifest error; otherwise the start of
        // the expected message, as the rest comes from the parser.
        std::optional<std::string> error_start;
    };
    // A foreign or absent mimetype does not stop a package from opening. A damaged manifest gives
    // an empty object and an error, and the parts stay available; an absent manifest gives the
    // same empty object but no error. A bad byte inside a manifest string is replaced by U+FFFD,
    // the bytes EF BF BD, and is not reported.
    const row rows[] = {
        {"another application's mimetype", {{"mimetype", "application/other"}, {"manifest.json", "{\"a\":1}"}},
         Json::parse("{\"a\":1}"), std::nullopt},
        {"bad manifest", {{"mimetype", document_mime}, {"manifest.json", "{\"a\":"}, {"data/cells.json", "{}"}},
         Json::object(), "manifest.json is damaged: "},
        {"no manifest", {{"mimetype", document_mime}, {"data/cells.json", "{}"}}, Json::object(), std::nullopt},
        {"no mimetype, bad UTF-8 manifest", {{"manifest.json", "{\"t\":\"\xff\"}"}},
         Json::parse("{\"t\":\"\xef\xbf\xbd\"}"), std::nullopt},
    };
    for (const auto& r : rows) {
        std::string p = s / "shape.wbkq";
        write_zip(p, r.entries);
        auto opened = open_package(p, false);
        ASSERT_TRUE(opened) << r.what << ": " << opened.message();
        EXPECT_EQ(opened->manifest, r.manifest) << r.what;
        EXPECT_EQ(opened->manifest_error.has_value(), r.error_start.has_value()) << r.what;
        if (r.error_start) {
            EXPECT_TRUE(opened->manifest_error->starts_with(*r.error_start)) << *opened->manifest_error;
            // The JSON library starts its messages with a tag of this form; it must not show
            // through to the user.
            EXPECT_EQ(opened->manifest_error->find("[json.exception"), std::string::npos);
        }
        // mimetype belongs to the container and must not come back as a part, or the next save
        // would refuse it as a reserved name.
        EXPECT_FALSE(opened->parts.count("mimetype"));
    }

    // Names that could reach outside a folder are refused.
    std::string evil = s / "evil.wbkq";
    write_zip(evil, {{"mimetype", document_mime}, {"../../x.txt", "x"}});
    auto opened = open_package(evil, false);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.message(), "not a document: it holds a part whose name is not usable (../../x.txt)");

    // Too many parts is no size question: no "too large: ".
    std::vector<std::pair<std::string, std::string>> many;
    // No mimetype or manifest is added here, so the count in the message is exactly the number of
    // entries written.
    for (int i = 0; i < 20001; ++i) many.push_back({"p" + std::to_string(i), ""});
    write_zip(s / "many.wbkq", many);
    // The second argument lets a package over the normal size limits open anyway. Passing true
    // shows that the limit on the number of parts holds regardless.
    auto crowded = open_package(s / "many.wbkq", true);
    ASSERT_FALSE(crowded);
    EXPECT_EQ(crowded.message(), "not a document: The file has 20001 parts; the most it may have is 20000.");

    // A directory that declares 1 MiB for a part of 129 MiB: read under the cap, then refused.
    // Opened anyway as well: the data stops where its directory size ends,
    // not at the wider limits.
    for (bool large : {false, true}) {
        auto lying = open_package(std::string(QIRO_ZIP_FIXTURES) + "/lying_size.xlsx", large);
        ASSERT_FALSE(lying);
        EXPECT_EQ(lying.message(), "xl/worksheets/sheet1.xml could not be read: its size is not the one its directory gives");
    }

    auto missing = open_package(s / "nothing-here.wbkq", false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.message(), "cannot open " + (s / "nothing-here.wbkq") + ": No such file or directory");
}

TEST(Package, StronglyCompressiblePartsAreStoredSoTheyOpenAgain) {
    scratch s;
    std::string path = s / "zeros.wbkq";
    // Spaces deflate about a thousandfold, close to the most the format can do, so 8 MiB would
    // shrink to some kilobytes. The 4096 letters also shrink well but are small, and show that the
    // switch to storing is not made for every repetitive part.
    named_texts parts = {{"data/cells.json", std::string(8u << 20, ' ')}, {"small.txt", std::string(4096, 'a')}};
    ASSERT_TRUE(save_package(path, document_mime, sample_manifest(), parts, {}));
    auto pkg = qiro::zip::package::open_file(path);
    ASSERT_TRUE(pkg);
    // Method 0 is stored and 8 is deflate. Both forms have to give the same text back through
    // open_package below.
    EXPECT_EQ(pkg->entries()[*pkg->find("data/cells.json")].method, 0);
    EXPECT_EQ(pkg->entries()[*pkg->find("small.txt")].method, 8);  // under the ratio floor
    auto opened = open_package(path, false);
    ASSERT_TRUE(opened) << opened.message();
    EXPECT_EQ(opened->parts, parts);
}

TEST(Package, MimeTypesAndTextEntries) {
    // The type follows the extension of the last path component, in any case of letters. A leading
    // dot starts no extension, so ".png" has none, and neither does a dot in a folder name. A name
    // that is not valid UTF-8 gets the general type even when it ends in ".png".
    const std::pair<const char*, const char*> types[] = {
        {"a.png", "image/png"}, {"A.PNG", "image/png"}, {"x/y.JpEg", "image/jpeg"}, {"a.jpg", "image/jpeg"},
        {"a.gif", "image/gif"}, {"a.webp", "image/webp"}, {"a.svg", "image/svg+xml"},
        {"f.woff2", "font/woff2"}, {"f.woff", "font/woff"}, {"f.ttf", "font/ttf"}, {"f.otf", "font/otf"},
        {"s.mp3", "audio/mpeg"}, {"v.mp4", "video/mp4"}, {"a.bin", "application/octet-stream"},
        {".png", "application/octet-stream"}, {"dir.png/file", "application/octet-stream"},
        {"noext", "application/octet-stream"}, {"bad\xff.png", "application/octet-stream"},
    };
    for (const auto& [name, type] : types) EXPECT_EQ(part_mime_type(name), type) << name;
    // The extension alone does not decide: "content/sheet-1.html" is text, but "assets/a.json" is
    // not, because of its folder. This decides whether an entry opens as a plain string in parts
    // or as a data URL in assets. "dir/.json" has no extension, by the same rule as ".png" above.
    const std::pair<const char*, bool> texts[] = {
        {"data/cells.json", true}, {"content/sheet-1.html", true}, {"x.HTM", true}, {"a.js", true},
        {"a.css", true}, {"a.txt", true}, {"top.svg", true}, {"assets/pic.svg", false},
        {"assets/a.json", false}, {"xlsx/xl/vbaProject.bin", false}, {"xlsx/xl/workbook.xml", false},
        {"dir/.json", false},
    };
    for (const auto& [name, text] : texts) EXPECT_EQ(is_text_entry(name), text) << name;
}

TEST(Package, SaveDocumentStampsTheManifest) {
    scratch s;
    std::string path = s / "book.wbkq";
    auto saved = save_document(path, document_mime, sample_manifest(), sample_parts(), {},
                               "QiroOffice Sheet 0.8.0", "Ann");
    ASSERT_TRUE(saved) << saved.message();
    auto reply = open_document(path, false);
    ASSERT_TRUE(reply) << reply.message();
    EXPECT_EQ((*reply)["manifest"]["generator"], "QiroOffice Sheet 0.8.0");
    // "at" repeats the manifest's own "modified" value, which is "m" in the sample, and "by" is
    // the last argument of the save. No clock is read for it, so the expected value can be fixed.
    EXPECT_EQ((*reply)["manifest"]["lastSaved"], Json::parse(R"({"at":"m","by":"Ann"})"));
    EXPECT_EQ((*reply)["path"], path);
}

// kill -9 at random moments of a large save: the file that was there stays
// whole and opens, holding exactly one round's contents.
TEST(PackageKill, AKilledSaveLeavesTheOldFileWholeAndOpenable) {
    scratch s;
    const std::string path = s / "big.wbkq";
    // Passed to the saver as text. It has to agree with the 8u << 20 used to compute the expected
    // cells below.
    const std::string megabytes = "8";
    // Starts the saver and returns its process id without waiting. The child replaces itself with
    // exec at once, so it runs nothing of the test; should exec fail, _exit(127) leaves without
    // running the test program's exit handlers, and the status differs from 0.
    auto run = [&](const char* mode) {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(QIRO_KILL_SAVER, QIRO_KILL_SAVER, path.c_str(), megabytes.c_str(), mode, nullptr);
            ::_exit(127);
        }
        return pid;
    };
    int status = 0;
    // One save runs to its end first, so that a whole file is there before the first kill.
    pid_t first = run("once");
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The fixed seed repeats the same waits on each run, but where in a save a kill lands still
    // depends on the machine.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> wait_ms(0, 1000);
    std::set<uint64_t> rounds_seen;
    for (int attempt = 0; attempt < 8; ++attempt) {
        pid_t pid = run("loop");
        ::usleep(static_cast<useconds_t>(wait_ms(random)) * 1000);
        ::kill(pid, SIGKILL);
        // Waiting collects the killed process and makes sure it has ended, so nothing replaces the
        // file while it is being opened.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);

        auto opened = open_package(path, false);
        ASSERT_TRUE(opened) << "after kill " << attempt << ": " << opened.message();
        // The round number in the manifest is the key to the other checks: cells and blob are
        // computed again from it, so a file mixing two rounds fails. Without a number, 999999
        // stands in and shows up in the failure.
        uint64_t round = opened->manifest.value("round", uint64_t(999999));
        rounds_seen.insert(round);
        EXPECT_EQ(opened->parts["data/cells.json"], kill_rounds::cells(round, 8u << 20)) << round;
        EXPECT_EQ(opened->assets["media/blob.bin"],
                  "data:application/octet-stream;base64," + base64_encode(kill_rounds::blob(round)));
    }
    std::string seen;
    for (uint64_t r : rounds_seen) seen += std::to_string(r) + " ";
    // Which rounds were hit depends on timing, so they are recorded in the test report and not
    // asserted.
    RecordProperty("rounds_seen", seen);
    // Temporary files of the killed saves may stay; the next save still succeeds.
    pid_t last = run("once");
    ASSERT_EQ(::waitpid(last, &status, 0), last);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(open_package(path, false));
}

// A large part is packed in pieces side by side: whatever its size against
// the pieces, it reads back whole, with its size and check, and packs about
// as tightly as one pass over it.
TEST(ZipWriter, ALargePartPackedInPiecesReadsBackWholeAndAsTight) {
    // The seed makes the texts the same on each run. rows_of draws from this one generator, so the
    // cases get different numbers and adding a case changes the texts after it.
    std::mt19937 rng(7);
    auto rows_of = [&](size_t size) {
        std::string t = "<sheetData>";
        for (size_t r = 0; t.size() < size; ++r) {
            t += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
                 std::to_string(rng() % 100000) + "</v></c>";
            if (r % 97 == 0)
                for (int i = 0; i < 40; ++i) t.push_back(static_cast<char>(rng() & 0xFF));  // a stretch that packs badly
            t += "</row>";
        }
        // Cuts to the exact size, even in the middle of a tag, which does no harm because the
        // packer sees only bytes. The exact size is what puts a case on one side of a limit or the
        // other.
        t.resize(size);
        return t;
    };
    const size_t piece = size_t(1) << 21;
    struct Case {
        const char* what;
        size_t size;
    };
    // A piece is 2 MiB and packing in pieces starts at 4 MiB. 4194303 bytes stay below that;
    // 4194304 make two full pieces; 4 * piece + 1 leaves a fifth piece of one byte; 9 * piece +
    // 12345 ends in a tenth, partly filled one.
    const Case cases[] = {
        {"just under the size packed in pieces", (size_t(4) << 20) - 1},
        {"whole pieces", size_t(4) << 20},
        {"a last piece of one byte", 4 * piece + 1},
        {"many pieces", 9 * piece + 12345},
    };
    for (const Case& c : cases) {
        std::string text = rows_of(c.size);
        std::vector<uint8_t> bytes;
        memory_sink sink(bytes);
        zip_writer zip(sink);
        ASSERT_TRUE(zip.add_stored("mimetype", "x"));
        ASSERT_TRUE(zip.add_deflated("big.xml", text)) << c.what;
        // One pass through the streaming writer, for the size to compare.
        ASSERT_TRUE(zip.add_deflated("one.xml", [&](const emit_fn& emit) {
            emit(text);
            return std::string();
        }));
        // A small entry after the large ones: it reads back only if the offsets and sizes recorded
        // before it are right.
        ASSERT_TRUE(zip.add_deflated("small.xml", "<a/>"));
        ASSERT_TRUE(zip.finish());
        auto pkg = qiro::zip::package::open_bytes(bytes);
        ASSERT_TRUE(pkg) << c.what;
        std::map<std::string, uint64_t> packed;
        for (const auto& e : pkg->entries()) {
            // Unpacks the entry's own bytes with inflate_whole, against the size and check
            // recorded for it, instead of going through read_part.
            raw_entry raw = raw_entry_of(bytes, e);
            std::string out(raw.unpacked, '\0');
            ASSERT_EQ(raw.method, e.name == "mimetype" ? 0 : 8) << c.what << " " << e.name;
            if (raw.method == 8) {
                EXPECT_TRUE(inflate_whole({reinterpret_cast<const uint8_t*>(raw.data.data()), raw.data.size()}, out, raw.crc))
                    << c.what << " " << e.name;
            }
            if (e.name == "big.xml" || e.name == "one.xml") EXPECT_EQ(out, text) << c.what << " " << e.name;
            packed[e.name] = raw.packed;
        }
        ASSERT_EQ(packed.size(), 4u) << c.what;
        // Allows the pieces 2 percent more than one pass: if one pass takes 1000000 bytes, the
        // pieces may take up to 1020000. A small loss at the joins is expected, a larger one means
        // the pieces have stopped sharing context or carry too much overhead.
        EXPECT_LE(packed["big.xml"], packed["one.xml"] + packed["one.xml"] / 50) << c.what;
    }
}

// A part handed over in pieces is the entry its joined text makes, byte for
// byte, whether it is held whole (small) or packed as it comes, wherever the
// hand-overs fall against the packed pieces and the batches.
TEST(ZipWriter, APartGivenInPiecesIsWrittenAsItsJoinedText) {
    std::mt19937 rng(11);
    auto rows_of = [&](size_t size) {
        std::string t;
        for (size_t r = 0; t.size() < size; ++r) {
            t += "<row r=\"" + std::to_string(r) + "\"><c r=\"B" + std::to_string(r) + "\"><v>" +
                 std::to_string(rng() % 1000000) + "</v></c></row>";
            if (r % 211 == 0)
                for (int i = 0; i < 30; ++i) t.push_back(static_cast<char>(rng() & 0xFF));
        }
        t.resize(size);
        return t;
    };
    const size_t piece = size_t(1) << 21;
    // Sizes on both sides of the 4 MiB limit, on whole multiples of a piece and just past them,
    // plus the empty text and one far below the limit.
    const size_t sizes[] = {0, 5000, (size_t(4) << 20) - 1, size_t(4) << 20, 4 * piece, 4 * piece + 1,
                            5 * piece + 77, 8 * piece, 13 * piece + 4321};
    // 4097 and 1 MiB + 7 drift against the 2 MiB pieces, one piece matches them exactly, 3 * piece
    // + 1 spans several at once, and SIZE_MAX hands over the whole text in one go.
    const size_t hand_overs[] = {4097, (size_t(1) << 20) + 7, piece, 3 * piece + 1, SIZE_MAX};
    // Builds the same archive around whatever add writes, so whole archives can be compared. The
    // entry after it brings its offset into the comparison as well.
    auto archive = [](const std::function<void(zip_writer&)>& add) {
        std::vector<uint8_t> bytes;
        memory_sink sink(bytes);
        zip_writer zip(sink);
        EXPECT_TRUE(zip.add_stored("mimetype", "x"));
        add(zip);
        EXPECT_TRUE(zip.add_deflated("after.xml", "<a/>"));
        EXPECT_TRUE(zip.finish());
        return bytes;
    };
    for (size_t size : sizes) {
        std::string text = rows_of(size);
        auto joined = archive([&](zip_writer& zip) { EXPECT_TRUE(zip.add_deflated("xl/sheet.xml", text)); });
        for (size_t step : hand_overs) {
            auto given = archive([&](zip_writer& zip) {
                EXPECT_TRUE(zip.add_deflated_pieces("xl/sheet.xml", [&](const emit_fn& emit) {
                    if (!emit({})) return std::string("stopped");  // an empty hand-over is nothing
                    // With a step of SIZE_MAX the first pass takes the whole text, since substr
                    // stops at the end, and the index then lies past any size, so the loop ends.
                    // For an empty text the loop does not run and the entry comes from the empty
                    // hand-over alone.
                    for (size_t at = 0; at < text.size(); at += step)
                        if (!emit(std::string_view(text).substr(at, step))) return std::string("stopped");
                    return std::string();
                }));
            });
            EXPECT_TRUE(given == joined) << "size " << size << ", hand-overs of " << step;
        }
    }
    // The producer's failure is the entry's.
    std::vector<uint8_t> bytes;
    memory_sink sink(bytes);
    zip_writer zip(sink);
    // At 40 MiB the part is far over the size that is held whole, so packing is under way by the
    // time the producer reports its failure.
    std::string big = rows_of(20 * piece);
    auto s = zip.add_deflated_pieces("xl/sheet.xml", [&](const emit_fn& emit) {
        emit(big);
        return std::string("the cells ran out");
    });
    ASSERT_FALSE(s);
    // A producer returns an empty string for success and otherwise its message, which reaches the
    // caller unchanged.
    EXPECT_EQ(s.message(), "the cells ran out");
}
