#include "xlsx_import/import_workbook.h"

#include <chrono>
#include <future>
#include <new>
#include <stdexcept>
#include <system_error>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "exchange/reply.h"
#include "import_state/part_ops.h"
#include "import_state/precheck.h"
#include "import_state/running_import.h"
#include "sheetread/workbook.h"
#include "xlsx_import/cell_conversion.h"
#include "xlsx_import/lay_sheet.h"
#include "xlsx_import/package_reader.h"
#include "xlsx_package/package_parts.h"

namespace qiro::xlsx_import {

namespace {

constexpr const char* cancelled = "cancelled";

exchange::LossItem loss(std::string what, uint64_t count) {
    return {std::move(what), uint32_t(std::min<uint64_t>(count, UINT32_MAX)), "", false};
}

// The reply's size once its sheets are known: the envelope counted with no
// sheets, plus each sheet and the commas between them.
uint64_t reply_size(exchange::XlsxOut& book, uint64_t sheets_bytes) {
    std::vector<exchange::XlsxSheet> sheets = std::move(book.sheets);
    book.sheets.clear();
    uint64_t envelope = exchange::count_reply(book);
    book.sheets = std::move(sheets);
    return envelope + sheets_bytes + (book.sheets.empty() ? 0 : book.sheets.size() - 1);
}

// The pre-check and then the formatting, read on a thread of its own while
// the cells are read on the import's: each reads the file through packages
// of its own. The formatting waits to be told whether the shared strings
// hold runs; the destructor tells it there is nothing to read when nobody
// did, and waits for the thread. When no thread can be started, both are
// read on the import's thread, the pre-check first, as they would in turn.
class book_helper {
  public:
    explicit book_helper(std::string path) : path_(std::move(path)) {
        try {
            thread_ = std::thread([this] { work(); });
        } catch (const std::system_error&) {
            inline_ = true;
            check();
        }
    }
    ~book_helper() {
        if (!told_) tell(std::nullopt);
        if (thread_.joinable()) thread_.join();
    }
    book_helper(const book_helper&) = delete;
    book_helper& operator=(const book_helper&) = delete;

