// Fuzz entry for the part readers of the styles, theme, shared strings,
// sheets, tables, comments and drawings: any bytes, read as each of those
// parts in odd-sized reads, must give tables whose every look is canonical
// JSON with colours only as #rrggbb, rich runs the page takes, a sheet
// record within the sheet's edges and its limits, table columns and
// formulas within their bounds, notes on the sheet within theirs, a
// filter, hyperlinks, rules and validations on the sheet within their
// limits, and anchors that name a picture or a chart and place on finite
// corners within the walk's bounds. The same bytes go through the picture header
// reader. Later part readers join here.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dribble.h"
#include "import_state/part_ops.h"
#include "xlsx_import/anchor.h"
#include "xlsx_import/drawings.h"
#include "xlsx_import/comments.h"
#include "xlsx_import/looks.h"
#include "xlsx_import/rich_strings.h"
#include "xlsx_import/sheet_reader.h"
#include "xlsx_import/sheet_records.h"
#include "xlsx_import/styles.h"
#include "xlsx_import/table_part.h"
#include "xlsx_package/attributes.h"
#include "xlsx_package/typed_attributes.h"
#include "xlsx_import/workbook_results.h"

namespace {

using namespace qiro;
using namespace qiro::xlsx_import;

// Works in builds with NDEBUG too, where assert would do nothing.
void check(bool ok) {
    if (!ok) std::abort();
}

// Lower-case digits only: #ff00aa passes, while #FF00AA and #fff do not. One spelling for each
// colour lets looks be compared as text.
bool is_colour(std::string_view t) {
    if (t.size() != 7 || t[0] != '#') return false;
    for (char c : t.substr(1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Every value under a colour key of a look or a run is #rrggbb.
void check_colours(const exchange::json_text& v) {
    // Goes through members and elements alike, so a colour is found however deeply it is nested.
    // It relies on a value that is no object having no members, and one that is no array having no
    // elements.
    for (const auto& [key, member] : v.members()) {
        if (key == "color" || key == "fill" || key == "fillbg" || key == "base") check(is_colour(*member.as_string()));
        check_colours(member);
    }
    for (const auto& e : v.elements()) check_colours(e);
}

// The look is written out, parsed again and compared, so a value that does not survive its own
// text is caught here. The later checks also serve the looks taken from a finished sheet record,
// which must keep the same rules.
void check_look(const Look& look) {
    auto again = exchange::json_text::parse(look.keys.text());
    check(again.ok() && again.value() == look.keys);
    check(look.keys.type() == exchange::json_text::kind::object);
    check_colours(look.keys);
    if (auto grad = look.keys.member("grad")) {
        auto stops = grad->member("stops")->elements();
        // One stop makes no gradient, so fewer than two must not get this far. Each stop is an
        // array with its position first, as a fraction from 0 to 1.
        check(stops.size() >= 2 && stops.size() <= most_drawn_stops);
        for (const auto& s : stops) {
            double at = *s.elements()[0].as_number();
            check(at >= 0 && at <= 1);
        }
        if (auto box = grad->member("box"))
            for (const auto& b : box->elements()) check(*b.as_number() >= 0 && *b.as_number() <= 1);
    }
    // Zero is outside both ranges: a look without rotation or indent must leave the key out
    // instead of storing 0. For the rotation, 255 is allowed as a value apart from 1 to 180.
    if (auto rot = look.keys.member("rot")) check(*rot->as_number() == 255 || (*rot->as_number() >= 1 && *rot->as_number() <= 180));
    if (auto indent = look.keys.member("indent")) check(*indent->as_number() >= 1 && *indent->as_number() <= 250);
}

template <class F>
void pump(std::string_view bytes, size_t step, F each) {
    // A new source for each call, so every reader starts at the first byte; what it gathers lives
    // in the state its caller captured.
    xml::dribble src(bytes, step);
    import::pump_part_events(src, {}, [&](const import::part_event& ev) { each(ev); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view part(reinterpret_cast<const char*>(data), size);
    // From 1 to 97 bytes a read, set by the first byte; an empty input still needs a step of at
    // least 1.
    size_t step = size ? 1 + data[0] % 97 : 1;

    // The styles come first because the palette, the looks and the sheet reader further down all
    // use them.
    styles_reading styles;
    pump(part, step, [&](const import::part_event& ev) { styles_part_reader(styles, ev); });
    const Styles& s = styles.styles;
    check(s.style_xfs.size() <= most_style_xfs && s.cell_styles.size() <= most_cell_styles &&
          s.palette_colours.size() <= most_palette_colours);
    for (const auto& f : s.fills)
        if (f.gradient) check(f.gradient->stops.size() <= most_gradient_stops);

    ColourTables colours;
    theme_reading theme;
    pump(part, step, [&](const import::part_event& ev) { theme_colors_event(theme, ev, colours.theme); });
    for (const auto& c : colours.theme) check(is_colour(c));
    // The palette is made from the styles just read, and it must be in place before any look is
    // built, since the looks take their colours from these tables.
    colours.palette = make_palette(s);
    for (const auto& c : colours.palette) check(is_colour(c));

    LookCache cache;
    // The bound is <= on purpose: the index one past the last format must also give a sound look,
    // as a cell may name a format that is not there. With no formats at all, index 0 is still
    // tried. The cap of 4096 keeps a single input from taking too long.
    for (size_t i = 0; i <= s.cell_xfs.size() && i < 4096; ++i) check_look(cache_look(cache, i, s, colours));
    for (size_t i = 0; i < s.style_xfs.size() && i < 4096; ++i) check_look(look_of_format(s, colours, s.style_xfs[i], false));
    // The last argument is true for the differential formats and false for the full ones above.
    for (size_t i = 0; i < s.dxfs.size() && i < 4096; ++i) check_look(look_of_format(s, colours, s.dxfs[i], true));

    shared_strings_reading strings;
    pump(part, step, [&](const import::part_event& ev) { shared_strings_event(strings, ev, colours); });
    uint32_t last = 0;
    bool first = true;
    for (const auto& [index, runs] : strings.rich.items()) {
        // The indices must rise strictly, so there are no duplicates. The flag is needed because
        // index 0 is valid and is not greater than the starting value of last.
        check(first || index > last);
        first = false;
        last = index;
        auto list = runs.elements();
        check(!list.empty() && list.size() <= most_runs);
        for (const auto& run : list) {
            check(run.member("t").has_value());
            check_colours(run);
            if (auto sz = run.member("size")) check(*sz->as_number() > 0 && *sz->as_number() <= 409);
        }
    }
    check(strings.rich.size() <= most_rich_items);

    drawing_reading drawing;
    pump(part, step, [&](const import::part_event& ev) { drawing_event(drawing, ev); });
    // Left as it is made, so the anchors are placed on a sheet with no column widths or row
    // heights of its own.
    PackageSheet sheet;
    for (const auto& a : drawing.finished) {
        // An anchor with neither a chart nor a picture has nothing to show and must not be among
        // the finished ones.
        check(a.chart_rel || a.embed_rel);
        check(a.kind == "twoCellAnchor" || a.kind == "oneCellAnchor" || a.kind == "absoluteAnchor");
        AnchorCorners at = place_anchor(a, sheet, chart_default_size);
        // Offsets and sizes come from the input, so a corner could otherwise end up infinite or
        // not a number.
        for (double v : at.to) check(std::isfinite(v));
        // The other two kinds get their far corner from a size, by walking over columns and rows.
        // 4294967295 is the largest 32-bit index, and the walk may go at most most_walk_steps
        // beyond it.
        if (a.kind != "twoCellAnchor")
            check(at.to[0] <= 4294967295.0 + most_walk_steps && at.to[1] <= 4294967295.0 + most_walk_steps);
    }
    // Bytes that are no known picture give no size; a size that is given must not be zero either
    // way.
    if (auto px = picture_pixels(part)) check((*px)[0] > 0 && (*px)[1] > 0);
    // The same bytes as a sheet part, with the tables above as its styles.
    // An empty zip: the sheet reader is lent a package but reads no part of it.
    static const uint8_t empty_zip[22] = {'P', 'K', 5, 6};
    // Opened once and shared by all inputs. The array is static too, so its bytes last as long as
    // the package.
    static auto pkg = qiro::zip::package::open_bytes(empty_zip);
    check(pkg.ok());
    xlsx::LossReport report;
    PackageSheet rec;
    rec.name = "Sheet1";
    {
        // The context and the reader state live only in this block, while the record they fill is
        // declared outside it and checked afterwards.
        rich_shares shares(strings.rich);
        // One web address, one script target and one file path, so that hyperlinks in the input
        // can resolve to each sort. The script target must never reach the record, which the check
        // on the links below makes sure of.
        static const import::rel_map rels = {{"rId1", "https://example.org/"}, {"rId2", "javascript:x"},
                                             {"rId3", "C:\\book.xlsx"}};
        sheet_context ctx{pkg.value(), s, colours, report, cache, strings.rich, &shares, &rels};
        SheetReadState st(ctx, rec);
        pump(part, step, [&](const import::part_event& ev) { sheet_part_reader(st, ev); });
        // Closes the reading after the last event; the record is not looked at before this.
        finish_sheet(st, false);
    }
    size_t styled = 0;
    for (const auto& e : rec.cells) {
        check(e.col < sheet_columns && e.row < sheet_rows);
        // Looks and runs are kept once in lists of the record and cells refer to them by index,
        // with no_entry for none. An index outside its list would make the record unreadable.
        check(e.look == no_entry || e.look < rec.looks.size());
        check(e.rich == no_entry || e.rich < rec.runs.size());
        styled += e.look != no_entry || e.plain;
    }
    check(styled <= 2 * size_t(most_styled_entries));
    // The record holds a look as bare JSON, so it is wrapped again to go through the same checks.
    for (const auto& l : rec.looks) {
        Look look;
        look.keys = l;
        check_look(look);
    }
    // First column, first row, last column, last row; the corners must already be in order.
    for (const auto& m : rec.merges) check(m[0] <= m[2] && m[1] <= m[3] && m[2] < sheet_columns && m[3] < sheet_rows);
    for (const auto& [c, w] : rec.widths) check(c < sheet_columns && w >= 0 && w <= widest_column_chars * 7);
    for (const auto& [r, h] : rec.heights) check(r < sheet_rows && h >= 0 && h <= 546);
    for (uint32_t c : rec.hidden_cols) check(c < sheet_columns);
    // Strictly less than the sheet, so at least one row and one column are left to scroll.
    if (rec.frozen) check(rec.frozen->rows < sheet_rows && rec.frozen->cols < sheet_columns);
    if (rec.page) check(rec.page->row_breaks.size() <= most_breaks && rec.page->col_breaks.size() <= most_breaks);
    size_t linked = 0;
    for (const auto& e : rec.cells) linked += e.link != no_entry;
    check(linked <= most_styled_entries);
    for (const auto& e : rec.cells) check(e.link == no_entry || e.link < rec.links.size());
    for (const auto& l : rec.links) {
        auto url = l.member("url"), loc = l.member("loc"), tip = l.member("tip");
        // True only when exactly one of the two is there: a link goes either to an address or to a
        // place in the book.
        check(!url != !loc);
        if (url) check(!is_script_target(*url->as_string()) && xlsx::char_count(*url->as_string()) <= most_link_chars);
        if (loc) check(!loc->as_string()->empty() && xlsx::char_count(*loc->as_string()) <= most_link_chars);
        if (tip) check(!tip->as_string()->empty() && xlsx::char_count(*tip->as_string()) <= most_tip_chars);
    }
    if (const auto& f = rec.autofilter) {
        check(within_sheet(f->range) && f->range[0] <= f->range[2] && f->range[1] <= f->range[3]);
        for (const auto& c : f->columns) {
            // Filter columns are counted from the sheet's first column, not from the start of the
            // range.
            check(c.col >= f->range[0] && c.col <= f->range[2]);
            check(c.list.size() <= most_filter_values && c.custom.size() <= most_custom_filters);
            // A column with no values, no blanks and no custom conditions would filter nothing, so
            // it must not be kept.
            check(!c.list.empty() || c.blanks || !c.custom.empty());
        }
        if (f->sort) {
            const auto& r = f->sort->range;
            // The sort range lies inside the filter's range and the conditions inside the sort
            // range, so no condition can point outside the filter.
            check(r[0] >= f->range[0] && r[2] <= f->range[2] && r[1] >= f->range[1] && r[3] <= f->range[3]);
            check(!f->sort->conditions.empty() && f->sort->conditions.size() <= most_sort_conditions);
            for (const auto& c : f->sort->conditions) check(c.col >= r[0] && c.col <= r[2]);
        }
    }
    check(rec.conditional.size() <= most_sheet_rules && rec.validations.size() <= most_sheet_validations);
    for (const auto& r : rec.conditional) {
        check(!r.ranges.empty() && rule_keepable(r));
        for (const auto& g : r.ranges) check(within_sheet(g));
        check(r.points.size() <= most_rule_points && r.colors.size() <= most_rule_points &&
              r.formulas.size() <= most_rule_formulas);
        // A rule's colour may be empty, which is_colour by itself would refuse.
        for (const auto& c : r.colors) check(c.empty() || is_colour(c));
        if (r.look) {
            Look look;
            look.keys = *r.look;
            check_look(look);
        }
    }
    for (const auto& v : rec.validations) {
        check(!v.ranges.empty());
        for (const auto& g : v.ranges) check(within_sheet(g));
        // The first formula is required and the second is optional, but a second one that is
        // present must not be empty.
        size_t n = xlsx::char_count(v.formula1);
        check(n >= 1 && n <= most_validation_formula_chars);
        if (v.formula2) check(!v.formula2->empty() && xlsx::char_count(*v.formula2) <= most_validation_formula_chars);
    }
    if (rec.protect)
        for (const auto& [k, v] : *rec.protect) check(v.size() <= 400);

    table_reading table;
    pump(part, step, [&](const import::part_event& ev) { table_part_reader(table, ev); });
    check(table.table.columns.size() <= most_table_columns);
    for (const auto& c : table.table.columns) {
        // A column without a formula leaves it unset; an empty string must not stand in for that.
        if (c.formula) check(!c.formula->empty() && xlsx::char_count(*c.formula) <= most_table_formula_chars);
        if (c.total_formula) check(!c.total_formula->empty() && xlsx::char_count(*c.total_formula) <= most_table_formula_chars);
    }
    if (table.table.style) check(xlsx::is_builtin_table_style(*table.table.style));

    // Shared by the steps below: the legacy reader fills it, the threads are merged into it, and
    // place_notes writes it out. The order matters, and the persons are likewise read before the
    // threaded comments that are given them.
    sheet_notes notes;
    legacy_reading legacy(notes);
    pump(part, step, [&](const import::part_event& ev) { legacy_comments_event(legacy, ev); });
    // The notes are keyed by cell, so comments on the same cell share an entry and the count may
    // be higher than the size, but not lower.
    check(legacy.placed >= notes.size());
    xlsx::persons_list persons;
    pump(part, step, [&](const import::part_event& ev) { xlsx::read_persons(persons, ev); });
    threaded_reading threaded(persons);
    pump(part, step, [&](const import::part_event& ev) { threaded_comments_event(threaded, ev); });
    std::vector<exchange::ThreadRef> threads;
    merge_threads(threaded, notes, threads);
    // Each thread has its note on the same cell, so there cannot be more threads than notes.
    check(notes.size() <= most_sheet_notes && threads.size() <= notes.size());
    for (const auto& [at, n] : notes)
        check(on_sheet(at.col, at.row) && !n.text.empty() && xlsx::char_count(n.text) <= most_note_chars);
    for (const auto& t : threads) {
        // The count comes before the subscript, which would otherwise add an empty note for a
        // missing cell. The note must carry the same text as the thread.
        check(!t.comments.empty() && notes.count(position{t.c, t.r}) && notes[position{t.c, t.r}].text == t.text);
        for (const auto& c : t.comments) check(!c.text.empty());
    }
    PackageSheet record;
    place_notes(record, notes);
    for (const auto& v : record.notes) {
        // The notes leave as JSON and must survive being written and parsed again, as the looks
        // do.
        auto again = exchange::json_text::parse(v.text());
        check(again.ok() && again.value() == v && v.member("text").has_value());
    }
    return 0;
}
