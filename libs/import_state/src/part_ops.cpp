/*
 * Reads XML parts out of a zip package as a stream of events and turns package paths, cell
 * references and range references into plain values. An event goes from the part reader through
 * the tokenizer in pump_part_events to a handler; the relationship and workbook readers are such
 * handlers, filling a local result, and together those results lead from a sheet name to its part.
 * Size limits and cancelling come from the running import's shared state, so import_stage_begin
 * belongs before a part is read. The reference parsers keep no state and give zero-based
 * positions.
 */
#include "import_state/part_ops.h"

#include <vector>

#include "import_state/running_import.h"
#include "xml/tokenizer.h"

namespace qiro::import {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Empty pieces are passed on too: "a//b" gives "a", "" and "b", and an empty string gives one
// empty piece, because the loop still runs when start equals the size.
template <class F>
void each_segment(std::string_view s, F f) {
    size_t start = 0;
    while (start <= s.size()) {
        size_t slash = s.find('/', start);
        if (slash == std::string_view::npos) slash = s.size();
        f(s.substr(start, slash - start));
        start = slash + 1;
    }
}

}  // namespace

std::optional<std::string> part_key(const zip::package& pkg, std::string_view wanted) {
    return pkg.part_key(wanted);
}

// Drops the last segment of the base and applies the target to the folders left. From
// "xl/worksheets/sheet1.xml", the target "../drawings/drawing1.xml" pops worksheets and leaves xl,
// drawings, drawing1.xml. A target with a leading slash returns early, so any dots in it stay as
// written.
std::string resolve_part_target(std::string_view base, std::string_view target) {
    if (!target.empty() && target[0] == '/') return std::string(target.substr(1));
    std::vector<std::string_view> segs;
    size_t last = base.rfind('/');
    if (last != std::string_view::npos)
        each_segment(base.substr(0, last), [&](std::string_view s) { segs.push_back(s); });
    each_segment(target, [&](std::string_view s) {
        if (s.empty() || s == ".") return;
        if (s == "..") {
            // A ".." with no folder left to leave is ignored rather than treated as an error.
            if (!segs.empty()) segs.pop_back();
            return;
        }
        segs.push_back(s);
    });
    std::string out;
    for (size_t i = 0; i < segs.size(); ++i) {
        if (i) out += '/';
        out.append(segs[i]);
    }
    return out;
}

std::string rels_part_path(std::string_view part) {
    size_t slash = part.rfind('/');
    if (slash == std::string_view::npos) return "_rels/" + std::string(part) + ".rels";
    return std::string(part.substr(0, slash)) + "/_rels/" + std::string(part.substr(slash + 1)) +
           ".rels";
}

// Asks the running import on each call, so the answer follows the flag last given to
// import_stage_begin.
zip::package_limits import_limits() {
    return large_requested() ? zip::excel_package_anyway_limits() : zip::excel_package_limits();
}

// False may come after the handler has already seen part of the events, so a caller that needs the
// whole part must check the result.
bool read_part_events(const zip::package& pkg, std::string_view part, const part_handler& handler) {
    auto index = pkg.find_part(part);
    if (!index) return false;
    const zip::entry& e = pkg.entries()[*index];
    uint64_t limit = zip::part_size_limit(import_limits(), e.name);
    // The declared size is refused before anything is unpacked; the reader gets the same limit as
    // well, since the data may unpack to more than the directory declares.
    if (e.unpacked > limit) return false;
    auto reader = pkg.open_part(*index, limit);
    if (!reader) return false;
    zip::part_reader& r = **reader;
    return pump_part_events(r, [&] { return r.over_cap(); }, handler);
}