    // None: there is no formatting to read (not an Excel package).
    void tell(std::optional<bool> rich_strings) {
        told_ = true;
        told_rich_.set_value(rich_strings);
        if (inline_ && passed_) read_formatting();
    }
    // The pre-check's refusal, once it has finished.
    std::optional<std::string> refusal() {
        if (checked_.valid()) refusal_ = checked_.get();
        return refusal_;
    }
    bool formatting_ready() const {
        return formatted_.valid() && formatted_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    std::optional<PackageOut> formatting() { return formatted_.get(); }

  private:
    void work() {
        if (check()) read_formatting();
    }
    // False when refused or out of memory: nothing more is read.
    bool check() {
        std::optional<std::string> verdict;
        try {
            verdict = import::package_precheck(path_);
        } catch (...) {
            // Out of memory: both answers carry it.
            check_.set_exception(std::current_exception());
            format_.set_exception(std::current_exception());
            return false;
        }
        check_.set_value(verdict);
        if (verdict) format_.set_value(std::nullopt);
        passed_ = !verdict;
        return passed_;
    }
    void read_formatting() {
        try {
            std::optional<PackageOut> out;
            if (auto rich = rich_future_.get()) {
                package_options popts;
                popts.rich_strings = *rich;
                if (auto got = package_reader(path_, popts)) out = std::move(got).value();
            }
            format_.set_value(std::move(out));
        } catch (...) {
            format_.set_exception(std::current_exception());
        }
    }

    std::string path_;
    std::promise<std::optional<std::string>> check_;
    std::promise<std::optional<PackageOut>> format_;
    std::promise<std::optional<bool>> told_rich_;
    std::future<std::optional<std::string>> checked_ = check_.get_future();
    std::future<std::optional<PackageOut>> formatted_ = format_.get_future();
    std::future<std::optional<bool>> rich_future_ = told_rich_.get_future();
    std::optional<std::string> refusal_;
    bool told_ = false;
    bool inline_ = false;
    bool passed_ = false;
    std::thread thread_;
};

// With `texts`, each sheet is written to its reply text as soon as it is
// read and its cells let go: the writing measures the text, so the sheet is
// not counted first, and no sheet's cells wait for the others'.
result<exchange::XlsxOut> read_book(const std::string& path, uint64_t limit, uint64_t* size,
                                    std::vector<std::string>* texts, std::string& reading,
                                    book_helper& helper) {
    import::set_import_stage("Reading the cells");
    sheetread::read_options opts;
    opts.limits = import::import_limits();
    opts.max_cells = import::most_sheet_cells;
    auto opened = sheetread::open_workbook(path, opts);
    if (!opened) return fail(path + " could not be read as a workbook: " + opened.error().reason);
    sheetread::workbook& reader = *opened.value();
    bool formatting_owed = xlsx::open_xlsx_file(path);
    helper.tell(formatting_owed ? std::optional<bool>(reader.strings_have_run_settings()) : std::nullopt);

    std::optional<PackageOut> pkg;
    auto take_formatting = [&] {
        if (!formatting_owed) return;
        formatting_owed = false;
        if (!helper.formatting_ready()) {
            import::set_import_stage("Reading the formatting");
            reading = "reading its formatting";
        }
        pkg = helper.formatting();
    };

    double base = date_base_1900;
    uint32_t kept_links = 0;
    auto settle_formatting = [&] {
        take_formatting();
        // A kind read for its values only has no package record: its own
        // workbook record says which day its dates count from.
        base = (pkg ? pkg->date1904 : reader.date1904()) ? date_base_1904 : date_base_1900;
        if (pkg && pkg->calc && pkg->calc->opaque)
            for (const auto& item : pkg->calc->opaque->items) kept_links += item.kind == "extlink";
    };
    if (!formatting_owed) settle_formatting();

    exchange::XlsxOut book;
    uint64_t errors = 0, times = 0, external = 0, sheets_bytes = 0;
    const auto& names = reader.sheet_names();
    bool is_package = reader.format() == sheetread::file_format::xlsx;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (import::cancel_requested()) return fail(cancelled);
        import::set_import_stage(import::reading_sheet_stage(i + 1, names.size(), name));
        reading = "reading the sheet " + name;
        auto sheet = reader.read_sheet(i);
        if (!sheet) {
            book.problems.push_back("sheet " + name + ": " + sheet.error().reason);
            continue;
        }
        // The pre-check bounds the used area of an Excel package's sheets;
        // the other kinds meet the same bound here, their cells already
        // capped by the reader.
        const auto& ext = sheet->values.extent();
        if (!is_package && ext.rows() * ext.cols() > import::most_used_area) {
            return fail("The sheet " + name + " has cells from " + import::column_letters(ext.first_col) +
                        std::to_string(uint64_t{ext.first_row} + 1) + " to " +
                        import::column_letters(ext.last_col) + std::to_string(uint64_t{ext.last_row} + 1) +
                        ", a used area of " + import::with_thousands(ext.rows() * ext.cols()) +
                        " cells, and the most QiroSheet opens is " +
                        import::with_thousands(import::most_used_area) + ". The file is not opened.");
        }
        const reply_budget start{sheets_bytes + (book.sheets.empty() ? 0 : 1), limit};
        reply_budget budget = start;
        converted_sheet conv;
        // What the pre-check refuses is not converted.
        if (auto refusal = helper.refusal()) return fail(*refusal);
        if (formatting_owed) {
            // Converted before the formatting is known, under the workbook
            // part's date system and every link kept; made again in the rare
            // book where the formatting then says otherwise.
            double guess = reader.date1904() ? date_base_1904 : date_base_1900;
            uint64_t none = 0;
            conv = convert_sheet(sheet->values, &sheet->formulas, guess, UINT32_MAX, none, &budget);
            settle_formatting();
            if (import::cancel_requested()) return fail(cancelled);
            import::set_import_stage(import::reading_sheet_stage(i + 1, names.size(), name));
            reading = "reading the sheet " + name;
            if (base != guess || conv.highest_book_ref > kept_links) {
                budget = start;
                conv = convert_sheet(sheet->values, &sheet->formulas, base, kept_links, external, &budget);
            }
        } else {
            conv = convert_sheet(sheet->values, &sheet->formulas, base, kept_links, external, &budget);
        }
        sheet = sheetread::error{};  // the reader's ranges are done with
        if (conv.over_budget) {
            if (auto refusal = exchange::reply_too_large_count(budget.used, limit)) return fail(*refusal);
        }
        exchange::XlsxSheet out;
        out.name = name;
        if (pkg)
            if (const PackageSheet* rec = pkg->sheet(name); rec && !lay_sheet(*rec, conv.cells, out, &budget))
                if (auto refusal = exchange::reply_too_large_count(budget.used, limit)) return fail(*refusal);
        if (pkg) set_default_size(out, *pkg);
        // A kind read for its values still says which sheets are hidden.
        if (!pkg && i < reader.sheet_states().size()) {
            out.hidden = reader.sheet_states()[i] != sheetread::sheet_state::shown;
            out.very_hidden = reader.sheet_states()[i] == sheetread::sheet_state::very_hidden;
        }
        errors += conv.errors_as_text;
        times += conv.times_as_numbers;
        out.cells = conv.cells.take();
        if (texts) {
            texts->push_back(exchange::write_json(out));
            sheets_bytes += texts->back().size();
            out.cells = {};
        } else {
            sheets_bytes += exchange::count_json(out);
        }
        book.sheets.push_back(std::move(out));
        if (sheets_bytes > limit) {
            if (auto refusal = exchange::reply_too_large_count(sheets_bytes, limit)) return fail(*refusal);
        }
    }
    if (formatting_owed) settle_formatting();  // a book none of whose sheets could be read
    book.kind = pkg ? "xlsx" : "binary";
    // A cancel during the last sheet takes effect once it is read, as during any other.
    if (import::cancel_requested()) return fail(cancelled);
    if (book.sheets.empty()) return fail(path + " has no sheets that could be read");

