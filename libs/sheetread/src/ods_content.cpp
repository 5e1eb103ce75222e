// content.xml, streamed. Repeated rows and columns are counted, not laid
// out: an empty run of any length costs nothing, and a run that holds
// something is written cell by cell only after it is known to fit the
// sheet's cell limit.

#include "ods_content.h"

#include <algorithm>
#include <set>

#include "ods_formula.h"
#include "sheet_builder.h"
#include "text_util.h"
#include "xml/attributes.h"
#include "xml/text.h"

namespace qiro::sheetread::detail {

namespace {

// The last zero-based index that fits in uint32_t, 4,294,967,295, which is row or column
// 4,294,967,296 when counted from 1.
constexpr uint64_t most_position = 0xFFFFFFFFull;
// A run of spaces written as <text:s text:c="n"/> is taken up to this many.
constexpr uint64_t most_spaces = 65536;

enum class cell_kind : uint8_t { empty, number, text, boolean, date, time, error };

// One cell, or a run of equal cells, waiting for its row to end. The kind says which field counts:
// number for number, truth for boolean, text for text, date, time and error. An entry of kind
// empty is kept when it has a formula.
struct ods_cell {
    uint64_t col = 0, repeat = 1;
    cell_kind kind = cell_kind::empty;
    double number = 0;
    bool truth = false;
    std::string text, formula;
};

// Turns the token stream into tables with a small state machine. run() follows the tags;
// start_cell and finish_cell collect a cell into row_cells_, finish_row writes the row and its
// repeats to out_, and finish_table moves the result into tables_. Rows are held back until their
// end because the repeat counts of row and cells together decide whether they fit. An object
// serves one run, since tables_ is moved out at the end.
class content_reader {
  public:
    content_reader(std::string_view part, uint64_t max_cells) : part_(part), max_(max_cells) {}
    result<std::vector<ods_table>> run(xml::tokenizer& tok);

  private:
    void start_table(std::string_view attrs);
    void finish_table();
    void start_cell(std::string_view attrs);
    void finish_cell();
    void finish_row();
    void fail_table(std::string reason);

    // A view, not a copy: the caller's string has to outlive the reader.
    std::string_view part_;
    uint64_t max_;
    std::vector<ods_table> tables_;

    bool in_table_ = false, table_failed_ = false;
    bool saw_spreadsheet_ = false;
    // Table styles that hide their tables, and each table's style.
    std::set<std::string> hiding_styles_;
    std::string table_style_, style_name_;
    // Runs parallel to tables_, with one entry pushed for each table in start_table, so that the
    // styles can be matched by index at the end.
    std::vector<std::string> table_styles_;
    uint64_t laid_ = 0;  // cells of this table laid out so far, formula-only ones included
    std::optional<sheet_builder> out_;
    uint64_t row_ = 0, col_ = 0, rows_repeat_ = 1;
    bool in_row_ = false;
    std::vector<ods_cell> row_cells_;
    // Entries from here on are left over from earlier rows and must not be read. The vector isn't
    // cleared between rows, so its storage is used again.
    size_t row_used_ = 0;  // row_cells_ entries in use this row
    std::vector<std::pair<uint32_t, uint32_t>> kept_;  // per row cell: its text's and formula's ids

