#include "xlsx_import/package_reader.h"

#include "base/ascii.h"
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "import_state/part_ops.h"
#include "xlsx_import/drawings.h"
#include "xlsx_import/package_losses.h"
#include "xlsx_import/sheet_reader.h"
#include "xlsx_import/table_part.h"
#include "xlsx_import/workbook_results.h"
#include "xlsx_package/external_refs.h"
#include "xlsx_package/relationships.h"
#include "zip/zip_end.h"

namespace qiro::xlsx_import {

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct sheet_pass {
    const zip::package& pkg;
    const import::rel_map& book_rels;
    sheet_context ctx;
    capture_result& capture;
    KeepState& keep;
    parts_taken& taken;
    uint32_t kept_links = 0;
    uint64_t picture_bytes = 0;
    uint64_t comments_placed = 0;
    drawings_state* drawings = nullptr;
    xlsx::persons_once persons{};
    std::set<std::u32string> table_names{};  // of the whole workbook, as name_key gives them
    std::set<std::string> tables_read{};     // lower-cased table parts
};

template <class T, class F>
uint32_t drop_past_links(std::vector<T>& list, uint32_t kept_links, F formulas_of) {
    size_t before = list.size();
    std::erase_if(list, [&](const T& item) {
        for (const std::string& f : formulas_of(item))
            for (uint32_t n : xlsx::external_book_refs(f))
                if (n > kept_links) return true;
        return false;
    });
    return uint32_t(before - list.size());
}

void keep_tables(sheet_pass& p, const sheet_context& ctx, const std::string& part, PackageSheet& rec) {
    auto& report = ctx.report;
    for (const std::string& table_part : xlsx::rels_with_type(p.pkg, part, "/table")) {
        // A part named again is a table already kept or refused: its name
        // is taken either way, so it is not read twice.
        bool again = !p.tables_read.insert(lower_ascii(table_part)).second;
        if (again || rec.tables.size() >= most_sheet_tables) {
            xlsx::note_loss_at(report, "tables of a kind QiroSheet cannot keep", 1, rec.name);
            continue;
        }
        auto t = read_table(ctx, table_part);
        if (!t || !table_keepable(*t, p.table_names)) {
            xlsx::note_loss_at(report, "tables of a kind QiroSheet cannot keep", 1, rec.name);
            continue;
        }
        if (t->filter_conditions)
            xlsx::note_loss_at(report, "table filter conditions QiroSheet cannot keep (the filter arrows are kept)", 1, rec.name);
        if (t->style_not_kept)
            xlsx::note_loss_at(report, "table styles QiroSheet cannot keep (the table is kept without a style)", 1, rec.name);
        p.table_names.insert(name_key(t->table.name));
        rec.tables.push_back(std::move(t->table));
    }
}

PackageSheet read_one_sheet(sheet_pass& p, const sheet_entry& entry) {
    auto& report = p.ctx.report;
    PackageSheet rec;
    rec.name = entry.name;
    rec.hidden = entry.hidden;
    rec.very_hidden = entry.very_hidden;
    auto rel = p.book_rels.find(entry.rel_id);
    if (rel == p.book_rels.end()) {
        xlsx::note_loss_at(report, "sheets whose formatting could not be read", 1, rec.name);
    } else {
        std::string part = import::resolve_part_target("xl/workbook.xml", rel->second);
        import::rel_map rels = import::read_rels(p.pkg, import::rels_part_path(part));
        sheet_context ctx = p.ctx;
        ctx.rels = &rels;
        read_sheet_part(ctx, part, rec);

        drawings_reader(p.pkg, part, rec, report, *p.drawings);
        std::vector<exchange::ThreadRef> threads;
        p.comments_placed += read_sheet_comments(ctx, part, rec, threads, p.persons);
        for (auto& item : p.capture.items) {
            if (item.kind == "threads" && item.sheet == rec.name) {
                item.threads = std::move(threads);
                break;
            }
        }
        keep_tables(p, ctx, part, rec);
    }
    uint32_t rules = drop_past_links(rec.conditional, p.kept_links,
                                     [](const exchange::CondRule& r) { return r.formulas; });
    uint32_t checks = drop_past_links(rec.validations, p.kept_links, [](const exchange::Validation& v) {
        return std::vector<std::string>{v.formula1};
    });
    xlsx::note_loss_at(report, "conditional formats that read other workbooks (dropped)", rules, rec.name);
    xlsx::note_loss_at(report, "data validation rules that read other workbooks (dropped)", checks, rec.name);
    return rec;
}

}  // namespace

bool is_valid_table_name(std::string_view name) {
    if (name.empty() || name.size() > 255) return false;
    auto allowed_first = [](char c) { return is_letter(c) || c == '_' || c == '\\' || (unsigned char)c >= 0x80; };
    auto allowed = [](char c) { return is_letter(c) || is_digit(c) || c == '_' || c == '.' || c == '\\' || (unsigned char)c >= 0x80; };
    if (!allowed_first(name[0])) return false;
    for (char c : name)
        if (!allowed(c)) return false;
    if (name.size() == 2 && name[0] == '\\' && is_letter(name[1])) return false;
    // A cell reference in A1 or R1C1 form.
    if (import::parse_cell_ref(name)) return false;
    std::string low = lower_ascii(name);
    if (low == "r" || low == "c") return false;
    if (low[0] == 'r') {
        size_t i = 1;
        while (i < low.size() && is_digit(low[i])) ++i;
        if (i == low.size() || (low[i] == 'c' && std::all_of(low.begin() + i + 1, low.end(), is_digit)))
            return false;
    }
    if (low[0] == 'c' && low.size() > 1 && std::all_of(low.begin() + 1, low.end(), is_digit)) return false;
    return true;
}

