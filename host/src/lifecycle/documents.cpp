// open_document, save_document and export_xlsx: whole workbooks between the
// page and the disk, with the recent list and the dialog folder kept.
#include <malloc.h>

#include <optional>

#include <container/stamp.h>
#include <exchange/book.h>
#include <exchange/records.h>
#include <xlsx_export/write_workbook.h>

#include "lib/dispatch.h"
#include "lifecycle/dialog_rules.h"
#include "lifecycle/document_identity.h"
#include "lifecycle/lifecycle_commands.h"
#include "lifecycle/path_text.h"
#include "lifecycle/watched_write.h"
#include "recent/recent_store.h"

namespace host {

namespace {

constexpr const char* kApp = "qirosheet";
constexpr const char* kProduct = "QiroSheet";

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string::npos; }

}  // namespace

std::string own_title(const Json& manifest, const std::string& path) {
    if (manifest.is_object()) {
        auto it = manifest.find("title");
        if (it != manifest.end() && it->is_string() && !blank(it->get<std::string>()))
            return it->get<std::string>();
    }
    return lossy_text(file_name(path).value_or(path));
}

std::string excel_title(const std::string& path) { return lossy_text(file_stem(path).value_or(path)); }

void open_document(Call call, Reply reply) {
    std::string path = call.text("path");
    if (!is_allowed(call.allowed(), path)) return reply(Answer::fail(not_chosen(path)));
    // Before the reading, so a damaged file still moves the next dialog there.
    if (!in_conversion()) remember_last_folder(path);
    bool large = call.opt_boolean("large").value_or(false);
    call.runtime().blocking([path, large, reply] {
        try {
            auto opened = qiro::container::open_document(path, large);
            if (!opened) return reply(Answer::fail(opened.message()));
            if (!in_conversion()) {
                auto m = opened->find("manifest");
                (void)add_recent(kApp, path, own_title(m != opened->end() ? *m : Json(), path));
            }
            reply(Answer::value(*opened));
        } catch (const std::exception& e) {
            reply(Answer::fail(std::string("the workbook could not be read: ") + e.what()));
        }
    });
}

Answer save_document(Call& call) {
    const std::string& path = call.text("path");
    if (!is_allowed(call.allowed(), path)) return Answer::fail(not_chosen(path));
    DocumentIdentity id = document_identity(kProduct);
    const Json& manifest = call.value("manifest");
    std::optional<std::string_view> author;
    if (id.author) author = *id.author;
    auto saved = hold_and_write(call.watch(), path, [&] {
        return qiro::container::save_document(path, call.text("mime"), manifest, call.text_map("parts"),
                                              call.text_map("assets"), id.application, author);
    });
    if (!saved) return Answer::fail(saved.message());
    if (!in_conversion()) {
        remember_last_folder(path);
        // The stamp leaves the title as the page sent it.
        (void)add_recent(kApp, path, own_title(manifest, path));
    }
    return Answer::value(path);
}

namespace {

// The book of export_xlsx, from the call or sent ahead: `uploads` maps
// "book" to the tokens of the parts of an arguments' object holding it,
// read by the same strict reader as a book in the call. Every named upload
// is taken, so none stays behind a refused call.
struct BookRead {
    std::optional<exchange::XlsxOut> book;
    std::string failure;
};
BookRead failed(std::string why) { return BookRead{std::nullopt, std::move(why)}; }

BookRead export_book(Call& call) {
    const char* command = "export_xlsx";
    bool in_call = call.has_arg("book");
    if (!call.has_arg("uploads")) {
        if (!in_call) return failed(invalid_args("book", command, missing_key(command, "book")));
        return BookRead{call.take_record<exchange::XlsxOut>("book"), {}};
    }
    const char* shape = "invalid args `uploads` for command `export_xlsx`: expected an object of token lists";
    const Json& uploads = call.value("uploads");
    if (!uploads.is_object() || !call.has_uploads()) return failed(shape);
    std::string failure;
    std::string text;
    std::vector<exchange::RunAt> ahead;
    bool sent = false;
    for (const auto& [key, tokens] : uploads.items()) {
        bool good = false;
        auto taken = call.take_uploads(tokens, good);
        if (!failure.empty()) continue;
        if (!good || key != "book") failure = shape;
        else if (!taken.failure.empty()) failure = taken.failure;
        else {
            sent = true;
            text = std::move(taken.text);
            ahead = std::move(taken.ahead);
        }
    }
    if (!failure.empty()) return failed(failure);
    if (!sent) return failed(invalid_args("book", command, missing_key(command, "book")));
    if (in_call) return failed("export_xlsx takes the book either in the call or sent ahead, not both");
    // A big sheet's cells are kept packed until they are written.
    auto book = exchange::read_export_book(text, "book", "export_xlsx", qiro::xlsx_export::streamed_sheet_cells, &ahead);
    if (!book) return failed(book.err().message);
    return BookRead{std::move(book.value()), {}};
}

}  // namespace

Answer export_xlsx(Call& call) {
    // The texts sent ahead are taken first: a refused call leaves none behind.
    auto read = export_book(call);
    const std::string& path = call.text("path");
    if (!is_allowed(call.allowed(), path)) return Answer::fail(not_chosen(path));
    if (!read.book) return Answer::fail(read.failure);
    exchange::XlsxOut book = std::move(*read.book);
    // The parts sent ahead and the book's text are gone; what they held
    // goes back before the writing, which would otherwise stand on top.
    malloc_trim(0);
    DocumentIdentity id = document_identity(kProduct);
    book.application = id.application;
    book.saved_by = id.author.value_or("");
    // What the book reader and the restore of kept parts left out, which the
    // page adds to its note of the save.
    std::vector<std::string> left_out = book.dropped;
    auto written = hold_and_write(call.watch(), path, [&] {
        return qiro::xlsx_export::write_workbook_xlsx(path, std::move(book), &left_out);
    });
    if (!written) return Answer::fail(written.message());
    // An export never moves the remembered folder.
    if (call.opt_boolean("remember").value_or(false) && !in_conversion())
        (void)add_recent(kApp, path, excel_title(path));
    if (left_out.empty()) return Answer::null();
    Json sentences = Json::array();
    for (const auto& s : left_out) sentences.push_back(lossy_text(s));
    return Answer::value(sentences);
}

Answer choose_recent(Call& call) {
    const std::string& path = call.text("path");
    for (const auto& row : recent_for_window(list_recent()))
        if (row.path == path) {
            allow_path(call.allowed(), path);
            return Answer::null();
        }
    return Answer::fail(not_chosen(path));
}

}  // namespace host