// Start events carry the name as written, prefix included, while end events carry the local name,
// so handlers strip the prefix of a start themselves. The event is refilled on each round, so a
// handler copies what it wants to keep.
bool pump_part_events(xml::byte_source& source, const std::function<bool()>& over_cap,
                      const part_handler& handler) {
    auto past_cap = [&] { return over_cap && over_cap(); };
    xml::options opts;
    opts.window = 8192;
    xml::tokenizer tok(source, opts);
    xml::event ev;
    uint64_t count = 0;
    for (;;) {
        if (count >= most_part_events) return false;
        ++count;
        // Cancelling is looked at on every 4096th event only; a shorter part runs to its end.
        if (count % 4096 == 0 && cancel_requested()) return false;
        if (past_cap()) return false;
        if (!tok.next(ev)) return false;
        switch (ev.kind) {
            case xml::kind::start_tag:
                handler({part_event::kind::start, ev.name, ev.body, {}});
                break;
            case xml::kind::empty_tag:
                handler({part_event::kind::start, ev.name, ev.body, {}});
                // An empty tag is reported as a start and an end, so a handler need not know that
                // form.
                handler({part_event::kind::end, xml::local_name(ev.name), {}, {}});
                break;
            case xml::kind::end_tag:
                handler({part_event::kind::end, xml::local_name(ev.name), {}, {}});
                break;
            case xml::kind::text:
            case xml::kind::cdata:
                // A run that is not UTF-8 is dropped.
                if (xml::is_valid_utf8(ev.body)) handler({part_event::kind::text, {}, {}, ev.body});
                break;
            case xml::kind::entity_ref:
            case xml::kind::char_ref:
                // Entities beyond the five are dropped; a reference to no
                // character reads as U+FFFD.
                if (auto t = xml::reference_text(ev, xml::no_char::replacement))
                    handler({part_event::kind::text, {}, {}, *t});
                break;
            case xml::kind::end:
                // The cap is asked once more here, so that input cut off at the cap does not pass
                // for a complete part.
                return !past_cap();
            default:
                break;  // comments, declarations, processing instructions, DOCTYPE
        }
    }
}

// The result of the read is ignored: a missing part gives an empty map, and a part that breaks
// midway keeps the relationships read before the break. When an Id repeats, the last one wins.
rel_map read_rels(const zip::package& pkg, std::string_view rels_part) {
    rel_map out;
    read_part_events(pkg, rels_part, [&](const part_event& ev) {
        if (ev.what != part_event::kind::start || xml::local_name(ev.name) != "Relationship")
            return;
        auto id = xml::attr_value(ev.attrs, "Id");
        auto target = xml::attr_value(ev.attrs, "Target");
        if (id && target) out[*id] = *target;
    });
    return out;
}

std::vector<workbook_sheet> read_workbook_sheets(const zip::package& pkg) {
    std::vector<workbook_sheet> out;
    read_part_events(pkg, "xl/workbook.xml", [&](const part_event& ev) {
        if (ev.what != part_event::kind::start || xml::local_name(ev.name) != "sheet") return;
        auto name = xml::attr_value(ev.attrs, "name");
        // The id is asked for without its prefix, though workbooks write it as r:id; sheetId is
        // another attribute.
        auto id = xml::attr_value(ev.attrs, "id");
        if (name && id) out.push_back({*name, *id});
    });
    return out;
}

// Targets are resolved against xl/workbook.xml, so rels must come from that part's relationships.
// A sheet whose id is not among them gives nullopt.
std::optional<sheet_part> sheet_part_path(const rel_map& rels, const workbook_sheet& sheet) {
    auto it = rels.find(sheet.rel_id);
    if (it == rels.end()) return std::nullopt;
    return sheet_part{sheet.name, resolve_part_target("xl/workbook.xml", it->second)};
}

bool is_sheet_part(std::string_view name) {
    std::string low(name);
    for (char& c : low) c = lower(c);
    // 18 is the 14 characters of the folder plus the 4 of the ending, which keeps the two
    // comparisons from overlapping. A .rels part in the folder below fails on the ending.
    return low.size() >= 18 && low.compare(0, 14, "xl/worksheets/") == 0 &&
           low.compare(low.size() - 4, 4, ".xml") == 0;
}

