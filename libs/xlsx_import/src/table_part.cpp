// The table part reader, and read_table, which runs it over one part under
// the import's bounds for the package reader.

#include "xlsx_import/table_part.h"

#include <locale.h>
#include <wctype.h>

#include <array>
#include <string_view>

#include "xlsx_import/event_text.h"
#include "xlsx_import/part_readers.h"
#include "xlsx_package/attributes.h"
#include "xlsx_package/typed_attributes.h"
#include "xml/attributes.h"
#include "xml/tokenizer.h"

namespace qiro::xlsx_import {

namespace {

using ev_kind = import::part_event::kind;

// The names are matched exactly, case included. "none" is not here because begin_column treats it
// as no function.
constexpr std::array<std::string_view, 9> totals_functions = {
    "sum", "min", "max", "var", "count", "stdDev", "custom", "average", "countNums"};

// The texts of the named attributes of a tag, each as attr_value gives it,
// found in one walk over the tag.
template <size_t N>
std::array<std::optional<std::string>, N> attrs_of(std::string_view attrs, const std::array<std::string_view, N>& names) {
    std::array<std::optional<std::string>, N> out;
    xml::attribute_cursor cur(attrs);
    xml::attribute a;
    while (cur.next(a)) {
        std::string_view local = xml::local_name(a.name);
        for (size_t i = 0; i < N; ++i) {
            // A slot already filled is skipped, so the first attribute of a name counts.
            if (out[i] || local != names[i]) continue;
            bool plain = true;
            for (char c : a.value) plain = plain && c != '&' && static_cast<unsigned char>(c) < 0x80;
            // Plain ASCII without a reference is copied as it stands. Other text is left to
            // attr_value, which looks the name up in the tag again, so the slower path is taken
            // only for values that need it.
            out[i] = plain ? std::string(a.value) : xlsx::attr_value(attrs, names[i]);
            break;
        }
    }
    return out;
}

bool is_totals_function(std::string_view f) {
    for (auto t : totals_functions)
        if (t == f) return true;
    return false;
}

// Reads the table's own attributes. What can't be carried over clears keepable, which is never set
// back, and reading goes on, so read_table can still hand out the name and row counts of a table
// it does not accept.
void read_table_tag(table_reading& s, std::string_view attrs) {
    auto [type, connection, display, name, ref, headers, totals] = attrs_of<7>(
        attrs, {"tableType", "connectionId", "displayName", "name", "ref", "headerRowCount", "totalsRowCount"});
    if (type && !type->empty() && *type != "worksheet") s.keepable = false;
    else if (connection) s.keepable = false;

    // displayName wins whenever it is present, even if empty; name is only the fallback.
    if (display) s.table.name = std::move(*display);
    else s.table.name = name.value_or("");

    auto rects = ref ? xlsx::range_list_text(*ref) : std::nullopt;
    // The table needs exactly one rectangle: a missing or unreadable ref, or one that lists two
    // ranges, makes it not keepable.
    if (rects && rects->size() == 1) s.table.range = rects->front().wire();
    else s.keepable = false;

    auto count = [](const std::optional<std::string>& v, uint32_t absent) {
        auto n = v ? xlsx::parse_u32_text(*v) : std::nullopt;
        return n ? *n : absent;
    };
    // A missing or unreadable count means one header row and no totals row, so a bare table tag
    // has a header. With headerRowCount 2, header_rows stays 2, header becomes false and the table
    // is not keepable.
    s.header_rows = count(headers, 1);
    s.totals_rows = count(totals, 0);
    if (s.header_rows > 1 || s.totals_rows > 1) s.keepable = false;
    s.table.header = s.header_rows == 1;
    s.table.totals = s.totals_rows == 1;
}

void begin_column(table_reading& s, std::string_view attrs) {
    // Cleared before the limit check, so that past the limit no column is open. open_formula and
    // the column's end tag then do nothing, and the surplus column leaves no trace but the cleared
    // keepable.
    s.column.reset();
    s.open = table_reading::formula::none;
    if (s.table.columns.size() >= most_table_columns) {
        s.keepable = false;
        return;
    }
    auto [name, label, function] = attrs_of<3>(attrs, {"name", "totalsRowLabel", "totalsRowFunction"});
    exchange::TableCol col;
    col.name = name.value_or("");
    col.total_label = std::move(label);
    if (function && *function != "none") {
        if (is_totals_function(*function)) col.total = std::move(*function);
        else s.keepable = false;
    }
    // Held here, not yet in the table, as its formulas come as child elements; the end tag adds it
    // to the list.
    s.column = std::move(col);
}

void read_style_info(table_reading& s, std::string_view attrs) {
    auto [first, last, rows, cols, name] =
        attrs_of<5>(attrs, {"showFirstColumn", "showLastColumn", "showRowStripes", "showColumnStripes", "name"});
    auto flag = [](const std::optional<std::string>& v) { return v && xlsx::is_true_text(*v); };
    s.table.first_col = flag(first);
    s.table.last_col = flag(last);
    s.table.row_stripes = flag(rows);
    s.table.col_stripes = flag(cols);
    // A style name that is not built in is dropped and noted in style_dropped, but the table stays
    // keepable. Without a name the style is left as it was.
    if (name) {
        if (xlsx::is_builtin_table_style(*name)) {
            s.table.style = std::move(*name);
        } else {
            s.table.style.reset();
            s.style_dropped = true;
        }
    }
}

void open_formula(table_reading& s, table_reading::formula which) {
    // A formula outside an open column has nowhere to go, so its text is not collected.
    if (!s.column) return;
    s.open = which;
    s.buffer.clear();
    s.buffer_chars = 0;
}

void close_formula(table_reading& s, table_reading::formula which) {
    // Ignores an end tag whose formula was never opened, as happens for a column past the limit.
    if (s.open != which) return;
    s.open = table_reading::formula::none;
    // A formula that is too long is dropped whole, since a cut one would mean something else, and
    // the table loses keepable. An empty one leaves the column's slot unset.
    if (s.buffer_chars > most_table_formula_chars) {
        s.keepable = false;
    } else if (!s.buffer.empty() && s.column) {
        auto& slot = which == table_reading::formula::totals ? s.column->total_formula : s.column->formula;
        slot = std::move(s.buffer);
    }
    s.buffer.clear();
    s.buffer_chars = 0;
}

}  // namespace

// Takes the part's events one at a time and keeps its place in s, so one table_reading must serve
// one part from start to end.
void table_part_reader(table_reading& s, const import::part_event& ev) {
    using formula = table_reading::formula;
    // Skips a second table with all it contains by counting open elements: its start tag sets 1, a
    // column inside raises it to 2, the column's end returns it to 1 and the table's end to 0,
    // after which events are read again.
    if (s.later_table_depth) {
        if (ev.what == ev_kind::start) ++s.later_table_depth;
        else if (ev.what == ev_kind::end) --s.later_table_depth;
        return;
    }
    switch (ev.what) {
        case ev_kind::start: {
            std::string_view n = xml::local_name(ev.name);
            if (n == "table") {
                if (s.seen_table) {
                    s.later_table_depth = 1;
                    return;
                }
                s.seen_table = true;
                read_table_tag(s, ev.attrs);
            } else if (n == "sortState" || n == "filterColumn") {
                // Only the presence of sorting or filter conditions is noted; the conditions
                // themselves are not read.
                s.filter_conditions = true;
            } else if (n == "autoFilter") {
                s.table.autofilter = true;
            } else if (n == "xmlColumnPr") {
                s.keepable = false;
            } else if (n == "tableColumn") {
                begin_column(s, ev.attrs);
            } else if (n == "tableStyleInfo") {
                read_style_info(s, ev.attrs);
            } else if (n == "totalsRowFormula") {
                open_formula(s, formula::totals);
            } else if (n == "calculatedColumnFormula") {
                open_formula(s, formula::calculated);
            }
            break;
        }
        case ev_kind::text:
            // Text may come in several pieces, so it is appended. Collecting stops once the count
            // has passed the limit, which bounds the buffer; the count stays above it, and that is
            // how close_formula knows to drop the formula.
            if (s.open != formula::none && s.buffer_chars <= most_table_formula_chars) {
                append_event_text(s.buffer, ev.text);
                s.buffer_chars += xlsx::char_count(ev.text);
            }
            break;
        case ev_kind::end:
            if (ev.name == "totalsRowFormula") {
                close_formula(s, formula::totals);
            } else if (ev.name == "calculatedColumnFormula") {
                close_formula(s, formula::calculated);
            } else if (ev.name == "tableColumn" && s.column) {
                s.table.columns.push_back(std::move(*s.column));
                s.column.reset();
                // Closes a formula left open, so that later text is not collected for a column
                // already stored.
                s.open = formula::none;
            }
            break;
    }
}

// Builds a key for comparing names without regard to case, one lower-case code point per
// character. "É", bytes C3 89, gives 3 from the first byte, then 3 * 64 + 9 = 0xC9, and is lowered
// to 0xE9, the same key as "é".
std::u32string name_key(std::string_view name) {
    // Made once, on the first call, and kept for the life of the process. Naming the locale keeps
    // the result apart from the one the process runs under; if it can't be made, letters beyond
    // ASCII keep their case.
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    std::u32string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        auto b = static_cast<unsigned char>(name[i]);
        int len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        char32_t cp = len == 1 ? b : b & (0x3F >> (len - 1));
        int k = 1;
        // Stops at the end of the name, so a sequence cut short there is not read past the text. k
        // then holds the bytes really used, and i moves on by at least one.
        for (; k < len && i + k < name.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(name[i + k]) & 0x3F);
        i += k;
        if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
        else if (cp >= 0x80 && utf8) cp = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8));
        out += cp;
    }
    return out;
}

std::optional<table_read> read_table(const sheet_context& ctx, const std::string& part) {
    table_reading s;
    bool whole = import::read_part_events(ctx.pkg, part, [&](const import::part_event& ev) {
        table_part_reader(s, ev);
    });
    // No value means the part could not be read to its end, and what was gathered is thrown away.
    // A table that was read but can't be kept is returned with accepted false instead.
    if (!whole) return std::nullopt;
    table_read out;
    out.accepted = s.keepable;
    out.table = std::move(s.table);
    out.header_rows = s.header_rows;
    out.totals_rows = s.totals_rows;
    out.filter_conditions = s.filter_conditions;
    out.style_not_kept = s.style_dropped;
    return out;
}

}  // namespace qiro::xlsx_import
