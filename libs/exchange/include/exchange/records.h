#pragma once
// The Excel exchange record: the workbook that crosses the page bridge, as the
// import reply (host to page) and as the export book (page to host). Members
// stand in their declared order, which is the order of the written text and
// of a record's array form. An absent optional value is std::nullopt, kept
// apart from 0, false and the empty text.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/json_text.h"

namespace exchange {

// Sheet bounds of the Excel grid.
inline constexpr std::uint32_t k_last_col = 16383;
inline constexpr std::uint32_t k_last_row = 1048575;

using rect = std::array<std::uint32_t, 4>;  // first col, first row, last col, last row
using index_pair = std::array<std::uint32_t, 2>;
using text_pair = std::array<std::string, 2>;
using corner = std::array<double, 4>;  // col, row, across, down
using text_map = std::map<std::string, std::string>;

// ---- cells and panes

struct ArrayRef {
    rect range{};
    bool dynamic = false;  // spills, as opposed to a legacy array formula
    bool operator==(const ArrayRef&) const = default;
};

struct XlsxCell {
    std::uint32_t c = 0;
    std::uint32_t r = 0;
    std::string src;                 // formula with its "=", else the literal; "" for style only
    std::optional<json_text> value;  // Excel's saved result, or the value to store
    bool pending = false;            // a formula without a result to write
    bool array = false;              // anchor of an array formula
    std::optional<ArrayRef> array_ref;
    bool link = false;               // reads another workbook through a kept link
    std::optional<json_text> style;  // a style object
    // An import's src that many cells share (a shared string), held once
    // until the reply is written; `src` is then empty. Written as `src`.
    std::shared_ptr<const std::string> shared_src;
    // An import's style that many cells share (a look of the file), held
    // once; `style` is then empty. Written as `style`.
    std::shared_ptr<const json_text> shared_style;

    const std::string& source() const { return shared_src ? *shared_src : src; }
    // The cell's style, shared or its own; null for none.
    const json_text* look() const { return shared_style ? shared_style.get() : style ? &*style : nullptr; }
    void set_style(json_text s) {
        shared_style.reset();
        style = std::move(s);
    }
    void share_style(std::shared_ptr<const json_text> s) {
        style.reset();
        shared_style = std::move(s);
    }
    bool operator==(const XlsxCell& o) const {
        const json_text *a = look(), *b = o.look();
        return c == o.c && r == o.r && source() == o.source() && value == o.value &&
               pending == o.pending && array == o.array && array_ref == o.array_ref &&
               link == o.link && (a && b ? *a == *b : a == b);
    }
};

// A large sheet's cells as the export book's reader may keep them: place,
// marks and style number in 12 bytes a cell, the texts in an arena beside
// them (each length first, in 7-bit groups), each distinct style once; in
// blocks of 65,536 cells, which the writer may let go once written. A million
// cells take about 20 MB this way against 200 MB as records.
class PackedCells {
  public:
    struct entry {
        std::uint32_t r = 0;
        std::uint16_t c = 0;
        std::uint8_t marks = 0;
        std::uint32_t style = 0;  // 0: none, else 1 + its index in styles()
        bool operator==(const entry&) const = default;
    };
    enum : std::uint8_t { has_value = 1, is_pending = 2, is_array = 4, has_array_ref = 8, is_link = 16 };
    static constexpr std::size_t block_bits = 16;

    // A cell read from a book (no shared texts or styles, in the sheet's bounds).
    void push(const XlsxCell& cell);
    // The same for a cell of nothing but its place, its text and, unless
    // empty, its value's canonical text.
    void push_plain(std::uint32_t r, std::uint32_t c, std::string_view src, std::string_view value);
    // Every cell of `more` after these, as if each were pushed; `more` is
    // let go block by block.
    void append(PackedCells&& more);
    // Cell i into `out`, whose room is reused. Quickest taken in order; one
    // reader at a time.
    void get(std::size_t i, XlsxCell& out) const;
    std::vector<XlsxCell> unpack() const;
    // Lets go the blocks wholly before cell i, which may not be read again.
    void release_before(std::size_t i);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const entry& operator[](std::size_t i) const {
        return blocks_[i >> block_bits].entries[i & ((std::size_t{1} << block_bits) - 1)];
    }
    const std::vector<json_text>& styles() const { return styles_; }

