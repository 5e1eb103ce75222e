// An xls (BIFF8) workbook stream: the globals substream is read when the
// workbook opens (sheets, shared strings, formats, the 1904 flag, the links
// and names formulas refer to); each sheet's substream is read when asked for.

#include "xls_book.h"

#include <cstring>
#include <map>

#include "biff_book.h"
#include "text_util.h"
#include "xls_records.h"

namespace qiro::sheetread::detail {

namespace {

// The version a BOF record must carry for load() to go on; other versions are turned away before a
// further record is read.
constexpr uint16_t biff8 = 0x0600;

// One shared or array formula of a sheet, filed under its first cell (r0, c0). It owns copies of
// the token bytes, because the entry has to outlive the record it was read from.
struct shared_fmla {
    uint16_t r0, r1;
    uint8_t c0, c1;
    bool array;
    std::vector<uint8_t> tokens, extra;
};

// Keeps the whole stream in memory and reads it in two steps. load() must succeed first: it fills
// the sheet list, the shared strings, the formats and the link tables. read_sheet() then walks one
// sheet's records with the help of these tables, and hands the workbook itself to the formula
// decoder so that extern_name() is within its reach.
class xls_workbook : public biff_book {
  public:
    xls_workbook(std::vector<uint8_t> stream, read_options opts)
        : biff_book(opts), bytes_(std::move(stream)) {}

    file_format format() const override { return file_format::xls; }
    result<sheet> read_sheet(size_t index) override;

    std::optional<std::string> extern_name(uint32_t ixti, uint32_t index) const override;

    result<bool> load();

  private:
    void read_sst(const xls_record& r);
    void read_supbook(const xls_record& r);
    void read_name(const xls_record& r);

