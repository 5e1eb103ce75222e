// An xlsb workbook: the workbook part's sheet list, 1904 flag, links and
// names, the shared strings and the cell formats' date kinds are read when it
// opens; each sheet part is read when asked for.

#include <map>

#include "biff_book.h"
#include "kinds.h"
#include "xlsb_book.h"
#include "xlsb_records.h"

namespace qiro::sheetread::detail {

namespace {

struct shared_fmla {
    uint32_t r0, r1, c0, c1;
    bool array;
    std::vector<uint8_t> tokens, extra;
};

// A parsed formula in a record: cce, tokens, cb, extra bytes.
bool parsed_formula(byte_cursor& c, std::span<const uint8_t>& tokens,
                    std::span<const uint8_t>& extra) {
    uint32_t cce = c.u32();
    if (cce > c.left()) return false;
    tokens = c.take(cce);
    uint32_t cb = c.u32();
    if (c.bad() || cb > c.left()) {
        extra = {};
        return !c.bad() || cb == 0;
    }
    extra = c.take(cb);
    return true;
}

}  // namespace

class xlsb_workbook : public biff_book {
  public:
    xlsb_workbook(std::optional<zip::package> pkg, read_options opts)
        : biff_book(opts), pkg_(std::move(pkg)) {}

    file_format format() const override { return file_format::xlsb; }
    result<sheet> read_sheet(size_t index) override;

    std::optional<std::string> extern_name(uint32_t, uint32_t) const override { return std::nullopt; }

    result<bool> load_book(std::span<const uint8_t> book, const std::vector<relationship>& rels);
    void load_strings(std::span<const uint8_t> bytes);
    void load_styles(std::span<const uint8_t> bytes);
    result<sheet> read_sheet_bytes(std::span<const uint8_t> bytes);
    zip::package& package() { return *pkg_; }