bool table_keepable(const table_read& t, const std::set<std::u32string>& names) {
    const auto& tb = t.table;
    if (!t.accepted || !is_valid_table_name(tb.name)) return false;
    uint32_t c0 = tb.range[0], r0 = tb.range[1], c1 = tb.range[2], r1 = tb.range[3];
    // A range past the sheet's edge would make the whole book unwritable.
    if (c1 > 16383 || r1 > 1048575) return false;
    if (c1 < c0 || uint64_t(c1) - c0 + 1 != tb.columns.size()) return false;
    uint64_t rows = r1 < r0 ? 0 : uint64_t(r1) - r0 + 1;
    if (rows * tb.columns.size() > most_table_cells) return false;
    if (rows < uint64_t(t.header_rows) + t.totals_rows + 1) return false;
    std::set<std::u32string> cols;
    for (const auto& c : tb.columns) {
        if (c.name.empty() || !cols.insert(name_key(c.name)).second) return false;
        if (c.total == "custom" && !c.total_formula) return false;
    }
    return !names.count(name_key(tb.name));
}

result<PackageOut> package_reader(const std::string& path, const package_options& opts) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(path + ": " + std::strerror(errno));
    auto end = zip::check_zip_end_file(fd);
    if (!end) {
        ::close(fd);
        std::string reason = end.error().message;
        if (reason.rfind(zip::not_zip_prefix, 0) == 0) reason = reason.substr(std::strlen(zip::not_zip_prefix));
        return fail(path + " is not a zip package: " + reason);
    }
    auto opened = zip::package::open_fd(fd, path);
    ::close(fd);
    if (!opened) return fail(path + " is not a zip package: " + opened.error().message);
    const zip::package& pkg = opened.value();

    PackageOut out;
    xlsx::LossReport report;
    parts_taken taken;

    Styles styles = read_styles_part(pkg, report);
    ColourTables colours{read_theme_part(pkg), make_palette(styles)};
    // A book none of whose shared strings has run settings pays no second pass.
    RichStrings rich = opts.rich_strings ? read_rich_strings(pkg, colours) : RichStrings{};
    LookCache looks;
    rich_shares shares(rich);

    workbook_read book = read_workbook_xml(pkg, out.calc, out.date1904, report);
    import::rel_map book_rels = import::read_rels(pkg, "xl/_rels/workbook.xml.rels");
    keep_named_styles(styles, colours, out.calc, report);

    std::vector<std::pair<std::string, std::string>> sheet_parts;
    for (const auto& s : book.sheets) {
        auto rel = book_rels.find(s.rel_id);
        if (rel == book_rels.end()) continue;
        std::string part = import::resolve_part_target("xl/workbook.xml", rel->second);
        taken.read.insert(lower_ascii(part));
        sheet_parts.emplace_back(s.name, std::move(part));
    }
    capture_result capture = capture_opaque(pkg, sheet_parts);
    for (const auto& l : capture.losses) xlsx::note_loss(report, l.what, l.count, l.place);
    for (const auto& p : capture.parts) taken.kept.insert(lower_ascii(p.path));
    uint32_t kept_links = 0;
    for (const auto& i : capture.items) kept_links += i.kind == "extlink";

    KeepState keep = read_content_types(pkg, capture);

    sheet_pass pass{pkg, book_rels, sheet_context{pkg, styles, colours, report, looks, rich, &shares}, capture, keep, taken,
                    kept_links};
    drawings_state drawings{pass.picture_bytes, taken.pictures, taken.kept, keep};
    pass.drawings = &drawings;
    for (const auto& entry : book.sheets) out.sheets.push_back(read_one_sheet(pass, entry));

    merge_kept(std::move(keep), capture);
    if (!capture.parts.empty() || !capture.items.empty()) {
        if (!out.calc) out.calc = exchange::Calc{};
        out.calc->opaque = exchange::Opaque{std::move(capture.parts), std::move(capture.items), capture.macro_enabled};
    }
    out.defaults = workbook_defaults(styles, out.sheets);
    out.names = keep_defined_names(book.names, book.sheets.size(), out.sheets, kept_links, report);

    for (const char* n : {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                          "xl/theme/theme1.xml", "docprops/core.xml"})
        taken.read.insert(n);
    if (auto strings = shared_strings_part(pkg)) taken.read.insert(lower_ascii(*strings));
    note_parts_not_read(pkg, taken, pass.comments_placed, report);

    std::vector<exchange::CustomProp> custom;
    uint32_t refused = read_custom_properties(pkg, custom);
    if (!custom.empty()) {
        if (!out.calc) out.calc = exchange::Calc{};
        out.calc->custom = std::move(custom);
    }
    xlsx::note_loss(report, "custom document properties (dates and other kinds)", refused);
    read_core_properties(pkg, out);
    out.lost = xlsx::finish_loss_report(report);
    return out;
}

}  // namespace qiro::xlsx_import
