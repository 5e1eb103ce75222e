#include "xlsx_export/write_workbook.h"

#include <stdlib.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "container/doc_props.h"
#include "fsutil/replace_file.h"
#include "xlsx_export/cell_format.h"
#include "xlsx_export/cell_rules.h"
#include "xlsx_export/chart_export.h"
#include "xlsx_export/future_prefixes.h"
#include "xlsx_export/gradients.h"
#include "xlsx_export/named_styles.h"
#include "xlsx_export/patch_pass.h"
#include "xlsx_export/pictures.h"
#include "xlsx_export/sheet_records.h"
#include "xlsx_export/streamed_cells.h"
#include "xlsx_export/workbook_patches.h"
#include "xlsx_export/xml_patch.h"
#include "xlsx_keep/restore.h"
#include "xlsx_keep/threads.h"

namespace qiro::xlsx_export {

using exchange::json_text;
using exchange::XlsxCell;
using exchange::XlsxOut;
using exchange::XlsxSheet;

namespace {

// Excel's largest column width is 255 characters, its largest row height
// 409 points; the writer turns pixels into those units.
constexpr uint32_t max_col_px = 255 * 7;  // written as width="255"
constexpr uint32_t max_row_px = 545;

// The writer's private folder (0700, also its own temporary folder), gone
// on every way out.
class private_folder {
  public:
    private_folder() {
        std::error_code ec;
        std::string base = std::filesystem::temp_directory_path(ec).string();
        if (ec || base.empty()) return;
        std::string pattern = base + "/qiro-xlsx-XXXXXX";
        if (char* made = mkdtemp(pattern.data())) path_ = made;
    }
    ~private_folder() {
        if (path_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    private_folder(const private_folder&) = delete;
    private_folder& operator=(const private_folder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

struct workbook_closer {
    void operator()(lxw_workbook* wb) const { lxw_workbook_free(wb); }
};

std::optional<std::string> member_text(const json_text& obj, std::string_view key) {
    auto m = obj.member(key);
    if (!m || m->type() != json_text::kind::string) return std::nullopt;
    return m->as_string();
}

bool member_true(const json_text& obj, std::string_view key) {
    auto m = obj.member(key);
    return m && m->as_bool() == true;
}

uint32_t rounded_px(double v, uint32_t most) {
    if (!std::isfinite(v)) return 1;
    double r = std::round(v);
    if (r < 1) return 1;
    if (r > most) return most;
    return static_cast<uint32_t>(r);
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool is_truth_word(std::string_view s, bool& value) {
    auto eq = [&](std::string_view w) {
        if (s.size() != w.size()) return false;
        for (size_t i = 0; i < s.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(s[i])) != w[i]) return false;
        return true;
    };
    if (eq("true")) return value = true, true;
    if (eq("false")) return value = false, true;
    return false;
}

// Excel's quote prefix keeps a text from being read as a number, a truth
// word or a formula; it is given only to texts that need it.
bool wants_quote_prefix(const XlsxCell& cell) {
    if (cell.value && cell.value->type() == json_text::kind::number) return false;
    const std::string& t = cell.src;
    bool truth = false;
    if (t.starts_with("=") || is_truth_word(t, truth)) return false;
    std::string_view trimmed = trim(t);
    return trimmed.empty() || !read_plain_number(trimmed);
}

std::string cell_failure(const XlsxCell& cell, lxw_error err) {
    return "cell " + column_letters(cell.c) + std::to_string(uint64_t(cell.r) + 1) + ": " +
           lxw_strerror(err);
}

// A sheet's cells, whole or packed, taken by index; a packed cell is
// unpacked into room that the next one reuses.
class sheet_cells {
  public:
    explicit sheet_cells(const XlsxSheet& sheet) : sheet_(sheet), packed_(sheet.cells.empty()) {}
    size_t size() const { return sheet_.cell_count(); }
    uint32_t col(size_t i) const { return packed_ ? sheet_.packed[i].c : sheet_.cells[i].c; }
    uint32_t row(size_t i) const { return packed_ ? sheet_.packed[i].r : sheet_.cells[i].r; }
    bool has_array_ref(size_t i) const {
        return packed_ ? (sheet_.packed[i].marks & exchange::PackedCells::has_array_ref) != 0
                       : sheet_.cells[i].array_ref.has_value();
    }
    bool has_style(size_t i) const {
        return packed_ ? sheet_.packed[i].style != 0 : sheet_.cells[i].style.has_value();
    }
    const XlsxCell& operator[](size_t i) {
        if (!packed_) return sheet_.cells[i];
        sheet_.packed.get(i, room_);
        return room_;
    }

  private:
    const XlsxSheet& sheet_;
    bool packed_;
    XlsxCell room_;
};

exchange::rect cells_dimension(const sheet_cells& cells);

// What the cell writer needs of a style, worked out once per distinct style.
struct style_info {
    lxw_format* format = nullptr;
    bool plain = false;   // shows the default format in a formatted row or column
    bool extras = false;  // has a note, a link or formatted runs
    bool quote_prefix = false;
    std::optional<uint32_t> named;  // its `cs`, among the export's named-style texts
};

// The state of one export, dropped at its end.
class exporter {
  public:
    exporter(const std::string& path, const XlsxOut& book, bool stepwise, std::vector<std::string>* left_out,
             size_t streamed_from, XlsxOut* owned = nullptr)
        : path_(path), book_(book), stepwise_(stepwise), left_out_(left_out), streamed_from_(streamed_from),
          owned_(owned) {}

    result<std::vector<uint8_t>> run(const std::string& folder);

  private:
    const style_info& info_of(const std::optional<json_text>& style);
    lxw_format* format_of(const std::optional<json_text>& style);
    lxw_format* quoted_format_of(const json_text& style);
    lxw_format* run_format(const json_text& run);
    lxw_format* look_format(const std::optional<json_text>& look);
    void write_records(const XlsxSheet& sheet, lxw_worksheet* ws, sheet_patch_list& patches);
    status write_sheet(size_t index, lxw_worksheet* ws);
    void write_visibility(size_t index, lxw_worksheet* ws);
    void write_rows(const XlsxSheet& sheet, lxw_worksheet* ws, sheet_patch_list& patches);
    void write_columns(const XlsxSheet& sheet, lxw_worksheet* ws, sheet_patch_list& patches);
    void write_page(const exchange::Page& page, lxw_worksheet* ws);
    void write_merges(const XlsxSheet& sheet, lxw_worksheet* ws);
    void write_covered(const XlsxCell& cell, lxw_worksheet* ws, sheet_patch_list& patches);
    status write_cells(const XlsxSheet& sheet, lxw_worksheet* ws, sheet_patch_list& patches);
    status write_cell(const XlsxCell& cell, lxw_worksheet* ws, sheet_patch_list& patches);
    bool write_array(const XlsxCell& cell, lxw_worksheet* ws, sheet_patch_list& patches);
    bool stream_cell(const XlsxCell& cell, lxw_worksheet* ws, sheet_patch_list& patches, streamed_cells& out);
    void widen_dimension(lxw_worksheet* ws, const exchange::rect& dimension);
    void write_names();
    void write_properties();

    void note_named_style(const XlsxCell& cell, const style_info& info);
    void prepare_threads(const XlsxSheet& sheet);

    const std::string& path_;
    const XlsxOut& book_;
    bool stepwise_ = false;
    std::vector<std::string>* left_out_ = nullptr;
    size_t streamed_from_ = 0;
    // The book when it is the export's to change: a sheet's cells go once
    // written, where no chart can read them afterwards (a chart's caches,
    // the writer's own or a kept one's, are made from the cells at the end).
    XlsxOut* owned_ = nullptr;
    bool no_charts_ = false;
    // The formats of the sheet's rows, which a cell without one shows.
    std::unordered_map<uint32_t, lxw_format*> row_formats_;
    named_style_cells named_cells_;
    std::vector<named_cell>* sheet_named_ = nullptr;
    lxw_workbook* wb_ = nullptr;
    std::vector<std::string> names_;
    std::unordered_set<std::string> own_names_;  // defined names, upper-cased
    std::unordered_map<std::string, style_info> styles_;
    const std::pair<const std::string, style_info>* last_style_ = nullptr;
    std::unordered_map<std::string, lxw_format*> quoted_;
    std::unordered_map<std::string, lxw_format*> run_formats_;
    std::unordered_map<std::string, lxw_format*> look_formats_;
    size_t tables_written_ = 0;
    // Kept threads by sheet, and those of the sheet being written by the
    // (column, row) of their notes.
    xlsx_keep::PreparedThreads threads_;
    std::map<std::pair<uint32_t, uint32_t>, const xlsx_keep::PreparedThread*> sheet_threads_;
    std::vector<exchange::rect> merges_;
    result_list results_;
    patch_lists lists_;
};

const style_info& exporter::info_of(const std::optional<json_text>& style) {
    static const style_info none{};
    if (!style) return none;
    // Neighbouring cells mostly share a look.
    if (last_style_ && last_style_->first == style->text()) return last_style_->second;
    auto [it, fresh] = styles_.try_emplace(style->text());
    last_style_ = &*it;
    if (fresh) {
        style_info& i = it->second;
        i.format = workbook_add_format(wb_);
        if (i.format)
            format_for_style(i.format, &*style, book_.defaults ? &*book_.defaults : nullptr);
        i.plain = member_true(*style, "pl");
        for (const auto& [key, value] : style->members()) {
            if (key != "pl" && key != "note" && key != "rich" && key != "arr") i.plain = false;
            if (key == "note" || key == "link" || key == "rich") i.extras = true;
            if (key == "qp" && value.as_bool() == true) i.quote_prefix = true;
            if (key == "cs" && value.type() == json_text::kind::string)
                i.named = named_cells_.name_index(*value.as_string());
        }
    }
    return it->second;
}

void exporter::note_named_style(const XlsxCell& cell, const style_info& info) {
    if (info.named && sheet_named_) sheet_named_->push_back({cell.r, cell.c, *info.named});
}

lxw_format* exporter::format_of(const std::optional<json_text>& style) {
    return info_of(style).format;
}

// The cell's format with Excel's quote prefix: a twin of its format that
// carries the marker the pass turns into quotePrefix="1".
lxw_format* exporter::quoted_format_of(const json_text& style) {
    auto [it, fresh] = quoted_.try_emplace(style.text(), nullptr);
    if (fresh && (it->second = workbook_add_format(wb_))) {
        format_for_style(it->second, &style, book_.defaults ? &*book_.defaults : nullptr);
        format_set_font_extend(it->second);
        lists_.quote_prefix = true;
    }
    return it->second;
}

lxw_format* exporter::run_format(const json_text& run) {
    std::string key = run.text();
    auto [it, fresh] = run_formats_.try_emplace(key, nullptr);
    if (!fresh) return it->second;
    lxw_format* f = workbook_add_format(wb_);
    it->second = f;
    if (!f) return f;
    if (member_true(run, "b")) format_set_bold(f);
    if (member_true(run, "i")) format_set_italic(f);
    if (member_true(run, "u")) format_set_underline(f, LXW_UNDERLINE_SINGLE);
    if (member_true(run, "s")) format_set_font_strikeout(f);
    if (auto c = run.member("color")) {
        auto v = parse_hex_colour(&*c);
        if (v && *v <= 0xFFFFFF) format_set_font_color(f, *v == 0 ? LXW_COLOR_BLACK : *v);
    }
    // A run without a size or a font shows the cell's; the writer would
    // give it its own Calibri 11, so it gets markers the pass takes out.
    f->font_size = run_size_marker;
    if (auto size = run.member("size"); size && size->type() == json_text::kind::number) {
        double d = *size->as_number();
        if (d >= 1 && d <= 409) format_set_font_size(f, d);
    }
    if (auto font = member_text(run, "font"); font && !font->empty() && font->size() <= 64)
        format_set_font_name(f, font->c_str());
    else
        format_set_font_name(f, run_font_marker.data());
    if (auto script = member_text(run, "script")) {
        if (*script == "sub") format_set_font_script(f, LXW_FONT_SUBSCRIPT);
        if (*script == "super") format_set_font_script(f, LXW_FONT_SUPERSCRIPT);
    }
    return f;
}

// A conditional format's look, without the book's default font.
lxw_format* exporter::look_format(const std::optional<json_text>& look) {
    if (!look) return nullptr;
    auto [it, fresh] = look_formats_.try_emplace(look->text(), nullptr);
    if (fresh && (it->second = workbook_add_format(wb_))) format_for_style(it->second, &*look, nullptr);
    return it->second;
}

// Tables, validations and the filter; the conditional formats, whose
// failure texts go nowhere; then the protection.
void exporter::write_records(const XlsxSheet& sheet, lxw_worksheet* ws, sheet_patch_list& patches) {
    write_tables(ws, sheet, tables_written_, lists_);
    write_validations(ws, sheet, patches);
    write_autofilter(ws, sheet, patches);
    uint32_t rules = 0;
    for (const exchange::CondRule& rule : sheet.conditional)
        (void)write_conditional_format(ws, rule, look_format(rule.look), rules, patches);
    write_protection(ws, sheet, patches);
}

void exporter::write_visibility(size_t index, lxw_worksheet* ws) {
    const auto& sheets = book_.sheets;
    auto first_visible = std::find_if(sheets.begin(), sheets.end(),
                                      [](const XlsxSheet& s) { return !s.hidden; });
    if (first_visible == sheets.end()) return;
    size_t chosen = static_cast<size_t>(first_visible - sheets.begin());
    if (book_.calc && book_.calc->active && *book_.calc->active < sheets.size() &&
        !sheets[*book_.calc->active].hidden)
        chosen = *book_.calc->active;
    const XlsxSheet& sheet = sheets[index];
    if (index == chosen) {
        worksheet_activate(ws);
        worksheet_select(ws);
    } else if (sheet.very_hidden || sheet.hidden) {
        worksheet_hide(ws);
        // The writer has no very hidden state: the pass sets it.
        if (sheet.very_hidden) lists_.very_hidden.push_back(index + 1);
    }
}

struct row_look {
    std::optional<uint32_t> px;
    bool hidden = false;
    uint8_t level = 0;
    lxw_format* format = nullptr;
};

// The writer keeps only the last call for a row: each row gets one call.
void exporter::write_rows(const XlsxSheet& sheet, lxw_worksheet* ws, sheet_patch_list& patches) {
    std::map<uint32_t, row_look> rows;
    for (const auto& [row, px] : sheet.heights) {
        if (row > exchange::k_last_row) continue;
        uint32_t h = rounded_px(px, max_row_px);
        rows[row].px = h;
        patches.row_heights[row + 1] = h;
    }
    for (uint32_t row : sheet.hidden_rows)
        if (row <= exchange::k_last_row) rows[row].hidden = true;
    // The rows the page's filter hides, whether the filter is written or not.
    for (uint32_t row : sheet.filter_hidden)
        if (row <= exchange::k_last_row) rows[row].hidden = true;
    for (const auto& [row, level] : sheet.row_levels)
        if (row <= exchange::k_last_row && level >= 1) rows[row].level = std::min<uint8_t>(level, 7);
    for (const exchange::Run& run : sheet.row_styles) {
        uint32_t last = std::min(run.last, exchange::k_last_row);
        if (run.first > last) continue;
        lxw_format* f = format_of(run.style);
        for (uint64_t r = run.first; r <= last; ++r) rows[static_cast<uint32_t>(r)].format = f;
    }
    row_formats_.clear();
    for (const auto& [row, look] : rows) {
        if (look.format) row_formats_.emplace(row, look.format);
        lxw_row_col_options opts{};
        opts.hidden = look.hidden;
        opts.level = look.level;
        if (look.px)
            worksheet_set_row_pixels_opt(ws, row, *look.px, look.format, &opts);
        else
            worksheet_set_row_opt(ws, row, ws->default_row_height, look.format, &opts);
    }
}

struct col_look {
    std::optional<uint32_t> px;
    bool custom = false;  // the column's own width, not the sheet's default
    bool hidden = false;
    uint8_t level = 0;
    lxw_format* format = nullptr;
    bool operator==(const col_look&) const = default;
};

// Overlapping col ranges make a file Excel refuses: the columns go to the
// writer as ascending runs of one look each.
void exporter::write_columns(const XlsxSheet& sheet, lxw_worksheet* ws, sheet_patch_list& patches) {
    std::optional<uint32_t> default_px = sheet.default_col_px;
    if (!default_px && book_.defaults) default_px = book_.defaults->col_width_px;
    bool any = default_px || !sheet.widths.empty() || !sheet.hidden_cols.empty() ||
               !sheet.col_levels.empty() || !sheet.col_styles.empty();
    if (!any) return;
    std::vector<col_look> cols(exchange::k_last_col + 1);
    if (default_px) {
        uint32_t px = std::clamp<uint32_t>(*default_px, 0, max_col_px);
        for (col_look& c : cols) c.px = px;
    }
    for (const auto& [col, px] : sheet.widths)
        if (col <= exchange::k_last_col) {
            cols[col].px = rounded_px(px, max_col_px);
            cols[col].custom = true;
        }
    for (uint32_t col : sheet.hidden_cols) cols[std::min(col, exchange::k_last_col)].hidden = true;
    for (const auto& [col, level] : sheet.col_levels)
        if (level >= 1) cols[std::min(col, exchange::k_last_col)].level = std::min<uint8_t>(level, 7);
    for (const exchange::Run& run : sheet.col_styles) {
        uint32_t first = std::min(run.first, exchange::k_last_col);
        uint32_t last = std::min(run.last, exchange::k_last_col);
        lxw_format* f = format_of(run.style);
        for (uint32_t c = first; c <= last; ++c) cols[c].format = f;
    }
    const col_look plain{};
    // The sheet's default width is the one the writer gives a run of it: a
    // run to the last column may be a width of its own.
    auto marker = patches.settings.find("sheetFormatPr@defaultColWidth");
    bool default_run = false;
    for (uint32_t first = 0; first <= exchange::k_last_col;) {
        uint32_t last = first;
        while (last < exchange::k_last_col && cols[last + 1] == cols[first]) ++last;
        const col_look& look = cols[first];
        if (!(look == plain)) {
            lxw_row_col_options opts{};
            opts.hidden = look.hidden;
            opts.level = look.level;
            // The writer marks a width as the column's own only when it is
            // not its default; a hair more keeps the 64 px the column's.
            if (look.custom && look.px == LXW_DEF_COL_WIDTH_PIXELS)
                worksheet_set_column_opt(ws, first, last, LXW_DEF_COL_WIDTH + 1e-9, look.format, &opts);
            else
                worksheet_set_column_pixels_opt(ws, first, last, look.px.value_or(LXW_DEF_COL_WIDTH_PIXELS),
                                                look.format, &opts);
            // The writer marks any width but its 64 px, and a hidden
            // column's, as the column's own; the run to the last column
            // carries the sheet's default.
            if (!look.custom && last < exchange::k_last_col) patches.not_own_widths.push_back(first + 1);
            if (!look.custom && !look.hidden && look.px && !default_run && marker != patches.settings.end() &&
                marker->second == "run") {
                marker->second = "run:" + std::to_string(first + 1);
                default_run = true;
            }
        }
        first = last + 1;
    }
    if (marker != patches.settings.end() && !default_run) patches.settings.erase(marker);
}

void exporter::write_page(const exchange::Page& page, lxw_worksheet* ws) {
    if (page.paper_size) worksheet_set_paper(ws, *page.paper_size);
    if (page.landscape) worksheet_set_landscape(ws);
    // The writer's scale call turns fitting off: the scale goes first, and
    // stays beside the fit as Excel keeps it.
    if (page.scale) worksheet_set_print_scale(ws, *page.scale);
    if (page.fit_to_page)
        worksheet_fit_to_pages(ws, page.fit_width.value_or(1), page.fit_height.value_or(1));
    std::optional<double> header_margin, footer_margin;
    if (page.margins) {
        const auto& m = *page.margins;
        worksheet_set_margins(ws, m[0] >= 0 ? m[0] : -1, m[1] >= 0 ? m[1] : -1,
                              m[2] >= 0 ? m[2] : -1, m[3] >= 0 ? m[3] : -1);
        if (m[4] >= 0) header_margin = m[4];
        if (m[5] >= 0) footer_margin = m[5];
    }
    if (page.print_gridlines) worksheet_gridlines(ws, LXW_SHOW_ALL_GRIDLINES);
    if (page.print_headings) worksheet_print_row_col_headers(ws);
    if (page.center_h) worksheet_center_horizontally(ws);
    if (page.center_v) worksheet_center_vertically(ws);
    // The writer takes the header and footer margins only with their texts:
    // an empty text carries a margin of a sheet that has none.
    if (page.header || header_margin) {
        lxw_header_footer_options o{};
        o.margin = header_margin.value_or(0.3);
        worksheet_set_header_opt(ws, page.header ? page.header->c_str() : "", &o);
    }
    if (page.footer || footer_margin) {
        lxw_header_footer_options o{};
        o.margin = footer_margin.value_or(0.3);
        worksheet_set_footer_opt(ws, page.footer ? page.footer->c_str() : "", &o);
    }
    if (page.print_area) {
        const auto& a = *page.print_area;
        bool whole = a[0] == 0 && a[1] == 0 && a[2] == exchange::k_last_col &&
                     a[3] == exchange::k_last_row;
        if (a[2] >= a[0] && a[3] >= a[1] && a[2] <= exchange::k_last_col &&
            a[3] <= exchange::k_last_row && !whole)
            worksheet_print_area(ws, a[1], static_cast<lxw_col_t>(a[0]), a[3],
                                 static_cast<lxw_col_t>(a[2]));
    }
    if (page.repeat_rows) {
        const auto& r = *page.repeat_rows;
        if (r[0] <= exchange::k_last_row && r[1] <= exchange::k_last_row && r[1] >= r[0])
            worksheet_repeat_rows(ws, r[0], r[1]);
    }
    if (page.repeat_cols) {
        const auto& c = *page.repeat_cols;
        if (c[0] <= exchange::k_last_col && c[1] <= exchange::k_last_col && c[1] >= c[0])
            worksheet_repeat_columns(ws, static_cast<lxw_col_t>(c[0]), static_cast<lxw_col_t>(c[1]));
    }
    // The writer takes zero-ended lists, so a break before row or column 0
    // (which means nothing) cannot be given.
    if (!page.row_breaks.empty()) {
        std::vector<lxw_row_t> breaks;
        for (uint32_t b : page.row_breaks)
            if (b > 0) breaks.push_back(b);
        breaks.push_back(0);
        worksheet_set_h_pagebreaks(ws, breaks.data());
    }
    if (!page.col_breaks.empty()) {
        std::vector<uint16_t> breaks;
        for (uint32_t b : page.col_breaks)
            if (b > 0 && b <= exchange::k_last_col) breaks.push_back(static_cast<uint16_t>(b));
        breaks.push_back(0);
        worksheet_set_v_pagebreaks(ws, breaks.data());
    }
}

bool overlaps(const exchange::rect& a, const exchange::rect& b) {
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

// Overlapping merges make a file Excel refuses: a range that overlaps one
// already merged is left out.
void exporter::write_merges(const XlsxSheet& sheet, lxw_worksheet* ws) {
    merges_.clear();
    if (sheet.merges.empty()) return;
    std::map<std::pair<uint32_t, uint32_t>, std::optional<XlsxCell>> corners;
    for (const exchange::rect& m : sheet.merges) corners.emplace(std::pair{m[1], m[0]}, std::nullopt);
    sheet_cells cells(sheet);
    for (size_t i = 0; i < cells.size(); ++i)
        if (auto it = corners.find({cells.row(i), cells.col(i)}); it != corners.end()) it->second = cells[i];
    for (const exchange::rect& m : sheet.merges) {
        if (m[2] < m[0] || m[3] < m[1]) continue;
        if (std::any_of(merges_.begin(), merges_.end(),
                        [&](const exchange::rect& k) { return overlaps(k, m); }))
            continue;
        const std::optional<XlsxCell>& corner = corners[{m[1], m[0]}];
        lxw_format* f = corner && corner->style ? format_of(corner->style) : nullptr;
        // The covered cells take the corner's format, quote prefix and all.
        if (f && info_of(corner->style).quote_prefix && wants_quote_prefix(*corner))
            f = quoted_format_of(*corner->style);
        if (worksheet_merge_range(ws, m[1], static_cast<lxw_col_t>(m[0]), m[3],
                                  static_cast<lxw_col_t>(m[2]), "", f) == LXW_NO_ERROR)
            merges_.push_back(m);
    }
}

// "{=" + body + "}": the writer's array calls cut those three characters.
bool exporter::write_array(const XlsxCell& cell, lxw_worksheet* ws, sheet_patch_list& patches) {
    const auto& range = cell.array_ref->range;
    if (cell.src.size() < 2 || cell.src[0] != '=') return false;
    if (range[0] != cell.c || range[1] != cell.r) return false;
    if (range[2] < range[0] || range[2] > exchange::k_last_col) return false;
    if (range[3] < range[1] || range[3] > exchange::k_last_row) return false;
    std::string formula = "{=" + add_future_prefixes(std::string_view(cell.src).substr(1), &own_names_) + "}";
    cached_value v = typed_result(cell);
    double number = 0;
    bool exact = false;
    if (v.kind == value_kind::number) {
        number = *cell.value->as_number();
        exact = sixteen_digits_suffice(number);
    }
    lxw_format* f = format_of(cell.style);
    note_named_style(cell, info_of(cell.style));
    auto write = cell.array_ref->dynamic ? worksheet_write_dynamic_array_formula_num
                                         : worksheet_write_array_formula_num;
    if (write(ws, range[1], static_cast<lxw_col_t>(range[0]), range[3],
              static_cast<lxw_col_t>(range[2]), formula.c_str(), f, number) != LXW_NO_ERROR)
        return false;
    // The writer takes only numbers: other results are set by position.
    if (!exact) patches.fixes.push_back({cell.r, cell.c, std::move(v)});
    return true;
}

status exporter::write_cell(const XlsxCell& cell, lxw_worksheet* ws, sheet_patch_list& patches) {
    lxw_row_t row = cell.r;
    lxw_col_t col = static_cast<lxw_col_t>(cell.c);
    const style_info& info = info_of(cell.style);
    const json_text* style = info.extras ? &*cell.style : nullptr;
    lxw_format* f = info.format;
    if (info.plain) patches.plain.insert({cell.r, cell.c});
    note_named_style(cell, info);
    if (info.quote_prefix && wants_quote_prefix(cell)) f = quoted_format_of(*cell.style);

    if (style) {
        if (auto note = style->member("note"); note && note->type() == json_text::kind::object) {
            auto text = member_text(*note, "text");
            auto author = member_text(*note, "author");
            // A kept thread's note, which Excel ties to the thread by its author.
            if (auto t = sheet_threads_.find({cell.c, cell.r}); t != sheet_threads_.end()) {
                text = xlsx_keep::threaded_note_text(t->second->note);
                author = xlsx_keep::threaded_note_author(t->second->id);
            }
            if (text && !text->empty()) {
                lxw_comment_options o{};
                o.width = note_box_width;
                o.height = note_box_height(*text);
                if (author && !author->empty()) o.author = author->data();
                (void)worksheet_write_comment_opt(ws, row, col, text->c_str(), &o);
            }
        }
        if (auto link = style->member("link"); link && link->type() == json_text::kind::object) {
            if (auto target = link_target(*link)) {
                auto tip = member_text(*link, "tip");
                (void)worksheet_write_url_opt(ws, row, col, target->c_str(), f, "",
                                              tip && !tip->empty() ? tip->c_str() : nullptr);
            }
        }
    }

    const std::string& src = cell.src;
    if (src.starts_with("=")) {
        std::string text = "=" + add_future_prefixes(std::string_view(src).substr(1), &own_names_);
        std::string_view body = text;
        // A trailing "}" is cut only with a leading "{": =A2:A3*{1;2} keeps it.
        if (body.starts_with("{")) {
            body.remove_prefix(1);
            if (body.starts_with("=")) body.remove_prefix(1);
            if (body.ends_with("}")) body.remove_suffix(1);
        } else {
            body.remove_prefix(1);
        }
        std::string formula(body);
        cached_result cached = cached_result_text(cell, results_);
        lxw_error err;
        if (cached.number) {
            err = worksheet_write_formula_num(ws, row, col, formula.c_str(), f, *cached.number);
        } else {
            patches.placeholders |= cached.placeholder;
            err = worksheet_write_formula_str(ws, row, col, formula.c_str(), f, cached.text.c_str());
        }
        if (err != LXW_NO_ERROR) return fail(cell_failure(cell, err));
        return done();
    }

    if (style) {
        if (auto rich = style->member("rich"); rich && rich->type() == json_text::kind::array) {
            std::vector<json_text> runs = rich->elements();
            if (!runs.empty() && runs.size() <= 200) {
                std::string joined;
                bool texts = true;
                for (const json_text& r : runs) {
                    auto t = member_text(r, "t");
                    if (!t) {
                        texts = false;
                        break;
                    }
                    joined += *t;
                }
                if (texts && joined == src && !joined.empty()) {
                    std::vector<std::string> pieces;
                    std::vector<lxw_rich_string_tuple> tuples;
                    pieces.reserve(runs.size());
                    tuples.reserve(runs.size());
                    for (const json_text& r : runs) {
                        std::string t = guard_xstring(*member_text(r, "t"));
                        if (t.empty()) continue;
                        pieces.push_back(std::move(t));
                        tuples.push_back({run_format(r), pieces.back().data()});
                    }
                    // The writer takes two pieces or more: a lone one gets
                    // a second that the pass takes out again.
                    if (tuples.size() == 1)
                        tuples.push_back({run_format(json_text::object_of({})), const_cast<char*>(lone_run_marker.data())});
                    std::vector<lxw_rich_string_tuple*> list;
                    for (auto& t : tuples) list.push_back(&t);
                    list.push_back(nullptr);
                    lxw_error err = worksheet_write_rich_string(ws, row, col, list.data(), f);
                    if (err != LXW_NO_ERROR) return fail(cell_failure(cell, err));
                    lists_.rich_runs = true;
                    return done();
                }
            }
        }
    }

    lxw_error err;
    bool truth = false;
    std::optional<double> number;
    if (src == "'") {
        // The writer leaves an empty text out: it goes as a marker string
        // that the pass empties again in the shared strings.
        err = worksheet_write_string(ws, row, col, empty_text_marker.data(), f);
        lists_.empty_text = true;
    } else if (src.starts_with("'")) {
        err = worksheet_write_string(ws, row, col, guard_xstring(src.substr(1)).c_str(), f);
    } else if (is_truth_word(src, truth)) {
        err = worksheet_write_boolean(ws, row, col, truth, f);
    } else if (is_seven_error(src)) {
        // An error value typed in a cell; the writer has no call for one.
        err = worksheet_write_number(ws, row, col, 0, f);
        if (err == LXW_NO_ERROR) patches.fixes.push_back({cell.r, cell.c, {value_kind::error, src}});
    } else {
        if (cell.value && cell.value->type() == json_text::kind::number) {
            double d = *cell.value->as_number();
            if (std::isfinite(d)) number = d;
        }
        if (!number) number = read_plain_number(trim(src));
        if (number) {
            double d = *number;
            err = worksheet_write_number(ws, row, col, d, f);
            // The writer gives 16 digits; some numbers need 17.
            if (err == LXW_NO_ERROR && !sixteen_digits_suffice(d))
                patches.fixes.push_back({cell.r, cell.c, {value_kind::number, shortest_number_text(d)}});
        } else {
            err = worksheet_write_string(ws, row, col, guard_xstring(src).c_str(), f);
        }
    }
    if (err != LXW_NO_ERROR) return fail(cell_failure(cell, err));
    return done();
}

// Which cells lie inside a merged range without being its top-left cell:
// one sweep over the cells in row order, the ranges met so far kept by
// their first column (merged ranges never overlap).
std::vector<bool> covered_cells(const sheet_cells& cells, const std::vector<exchange::rect>& merges) {
    if (merges.empty()) return {};
    std::vector<bool> out(cells.size());
    std::vector<size_t> order(cells.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::pair{cells.row(a), cells.col(a)} < std::pair{cells.row(b), cells.col(b)};
    });
    std::vector<exchange::rect> by_row = merges;
    std::sort(by_row.begin(), by_row.end(),
              [](const exchange::rect& a, const exchange::rect& b) { return a[1] < b[1]; });
    std::map<uint32_t, exchange::rect> open;  // first column to range
    size_t next = 0;
    for (size_t i : order) {
        const uint32_t r = cells.row(i), c = cells.col(i);
        while (next < by_row.size() && by_row[next][1] <= r) {
            open[by_row[next][0]] = by_row[next];
            ++next;
        }
        // Ranges that ended above this row may hide one further left.
        auto it = open.upper_bound(c);
        while (it != open.begin() && std::prev(it)->second[3] < r) it = open.erase(std::prev(it));
        if (it == open.begin()) continue;
        --it;
        const exchange::rect& k = it->second;
        if (c <= k[2] && r >= k[1] && r <= k[3] && !(c == k[0] && r == k[1]))
            out[i] = true;
    }
    return out;
}

// A covered cell of a merge keeps no value, but a look of its own stays
// its own: the edges of a merged block take their borders from the cells
// along them. One without a look keeps the corner's from the merge.
void exporter::write_covered(const XlsxCell& cell, lxw_worksheet* ws, sheet_patch_list& patches) {
    if (!cell.style) return;
    const style_info& info = info_of(cell.style);
    lxw_format* f = info.quote_prefix ? quoted_format_of(*cell.style) : info.format;
    if (!f) return;
    if (worksheet_write_blank(ws, cell.r, static_cast<lxw_col_t>(cell.c), f) == LXW_NO_ERROR && info.plain)
        patches.plain.insert({cell.r, cell.c});
}

status exporter::write_cells(const XlsxSheet& sheet, lxw_worksheet* ws, sheet_patch_list& patches) {
    sheet_cells cells(sheet);
    std::set<std::pair<uint32_t, uint32_t>> arrays;
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells.has_array_ref(i) && write_array(cells[i], ws, patches)) arrays.insert({cells.row(i), cells.col(i)});
    std::vector<bool> covered = covered_cells(cells, merges_);
    std::shared_ptr<streamed_cells> streamed;
    if (cells.size() >= streamed_from_) streamed = std::make_shared<streamed_cells>();
    // Taken before the cells go.
    exchange::rect dimension = streamed ? cells_dimension(cells) : exchange::rect{};
    // An owned book's packed cells go block by block as they are written.
    exchange::PackedCells* going =
        owned_ && no_charts_ && sheet.cells.empty() ? &owned_->sheets[static_cast<size_t>(&sheet - book_.sheets.data())].packed
                                      : nullptr;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (going && (i & 0xFFFF) == 0) going->release_before(i);
        const XlsxCell& cell = cells[i];
        if (!covered.empty() && covered[i]) {
            write_covered(cell, ws, patches);
            continue;
        }
        if (!arrays.empty() && arrays.count({cell.r, cell.c})) continue;
        if (streamed && stream_cell(cell, ws, patches, *streamed)) continue;
        if (auto s = write_cell(cell, ws, patches); !s) return s;
    }
    if (streamed && !streamed->empty()) {
        widen_dimension(ws, dimension);
        // A row the writer has no options for, as it writes one.
        if (ws->default_row_height != LXW_DEF_ROW_HEIGHT) {
            streamed->plain_row_attrs = " ht=\"";
            append_writer_number(streamed->plain_row_attrs, ws->default_row_height);
            streamed->plain_row_attrs += "\" customHeight=\"1\"";
        }
        patches.streamed = std::move(streamed);
    }
    return done();
}

// The writer's dimension takes in the cells written past it (all of them:
// the dimension is only ever widened).
void exporter::widen_dimension(lxw_worksheet* ws, const exchange::rect& d) {
    if (d[0] > d[2]) return;
    ws->dim_rowmin = std::min<lxw_row_t>(ws->dim_rowmin, d[1]);
    ws->dim_rowmax = std::max<lxw_row_t>(ws->dim_rowmax, d[3]);
    ws->dim_colmin = std::min<lxw_col_t>(ws->dim_colmin, static_cast<lxw_col_t>(d[0]));
    ws->dim_colmax = std::max<lxw_col_t>(ws->dim_colmax, static_cast<lxw_col_t>(d[2]));
}

// The cells' bounds: first column, first row, last column, last row; the
// first after the last when there are none.
exchange::rect cells_dimension(const sheet_cells& cells) {
    exchange::rect d{UINT32_MAX, UINT32_MAX, 0, 0};
    for (size_t i = 0; i < cells.size(); ++i) {
        uint32_t r = cells.row(i), c = cells.col(i);
        if (r > exchange::k_last_row || c > exchange::k_last_col) continue;
        d = {std::min(d[0], c), std::min(d[1], r), std::max(d[2], c), std::max(d[3], r)};
    }
    return d;
}

// A cell with nothing but a value or a formula and a format, written as the
// writer would write it, into `out`; false leaves the cell to the writer.
bool exporter::stream_cell(const XlsxCell& cell, lxw_worksheet* ws, sheet_patch_list& patches,
                           streamed_cells& out) {
    if (cell.r > exchange::k_last_row || cell.c > exchange::k_last_col) return false;
    const style_info& info = info_of(cell.style);
    if (info.extras) return false;
    const std::string& src = cell.src;
    // The writer's own ways with empty texts and long ones stay its own.
    if (src.empty() || src == "'" || src.size() > 32767) return false;
    enum class kind { formula_num, formula_str, boolean, number, text } k;
    std::string formula;
    cached_result cached;
    bool truth = false;
    double number = 0;
    if (src.starts_with("=")) {
        if (src.size() > 1 && src[1] == '{') return false;
        formula = add_future_prefixes(std::string_view(src).substr(1), &own_names_);
        // The writer takes off one "=" more.
        if (formula.starts_with("=")) formula.erase(0, 1);
        if (formula.empty()) return false;
        k = kind::formula_num;
    } else if (src.starts_with("'")) {
        k = kind::text;
    } else if (is_truth_word(src, truth)) {
        k = kind::boolean;
    } else if (is_seven_error(src)) {
        return false;
    } else {
        std::optional<double> n;
        if (cell.value && cell.value->type() == json_text::kind::number) {
            double d = *cell.value->as_number();
            if (std::isfinite(d)) n = d;
        }
        if (!n) n = read_plain_number(trim(src));
        if (n) {
            k = kind::number;
            number = *n;
        } else {
            k = kind::text;
        }
    }
    uint32_t sst = 0;
    if (k == kind::text) {
        std::string t = guard_xstring(src.starts_with("'") ? std::string_view(src).substr(1) : std::string_view(src));
        if (t.size() > 32767) return false;
        sst_element* e = lxw_get_sst_index(wb_->sst, t.c_str(), 0);
        if (!e) return false;
        sst = e->index;
    }
    if (k == kind::formula_num && !cell.pending && cell.value && cell.value->type() == json_text::kind::number) {
        // A number the writer's 16 digits give back is the cached result as it stands.
        if (auto d = cell.value->as_number(); d && std::isfinite(*d) && sixteen_digits_suffice(*d)) cached.number = *d;
    }
    if (k == kind::formula_num && !cached.number) {
        cached = cached_result_text(cell, results_);
        if (!cached.number) {
            k = kind::formula_str;
            patches.placeholders |= cached.placeholder;
        }
    }

    lxw_format* f = info.format;
    note_named_style(cell, info);
    if (info.quote_prefix && wants_quote_prefix(cell)) f = quoted_format_of(*cell.style);
    int32_t xf = 0;
    if (!info.plain) {
        if (!f) {
            if (auto it = row_formats_.find(cell.r); it != row_formats_.end())
                f = it->second;
            else if (cell.c < ws->col_formats_max)
                f = ws->col_formats[cell.c];
        }
        if (f) xf = lxw_format_get_xf_index(f);
    }

    std::string& o = out.begin(cell.r, cell.c);
    o += "<c r=\"";
    append_cell_ref(o, cell.r, cell.c);
    o += '"';
    char digits[16];
    if (xf > 0) {
        o += " s=\"";
        o.append(digits, std::to_chars(digits, digits + sizeof digits, xf).ptr);
        o += '"';
    }
    switch (k) {
        case kind::formula_num:
            o += "><f>";
            append_writer_escaped(o, formula);
            o += "</f><v>";
            append_writer_number(o, *cached.number);
            o += "</v></c>";
            break;
        case kind::formula_str:
            o += " t=\"str\"><f>";
            append_writer_escaped(o, formula);
            o += "</f><v>";
            append_writer_escaped(o, cached.text);
            o += "</v></c>";
            break;
        case kind::boolean:
            o += truth ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>";
            break;
        case kind::number:
            o += "><v>";
            // The writer's 16 digits, or the 17 some numbers need.
            if (!append_exact_writer_number(o, number)) o += shortest_number_text(number);
            o += "</v></c>";
            break;
        case kind::text:
            o += " t=\"s\"><v>";
            o.append(digits, std::to_chars(digits, digits + sizeof digits, sst).ptr);
            o += "</v></c>";
            break;
    }
    return true;
}

status exporter::write_sheet(size_t index, lxw_worksheet* ws) {
    const XlsxSheet& sheet = book_.sheets[index];
    sheet_patch_list& patches = lists_.sheets[index + 1];
    write_visibility(index, ws);
    if (sheet.tab_color) {
        std::string_view t = *sheet.tab_color;
        if (t.size() > 6) t = t.substr(t.size() - 6);
        if (!t.empty() && t.front() == '+') t.remove_prefix(1);
        uint32_t v = 0;
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v, 16);
        if (!t.empty() && ec == std::errc() && p == t.data() + t.size())
            worksheet_set_tab_color(ws, v == 0 ? LXW_COLOR_BLACK : v);
    }
    for (const auto& [key, value] : sheet.settings)
        if (is_portable_setting(key, value)) patches.settings.emplace(key, value);
    std::optional<uint32_t> default_px = sheet.default_col_px;
    if (!default_px && book_.defaults) default_px = book_.defaults->col_width_px;
    if (default_px && *default_px != 64) patches.settings["sheetFormatPr@defaultColWidth"] = "run";

    std::optional<uint32_t> default_row = sheet.default_row_px;
    if (!default_row && book_.defaults) default_row = book_.defaults->row_height_px;
    if (default_row) {
        worksheet_set_default_row(ws, std::min(*default_row, max_row_px) * 0.75, 0);
        // Beside a default other than its own 15 points, the writer gives
        // every row it writes that height as the row's own.
        if (ws->default_row_height != LXW_DEF_ROW_HEIGHT) patches.own_heights_only = true;
    }

    write_rows(sheet, ws, patches);
    write_columns(sheet, ws, patches);
    if (sheet.frozen && !(sheet.frozen->rows == 0 && sheet.frozen->cols == 0) &&
        sheet.frozen->rows <= exchange::k_last_row && sheet.frozen->cols <= exchange::k_last_col)
        worksheet_freeze_panes(ws, sheet.frozen->rows, static_cast<lxw_col_t>(sheet.frozen->cols));
    if (sheet.page) {
        write_page(*sheet.page, ws);
        // The writer gives the page counts only when fitting to pages and
        // leaves out a count of one, the format's default, which a reader
        // then holds as no count.
        const exchange::Page& pg = *sheet.page;
        if (pg.fit_width && (!pg.fit_to_page || *pg.fit_width == 1))
            patches.settings["pageSetup@fitToWidth"] = std::to_string(*pg.fit_width);
        if (pg.fit_height && (!pg.fit_to_page || *pg.fit_height == 1))
            patches.settings["pageSetup@fitToHeight"] = std::to_string(*pg.fit_height);
        // The writer gives margins 16 digits, which loses the last bit of
        // some (inch values of whole millimetres): each is written again in
        // the shortest text that reads back as the same double.
        if (sheet.page->margins) {
            static const char* const sides[] = {"left", "right", "top", "bottom", "header", "footer"};
            for (size_t i = 0; i < 6; ++i) {
                double m = (*sheet.page->margins)[i];
                if (!(m >= 0)) continue;
                char buf[32];
                auto [p, ec] = std::to_chars(buf, buf + sizeof buf, m);
                if (ec == std::errc()) patches.settings[std::string("pageMargins@") + sides[i]] = std::string(buf, p);
            }
        }
    }
    write_records(sheet, ws, patches);
    prepare_threads(sheet);
    write_merges(sheet, ws);
    std::vector<named_cell> named;
    sheet_named_ = &named;
    auto written = write_cells(sheet, ws, patches);
    sheet_named_ = nullptr;
    if (!written) return written;
    if (!named.empty()) {
        std::sort(named.begin(), named.end());
        named_cells_.sheets[index + 1] = std::move(named);
    }
    (void)write_pictures(ws, sheet, book_.defaults);
    if (auto s = write_sheet_charts(wb_, ws, book_, index, names_, lists_); !s) return s;
    std::sort(patches.fixes.begin(), patches.fixes.end(), [](const cell_fix& a, const cell_fix& b) {
        return std::pair{a.row, a.col} < std::pair{b.row, b.col};
    });
    return done();
}

void exporter::prepare_threads(const XlsxSheet& sheet) {
    static const exchange::Opaque none;
    const exchange::Opaque& opaque = book_.calc && book_.calc->opaque ? *book_.calc->opaque : none;
    sheet_threads_.clear();
    if (opaque.items.empty()) return;
    xlsx_keep::SheetNotes notes;
    sheet_cells cells(sheet);
    for (size_t i = 0; i < cells.size(); ++i) {
        if (!cells.has_style(i)) continue;
        const XlsxCell& cell = cells[i];
        auto note = cell.style->member("note");
        if (!note || note->type() != json_text::kind::object) continue;
        if (auto text = member_text(*note, "text")) notes.insert_or_assign({cell.c, cell.r}, std::move(*text));
    }
    auto prepared = xlsx_keep::prepare_kept_items(opaque, sheet.name, notes);
    if (!prepared || prepared->empty() || threads_.contains(sheet.name)) return;
    const auto& list = threads_.emplace(sheet.name, std::move(*prepared)).first->second;
    for (const auto& t : list) sheet_threads_.emplace(t.at, &t);
}

void exporter::write_names() {
    const auto& sheets = book_.sheets;
    auto fold = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    // The writer finds the sheet of a local name by its name between the
    // quotes, without undoing doubled quotes.
    auto local = [&](size_t i, const std::string& name) {
        const std::string& n = names_[i];
        std::string q = quote_sheet_name(n);
        return (q.front() == '\'' ? "'" + n + "'" : n) + "!" + name;
    };
    for (const exchange::PkgName& pn : book_.names) {
        std::vector<size_t> targets;
        if (pn.sheet) {
            for (size_t i = 0; i < sheets.size(); ++i)
                if (sheets[i].name == *pn.sheet) {
                    targets.push_back(i);
                    break;
                }
        } else {
            for (size_t i = 0; i < sheets.size(); ++i) {
                bool shadowed = std::any_of(book_.names.begin(), book_.names.end(), [&](const auto& o) {
                    return o.sheet && *o.sheet == sheets[i].name && fold(o.name) == fold(pn.name);
                });
                if (!shadowed) targets.push_back(i);
            }
        }
        for (size_t i : targets) {
            std::string ref = quote_sheet_name(names_[i]) + "!$" + column_letters(pn.c1) + "$" +
                              std::to_string(uint64_t(pn.r1) + 1);
            if (pn.c1 != pn.c2 || pn.r1 != pn.r2)
                ref += ":$" + column_letters(pn.c2) + "$" + std::to_string(uint64_t(pn.r2) + 1);
            std::string formula = "=" + ref;
            bool workbook_wide = !pn.sheet && sheets.size() == 1;
            std::string name = workbook_wide ? pn.name : local(i, pn.name);
            (void)workbook_define_name(wb_, name.c_str(), formula.c_str());
        }
    }
    if (!book_.calc) return;
    for (const exchange::TextName& tn : book_.calc->xnames) {
        std::string formula = "=" + tn.text;
        if (!tn.sheet) {
            (void)workbook_define_name(wb_, tn.name.c_str(), formula.c_str());
            continue;
        }
        for (size_t i = 0; i < sheets.size(); ++i)
            if (sheets[i].name == *tn.sheet) {
                (void)workbook_define_name(wb_, local(i, tn.name).c_str(), formula.c_str());
                break;
            }
    }
}

void exporter::write_properties() {
    bool custom = book_.calc && !book_.calc->custom.empty();
    if (!custom && !book_.title && !book_.author) return;
    lxw_doc_properties props{};
    if (book_.title) props.title = const_cast<char*>(book_.title->c_str());
    if (book_.author) props.author = const_cast<char*>(book_.author->c_str());
    if (book_.title || book_.author) (void)workbook_set_properties(wb_, &props);
    if (!custom) return;
    for (const exchange::CustomProp& p : book_.calc->custom) {
        const std::string& name = p[0];
        const std::string& kind = p[1];
        std::string_view value = trim(p[2]);
        if (kind == "i4") {
            int32_t v = 0;
            std::string_view t = value;
            if (!t.empty() && t.front() == '+') t.remove_prefix(1);
            auto [q, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
            if (!t.empty() && ec == std::errc() && q == t.data() + t.size())
                (void)workbook_set_custom_property_integer(wb_, name.c_str(), v);
        } else if (kind == "r8") {
            if (auto v = read_plain_number(value))
                (void)workbook_set_custom_property_number(wb_, name.c_str(), *v);
        } else if (kind == "bool") {
            (void)workbook_set_custom_property_boolean(wb_, name.c_str(),
                                                       value == "1" || value == "true");
        } else {
            (void)workbook_set_custom_property_string(wb_, name.c_str(), p[2].c_str());
        }
    }
}

result<std::vector<uint8_t>> read_whole(const std::string& file, const std::string& target) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail(target + " could not be written: " + std::strerror(errno));
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return fail(target + " could not be written: " + std::strerror(errno));
    return bytes;
}

// The package's document properties: created as the book says (else now),
// modified now, the creator and the writing application, the author of this
// save as last modified by.
result<std::vector<uint8_t>> export_doc_properties(std::span<const uint8_t> bytes,
                                                   const XlsxOut& book) {
    std::string now = container::now_w3cdtf();
    container::DocProps props;
    props.modified = now;
    std::string created(book.created ? trim(*book.created) : std::string_view());
    props.created = created.empty() ? std::string_view(now) : std::string_view(created);
    std::string creator(book.author ? trim(*book.author) : std::string_view());
    if (!creator.empty()) props.creator = creator;
    if (!book.saved_by.empty()) props.last_modified_by = book.saved_by;
    std::string application = book.application.empty() ? "QiroOffice Sheet" : book.application;
    auto stamped = container::rewrite_doc_properties(bytes, application, props);
    if (!stamped) return fail(stamped.message());
    return std::move(stamped).value();
}

// What the import kept of the file goes back in, on the package as it is
// now; what the restore leaves out is told in sentences.
result<std::vector<uint8_t>> restore_kept(std::vector<uint8_t> bytes, const XlsxOut& book,
                                          const std::string& path, const xlsx_keep::PreparedThreads& threads,
                                          std::vector<std::string>* left_out) {
    static const exchange::Opaque none;
    const exchange::Opaque& opaque = book.calc && book.calc->opaque ? *book.calc->opaque : none;
    xlsx_keep::SheetPositions positions;
    for (size_t i = 0; i < book.sheets.size(); ++i)
        positions.try_emplace(book.sheets[i].name, static_cast<uint32_t>(i + 1));
    std::string lower = path;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto restored = xlsx_keep::restore_opaque_parts(std::move(bytes), opaque, positions,
                                                    lower.ends_with(".xlsm"), threads);
    if (!restored) return fail(restored.error().text);
    if (left_out)
        for (const auto& entry : restored->left_out) left_out->push_back(xlsx_keep::left_out_sentence(entry));
    return std::move(restored->package);
}

result<std::vector<uint8_t>> exporter::run(const std::string& folder) {
    std::string file = folder + "/book.xlsx";
    lxw_workbook_options opts{};
    opts.tmpdir = const_cast<char*>(folder.c_str());
    std::unique_ptr<lxw_workbook, workbook_closer> wb(workbook_new_opt(file.c_str(), &opts));
    if (!wb) return fail(path_ + " could not be written: " + lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
    wb_ = wb.get();

    // The writer cannot set its default format: the pass puts the font into
    // the first font of the styles part.
    if (book_.defaults && (book_.defaults->font_name || book_.defaults->font_size)) {
        lists_.font_name = book_.defaults->font_name;
        if (book_.defaults->font_size && *book_.defaults->font_size >= 1 &&
            *book_.defaults->font_size <= 409)
            lists_.font_size = book_.defaults->font_size;
    }

    reset_gradient_placeholders(book_colours(book_));

    std::vector<std::string> book_names;
    for (const XlsxSheet& s : book_.sheets) book_names.push_back(s.name);
    auto own = [&](std::string n) {
        for (char& u : n)
            if (u >= 'a' && u <= 'z') u = static_cast<char>(u - 'a' + 'A');
        own_names_.insert(std::move(n));
    };
    for (const exchange::PkgName& pn : book_.names) own(pn.name);
    if (book_.calc)
        for (const exchange::TextName& tn : book_.calc->xnames) own(tn.name);
    names_ = written_sheet_names(book_names);

    bool no_charts = std::all_of(book_.sheets.begin(), book_.sheets.end(),
                                 [](const XlsxSheet& s) { return s.charts.empty(); });
    no_charts_ = no_charts;
    for (size_t i = 0; i < book_.sheets.size(); ++i) {
        lxw_error check = workbook_validate_sheet_name(wb_, names_[i].c_str());
        if (check != LXW_NO_ERROR) return fail(lxw_strerror(check));
        lxw_worksheet* ws = workbook_add_worksheet(wb_, names_[i].c_str());
        if (!ws) return fail(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
        if (auto s = write_sheet(i, ws); !s) return fail(s.message());
        if (owned_ && no_charts) {
            std::vector<XlsxCell>().swap(owned_->sheets[i].cells);
            owned_->sheets[i].packed = exchange::PackedCells{};
        }
    }
    write_names();
    write_properties();

    lxw_error closed = workbook_close(wb.release());
    wb_ = nullptr;
    if (closed != LXW_NO_ERROR) return fail(path_ + " could not be written: " + lxw_strerror(closed));
    auto saved = read_whole(file, path_);
    if (!saved) return saved;
    std::vector<uint8_t> bytes = std::move(saved).value();

    auto styled = patch_and_style_package(std::move(bytes), book_, results_, lists_, named_cells_, stepwise_);
    if (!styled) return styled;
    bytes = std::move(styled).value();
    auto stamped = export_doc_properties(bytes, book_);
    if (!stamped) return stamped;
    auto restored = restore_kept(std::move(stamped).value(), book_, path_, threads_, left_out_);
    if (!restored) return restored;
    // Then the kept Excel charts over the writer's, on what came back.
    return restore_book_charts(std::move(restored).value(), book_, names_, lists_.chart_keeps);
}

}  // namespace

result<std::vector<uint8_t>> build_workbook_package(const std::string& path, const XlsxOut& book,
                                                    bool stepwise, std::vector<std::string>* left_out,
                                                    size_t streamed_from) {
    private_folder folder;
    if (folder.path().empty()) return fail(path + " could not be written: " + std::strerror(errno));
    exporter e(path, book, stepwise, left_out, streamed_from);
    return e.run(folder.path());
}

namespace {

status write_package(const std::string& path, result<std::vector<uint8_t>> bytes) {
    if (!bytes) return fail(bytes.message());
    auto written = fsutil::replace_file(
        path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!written) return fail(written.message());
    return done();
}

}  // namespace

status write_workbook_xlsx(const std::string& path, const XlsxOut& book,
                           std::vector<std::string>* left_out) {
    return write_package(path, build_workbook_package(path, book, false, left_out));
}

status write_workbook_xlsx(const std::string& path, XlsxOut&& book, std::vector<std::string>* left_out) {
    private_folder folder;
    if (folder.path().empty()) return fail(path + " could not be written: " + std::strerror(errno));
    exporter e(path, book, false, left_out, streamed_sheet_cells, &book);
    return write_package(path, e.run(folder.path()));
}

}  // namespace qiro::xlsx_export