    bool operator==(const PackedCells& o) const {
        return count_ == o.count_ && blocks_ == o.blocks_ && styles_ == o.styles_ && array_refs_ == o.array_refs_;
    }

  private:
    struct block {
        std::vector<entry> entries;
        std::string arena;
        bool operator==(const block&) const = default;
    };
    // The block the next cell goes into, opened when the last is full.
    block& open_block();
    std::size_t count_ = 0;
    std::vector<block> blocks_;
    std::vector<json_text> styles_;
    std::map<std::string, std::uint32_t, std::less<>> style_index_;
    std::vector<std::pair<std::size_t, ArrayRef>> array_refs_;  // by cell, ascending
    // Where the last cell read ended, for the next in order.
    mutable std::size_t next_ = SIZE_MAX;
    mutable std::size_t next_at_ = 0;
};

struct Frozen {
    std::uint32_t rows = 0;
    std::uint32_t cols = 0;
    bool operator==(const Frozen&) const = default;
};

// A whole-column or whole-row look: [first, last, style].
struct Run {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    json_text style = json_text::object();
    bool operator==(const Run&) const = default;
};

// ---- keep records of a sheet

struct Validation {
    std::vector<rect> ranges;
    std::string kind;
    std::optional<std::string> operator_;  // "operator" on the wire
    std::string formula1;
    std::optional<std::string> formula2;
    bool allow_blank = false;
    bool show_input = false;
    bool show_error = false;
    std::optional<std::string> error_style;
    std::optional<std::string> input_title;
    std::optional<std::string> input_message;
    std::optional<std::string> error_title;
    std::optional<std::string> error_message;
    bool hide_dropdown = false;
    bool operator==(const Validation&) const = default;
};

struct CondRule {
    std::vector<rect> ranges;
    std::string kind;
    std::optional<std::string> operator_;
    std::vector<std::string> formulas;
    std::optional<std::string> text;
    std::uint32_t rank = 0;
    bool percent = false;
    bool bottom = false;
    bool below = false;
    bool equal_average = false;
    std::uint32_t std_dev = 0;
    bool stop = false;
    std::optional<json_text> look;
    std::vector<text_pair> points;
    std::vector<std::string> colors;
    bool hide_value = false;
    bool reverse = false;
    std::vector<bool> strict;
    bool operator==(const CondRule&) const = default;
};

struct TableCol {
    std::string name;
    std::optional<std::string> total;
    std::optional<std::string> total_label;
    std::optional<std::string> total_formula;
    std::optional<std::string> formula;
    bool operator==(const TableCol&) const = default;
};

struct Table {
    std::string name;
    rect range{};
    bool header = false;
    bool totals = false;
    std::optional<std::string> style;
    bool first_col = false;
    bool last_col = false;
    bool row_stripes = false;
    bool col_stripes = false;
    bool autofilter = false;
    std::vector<TableCol> columns;
    bool operator==(const Table&) const = default;
};

struct FilterColumn {
    std::uint32_t col = 0;
    std::vector<std::string> list;
    bool blanks = false;
    std::vector<text_pair> custom;
    bool or_ = false;  // "or" on the wire
    bool operator==(const FilterColumn&) const = default;
};

struct SortCondition {
    std::uint32_t col = 0;
    bool descending = false;
    bool operator==(const SortCondition&) const = default;
};

struct SortState {
    rect range{};
    std::vector<SortCondition> conditions;
    bool case_sensitive = false;
    bool operator==(const SortState&) const = default;
};

struct AutoFilter {
    rect range{};
    std::vector<FilterColumn> columns;
    std::optional<SortState> sort;
    bool operator==(const AutoFilter&) const = default;
};

struct Page {
    std::optional<std::uint8_t> paper_size;
    bool landscape = false;
    std::optional<std::uint16_t> scale;
    bool fit_to_page = false;
    std::optional<std::uint16_t> fit_width;
    std::optional<std::uint16_t> fit_height;
    std::optional<std::array<double, 6>> margins;  // left, right, top, bottom, header, footer
    bool print_gridlines = false;
    bool print_headings = false;
    bool center_h = false;
    bool center_v = false;
    std::optional<std::string> header;
    std::optional<std::string> footer;
    std::optional<rect> print_area;
    std::optional<index_pair> repeat_rows;
    std::optional<index_pair> repeat_cols;
    std::vector<std::uint32_t> row_breaks;
    std::vector<std::uint32_t> col_breaks;
    bool operator==(const Page&) const = default;
};

// ---- charts and pictures of the export book

struct ChartRef {
    std::string sheet;
    std::uint32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    bool operator==(const ChartRef&) const = default;
};

struct ChartAxisOut {
    std::optional<std::string> title;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<bool> grid;
    bool operator==(const ChartAxisOut&) const = default;
};

struct ChartSeriesOut {
    ChartRef values;
    std::optional<ChartRef> categories;
    std::optional<ChartRef> name_ref;
    std::optional<std::string> name;
    std::optional<std::string> colour;
    std::optional<std::string> kind;
    bool secondary = false;
    bool operator==(const ChartSeriesOut&) const = default;
};

struct ChartOut {
    std::string type;
    std::optional<std::string> stacked;
    std::optional<std::string> title;
    std::optional<std::string> legend;
    std::vector<ChartSeriesOut> series;
    ChartAxisOut x, y, y2;
    corner from{};
    corner to{};
    std::optional<std::uint32_t> kept;
    bool operator==(const ChartOut&) const = default;
};

struct PictureOut {
    std::string name;
    std::string descr;
    std::string data;  // base64
    corner from{};
    corner to{};
    bool operator==(const PictureOut&) const = default;
};

// ---- charts and pictures of the import reply (corner offsets in pixels)

struct ChartSeriesIn {
    std::string name;
    std::optional<std::string> name_ref;
    std::optional<std::string> cat_ref;
    std::optional<std::string> val_ref;
    std::optional<std::string> colour;
    std::string kind;
    bool secondary = false;
    bool operator==(const ChartSeriesIn&) const = default;
};

struct ChartIn {
    std::string type;
    std::optional<std::string> stacked;
    std::optional<std::string> title;
    bool title_deleted = false;
    std::optional<std::string> legend;
    std::optional<std::string> x_title, y_title;
    std::optional<double> x_min, x_max, y_min, y_max;
    std::optional<bool> y_grid;
    std::optional<std::string> y2_title;
    std::optional<double> y2_min, y2_max;
    std::vector<ChartSeriesIn> series;
    corner from{};
    corner to{};
    std::optional<std::uint32_t> kept;  // written only when set
    bool kept_refused = false;          // written only when true
    bool operator==(const ChartIn&) const = default;
};

struct PictureIn {
    std::string name;
    std::string descr;
    std::string mime;
    std::string data;  // base64
    corner from{};
    corner to{};
    bool operator==(const PictureIn&) const = default;
};

// ---- workbook-level records

struct LossItem {
    std::string what;
    std::uint32_t count = 0;
    std::string detail;
    bool kept = false;
    bool operator==(const LossItem&) const = default;
};

struct PkgName {
    std::string name;
    std::optional<std::string> sheet;  // null: the whole workbook
    std::uint32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    std::optional<std::string> text;
    bool operator==(const PkgName&) const = default;
};

struct Defaults {
    std::optional<std::string> font_name;
    std::optional<double> font_size;
    std::optional<std::uint32_t> col_width_px;
    std::optional<std::uint32_t> row_height_px;
    bool operator==(const Defaults&) const = default;
};

struct TextName {
    std::string name;
    std::optional<std::string> sheet;
    std::string text;
    bool operator==(const TextName&) const = default;
};

using CustomProp = std::array<std::string, 3>;  // name, kind, value

struct NamedStyle {
    std::string name;
    std::optional<std::uint32_t> builtin;  // written only when set
    bool hidden = false;                   // written only when true
    bool custom_builtin = false;           // written only when true
    json_text look = json_text::object();
    bool operator==(const NamedStyle&) const = default;
};

struct ShapeLink {
    std::string token;
    std::string target;
    bool external = false;
    bool operator==(const ShapeLink&) const = default;
};

struct ThreadComment {
    std::string id;
    std::string who;
    std::string text;
    bool operator==(const ThreadComment&) const = default;
};

struct ThreadRef {
    std::uint32_t c = 0, r = 0;
    std::string id;
    std::string text;
    std::vector<ThreadComment> comments;
    bool operator==(const ThreadRef&) const = default;
};

struct OpaquePart {
    std::string path;
    std::string ct;
    std::string data;  // base64
    bool operator==(const OpaquePart&) const = default;
};

struct OpaqueItem {
    std::string kind;
    std::optional<std::string> sheet;
    std::optional<std::string> part;
    std::optional<std::string> xml;
    std::optional<std::uint32_t> id;
    std::vector<ThreadRef> threads;
    std::vector<ShapeLink> links;
    bool operator==(const OpaqueItem&) const = default;
};

struct Opaque {
    std::vector<OpaquePart> parts;
    std::vector<OpaqueItem> items;
    bool macro_enabled = false;
    bool operator==(const Opaque&) const = default;
};

struct Calc {
    std::optional<std::string> mode;
    std::optional<bool> iterate;
    std::optional<std::uint32_t> iterate_count;
    std::optional<double> iterate_delta;
    std::optional<bool> full_precision;
    text_map settings;
    std::optional<std::uint32_t> active;
    std::optional<text_map> protect;
    std::vector<TextName> xnames;
    std::optional<Opaque> opaque;  // written only when set
    std::vector<CustomProp> custom;
    std::vector<NamedStyle> styles;  // written only when not empty
    bool operator==(const Calc&) const = default;
};

// ---- the envelope

struct XlsxSheet {
    std::string name;
    std::vector<XlsxCell> cells;
    std::map<std::uint32_t, double> widths;
    std::map<std::uint32_t, double> heights;
    std::optional<Frozen> frozen;
    std::vector<Run> col_styles;
    std::vector<Run> row_styles;
    std::vector<rect> merges;
    std::optional<Page> page;
    bool hidden = false;
    bool very_hidden = false;
    text_map settings;
    std::optional<std::uint32_t> default_col_px;
    std::optional<std::uint32_t> default_row_px;
    std::optional<std::string> tab_color;
    std::vector<std::uint32_t> hidden_rows;
    std::vector<std::uint32_t> hidden_cols;
    std::map<std::uint32_t, std::uint8_t> row_levels;
    std::map<std::uint32_t, std::uint8_t> col_levels;
    std::optional<text_map> protect;
    std::vector<Validation> validations;
    std::optional<AutoFilter> autofilter;
    std::vector<std::uint32_t> filter_hidden;  // book only
    std::vector<CondRule> conditional;
    std::vector<Table> tables;
    std::vector<ChartOut> charts;        // book only
    std::vector<PictureOut> pictures;    // book only
    std::vector<ChartIn> charts_in;      // reply only
    std::vector<PictureIn> pictures_in;  // reply only
    // Book only: the cells, when the reader was asked to keep a sheet this
    // large packed; `cells` is then empty.
    PackedCells packed;
    std::size_t cell_count() const { return cells.empty() ? packed.size() : cells.size(); }
    bool operator==(const XlsxSheet&) const = default;
};

struct XlsxOut {
    std::vector<XlsxSheet> sheets;
    std::vector<std::string> problems;  // reply only
    std::vector<PkgName> names;
    std::vector<LossItem> lost;  // reply only
    std::optional<std::string> title;
    std::optional<std::string> author;
    std::optional<std::string> created;  // the reply leaves it out when absent
    std::optional<Calc> calc;
    std::optional<Defaults> defaults;
    std::string kind;  // reply only

    // Host only, never read from the book: the export body fills them.
    std::string application;
    std::string saved_by;
    // Kept package parts and items the book reader left out as unsafe, one
    // sentence each; the export body may pass them on to the person.
    std::vector<std::string> dropped;

    bool operator==(const XlsxOut&) const = default;
};

}  // namespace exchange
