// One worksheet part, streamed: <row>, <c> with its <v>, <f> and <is>.
// Everything else of the part is layout, read by the package reader.

#include <unordered_map>

#include "shared_formula.h"
#include "sheet_builder.h"
#include "text_util.h"
#include "xlsx_parts.h"
#include "xml/attributes.h"

namespace qiro::sheetread::detail {

namespace {

// `other` stands for a t value that type_of does not know; add_value reads such a cell as text,
// like `str`.
enum class cell_type : uint8_t { number, shared, str, inline_str, boolean, error, date, other };

cell_type type_of(std::string_view t) {
    if (t.empty() || t == "n") return cell_type::number;
    if (t == "s") return cell_type::shared;
    if (t == "str") return cell_type::str;
    if (t == "inlineStr") return cell_type::inline_str;
    if (t == "b") return cell_type::boolean;
    if (t == "e") return cell_type::error;
    if (t == "d") return cell_type::date;
    return cell_type::other;
}

enum class formula_type : uint8_t { none, normal, shared, array, data_table };

// Which buffer character data goes to: v_, f_ or is_. With `none` the text is skipped, which is
// how whitespace between elements is ignored.
enum class collect : uint8_t { none, v, f, t };

// A cell of a shared formula group that was met before any cell with the group's text; run()
// resolves these at the end of the part.
struct pending_shared {
    uint32_t row, col, si;
};

// The cell that carried a shared group's formula text. Its row and column are the origin from
// which the other cells' offsets are measured.
struct master {
    uint32_t row, col;
    shared_formula formula;
};

// Turns the tokenizer's events into calls on a sheet_builder. run() tracks which element is open,
// the start_ methods read attributes into the members for the open row, cell and formula, and
// finish_cell hands the collected cell over once its children are known. One object reads one
// part, since the positions, masters_ and pending_ are not reset.
class sheet_reader {
  public:
    sheet_reader(std::string_view part, const xlsx_context& ctx)
        : part_(part), ctx_(ctx), out_(ctx.max_cells, ctx.strings) {}

    result<sheet> run(xml::tokenizer& tok);

  private:
    void start_row(std::string_view attrs);
    void start_cell(std::string_view attrs);
    void start_formula(std::string_view attrs);
    bool finish_cell();
    bool add_value();
    error fail(std::string reason) { return error{std::string(part_), std::move(reason)}; }

    std::string_view part_;
    const xlsx_context& ctx_;
    sheet_builder out_;

    // 64 bits wide so that counting on from the last 32-bit row does not wrap to 0; start_cell
    // tests the range before narrowing.
    uint64_t row_ = 0;       // zero-based row of the open <row>
    int64_t last_row_ = -1;  // the last row seen, for rows without r
    int64_t last_col_ = -1;  // the last column in this row, for cells without r

    // The open <c>.
    uint32_t crow_ = 0, ccol_ = 0;
    bool cell_ok_ = false;
    cell_type type_ = cell_type::number;
    uint32_t style_ = 0;
    // Tell an element that was present but empty from one that was absent, which an empty v_ or
    // is_ cannot show.
    bool has_v_ = false, has_is_ = false;
    std::string v_, is_;
    formula_type ftype_ = formula_type::none;
    std::string f_;
    std::optional<uint32_t> si_;
    std::optional<array_block> block_;  // an array formula's ref
    bool cm_ = false;                   // the cell has cell metadata: a dynamic array

    collect collect_ = collect::none;
    bool in_is_ = false;
    uint32_t rph_depth_ = 0;
    // Set whenever finish_cell returns false; run() dereferences it on that promise.
    std::optional<std::string> failure_;