    if (pkg) {
        book.names.clear();
        std::optional<exchange::Calc> calc = std::move(pkg->calc);
        for (auto& n : pkg->names) {
            if (n.text) {
                if (!calc) calc = exchange::Calc{};
                calc->xnames.push_back({n.name, n.sheet, *n.text});
            } else {
                book.names.push_back(std::move(n));
            }
        }
        // The saved active sheet, counted among the sheets that were read.
        if (calc && calc->active) {
            std::optional<std::uint32_t> at;
            if (*calc->active < pkg->sheets.size())
                for (size_t i = 0; i < book.sheets.size(); ++i)
                    if (book.sheets[i].name == pkg->sheets[*calc->active].name) at = std::uint32_t(i);
            calc->active = at && *at != 0 ? at : std::nullopt;
        }
        book.calc = std::move(calc);
        book.defaults = pkg->defaults;
        book.title = pkg->title;
        book.author = pkg->author;
        book.created = pkg->created;
        book.lost = std::move(pkg->lost);
    } else {
        // The sheet that was open, among the sheets read; the first needs no word.
        if (auto open = reader.active_sheet(); open && *open < names.size())
            for (size_t i = 1; i < book.sheets.size(); ++i)
                if (book.sheets[i].name == names[*open]) {
                    book.calc = exchange::Calc{};
                    book.calc->active = std::uint32_t(i);
                }
        book.lost.push_back(loss(
            "cell formatting, column widths, row heights, frozen panes and names (this kind of file is read for its values and formulas only)",
            1));
    }
    if (errors) book.lost.push_back(loss("error values (#DIV/0! and the like), read as text", errors));
    if (times) book.lost.push_back(loss("times of day and durations, read as numbers", times));
    if (external) book.lost.push_back(loss("formulas that read other workbooks, kept as their last values", external));
    if (size) *size = reply_size(book, sheets_bytes);
    return book;
}

// The pre-check's refusal stands before anything the readers found.
result<exchange::XlsxOut> run(const std::string& path, bool large, uint64_t limit, uint64_t* size,
                              std::vector<std::string>* texts, std::string& reading) {
    reading = "reading the file";
    import::import_stage_begin(large);
    book_helper helper(path);
    try {
        auto book = read_book(path, limit, size, texts, reading, helper);
        if (auto refusal = helper.refusal()) return fail(*refusal);
        return book;
    } catch (const std::bad_alloc&) {
        if (auto refusal = helper.refusal()) return fail(*refusal);
        throw;
    } catch (const std::length_error&) {
        if (auto refusal = helper.refusal()) return fail(*refusal);
        throw;
    }
}

// Running out of memory ends the import, not the program: what it held is
// freed on the way out and the person reads what was being read.
std::string out_of_memory(const std::string& reading) {
    return "this workbook is too large for the window to open: there was not enough memory for " +
           reading + ". It was not opened and the file is unchanged.";
}

template <class F>
auto or_out_of_memory(std::string& reading, F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // The message is made after the unwinding has given the memory back.
    return fail(out_of_memory(reading));
}

}  // namespace

result<exchange::XlsxOut> import_workbook(const std::string& path, bool large, uint64_t reply_limit) {
    std::string reading;
    return or_out_of_memory(reading, [&] { return run(path, large, reply_limit, nullptr, nullptr, reading); });
}

result<std::string> import_reply(const std::string& path, bool large, uint64_t limit) {
    std::string reading;
    return or_out_of_memory(reading, [&]() -> result<std::string> {
        uint64_t size = 0;
        std::vector<std::string> texts;
        auto book = run(path, large, limit, &size, &texts, reading);
        if (!book) return fail(book.sentence());
        if (auto refusal = exchange::reply_too_large_count(size, limit)) return fail(*refusal);
        reading = "writing the reply for the window";
        // The sheets' texts go where the book without sheets writes its empty list.
        book.value().sheets.clear();
        std::string rest = exchange::write_reply(book.value());
        constexpr std::string_view head = "{\"sheets\":[";
        if (rest.compare(0, head.size(), head) != 0) throw std::logic_error("reply without its sheets first");
        std::string out;
        out.reserve(size);
        out.append(head);
        for (size_t i = 0; i < texts.size(); ++i) {
            if (i) out.push_back(',');
            out.append(texts[i]);
            std::string().swap(texts[i]);
        }
        out.append(rest, head.size());
        return out;
    });
}

}  // namespace qiro::xlsx_import