  private:
    std::optional<zip::package> pkg_;  // none when only a sheet's bytes are read
    std::vector<std::string> parts_;    // the worksheets' parts
};

result<bool> xlsb_workbook::load_book(std::span<const uint8_t> book,
                                      const std::vector<relationship>& rels) {
    xlsb_stream s(book);
    xlsb_record r;
    uint32_t externals = 0;
    while (s.next(r)) {
        byte_cursor c(r.data);
        switch (r.type) {
            case xlsb_rec::wb_prop:
                date1904_ = c.u32() & 1;
                break;
            case xlsb_rec::book_view: {
                for (int i = 0; i < 6; ++i) c.u32();  // window, tab ratio, first tab shown
                uint32_t tab = c.u32();
                if (!c.bad() && !active_) active_ = tab;
                break;
            }
            case xlsb_rec::bundle_sh: {
                uint32_t state = c.u32();
                c.u32();
                std::string id = wide_string(c);
                std::string name = wide_string(c);
                if (c.bad()) break;
                all_sheets_.push_back(name);
                std::string part;
                bool cells = true;
                for (const relationship& rel : rels) {
                    if (rel.id != id) continue;
                    cells = holds_cells(rel.type);
                    part = rel.target;
                    break;
                }
                if (!cells) break;
                add_worksheet(std::move(name), state);
                parts_.push_back(std::move(part));
                break;
            }
            case xlsb_rec::sup_self:
            case xlsb_rec::sup_same:
                books_.push_back({});
                break;
            case xlsb_rec::sup_addin:
                books_.push_back({linked_book::addin, 0, {}, {}});
                break;
            case xlsb_rec::sup_book_src:
                books_.push_back({linked_book::external, ++externals, {}, {}});
                break;
            case xlsb_rec::sup_tabs: {
                if (books_.empty()) break;
                uint32_t n = c.u32();
                for (uint32_t i = 0; i < n && !c.bad(); ++i) {
                    std::string t = wide_string(c);
                    if (!c.bad()) books_.back().sheets.push_back(std::move(t));
                }
                break;
            }
            case xlsb_rec::extern_sheet: {
                uint32_t n = c.u32();
                if (n > c.left() / 12) break;
                for (uint32_t i = 0; i < n; ++i) {
                    sheet_span x;
                    x.book = c.u32();
                    x.first = int32_t(c.u32());
                    x.last = int32_t(c.u32());
                    xtis_.push_back(x);
                }
                break;
            }
            case xlsb_rec::name: {
                c.u32();
                c.u8();
                c.u32();
                std::string n = wide_string(c);
                if (c.bad()) n.clear();
                if (n.rfind("_xlnm.", 0) == 0) n.erase(0, 6);
                defined_.push_back(std::move(n));
                break;
            }
            default:
                break;
        }
    }
    if (s.truncated() && names_.empty()) {
        return error{"xl/workbook.bin", "the workbook part xl/workbook.bin is damaged"};
    }
    return true;
}

void xlsb_workbook::load_strings(std::span<const uint8_t> bytes) {
    xlsb_stream s(bytes);
    xlsb_record r;
    while (s.next(r)) {
        if (r.type != xlsb_rec::sst_item) continue;
        byte_cursor c(r.data);
        c.u8();
        std::string t = wide_string(c);
        strings_->add(c.bad() ? std::string() : t);
    }
}

void xlsb_workbook::load_styles(std::span<const uint8_t> bytes) {
    xlsb_stream s(bytes);
    xlsb_record r;
    std::map<uint16_t, std::string> formats;
    std::vector<uint16_t> xf_formats;
    bool cell_xfs = false;
    while (s.next(r)) {
        byte_cursor c(r.data);
        if (r.type == xlsb_rec::fmt) {
            uint16_t id = c.u16();
            std::string code = wide_string(c);
            if (!c.bad()) formats[id] = std::move(code);
        } else if (r.type == xlsb_rec::begin_cell_xfs) {
            cell_xfs = true;
        } else if (r.type == xlsb_rec::end_cell_xfs) {
            cell_xfs = false;
        } else if (r.type == xlsb_rec::xf && cell_xfs) {
            c.u16();
            xf_formats.push_back(c.u16());
        }
    }
    set_date_kinds(xf_formats, formats);
}

result<sheet> xlsb_workbook::read_sheet(size_t index) {
    if (index >= parts_.size()) return error{"", "the workbook has no such sheet"};
    const std::string& part = parts_[index];
    auto key = part.empty() || !pkg_ ? std::nullopt : locate_part(*pkg_, part);
    if (!key) {
        return error{part, part.empty() ? "the workbook names no part for it"
                                        : "its part " + part + " is not in the file"};
    }
    auto bytes = read_small_part(*pkg_, *key, opts_);
    if (!bytes) return bytes.error();
    auto r = read_sheet_bytes(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    if (!r) return error{*key, "its part " + *key + " " + r.error().reason};
    return r;
}

result<sheet> xlsb_workbook::read_sheet_bytes(std::span<const uint8_t> bytes) {
    sheet_builder b(opts_.max_cells, strings_);
    std::map<std::pair<uint32_t, uint32_t>, shared_fmla> shared;
    struct pending {
        uint32_t row, col, base_row, base_col;
        bool any_col;
    };
    std::vector<pending> waiting;
    uint32_t row = 0;
    bool full = false;

    auto formula_text = [&](uint32_t r0, uint32_t c0, std::span<const uint8_t> tokens,
                            std::span<const uint8_t> extra, bool array = false) {
        formula_input in{biff_version::biff12, tokens, extra, r0, c0, this};
        if (auto t = decode_formula(in)) b.formula(r0, c0, *t, array);
    };
    auto from_shared = [&](uint32_t r0, uint32_t c0, const shared_fmla& f) {
        if (f.array && (r0 != f.r0 || c0 != f.c0)) return;
        formula_text(r0, c0, f.tokens, f.extra, f.array);
    };
    auto find_shared = [&](uint32_t r0, uint32_t c0, uint32_t br, uint32_t bc,
                           bool any_col) -> const shared_fmla* {
        if (!any_col) {
            auto it = shared.find({br, bc});
            return it == shared.end() ? nullptr : &it->second;
        }
        // Only the first row is given: the group is the one on that row holding the cell.
        for (auto it = shared.lower_bound({br, 0}); it != shared.end() && it->first.first == br; ++it) {
            const shared_fmla& f = it->second;
            if (r0 >= f.r0 && r0 <= f.r1 && c0 >= f.c0 && c0 <= f.c1) return &f;
        }
        return nullptr;
    };

    xlsb_stream s(bytes);
    xlsb_record r;
    while (!full && s.next(r)) {
        byte_cursor c(r.data);
        if (r.type == xlsb_rec::row_hdr) {
            row = c.u32();
            if (c.bad() || row >= 1048576) return error{"", "is damaged (a row number is out of range)"};
            continue;
        }
        if (r.type == xlsb_rec::shr_fmla || r.type == xlsb_rec::arr_fmla) {
            shared_fmla f;
            f.r0 = c.u32();
            f.r1 = c.u32();
            f.c0 = c.u32();
            f.c1 = c.u32();
            f.array = r.type == xlsb_rec::arr_fmla;
            if (f.array) c.u8();
            std::span<const uint8_t> tokens, extra;
            if (!parsed_formula(c, tokens, extra) || c.bad()) continue;
            f.tokens.assign(tokens.begin(), tokens.end());
            f.extra.assign(extra.begin(), extra.end());
            auto key = std::make_pair(f.r0, f.c0);
            shared[key] = std::move(f);
            for (size_t i = 0; i < waiting.size();) {
                const shared_fmla* g =
                    find_shared(waiting[i].row, waiting[i].col, waiting[i].base_row,
                                waiting[i].base_col, waiting[i].any_col);
                if (g) {
                    from_shared(waiting[i].row, waiting[i].col, *g);
                    waiting[i] = waiting.back();
                    waiting.pop_back();
                } else {
                    ++i;
                }
            }
            continue;
        }
        if (r.type > xlsb_rec::fmla_error && r.type != xlsb_rec::cell_rstring) continue;
        if (r.type == xlsb_rec::cell_blank) continue;
        uint32_t col = c.u32();
        uint32_t style = c.u32() & 0xFFFFFF;
        if (c.bad() || col >= 16384) continue;
        switch (r.type) {
            case xlsb_rec::cell_rk: full = !put_number(b, row, col, style, rk_value(c.u32())); break;
            case xlsb_rec::cell_real:
            case xlsb_rec::fmla_num: {
                double d = c.f64();
                if (!c.bad()) full = !put_number(b, row, col, style, d);
                break;
            }
            case xlsb_rec::cell_error:
            case xlsb_rec::fmla_error: {
                auto e = biff_error_text(c.u8());
                if (e && !c.bad()) full = !b.error(row, col, *e);
                break;
            }
            case xlsb_rec::cell_bool:
            case xlsb_rec::fmla_bool: {
                uint8_t v = c.u8();
                if (!c.bad()) full = !b.boolean(row, col, v != 0);
                break;
            }
            case xlsb_rec::cell_isst: {
                uint32_t i = c.u32();
                if (!c.bad() && i < strings_->size()) full = !b.shared_text(row, col, i);
                break;
            }
            case xlsb_rec::cell_rstring:
                c.u8();
                [[fallthrough]];
            case xlsb_rec::cell_st:
            case xlsb_rec::fmla_string: {
                std::string t = wide_string(c);
                if (!c.bad()) full = !b.text(row, col, t);
                break;
            }
            default:
                break;
        }
        if (r.type < xlsb_rec::fmla_string || r.type > xlsb_rec::fmla_error || full) continue;
        c.u16();
        std::span<const uint8_t> tokens, extra;
        if (!parsed_formula(c, tokens, extra)) continue;
        if (tokens.size() == 5 && tokens[0] == 0x01) {
            // A shared or array formula's cell: the row in the token, the column in the extra bytes.
            byte_cursor e(tokens.subspan(1));
            uint32_t br = e.u32();
            byte_cursor x(extra);
            uint32_t bc = x.u32();
            bool any_col = x.bad();
            if (const shared_fmla* f = find_shared(row, col, br, bc, any_col)) {
                from_shared(row, col, *f);
            } else if (waiting.size() < opts_.max_cells) {
                waiting.push_back({row, col, br, bc, any_col});
            }
            continue;
        }
        formula_text(row, col, tokens, extra);
    }
    if (full || b.formulas_full()) return error{"", b.full_reason()};
    if (s.truncated()) return error{"", "is damaged (it ends inside a record)"};
    return b.finish();
}

result<std::unique_ptr<workbook>> open_xlsb(zip::package pkg, const read_options& opts) {
    std::string book = workbook_part(pkg, "xl/workbook.bin", opts);
    if (book.empty()) {
        if (locate_part(pkg, "xl/workbook.xml")) {
            return error{"xl/workbook.xml", "it is an xlsx workbook, not an xlsb one"};
        }
        return error{"xl/workbook.bin", "the package holds no workbook part (xl/workbook.bin)"};
    }
    auto bytes = read_small_part(pkg, book, opts);
    if (!bytes) return bytes.error();
    auto rels = read_relationships(pkg, book, opts);
    auto wb = std::make_unique<xlsb_workbook>(std::move(pkg), opts);
    auto span_of = [](const std::string& s) {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    auto loaded = wb->load_book(span_of(*bytes), rels);
    if (!loaded) return loaded.error();
    // The package moved into the workbook: look the parts up through it.
    zip::package& p = wb->package();
    for (const relationship& r : rels) {
        if (type_is(r.type, "sharedStrings")) {
            if (auto k = locate_part(p, r.target)) {
                if (auto s = read_small_part(p, *k, opts)) wb->load_strings(span_of(*s));
            }
        } else if (type_is(r.type, "styles")) {
            if (auto k = locate_part(p, r.target)) {
                if (auto s = read_small_part(p, *k, opts)) wb->load_styles(span_of(*s));
            }
        }
    }
    return std::unique_ptr<workbook>(std::move(wb));
}

result<sheet> read_xlsb_sheet_bytes(std::span<const uint8_t> bytes, const read_options& opts) {
    xlsb_workbook wb(std::nullopt, opts);
    return wb.read_sheet_bytes(bytes);
}

}  // namespace qiro::sheetread::detail
