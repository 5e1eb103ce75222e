// An xlsx or xlsm workbook: the workbook part's sheet list and date system,
// the shared strings and the date kinds of the cell formats are read when it
// opens; each sheet part is streamed when asked for.

#include "kinds.h"
#include "text_util.h"
#include "xlsx_parts.h"
#include "xml/attributes.h"

namespace qiro::sheetread::detail {

namespace {

// Used for the two kinds of part that are parsed straight from a package reader, the shared
// strings and the worksheets. The workbook and styles parts are loaded whole first and tokenized
// from memory.
constexpr xml::options stream_options{65536, 64u << 20, 10000, 64u << 10};

// load() has to succeed before the other calls are of use: ctx_.strings is null until load_strings
// runs, and both strings_have_run_settings and read_sheet depend on it.
class xlsx_workbook : public workbook {
  public:
    xlsx_workbook(zip::package pkg, read_options opts) : pkg_(std::move(pkg)), opts_(opts) {}

    file_format format() const override { return file_format::xlsx; }
    const std::vector<std::string>& sheet_names() const override { return names_; }
    bool date1904() const override { return date1904_; }
    bool strings_have_run_settings() const override { return ctx_.strings->run_settings(); }
    result<sheet> read_sheet(size_t index) override;

    result<bool> load();

  private:
    void load_styles(const std::vector<relationship>& rels);
    void load_strings(const std::vector<relationship>& rels);

    zip::package pkg_;
    read_options opts_;
    std::vector<std::string> names_;
    // Runs parallel to names_, so one index picks both a sheet's name and its part; push to both
    // or to neither.
    std::vector<std::string> parts_;  // "" when the sheet's relationship names no part
    bool date1904_ = false;
    xlsx_context ctx_;
};

// Fails when the workbook part is missing, unreadable, damaged or of the xlsb kind. Trouble with
// the styles or the shared strings does not fail it: the former is dropped and the latter is kept
// in ctx_ for read_sheet to meet.
result<bool> xlsx_workbook::load() {
    std::string book = workbook_part(pkg_, "xl/workbook.xml", opts_);
    if (book.size() >= 4 && book.compare(book.size() - 4, 4, ".bin") == 0) {
        return error{book, "it is an xlsb workbook, not an xlsx one"};
    }
    if (book.empty()) {
        if (locate_part(pkg_, "xl/workbook.bin")) {
            return error{"xl/workbook.bin", "it is an xlsb workbook, not an xlsx one"};
        }
        return error{"xl/workbook.xml", "the package holds no workbook part (xl/workbook.xml)"};
    }
    auto bytes = read_small_part(pkg_, book, opts_);
    if (!bytes) return bytes.error();
    auto rels = read_relationships(pkg_, book, opts_);

    xml::tokenizer tok(*bytes);
    xml::event ev;
    while (tok.next(ev) && ev.kind != xml::kind::end) {
        if (ev.kind != xml::kind::start_tag && ev.kind != xml::kind::empty_tag) continue;
        std::string_view name = xml::local_name(ev.name);
        if (name == "workbookPr") {
            auto v = xml::attr_raw(ev.body, "date1904");
            date1904_ = v && (*v == "1" || *v == "true");
        } else if (name == "sheet") {
            auto sheet_name = xml::attr_value(ev.body, "name");
            auto id = xml::attr_value(ev.body, "id");
            if (!sheet_name) continue;
            std::string part;
            bool cells = true;
            // The first relationship with the sheet's id decides. With no match, cells stays true
            // and part stays empty, so the sheet is still listed and read_sheet reports the
            // missing part.
            for (const relationship& r : rels) {
                if (!id || r.id != *id) continue;
                cells = holds_cells(r.type);
                part = r.target;
                break;
            }
            // A sheet that holds no cells is left out of both lists, so indexes count the listed
            // sheets: if the second of three is skipped, the third has index 1.
            if (!cells) continue;
            make_utf8(*sheet_name);
            names_.push_back(std::move(*sheet_name));
            parts_.push_back(std::move(part));
        }
    }
    // The loop also stops when the tokenizer fails, so damage has to be told apart from a normal
    // end here.
    if (tok.last_error().code != xml::error_code::none) {
        return error{book, damaged(book, tok.last_error())};
    }
    load_styles(rels);
    load_strings(rels);
    return true;
}

// Styles are optional: if the part is missing or unreadable, cell_dates stays empty and add_value
// stores numeric cells as plain numbers.
void xlsx_workbook::load_styles(const std::vector<relationship>& rels) {
    std::optional<std::string> part;
    for (const relationship& r : rels) {
        // The last styles relationship wins. If its target cannot be located, part is empty again
        // and the usual path is tried.
        if (type_is(r.type, "styles")) part = locate_part(pkg_, r.target);
    }
    if (!part) part = locate_part(pkg_, "xl/styles.xml");
    if (!part) return;
    auto bytes = read_small_part(pkg_, *part, opts_);
    if (!bytes) return;
    xml::tokenizer tok(*bytes);
    ctx_.cell_dates = read_cell_dates(tok);
}

void xlsx_workbook::load_strings(const std::vector<relationship>& rels) {
    // An empty table goes in first so that the pointer is non-null on each early return below.
    ctx_.strings = std::make_shared<text_table>();
    ctx_.max_cells = opts_.max_cells;
    std::optional<std::string> part;
    for (const relationship& r : rels) {
        if (type_is(r.type, "sharedStrings")) part = locate_part(pkg_, r.target);
    }
    if (!part) part = locate_part(pkg_, "xl/sharedStrings.xml");
    if (!part) return;
    auto index = pkg_.find(*part);
    auto reader = pkg_.open_part(*index, zip::part_size_limit(opts_.limits, *part));
    if (!reader) {
        // Kept instead of returned, so a workbook still opens when its strings are unreadable. A
        // sheet fails on it once one of its cells refers to a shared string by a valid count.
        ctx_.strings_failure = *part + " cannot be read: " + reader.error().message;
        return;
    }
    xml::tokenizer tok(**reader, stream_options);
    auto table = read_shared_strings(tok, *part);
    if (!table) {
        ctx_.strings_failure = table.error().reason;
        return;
    }
    ctx_.strings = std::move(table).value();
}

// Opens and parses the part anew on each call and keeps no sheet, so a repeated call repeats the
// work. What carries over from load() is ctx_, which the sheet reader takes by const reference.
result<sheet> xlsx_workbook::read_sheet(size_t index) {
    if (index >= parts_.size()) return error{"", "the workbook has no such sheet"};
    const std::string& part = parts_[index];
    auto key = part.empty() ? std::nullopt : locate_part(pkg_, part);
    if (!key) {
        return error{part, part.empty() ? "the workbook names no part for it"
                                        : "its part " + part + " is not in the file"};
    }
    auto reader = pkg_.open_part(*pkg_.find(*key), zip::part_size_limit(opts_.limits, *key));
    if (!reader) return error{*key, *key + " cannot be read: " + reader.error().message};
    xml::tokenizer tok(**reader, stream_options);
    return read_xlsx_sheet(tok, *key, ctx_);
}

}  // namespace

result<std::unique_ptr<workbook>> open_xlsx(zip::package pkg, const read_options& opts) {
    auto book = std::make_unique<xlsx_workbook>(std::move(pkg), opts);
    auto loaded = book->load();
    if (!loaded) return loaded.error();
    return std::unique_ptr<workbook>(std::move(book));
}

}  // namespace qiro::sheetread::detail