    // Keyed by the si attribute of the formula element.
    std::unordered_map<uint32_t, master> masters_;
    std::vector<pending_shared> pending_;
    std::string moved_;
};

// Takes the row from r, which is one-based, or counts on from the last row seen: after r="5" (row_
// 4), a row without r becomes 5. An r that is unreadable, 0 or past 32 bits is treated as absent.
void sheet_reader::start_row(std::string_view attrs) {
    uint64_t next = uint64_t(last_row_ + 1);
    if (auto r = xml::attr_raw(attrs, "r")) {
        if (auto n = parse_count(*r); n && *n >= 1 && *n <= 0xFFFFFFFFull) next = *n - 1;
    }
    row_ = next;
    last_row_ = int64_t(next);
    // Makes the first cell without a reference land in column 0.
    last_col_ = -1;
}

// Clears what the previous cell left in the members, then works out the new cell's position and
// type. The strings are cleared, not replaced, so their storage can serve the next cell.
void sheet_reader::start_cell(std::string_view attrs) {
    type_ = cell_type::number;
    style_ = 0;
    has_v_ = has_is_ = false;
    v_.clear();
    is_.clear();
    ftype_ = formula_type::none;
    f_.clear();
    si_.reset();
    block_.reset();
    cm_ = false;
    bool has_ref = false;
    uint32_t ref_col = 0, ref_row = 0;
    xml::attribute a;
    xml::attribute_cursor cur(attrs);
    while (cur.next(a)) {
        std::string_view name = xml::local_name(a.name);
        if (name == "r") {
            if (auto at = parse_cell_ref(a.value)) {
                has_ref = true;
                ref_col = at->first;
                ref_row = at->second;
            }
        } else if (name == "t") {
            type_ = type_of(a.value);
        } else if (name == "s") {
            if (auto n = parse_count(a.value); n && *n <= 0xFFFFFFFFull) style_ = uint32_t(*n);
        } else if (name == "cm") {
            cm_ = true;
        }
    }
    if (has_ref) {
        ccol_ = ref_col;
        crow_ = ref_row;
        cell_ok_ = true;
    } else {
        // Without a usable reference the cell follows the previous one: after column 2 comes
        // column 3. A position past 32 bits clears cell_ok_, and finish_cell then drops the cell.
        int64_t col = last_col_ + 1;
        cell_ok_ = row_ <= 0xFFFFFFFFull && col <= 0xFFFFFFFFll;
        ccol_ = uint32_t(col);
        crow_ = uint32_t(row_);
    }
    last_col_ = ccol_;
    if (crow_ != row_) {
        // A cell whose reference names another row moves the reading there.
        row_ = crow_;
        // A following row without r is counted from here: a cell in row 9 makes it row 10,
        // whatever the enclosing row said.
        last_row_ = crow_;
    }
}

// A missing or unknown t leaves the formula a normal one. si_ and block_ were cleared by
// start_cell, so they are set only if this element gives them.
void sheet_reader::start_formula(std::string_view attrs) {
    ftype_ = formula_type::normal;
    xml::attribute a;
    xml::attribute_cursor cur(attrs);
    while (cur.next(a)) {
        std::string_view name = xml::local_name(a.name);
        if (name == "t") {
            if (a.value == "shared") ftype_ = formula_type::shared;
            if (a.value == "array") ftype_ = formula_type::array;
            if (a.value == "dataTable") ftype_ = formula_type::data_table;
        } else if (name == "si") {
            if (auto n = parse_count(a.value); n && *n <= 0xFFFFFFFFull) si_ = uint32_t(*n);
        } else if (name == "ref") {
            std::string_view v = a.value;
            size_t colon = v.find(':');
            auto first = parse_cell_ref(v.substr(0, colon));
            // A ref without a colon is a block of one cell: for "B2", substr(0, npos) is the whole
            // text and last equals first. A ref with an unreadable or reversed corner leaves no
            // block.
            auto last = colon == std::string_view::npos ? first : parse_cell_ref(v.substr(colon + 1));
            if (first && last && first->first <= last->first && first->second <= last->second) {
                array_block b;
                b.first_col = first->first;
                b.first_row = first->second;
                b.last_col = last->first;
                b.last_row = last->second;
                block_ = b;
            } else {
                block_.reset();
            }
        }
    }
}

// Returns true both when a value was stored and when the cell has nothing to store. False stops
// the whole sheet: either the builder refused the value, or the cell needs shared strings that
// could not be read, in which case failure_ is already set.
bool sheet_reader::add_value() {
    uint32_t r = crow_, c = ccol_;
    switch (type_) {
        case cell_type::number: {
            if (!has_v_ || v_.empty()) return true;
            // Content that does not parse as a number is kept as text, so it is not lost.
            auto x = parse_number(v_);
            if (!x) {
                make_utf8(v_);
                return out_.text(r, c, v_);
            }
            // A style index past the table, as with a styles part that was not read, means a plain
            // number.
            date_kind k = style_ < ctx_.cell_dates.size() ? ctx_.cell_dates[style_] : date_kind::none;
            if (k == date_kind::none) return out_.number(r, c, *x);
            return out_.date_time(r, c, *x, k == date_kind::duration);
        }
        case cell_type::shared: {
            if (!has_v_) return true;
            auto n = parse_count(v_);
            if (!n) return true;
            // Has to come before the size check: after a failed load the table is empty, so each
            // index would look out of range and the cells would silently come out blank.
            if (ctx_.strings_failure) {
                failure_ = "its shared strings cannot be read: " + *ctx_.strings_failure;
                return false;
            }
            // An index past the table leaves the cell without a value and does not fail the sheet.
            if (*n >= ctx_.strings->size()) return true;
            return out_.shared_text(r, c, uint32_t(*n));
        }
        case cell_type::inline_str:
        case cell_type::str:
        case cell_type::other: {
            // An inline string cell takes its text from the is element if there is one and
            // otherwise falls back to v, as the other text types do.
            std::string& s = (type_ == cell_type::inline_str && has_is_) ? is_ : v_;
            if (!has_v_ && !has_is_) return true;
            // An inline string element holds a text, even an empty one.
            bool inline_text = type_ == cell_type::inline_str && has_is_;
            // An empty text is stored only if the cell has a formula or an is element. A t="str"
            // cell with an empty v and no formula stores nothing.
            if (s.empty() && ftype_ == formula_type::none && !inline_text) return true;
            decode_ooxml_escapes(s);
            make_utf8(s);
            return out_.text(r, c, s);
        }
        case cell_type::boolean: {
            if (!has_v_ || v_.empty()) return true;
            // Any spelling other than these four is kept as text.
            if (v_ == "1" || v_ == "true") return out_.boolean(r, c, true);
            if (v_ == "0" || v_ == "false") return out_.boolean(r, c, false);
            make_utf8(v_);
            return out_.text(r, c, v_);
        }
        case cell_type::error: {
            if (!has_v_ || v_.empty()) return true;
            make_utf8(v_);
            return out_.error(r, c, normal_error(v_));
        }
        case cell_type::date: {
            if (!has_v_ || v_.empty()) return true;
            make_utf8(v_);
            return out_.iso_date_time(r, c, v_);
        }
    }
    return true;
}

// Stores the open cell, the value first and then the formula. On false, failure_ holds the reason
// and run() gives up the sheet; a cell without a valid position is skipped and counts as success.
bool sheet_reader::finish_cell() {
    if (!cell_ok_) return true;
    if (!add_value()) {
        if (!failure_) failure_ = out_.full_reason();
        return false;
    }
    switch (ftype_) {
        case formula_type::none:
        // A data table cell keeps its value, and its formula text is ignored.
        case formula_type::data_table:
            break;
        case formula_type::normal:
        case formula_type::array:
            if (!f_.empty()) {
                make_utf8(f_);
                bool array = ftype_ == formula_type::array;
                out_.formula(crow_, ccol_, f_, array);
                // The block is recorded only from the cell at its top left corner. An array
                // formula whose ref starts elsewhere, or has no usable ref, is still stored as the
                // cell's formula but without a block.
                if (array && block_ && block_->first_row == crow_ && block_->first_col == ccol_) {
                    block_->row = crow_;
                    block_->col = ccol_;
                    block_->dynamic = cm_;
                    out_.array(*block_);
                }
            }
            break;
        case formula_type::shared:
            // With no group number there is nothing to share, so the text stands as this cell's
            // own formula.
            if (!si_) {
                if (!f_.empty()) out_.formula(crow_, ccol_, f_);
            } else if (!f_.empty()) {
                make_utf8(f_);
                // A later text for the same si replaces the earlier one. Cells that follow use the
                // new text, and so do the pending ones, which are resolved after the last cell.
                masters_.insert_or_assign(*si_, master{crow_, ccol_, shared_formula(f_)});
                out_.formula(crow_, ccol_, f_);
            } else if (auto m = masters_.find(*si_); m != masters_.end()) {
                moved_.clear();
                // Offsets are signed: with the master at row 5, column 2, a cell at row 8, column
                // 2 moves by 3 and 0, and one at row 4 by -1. Subtracting as uint32_t would wrap.
                m->second.formula.write_moved(int64_t(crow_) - m->second.row,
                                              int64_t(ccol_) - m->second.col, moved_);
                out_.formula(crow_, ccol_, moved_);
            } else {
                // The group's first cell may come later in the part.
                pending_.push_back({crow_, ccol_, *si_});
            }
            break;
    }
    // The formula calls above do not look at their results, so a full builder is noticed here,
    // once per cell.
    if (out_.formulas_full()) {
        if (!failure_) failure_ = out_.full_reason();
        return false;
    }
    return true;
}

// Drives the state: in_data is true inside sheetData, in_cell between a cell's start and end tags,
// and in_is_ inside an inline string. The sheet is returned at the tokenizer's end event; a full
// builder, unreadable shared strings or damaged XML returns an error and no partial sheet.
result<sheet> sheet_reader::run(xml::tokenizer& tok) {
    xml::event ev;
    bool in_cell = false, in_data = false;
    while (tok.next(ev)) {
        switch (ev.kind) {
            case xml::kind::start_tag:
            case xml::kind::empty_tag: {
                std::string_view name = xml::local_name(ev.name);
                bool empty = ev.kind == xml::kind::empty_tag;
                if (!in_cell) {
                    // Only <sheetData> holds cells; formulas elsewhere (conditional
                    // formats in extensions) are not the cells'.
                    if (name == "sheetData") {
                        // A self-closing element has no end tag to clear the flag, so it must not
                        // set it.
                        in_data = !empty;
                    } else if (in_data && name == "row") {
                        start_row(ev.body);
                    } else if (in_data && name == "c") {
                        start_cell(ev.body);
                        // A self-closing cell is finished at once, for the same reason. It stores
                        // no value, but start_cell has already moved last_col_, so the cells after
                        // it keep their columns.
                        if (empty) {
                            if (!finish_cell()) return fail(*failure_);
                        } else {
                            in_cell = true;
                        }
                    }
                    break;
                }
                // Inside an inline string, t elements under rPh are phonetic text and are skipped.
                // The depth counter lets the runs outside them be joined into is_, as nothing
                // clears it between runs.
                if (in_is_) {
                    if (name == "rPh") {
                        if (!empty) ++rph_depth_;
                    } else if (name == "t" && !empty && rph_depth_ == 0) {
                        collect_ = collect::t;
                    }
                    break;
                }
                if (name == "v") {
                    has_v_ = true;
                    // An empty v still counts as present but must not start collecting, since no
                    // end tag would stop it.
                    if (!empty) collect_ = collect::v;
                } else if (name == "f") {
                    start_formula(ev.body);
                    if (!empty) collect_ = collect::f;
                } else if (name == "is") {
                    has_is_ = true;
                    if (!empty) in_is_ = true;
                }
                break;
            }
            case xml::kind::end_tag: {
                std::string_view name = xml::local_name(ev.name);
                if (!in_cell) {
                    if (name == "sheetData") in_data = false;
                    break;
                }
                if (in_is_) {
                    // Leaving the inline string resets the depth and the collecting too, so an
                    // unbalanced run cannot affect the next cell.
                    if (name == "is") {
                        in_is_ = false;
                        rph_depth_ = 0;
                        collect_ = collect::none;
                    } else if (name == "rPh" && rph_depth_ > 0) {
                        --rph_depth_;
                    } else if (name == "t") {
                        collect_ = collect::none;
                    }
                    break;
                }
                if (name == "c") {
                    in_cell = false;
                    collect_ = collect::none;
                    // The cell is complete only at its end tag, because the value, the formula and
                    // the inline string are separate children and add_value needs to know whether
                    // a formula was present.
                    if (!finish_cell()) return fail(*failure_);
                } else if (name == "v" || name == "f") {
                    collect_ = collect::none;
                }
                break;
            }
            case xml::kind::text:
            case xml::kind::cdata:
            case xml::kind::entity_ref:
            case xml::kind::char_ref:
                // One element's content may come as several events, with character references and
                // CDATA between plain text, so each piece is appended.
                if (collect_ == collect::v) {
                    append_event_text(v_, ev);
                } else if (collect_ == collect::f) {
                    append_event_text(f_, ev);
                } else if (collect_ == collect::t) {
                    append_event_text(is_, ev);
                }
                break;
            case xml::kind::end: {
                // By now each master is known, so the shared cells that came too early get their
                // formulas. Their values were stored when the cells were read. The builder thus
                // receives these formulas out of cell order. A group that never had a text is
                // skipped, and its cells keep just their values.
                for (const pending_shared& p : pending_) {
                    auto m = masters_.find(p.si);
                    if (m == masters_.end()) continue;
                    moved_.clear();
                    m->second.formula.write_moved(int64_t(p.row) - m->second.row,
                                                  int64_t(p.col) - m->second.col, moved_);
                    if (!out_.formula(p.row, p.col, moved_)) return fail(out_.full_reason());
                }
                return out_.finish();
            }
            default:
                break;
        }
    }
    // Reached when the tokenizer stops before its end event, which is the case of damaged XML.
    return fail(damaged(part_, tok.last_error()));
}

}  // namespace

result<sheet> read_xlsx_sheet(xml::tokenizer& tok, std::string_view part, const xlsx_context& ctx) {
    sheet_reader r(part, ctx);
    return r.run(tok);
}

// Cells refer to the strings by position, so each si has to add exactly one entry, empty or not.
// Damage returns an error and discards the entries read so far.
result<std::shared_ptr<text_table>> read_shared_strings(xml::tokenizer& tok,
                                                        std::string_view part) {
    auto table = std::make_shared<text_table>();
    xml::event ev;
    bool in_si = false, collecting = false;
    uint32_t rph_depth = 0;
    std::string s;
    while (tok.next(ev)) {
        switch (ev.kind) {
            case xml::kind::start_tag:
            case xml::kind::empty_tag: {
                std::string_view name = xml::local_name(ev.name);
                bool empty = ev.kind == xml::kind::empty_tag;
                if (name == "si") {
                    s.clear();
                    rph_depth = 0;
                    in_si = !empty;
                    // No end tag follows, so the entry is added here. If the second of three items
                    // is self-closing, the third still gets index 2.
                    if (empty) table->add("");
                } else if (in_si && name == "rPh") {
                    if (!empty) ++rph_depth;
                } else if (in_si && name == "rPr") {
                    // Notes for the whole table that some string has run settings; the workbook
                    // reports it through strings_have_run_settings.
                    table->mark_run_settings();
                } else if (in_si && name == "t" && !empty && rph_depth == 0) {
                    collecting = true;
                }
                break;
            }
            case xml::kind::end_tag: {
                std::string_view name = xml::local_name(ev.name);
                if (name == "si" && in_si) {
                    in_si = collecting = false;
                    decode_ooxml_escapes(s);
                    make_utf8(s);
                    // Added at the end of the item, when its runs have been joined in s.
                    table->add(s);
                } else if (name == "rPh" && rph_depth > 0) {
                    --rph_depth;
                } else if (name == "t") {
                    collecting = false;
                }
                break;
            }
            case xml::kind::text:
            case xml::kind::cdata:
            case xml::kind::entity_ref:
            case xml::kind::char_ref:
                if (collecting) append_event_text(s, ev);
                break;
            case xml::kind::end:
                return table;
            default:
                break;
        }
    }
    return error{std::string(part), damaged(part, tok.last_error())};
}

// The result is indexed by an xf's position in cellXfs, which is the number a cell's s attribute
// holds. Each xf is resolved as it is met, so a custom format counts only if its numFmt comes
// earlier in the part.
std::vector<date_kind> read_cell_dates(xml::tokenizer& tok) {
    std::unordered_map<uint32_t, date_kind> custom;
    std::vector<date_kind> out;
    xml::event ev;
    bool in_xfs = false;
    while (tok.next(ev) && ev.kind != xml::kind::end) {
        bool start = ev.kind == xml::kind::start_tag || ev.kind == xml::kind::empty_tag;
        std::string_view name = xml::local_name(ev.name);
        if (start && name == "numFmt") {
            auto id = xml::attr_value(ev.body, "numFmtId");
            auto code = xml::attr_value(ev.body, "formatCode");
            auto n = id ? parse_count(*id) : std::nullopt;
            // A repeated id takes the later code. An entry without a readable id or without a code
            // is ignored.
            if (n && code && *n <= 0xFFFFFFFFull) custom[uint32_t(*n)] = code_date_kind(*code);
        } else if (name == "cellXfs") {
            // Serves the start and the end tag alike: true on the opening, false on the closing or
            // on a self-closing element. An xf outside cellXfs must not be counted, or the later
            // indexes would shift.
            in_xfs = ev.kind == xml::kind::start_tag;
        } else if (start && in_xfs && name == "xf") {
            // An xf whose numFmtId is missing or unreadable counts as format 0; it still takes its
            // place in the result, so the ones after it keep their indexes.
            uint32_t id = 0;
            if (auto v = xml::attr_raw(ev.body, "numFmtId")) {
                if (auto n = parse_count(*v); n && *n <= 0xFFFFFFFFull) id = uint32_t(*n);
            }
            auto c = custom.find(id);
            // A format defined in the part takes precedence over the built-in meaning of the same
            // id.
            out.push_back(c != custom.end() ? c->second : builtin_date_kind(id));
        }
    }
    return out;
}

}  // namespace qiro::sheetread::detail