// Takes one to three letters followed by digits and nothing else. The letters count in base 26
// with A as 1: XFD is 24 * 676 + 6 * 26 + 4 = 16384, so column 16383 once made zero-based.
std::optional<cell_pos> parse_cell_ref(std::string_view text) {
    size_t digit = 0;
    while (digit < text.size() && !is_digit(text[digit])) ++digit;
    if (digit == text.size() || digit < 1 || digit > 3) return std::nullopt;
    uint32_t col = 0;
    for (size_t i = 0; i < digit; ++i) {
        if (!is_letter(text[i])) return std::nullopt;
        col = col * 26 + static_cast<uint32_t>(lower(text[i]) - 'a' + 1);
    }
    uint64_t row = 0;
    for (size_t i = digit; i < text.size(); ++i) {
        if (!is_digit(text[i])) return std::nullopt;
        row = row * 10 + static_cast<uint64_t>(text[i] - '0');
        // Checked after each digit, so row stays far below what 64 bits hold however long the
        // digits run.
        if (row > 0xFFFFFFFFull) return std::nullopt;
    }
    if (row == 0) return std::nullopt;
    return cell_pos{col - 1, static_cast<uint32_t>(row - 1)};
}

// Leading blanks and equals signs are skipped, and the text is split at its last "!". A missing or
// empty sheet name gives nullopt.
std::optional<name_range> parse_range_reference(std::string_view text) {
    size_t i = 0;
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    while (i < text.size() && text[i] == '=') ++i;
    text.remove_prefix(i);
    size_t bang = text.rfind('!');
    if (bang == std::string_view::npos || bang == 0) return std::nullopt;
    std::string_view sheet_raw = text.substr(0, bang);
    std::string sheet;
    if (sheet_raw.size() > 1 && sheet_raw.front() == '\'' && sheet_raw.back() == '\'') {
        std::string_view inner = sheet_raw.substr(1, sheet_raw.size() - 2);
        for (size_t k = 0; k < inner.size(); ++k) {
            sheet += inner[k];
            // A doubled quote inside a quoted name stands for one, so 'It''s' gives It's.
            if (inner[k] == '\'' && k + 1 < inner.size() && inner[k + 1] == '\'') ++k;
        }
    } else {
        sheet = sheet_raw;
    }
    if (sheet.find('!') != std::string::npos) return std::nullopt;
    std::string ref;
    for (char c : text.substr(bang + 1))
        if (c != '$') ref += c;
    // The pieces are views into ref, which must not change from here on.
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        size_t colon = ref.find(':', start);
        pieces.push_back(std::string_view(ref).substr(
            start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (pieces.size() > 2) return std::nullopt;
    auto a = parse_cell_ref(pieces[0]);
    auto b = pieces.size() == 2 ? parse_cell_ref(pieces[1]) : a;
    if (!a || !b) return std::nullopt;
    // The corners may come in either order: B2:A5 becomes columns 0 to 1 and rows 1 to 4. A single
    // cell serves as both corners.
    return name_range{sheet, std::min(a->col, b->col), std::min(a->row, b->row),
                      std::max(a->col, b->col), std::max(a->row, b->row)};
}

// Letters have no zero digit, hence the n - 1 in both steps. Column 26 starts as n = 27: 26 % 26
// gives A, n becomes 1, which gives another A, so "AA". The 64-bit n keeps the largest column from
// wrapping to 0.
std::string column_letters(uint32_t col) {
    std::string out;
    uint64_t n = uint64_t{col} + 1;
    while (n > 0) {
        out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
        n = (n - 1) / 26;
    }
    return out;
}

std::string with_thousands(uint64_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where a multiple of three digits is left: in 1000, before index 1. The
        // test on i keeps 999 from starting with one.
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace qiro::import