    // The open cell.
    bool in_cell_ = false;
    // Depth of the open cell's tag, so that a cell tag nested deeper inside doesn't close it.
    uint32_t cell_depth_ = 0;
    uint64_t cell_repeat_ = 1;
    std::string value_type_, calc_type_, value_, date_value_, time_value_, bool_value_;
    std::string string_value_, formula_, text_;
    bool has_string_value_ = false;
    uint32_t paragraphs_ = 0, para_depth_ = 0;
    uint32_t skip_depth_ = 0;  // inside an annotation or a drawing, whose text is not the cell's
};

// Gives at least 1: a missing, unreadable or zero count means a single item. finish_row relies on
// this when it subtracts 1 from a count to find the last position.
uint64_t repeat_of(std::string_view attrs, std::string_view name) {
    auto v = xml::attr_raw(attrs, name);
    if (!v) return 1;
    auto n = parse_count(*v);
    return (n && *n >= 1) ? *n : 1;
}

// Marks the current table as failed and keeps the first reason. Parsing goes on, so later tables
// are still read, while finish_cell and finish_row just move their counters. A table must have
// been started, because tables_.back() is written.
void content_reader::fail_table(std::string reason) {
    if (table_failed_) return;
    table_failed_ = true;
    tables_.back().cells = error{std::string(part_), std::move(reason)};
}

void content_reader::start_table(std::string_view attrs) {
    in_table_ = true;
    table_failed_ = false;
    row_ = 0;
    laid_ = 0;
    std::string name = xml::attr_value(attrs, "name").value_or("");
    make_utf8(name);
    // The empty error is a placeholder until finish_table or fail_table sets the real outcome.
    tables_.push_back({std::move(name), error{}});
    table_styles_.push_back(xml::attr_value(attrs, "style-name").value_or(""));
    out_.emplace(max_);
}

void content_reader::finish_table() {
    in_table_ = false;
    if (!table_failed_) tables_.back().cells = out_->finish();
    out_.reset();
}

// Clears what the previous cell left before reading the attributes, since an attribute that is
// absent here would otherwise keep the old value.
void content_reader::start_cell(std::string_view attrs) {
    in_cell_ = true;
    cell_repeat_ = 1;
    value_type_.clear();
    calc_type_.clear();
    value_.clear();
    date_value_.clear();
    time_value_.clear();
    bool_value_.clear();
    string_value_.clear();
    formula_.clear();
    text_.clear();
    has_string_value_ = false;
    paragraphs_ = para_depth_ = skip_depth_ = 0;
    xml::attribute a;
    xml::attribute_cursor cur(attrs);
    while (cur.next(a)) {
        std::string_view prefix = xml::name_prefix(a.name);
        std::string_view name = xml::local_name(a.name);
        // Two attributes share this local name, so here the prefix matters: the calcext one is
        // kept apart, and finish_cell uses it to recognise errors.
        if (name == "value-type") {
            (prefix == "calcext" ? calc_type_ : value_type_).assign(a.value);
        } else if (name == "value") {
            value_.assign(a.value);
        } else if (name == "date-value") {
            date_value_ = xml::unescape_xml(a.value);
        } else if (name == "time-value") {
            time_value_ = xml::unescape_xml(a.value);
        } else if (name == "boolean-value") {
            bool_value_.assign(a.value);
        } else if (name == "string-value") {
            string_value_ = xml::unescape_xml(a.value);
            has_string_value_ = true;
        } else if (name == "formula") {
            formula_ = xml::unescape_xml(a.value);
        } else if (name == "number-columns-repeated") {
            if (auto n = parse_count(a.value); n && *n >= 1) cell_repeat_ = *n;
        }
    }
}

// Advances the column first, so that cells which are empty or belong to a failed table still take
// up their place. After an empty cell repeated 1000 times at column 0, the next cell lands at
// column 1000 and nothing was stored for the run.
void content_reader::finish_cell() {
    in_cell_ = false;
    uint64_t col = col_;
    col_ += cell_repeat_;
    if (col_ < col) col_ = ~uint64_t(0);  // a repeat that wraps ends the row far away
    if (table_failed_) return;

    ods_cell c;
    c.col = col;
    c.repeat = cell_repeat_;
    // The calcext type takes over only when it says "error"; any other value there is ignored and
    // the ordinary type decides.
    const std::string& type = calc_type_ == "error" ? calc_type_ : value_type_;
    if (type == "error") {
        c.kind = cell_kind::error;
        c.text = normal_error(text_);
    } else if (type == "float" || type == "percentage" || type == "currency") {
        // If the value attribute doesn't parse, the shown text is kept as text. With neither, the
        // cell stays empty and survives only through a formula.
        if (auto x = parse_number(value_)) {
            c.kind = cell_kind::number;
            c.number = *x;
        } else if (!text_.empty()) {
            c.kind = cell_kind::text;
            c.text = text_;
        }
    } else if (type == "date") {
        // Without the attribute the shown text stands in, as plain text and not as a date. The
        // time branch does the same.
        c.kind = date_value_.empty() ? (text_.empty() ? cell_kind::empty : cell_kind::text)
                                     : cell_kind::date;
        c.text = date_value_.empty() ? text_ : date_value_;
    } else if (type == "time") {
        c.kind = time_value_.empty() ? (text_.empty() ? cell_kind::empty : cell_kind::text)
                                     : cell_kind::time;
        c.text = time_value_.empty() ? text_ : time_value_;
    } else if (type == "boolean") {
        c.kind = cell_kind::boolean;
        c.truth = bool_value_ == "true" || bool_value_ == "1";
    } else {
        // "string", or no type at all as older writers leave it: the text shown.
        c.text = has_string_value_ ? string_value_ : text_;
        // An empty string is kept as a text cell when a formula of type "string" produced it, so a
        // formula whose result is "" still has a value. Otherwise empty text leaves no value.
        if (!c.text.empty() || (!formula_.empty() && type == "string")) c.kind = cell_kind::text;
    }
    if (!formula_.empty()) {
        c.formula = openformula_to_a1(formula_);
        make_utf8(c.formula);
    }
    if (c.kind == cell_kind::empty && c.formula.empty()) return;
    make_utf8(c.text);
    if (row_used_ < row_cells_.size()) {
        row_cells_[row_used_] = std::move(c);
    } else {
        row_cells_.push_back(std::move(c));
    }
    ++row_used_;
}

// Writes the waiting row as many times as it repeats, after checking the cell limit and the
// positions for the whole run. A run without stored cells only moves row_, whatever its length.
// Each way out sets row_used_ back to 0.
void content_reader::finish_row() {
    in_row_ = false;
    uint64_t rows = rows_repeat_;
    uint64_t first = row_;
    row_ += rows;
    // A sum that wrapped would send later rows back to the top of the sheet, so the counter stays
    // at its maximum instead.
    if (row_ < first) row_ = ~uint64_t(0);
    if (table_failed_ || row_used_ == 0) {
        row_used_ = 0;
        return;
    }
    // Everything the run would write, counted before any of it is.
    // Cells with only a formula count too: they take memory as well.
    uint64_t per_row = 0;
    // Counts cells with their repeats and stops adding once the row alone is over the limit.
    for (size_t i = 0; i < row_used_ && per_row <= max_; ++i) per_row += row_cells_[i].repeat;
    // The min keeps this unsigned subtraction from going below zero.
    uint64_t room = max_ - std::min(max_, laid_);
    // Divides instead of multiplying, so that a huge repeat can't overflow the test. With a limit
    // of 1000 and 400 laid out, room is 600; at 7 cells per row 600 / 7 is 85, so 85 rows (595
    // cells) fit and 86 (602) are refused.
    if (per_row > room || (per_row > 0 && rows > room / per_row)) {
        fail_table(too_many_cells(max_));
        row_used_ = 0;
        return;
    }
    laid_ += per_row * rows;
    for (size_t i = 0; i < row_used_; ++i) {
        const ods_cell& c = row_cells_[i];
        if (first + rows - 1 > most_position || c.col + c.repeat - 1 > most_position ||
            c.col + c.repeat < c.col) {
            fail_table("it has cells beyond row or column 4,294,967,296");
            row_used_ = 0;
            return;
        }
    }
    // A repeated cell's text and formula are kept once and every cell of
    // the run points to them, so a run costs its cells, not its texts.
    constexpr uint32_t none = UINT32_MAX;
    // Starts afresh for each row, since the ids belong to this row's cells. The loop below binds
    // them by reference, so an id set in the first repeat serves all the later ones.
    kept_.assign(row_used_, {none, none});
    for (uint64_t r = first; r < first + rows; ++r) {
        for (size_t i = 0; i < row_used_; ++i) {
            const ods_cell& c = row_cells_[i];
            auto& [text_id, formula_id] = kept_[i];
            for (uint64_t k = 0; k < c.repeat; ++k) {
                // The position check above makes these casts lossless.
                uint32_t rr = uint32_t(r), cc = uint32_t(c.col + k);
                bool ok = true;
                // Stays empty for kinds that are already written or have no value; the four kinds
                // that carry text share the code below.
                value_kind texty = value_kind::empty;
                switch (c.kind) {
                    case cell_kind::empty:
                        break;
                    case cell_kind::number:
                        ok = out_->number(rr, cc, c.number);
                        break;
                    case cell_kind::text:
                        texty = value_kind::text;
                        break;
                    case cell_kind::boolean:
                        ok = out_->boolean(rr, cc, c.truth);
                        break;
                    case cell_kind::date:
                        texty = value_kind::iso_date_time;
                        break;
                    case cell_kind::time:
                        texty = value_kind::iso_duration;
                        break;
                    case cell_kind::error:
                        texty = value_kind::error;
                        break;
                }
                if (texty != value_kind::empty) {
                    // The limit first, so a refused cell leaves no text behind.
                    if (out_->cells() >= out_->max_cells()) {
                        ok = false;
                    } else {
                        if (text_id == none) text_id = out_->keep_text(c.text);
                        ok = out_->text_again(rr, cc, texty, text_id);
                    }
                }
                // Separate from the value, so a cell of kind empty still gets its formula.
                if (!c.formula.empty()) {
                    if (formula_id == none) formula_id = out_->keep_formula(c.formula);
                    out_->formula_again(rr, cc, formula_id);
                }
                if (!ok) {
                    fail_table(too_many_cells(max_));
                    row_used_ = 0;
                    return;
                }
            }
        }
    }
    row_used_ = 0;
}

// Drives the reader one event at a time. While a cell is open, its tags go to the text logic alone
// and can't start a table, row or cell. Rows are recognised by name and not by parent, so those
// inside row groups or header rows are read in document order.
result<std::vector<ods_table>> content_reader::run(xml::tokenizer& tok) {
    xml::event ev;
    bool spreadsheet = false;
    while (tok.next(ev)) {
        switch (ev.kind) {
            case xml::kind::start_tag:
            case xml::kind::empty_tag: {
                std::string_view name = xml::local_name(ev.name);
                bool empty = ev.kind == xml::kind::empty_tag;
                if (in_cell_) {
                    if (skip_depth_) {
                        // Counts open tags so that the matching end tag is found. An annotation
                        // holding a paragraph with a span goes 1, 2, 3 and back to 0. Empty tags
                        // bring no end event and aren't counted.
                        if (!empty) ++skip_depth_;
                    } else if (name == "annotation" || xml::name_prefix(ev.name) == "draw") {
                        if (!empty) skip_depth_ = 1;
                    } else if (name == "p" || name == "h") {
                        // A line break goes between paragraphs, not after them: three paragraphs
                        // give two breaks. An empty paragraph counts too and leaves a blank line.
                        if (paragraphs_++ > 0) text_.push_back('\n');
                        if (!empty) ++para_depth_;
                    } else if (para_depth_ > 0 && name == "s") {
                        uint64_t n = repeat_of(ev.body, "c");
                        text_.append(size_t(std::min(n, most_spaces)), ' ');
                    } else if (para_depth_ > 0 && name == "tab") {
                        text_.push_back('\t');
                    } else if (para_depth_ > 0 && name == "line-break") {
                        text_.push_back('\n');
                    } else if (para_depth_ > 0 && !empty) {
                        ++para_depth_;  // a span, a link: their text is the cell's
                    }
                    break;
                }
                if (!spreadsheet && name == "style") {
                    auto family = xml::attr_value(ev.body, "family");
                    // A style of another family clears the name, so its table-properties can't
                    // hide a table.
                    style_name_ = family && *family == "table" ? xml::attr_value(ev.body, "name").value_or("") : "";
                } else if (!spreadsheet && name == "table-properties" && !style_name_.empty()) {
                    // An absent display attribute doesn't equal "false", so such a style hides
                    // nothing.
                    if (xml::attr_value(ev.body, "display") == "false") hiding_styles_.insert(style_name_);
                } else if (name == "spreadsheet") {
                    saw_spreadsheet_ = true;
                    spreadsheet = !empty;
                } else if (spreadsheet && !in_table_ && name == "table") {
                    start_table(ev.body);
                    if (empty) finish_table();
                } else if (in_table_ && name == "table-row") {
                    in_row_ = true;
                    col_ = 0;
                    row_used_ = 0;
                    rows_repeat_ = repeat_of(ev.body, "number-rows-repeated");
                    if (empty) finish_row();
                } else if (in_row_ && (name == "table-cell" || name == "covered-table-cell")) {
                    start_cell(ev.body);
                    cell_depth_ = ev.depth;
                    if (empty) finish_cell();
                }
                break;
            }
            case xml::kind::end_tag: {
                std::string_view name = xml::local_name(ev.name);
                if (in_cell_) {
                    if (skip_depth_) {
                        --skip_depth_;
                    } else if (ev.depth == cell_depth_ &&
                               (name == "table-cell" || name == "covered-table-cell")) {
                        finish_cell();
                    } else if (para_depth_ > 0) {
                        --para_depth_;
                    }
                    break;
                }
                if (in_row_ && name == "table-row") {
                    finish_row();
                } else if (in_table_ && name == "table") {
                    finish_table();
                } else if (name == "spreadsheet") {
                    spreadsheet = false;
                }
                break;
            }
            case xml::kind::text:
            case xml::kind::cdata:
            case xml::kind::entity_ref:
            case xml::kind::char_ref:
                // Text outside a paragraph, such as the indentation between tags, isn't part of
                // the cell.
                if (in_cell_ && para_depth_ > 0 && !skip_depth_) append_event_text(text_, ev);
                break;
            case xml::kind::end:
                // A spreadsheet element without tables is valid and gives an empty list; it is an
                // error when the element itself is absent.
                if (tables_.empty() && !saw_spreadsheet_) {
                    return error{std::string(part_), std::string(part_) + " holds no spreadsheet"};
                }
                // Resolved at the end, by index. An empty name never enters hiding_styles_, so a
                // table without a style stays shown.
                for (size_t i = 0; i < tables_.size() && i < table_styles_.size(); ++i)
                    tables_[i].hidden = hiding_styles_.count(table_styles_[i]) != 0;
                return std::move(tables_);
            default:
                break;
        }
    }
    // The tokenizer stopped before the end of the document. Tables already finished are kept, the
    // open one gets this reason unless it had failed earlier, and the whole read fails only if no
    // table was started.
    std::string reason = damaged(part_, tok.last_error());
    if (in_table_) {
        fail_table(reason);
        return std::move(tables_);
    }
    if (tables_.empty()) return error{std::string(part_), reason};
    return std::move(tables_);
}

}  // namespace

result<std::vector<ods_table>> read_ods_content(xml::tokenizer& tok, std::string_view part,
                                                uint64_t max_cells) {
    content_reader r(part, max_cells);
    return r.run(tok);
}

}  // namespace qiro::sheetread::detail