    // Has to stay unchanged after load(), since offsets_ points into it and sheets are read from
    // it on demand.
    std::vector<uint8_t> bytes_;
    // Entry i belongs to the i-th sheet passed to add_worksheet(), so the two must be extended
    // together.
    std::vector<uint32_t> offsets_;  // the worksheets' substreams
    std::map<uint16_t, std::string> formats_;
};

// Walks the records of the globals part once, in file order. Both an EOF record and the end of the
// stream lead to `done`, where the date formats are worked out from what was gathered.
result<bool> xls_workbook::load() {
    std::span<const uint8_t> all(bytes_);
    xls_stream s(all);
    xls_record r;
    // The four bytes are checked here so that the version can be read from the record below.
    if (!s.next(r) || r.type != xls_rec::bof || r.data().size() < 4) {
        return error{"Workbook", "it is not an xls workbook (the workbook stream does not begin "
                                 "with a BOF record)"};
    }
    byte_cursor bof(r.data());
    uint16_t vers = bof.u16();
    if (vers != biff8) {
        return error{"Workbook", "it was saved by Excel 95 or older, which QiroSheet cannot read; "
                                 "save it again in a newer Excel format"};
    }
    // Format ids in the order of the XF records, which is the order that a cell's xf number counts
    // in.
    std::vector<uint16_t> xf_formats;
    uint32_t externals = 0;
    while (s.next(r)) {
        byte_cursor c(r.data());
        switch (r.type) {
            case xls_rec::eof:
                goto done;
            // After a FILEPASS record the contents are encrypted, so nothing further can be made
            // of them.
            case xls_rec::filepass:
                return error{"Workbook", password_advice};
            case xls_rec::window1: {
                for (int i = 0; i < 5; ++i) c.u16();  // window, flags
                uint16_t tab = c.u16();
                if (!c.bad() && !active_) active_ = tab;
                break;
            }
            case xls_rec::datemode:
                date1904_ = c.u16() == 1;
                break;
            case xls_rec::boundsheet: {
                uint32_t pos = c.u32();
                uint8_t state = c.u8() & 3;
                uint8_t type = c.u8();
                uint8_t n = c.u8();
                uint8_t flags = c.u8();
                std::string name;
                // n counts characters, not bytes: with the flag set, a name of 5 characters takes
                // 10 bytes of UTF-16, otherwise 5 bytes of Latin-1.
                if (flags & 1) append_utf16(name, c.take(size_t(n) * 2));
                else append_latin1(name, c.take(n));
                // Leaves before the lists are touched, so a broken record cannot put them out of
                // step with each other.
                if (c.bad()) break;
                // all_sheets_ takes a sheet of whatever type, the worksheet list and offsets_ only
                // type 0. With a worksheet, a chart and another worksheet, the last is 2 in
                // all_sheets_ but 1 in offsets_, and read_sheet() expects the latter.
                all_sheets_.push_back(name);
                if (type == 0) {
                    add_worksheet(std::move(name), state);
                    offsets_.push_back(pos);
                }
                break;
            }
            case xls_rec::sst:
                read_sst(r);
                break;
            case xls_rec::format: {
                uint16_t id = c.u16();
                continued_reader cr(r);
                // The second reader starts again at the front of the record, so it has to pass the
                // id that c already took.
                cr.skip(2);
                uint16_t n = cr.u16();
                std::string code = cr.unicode_string(n, false);
                if (!cr.bad()) formats_[id] = std::move(code);
                break;
            }
            case xls_rec::xf:
                // The format id follows a two-byte field that is not needed here.
                c.skip(2);
                xf_formats.push_back(c.u16());
                break;
            case xls_rec::supbook:
                read_supbook(r);
                // back() relies on read_supbook() adding a book even when the record is broken.
                // Only external books are counted: self, external, add-in, external gives the
                // numbers 1 and 2 to the second and fourth.
                if (books_.back().kind == linked_book::external) books_.back().external_number = ++externals;
                break;
            case xls_rec::externname: {
                // An EXTERNNAME record belongs to the SUPBOOK before it, so without a book there
                // is nowhere to put the name.
                if (books_.empty()) break;
                continued_reader cr(r);
                cr.skip(6);
                uint8_t n = cr.u8();
                std::string name = cr.unicode_string(n, false);
                // An unreadable name still takes its place as an empty string, or the names after
                // it would move to wrong indexes; extern_name() treats the empty one as not found.
                books_.back().names.push_back(cr.bad() ? std::string() : std::move(name));
                break;
            }
            case xls_rec::externsheet: {
                uint16_t n = c.u16();
                // The entries take 6 bytes apiece. A count larger than the record holds drops the
                // record whole, before a partial list can build up.
                if (size_t(n) * 6 > c.left()) break;
                for (uint16_t i = 0; i < n; ++i) {
                    sheet_span x;
                    x.book = c.u16();
                    // Read as signed, so a stored 0xFFFF becomes -1 and is not mistaken for sheet
                    // 65535.
                    x.first = int16_t(c.u16());
                    x.last = int16_t(c.u16());
                    xtis_.push_back(x);
                }
                break;
            }
            case xls_rec::name:
                read_name(r);
                break;
            default:
                break;
        }
    }
done:
    // Waits until the loop is over because it needs both the XF list and the format codes
    // complete.
    set_date_kinds(xf_formats, formats_);
    return true;
}

// The shared strings: each may break over CONTINUE records, even inside its characters.
void xls_workbook::read_sst(const xls_record& r) {
    continued_reader cr(r);
    cr.u32();
    uint32_t unique = cr.u32();
    // A string's id is its place in this list, the number that LABELSST cells refer to. Reading
    // therefore stops at the first broken string: skipping it would shift the ids of those after
    // it. The at_end() test keeps an overstated count from running on past the data.
    for (uint32_t i = 0; i < unique && !cr.at_end(); ++i) {
        uint16_t n = cr.u16();
        std::string s = cr.unicode_string(n, true);
        if (cr.bad()) break;
        strings_->add(s);
    }
}

void xls_workbook::read_supbook(const xls_record& r) {
    continued_reader cr(r);
    linked_book b;
    uint16_t sheets = cr.u16();
    uint16_t cch = cr.u16();
    // Two values of this field are marks for the kind of book, not lengths; only in the last
    // branch does it count the characters of a string.
    if (cch == 0x0401) {
        b.kind = linked_book::self;
    } else if (cch == 0x3A01) {
        b.kind = linked_book::addin;
    } else {
        b.kind = linked_book::external;
        // Read only to move past it to the sheet names; the result is dropped.
        cr.unicode_string(cch, false);
        for (uint16_t i = 0; i < sheets && !cr.bad() && !cr.at_end(); ++i) {
            uint16_t n = cr.u16();
            std::string s = cr.unicode_string(n, false);
            if (!cr.bad()) b.sheets.push_back(std::move(s));
        }
    }
    books_.push_back(std::move(b));
}

void xls_workbook::read_name(const xls_record& r) {
    continued_reader cr(r);
    uint16_t flags = cr.u16();
    cr.u8();
    uint8_t n = cr.u8();
    cr.skip(10);
    std::string name = cr.unicode_string(n, false);
    // The name is emptied, not skipped, so that defined_ keeps one entry per NAME record and later
    // indexes stay right.
    if (cr.bad()) name.clear();
    // With this flag the name is a single character holding a code: 6 stands for "Print_Area", and
    // codes from 14 up keep the text as read. The unsigned cast keeps a byte of 0x80 or more from
    // becoming a negative index.
    if ((flags & 0x20) && !name.empty()) {
        static constexpr const char* builtin[] = {
            "Consolidate_Area", "Auto_Open",      "Auto_Close",      "Extract",     "Database",
            "Criteria",         "Print_Area",     "Print_Titles",    "Recorder",    "Data_Form",
            "Auto_Activate",    "Auto_Deactivate", "Sheet_Title",    "_FilterDatabase"};
        unsigned char code = static_cast<unsigned char>(name[0]);
        name = code < 14 ? builtin[code] : name;
    }
    defined_.push_back(std::move(name));
}

// Goes from the link number to its book, then to the name. Name indexes count from 1, so index 1
// is names[0]. A name "Rate" in the second external book reads "[2]!Rate"; an add-in's name stands
// bare, and a link to the workbook itself is answered by name().
std::optional<std::string> xls_workbook::extern_name(uint32_t ixti, uint32_t index) const {
    if (ixti >= xtis_.size() || xtis_[ixti].book >= books_.size()) return std::nullopt;
    const linked_book& b = books_[xtis_[ixti].book];
    if (b.kind == linked_book::self) return name(index);
    if (index == 0 || index > b.names.size() || b.names[index - 1].empty()) return std::nullopt;
    if (b.kind == linked_book::addin) return b.names[index - 1];
    return "[" + std::to_string(b.external_number) + "]!" + b.names[index - 1];
}

// Reads one sheet in a single pass over its records. Values go to the builder as they come; a
// shared formula may have to wait for its record, and a formula's text result comes in a later
// STRING record. `full` ends the loop as soon as the builder refuses a value.
result<sheet> xls_workbook::read_sheet(size_t index) {
    if (index >= offsets_.size()) return error{"", "the workbook has no such sheet"};
    auto fail = [](std::string why) { return error{"Workbook", std::move(why)}; };
    std::span<const uint8_t> all(bytes_);
    // The offset comes from the file, so it is tested before a stream is started there.
    if (offsets_[index] >= all.size()) return fail("its records lie past the end of the file");
    xls_stream s(all, offsets_[index]);
    xls_record r;
    if (!s.next(r) || r.type != xls_rec::bof) return fail("its records do not begin where the workbook says");

    sheet_builder b(opts_.max_cells, strings_);
    // Keyed by row and column of the formula's first cell, which is what the cells using it name.
    std::map<std::pair<uint16_t, uint16_t>, shared_fmla> shared;
    struct pending {
        uint16_t row, col, base_row, base_col;
    };
    std::vector<pending> waiting;  // cells whose shared formula record comes after them
    // Set by a formula whose result is a text: the row and column are kept here until the STRING
    // record brings it.
    bool want_string = false;
    uint16_t string_row = 0, string_col = 0;
    int depth = 0;
    bool full = false;

    // A formula that cannot be decoded is left out while the cell's value stays. The builder's
    // answer is not looked at here: once the formula text is full, the next value is refused and
    // ends the loop, and formulas_full() is asked again after it.
    auto formula_text = [&](uint32_t row, uint32_t col, std::span<const uint8_t> tokens,
                            std::span<const uint8_t> extra, bool array = false) {
        formula_input in{biff_version::biff8, tokens, extra, row, col, this};
        if (auto t = decode_formula(in)) b.formula(row, col, *t, array);
    };
    // The tokens are decoded anew for each cell, with that cell's own row and column as the
    // position.
    auto from_shared = [&](uint16_t row, uint16_t col, const shared_fmla& f) {
        if (f.array) {
            // An array formula's text stands in its first cell only, as in xlsx.
            if (row == f.r0 && col == f.c0) formula_text(row, col, f.tokens, f.extra, true);
            return;
        }
        formula_text(row, col, f.tokens, f.extra);
    };

    bool ended = false;
    while (!full && s.next(r)) {
        if (r.type == xls_rec::bof) {
            ++depth;  // an embedded chart's substream
            continue;
        }
        // Only an EOF at depth 0 closes the sheet; the others close an embedded part, whose
        // records are skipped so that its numbers do not land among the cells.
        if (r.type == xls_rec::eof) {
            if (depth == 0) {
                ended = true;
                break;
            }
            --depth;
            continue;
        }
        if (depth > 0) continue;
        byte_cursor c(r.data());
        switch (r.type) {
            case xls_rec::number: {
                uint16_t row = c.u16(), col = c.u16(), xf = c.u16();
                double v = c.f64();
                if (!c.bad()) full = !put_number(b, row, col, xf, v);
                break;
            }
            case xls_rec::rk: {
                uint16_t row = c.u16(), col = c.u16(), xf = c.u16();
                uint32_t rk = c.u32();
                if (!c.bad()) full = !put_number(b, row, col, xf, rk_value(rk));
                break;
            }
            case xls_rec::mulrk: {
                uint16_t row = c.u16(), col = c.u16();
                // After row and column come 6-byte pairs of format and number, then a 2-byte last
                // column: 20 bytes left make (20 - 2) / 6 = 3 cells, in col, col + 1 and col + 2.
                size_t n = c.left() >= 2 ? (c.left() - 2) / 6 : 0;
                for (size_t i = 0; i < n && !full; ++i) {
                    uint16_t xf = c.u16();
                    uint32_t rk = c.u32();
                    full = !put_number(b, row, uint32_t(col + i), xf, rk_value(rk));
                }
                break;
            }
            case xls_rec::labelsst: {
                uint16_t row = c.u16(), col = c.u16();
                c.u16();
                uint32_t isst = c.u32();
                // A cell that points past the strings actually read is dropped, since its id would
                // otherwise fall among the builder's own texts.
                if (!c.bad() && isst < strings_->size()) full = !b.shared_text(row, col, isst);
                break;
            }
            case xls_rec::label:
            case xls_rec::rstring: {
                uint16_t row = c.u16(), col = c.u16();
                continued_reader cr(r);
                // Passes row, column and format, as this reader starts at the front of the record
                // again.
                cr.skip(6);
                uint16_t n = cr.u16();
                std::string t = cr.unicode_string(n, false);
                if (!cr.bad()) full = !b.text(row, col, t);
                break;
            }
            case xls_rec::boolerr: {
                uint16_t row = c.u16(), col = c.u16();
                c.u16();
                uint8_t v = c.u8(), is_error = c.u8();
                if (c.bad()) break;
                if (is_error) {
                    if (auto e = biff_error_text(v)) full = !b.error(row, col, *e);
                } else {
                    full = !b.boolean(row, col, v != 0);
                }
                break;
            }
            case xls_rec::formula: {
                uint16_t row = c.u16(), col = c.u16(), xf = c.u16();
                auto val = c.take(8);
                c.skip(6);
                uint16_t cce = c.u16();
                auto tokens = c.take(cce);
                auto extra = c.rest();
                if (c.bad()) break;
                want_string = false;
                // The result is a double unless its last two bytes are both 0xFF. A double with
                // those top bits would be a NaN, so the mark cannot hide an ordinary number;
                // val[0] then tells the kind of result.
                if (val[6] == 0xFF && val[7] == 0xFF) {
                    switch (val[0]) {
                        case 0:
                            want_string = true;
                            string_row = row;
                            string_col = col;
                            break;
                        case 1: full = !b.boolean(row, col, val[2] != 0); break;
                        case 2:
                            if (auto e = biff_error_text(val[2])) full = !b.error(row, col, *e);
                            break;
                        case 3: full = !b.text(row, col, ""); break;
                        default: break;
                    }
                } else {
                    double d;
                    // Copied bytewise, because the record gives no promise of alignment for a
                    // double.
                    std::memcpy(&d, val.data(), 8);
                    full = !put_number(b, row, col, xf, d);
                }
                // This one token only points to the first cell of a shared or array formula, row
                // then column, low byte first: 01 04 00 02 00 means row 4, column 2.
                if (cce == 5 && tokens[0] == 0x01) {
                    uint16_t br = uint16_t(tokens[1] | (tokens[2] << 8));
                    uint16_t bc = uint16_t(tokens[3] | (tokens[4] << 8));
                    auto it = shared.find({br, bc});
                    if (it != shared.end()) from_shared(row, col, it->second);
                    else if (waiting.size() < opts_.max_cells) waiting.push_back({row, col, br, bc});
                } else {
                    formula_text(row, col, tokens, extra);
                }
                break;
            }
            case xls_rec::string: {
                // A STRING record that no formula is waiting for is ignored.
                if (!want_string) break;
                want_string = false;
                continued_reader cr(r);
                uint16_t n = cr.u16();
                std::string t = cr.unicode_string(n, false);
                if (!cr.bad()) full = !b.text(string_row, string_col, t);
                break;
            }
            case xls_rec::shrfmla:
            case xls_rec::array: {
                shared_fmla f;
                f.r0 = c.u16();
                f.r1 = c.u16();
                f.c0 = c.u8();
                f.c1 = c.u8();
                f.array = r.type == xls_rec::array;
                c.skip(f.array ? 6 : 2);
                uint16_t cce = c.u16();
                auto tokens = c.take(cce);
                auto extra = c.rest();
                if (c.bad()) break;
                f.tokens.assign(tokens.begin(), tokens.end());
                f.extra.assign(extra.begin(), extra.end());
                // Taken before f is moved away. The column is widened to 16 bits to match the
                // pointers in the cells.
                auto key = std::make_pair(f.r0, uint16_t(f.c0));
                auto& slot = shared[key] = std::move(f);
                for (size_t i = 0; i < waiting.size();) {
                    if (waiting[i].base_row == key.first && waiting[i].base_col == key.second) {
                        from_shared(waiting[i].row, waiting[i].col, slot);
                        // The last entry fills the gap, so i stays put to look at it next. This
                        // releases cells out of order, which finish() repairs by sorting.
                        waiting[i] = waiting.back();
                        waiting.pop_back();
                    } else {
                        ++i;
                    }
                }
                break;
            }
            case xls_rec::filepass:
                return fail(password_advice);
            default:
                break;
        }
    }
    // Asked before `ended`, because a full sheet leaves the loop ahead of its EOF and would
    // otherwise be reported as a file that ends too early.
    if (full || b.formulas_full()) return fail(b.full_reason());
    if (!ended) {
        return fail(s.truncated() ? "the file ends inside one of its records"
                                  : "the file ends before the sheet does");
    }
    return b.finish();
}

}  // namespace

// Hands out the workbook only after load() has succeeded; on failure the half-filled object is
// destroyed and its error returned.
result<std::unique_ptr<workbook>> open_xls_stream(std::vector<uint8_t> stream,
                                                  const read_options& opts) {
    auto book = std::make_unique<xls_workbook>(std::move(stream), opts);
    auto loaded = book->load();
    if (!loaded) return loaded.error();
    return std::unique_ptr<workbook>(std::move(book));
}

}  // namespace qiro::sheetread::detail
