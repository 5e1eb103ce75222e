/*
 * Edits finished sheet and table XML held in a string, by searching for tags instead of building a
 * tree. Many passes copy the text up to a match into a second string, add the changed tag or value
 * and go on behind it, so the lists walked along with the text (column mins, cell fixes,
 * validations) must be in document order. Others insert or replace in place, and then offsets
 * found earlier hold only for text before the edit. Formula results take two steps:
 * result_placeholder_text supplies a numbered text, and fill_result_placeholders later swaps it
 * for the result at that index.
 */
#include "xlsx_export/sheet_patches.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <unordered_map>

#include "xlsx_export/xml_patch.h"

namespace qiro::xlsx_export {

namespace {

// Element name to its attributes, each level in ascending byte order.
std::map<std::string, attribute_set> group_by_element(const settings_map& settings) {
    std::map<std::string, attribute_set> out;
    for (const auto& [key, value] : settings) {
        size_t at = key.find('@');
        // A key has the form element@attribute and is split at the first "@"; one without it is
        // dropped.
        if (at == std::string::npos) continue;
        out[key.substr(0, at)][key.substr(at + 1)] = value;
    }
    return out;
}

// The whole text has to be a number: "8.43" passes, "8.43px" and an empty text do not.
bool parses_as_double(std::string_view t) {
    if (t.empty()) return false;
    double v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return ec == std::errc() && p == t.data() + t.size();
}

// The width text of the col whose min is `first`, or with none of the col
// that covers the sheet to its last column.
std::optional<std::string> run_width(std::string_view doc, std::optional<uint64_t> first_col) {
    size_t at = 0;
    for (;;) {
        at = doc.find("<col ", at);
        if (at == std::string_view::npos) return std::nullopt;
        size_t close = doc.find('>', at);
        if (close == std::string_view::npos) return std::nullopt;
        std::string_view tag = doc.substr(at, close + 1 - at);
        at = close + 1;
        // Without a given first column, only a col that reaches column 16384, the last one of a
        // sheet, is considered.
        if (!first_col && tag_attribute_text(tag, "max") != "16384") continue;
        auto min = tag_attribute_text(tag, "min");
        if (!min) continue;
        auto first = read_unsigned(*min);
        if (!first || *first > 16384 || (first_col && *first != *first_col)) continue;
        // A col made of the last column alone is not a run to the end.
        if (!first_col && *first > 16383) continue;
        // The first col that matches decides: if its width is absent or not a number, the search
        // ends without a result.
        auto width = tag_attribute_text(tag, "width");
        if (width && parses_as_double(*width)) return std::string(*width);
        return std::nullopt;
    }
}

// Takes ` name="…"` out of a start tag the writer wrote.
void remove_attribute(std::string& tag, std::string_view name) {
    // The leading space keeps a short name such as ht from matching the tail of a longer one, and
    // it goes out together with the attribute.
    std::string key = " " + std::string(name) + "=\"";
    size_t at = tag.find(key);
    if (at == std::string::npos) return;
    size_t end = tag.find('"', at + key.size());
    if (end == std::string::npos) return;
    tag.erase(at, end + 1 - at);
}

}  // namespace

// sheetPr has to be the first child of worksheet, hence the insertion directly behind the start
// tag. Nothing changes when the element is already there or no worksheet tag is found.
void ensure_sheet_pr(std::string& doc) {
    if (find_start_tag(doc, "sheetPr")) return;
    auto ws = find_start_tag(doc, "worksheet");
    if (!ws) return;
    doc.insert(ws->end, "<sheetPr/>");
}

void patch_sheet_part(std::string& doc, const settings_map& settings) {
    if (settings.empty()) return;
    settings_map copy = settings;
    // The default width may be a marker instead of a number: "run" takes the width of the col that
    // reaches the last column, "run:3" that of the col whose min is 3. It is resolved on the copy
    // before the attributes are written.
    auto marker = copy.find("sheetFormatPr@defaultColWidth");
    if (marker != copy.end() && marker->second.starts_with("run")) {
        std::optional<uint64_t> first;
        if (marker->second.starts_with("run:")) first = read_unsigned(std::string_view(marker->second).substr(4));
        // A marker without a readable column, or one whose col gives no width, is erased so that
        // its text does not end up as an attribute value.
        if (marker->second != "run" && !first)
            copy.erase(marker);
        else if (auto w = run_width(doc, first))
            marker->second = *w;
        else
            copy.erase(marker);
    }
    // The map runs in byte order, so outlinePr comes before sheetPr; both branches therefore make
    // sure that sheetPr exists.
    for (const auto& [element, attrs] : group_by_element(copy)) {
        if (element == "sheetPr") {
            ensure_sheet_pr(doc);
            put_element(doc, "sheetPr", attrs);
        } else if (element == "outlinePr") {
            ensure_sheet_pr(doc);
            if (!find_start_tag(doc, "outlinePr")) {
                auto pr = find_start_tag(doc, "sheetPr");
                if (!pr) continue;
                // An empty sheetPr must be opened to take a child: <sheetPr/> becomes
                // <sheetPr><outlinePr/></sheetPr>, with any attributes kept.
                if (pr->self_closing) {
                    std::string tag = doc.substr(pr->start, pr->end - pr->start);
                    tag.erase(tag.rfind("/>"));
                    doc.replace(pr->start, pr->end - pr->start, tag + "><outlinePr/></sheetPr>");
                } else if (auto tab = find_start_tag(doc, "tabColor")) {
                    doc.insert(tab->end, "<outlinePr/>");
                } else {
                    doc.insert(pr->end, "<outlinePr/>");
                }
            }
            put_element(doc, "outlinePr", attrs);
        } else if (element == "pageSetup") {
            if (!find_start_tag(doc, "pageSetup")) {
                // pageSetup follows pageMargins in the schema. Without margins there is no place
                // to anchor it, and its settings are left out.
                auto margins = find_start_tag(doc, "pageMargins");
                if (!margins) continue;
                doc.insert(margins->end, "<pageSetup/>");
            }
            put_element(doc, "pageSetup", attrs);
        } else {
            put_element(doc, element, attrs);
        }
    }
}

// One pixel is 0.75 points at 96 dpi. 25 px make 75 quarters, which is 18 whole points and 3
// quarters over: "18.75".
std::string points_text(uint32_t pixels) {
    // Pixels are whole, so points are a multiple of 0.25: exact in decimal.
    uint64_t quarters = static_cast<uint64_t>(pixels) * 3;  // points * 4
    std::string out = std::to_string(quarters / 4);
    switch (quarters % 4) {
        case 1: out += ".25"; break;
        case 2: out += ".5"; break;
        case 3: out += ".75"; break;
        default: break;
    }
    return out;
}

// Gives the listed rows a height in points, unless their tag already has one. The keys are
// compared with the r attribute as written, so they count from 1; a listed row that is not in the
// text is not created. With only_these, rows outside the list lose the height attributes they
// have.
void add_row_heights(std::string& doc, const std::map<uint32_t, uint32_t>& heights, bool only_these) {
    // An empty list still needs the pass under only_these, because then every numbered row is
    // outside it.
    if (heights.empty() && !only_these) return;
    std::string out;
    // The cap limits what is reserved up front for a very long list; the string still grows as
    // needed.
    out.reserve(doc.size() + 32 * std::min<size_t>(heights.size(), 100000));
    size_t pos = 0;
    for (;;) {
        size_t at = doc.find("<row ", pos);
        if (at == std::string::npos) break;
        size_t close = doc.find('>', at);
        if (close == std::string::npos) break;
        out.append(doc, pos, at - pos);
        std::string_view tag(doc.data() + at, close + 1 - at);
        pos = close + 1;
        size_t r = tag.find(" r=\"");
        size_t rq = r == std::string_view::npos ? r : tag.find('"', r + 4);
        std::optional<uint64_t> row;
        if (rq != std::string_view::npos) row = read_unsigned(tag.substr(r + 4, rq - r - 4));
        auto h = row && *row <= UINT32_MAX ? heights.find(static_cast<uint32_t>(*row)) : heights.end();
        bool has_height = tag.find(" ht=") != std::string_view::npos ||
                          tag.find(" customHeight=") != std::string_view::npos;
        if (h == heights.end()) {
            // A row without a readable number cannot be looked up, so it is copied unchanged even
            // under only_these.
            if (!row || !only_these || !has_height) {
                out.append(tag);
                continue;
            }
            // The writer's default height on a row without one of its own.
            std::string plain(tag);
            remove_attribute(plain, "ht");
            remove_attribute(plain, "customHeight");
            out += plain;
            continue;
        }
        if (has_height) {
            out.append(tag);
            continue;
        }
        // The height goes in right behind the closing quote of r. At 20 px, <row r="5"
        // spans="1:3"> becomes <row r="5" ht="15" customHeight="1" spans="1:3">.
        out.append(tag.substr(0, rq + 1));
        out += " ht=\"" + points_text(h->second) + "\" customHeight=\"1\"";
        out.append(tag.substr(rq + 1));
    }
    out.append(doc, pos, std::string::npos);
    doc = std::move(out);
}

// Removes customWidth from the cols whose min is listed; the width itself stays. The list and the
// cols are walked side by side, so both must ascend: a min smaller than the current col's is
// passed over for good.
void drop_custom_widths(std::string& doc, const std::vector<uint32_t>& mins) {
    if (mins.empty()) return;
    auto cols = find_element(doc, "cols");
    if (!cols) return;
    std::string out = doc.substr(0, cols->open_end);
    size_t at = cols->open_end;
    auto next = mins.begin();
    for (;;) {
        auto col = find_start_tag(doc, "col", at);
        // The search is not confined to the cols element, so the end of its content has to be
        // checked here.
        if (!col || col->start >= cols->content_end) break;
        out.append(doc, at, col->start - at);
        std::string tag = doc.substr(col->start, col->end - col->start);
        at = col->end;
        auto min = tag_attribute_text(tag, "min");
        auto first = min ? read_unsigned(*min) : std::nullopt;
        while (first && next != mins.end() && *next < *first) ++next;
        if (first && next != mins.end() && *next == *first) remove_attribute(tag, "customWidth");
        out += tag;
    }
    out.append(doc, at, std::string::npos);
    doc = std::move(out);
}

// Adds the children behind any that autoFilter already has. They go in as they are, so they must
// be finished XML.
void append_filter_children(std::string& doc, std::string_view children) {
    auto tag = find_start_tag(doc, "autoFilter");
    if (!tag) return;
    if (tag->self_closing) {
        // The last two characters of a self-closing tag are "/>"; replacing them opens the
        // element.
        doc.replace(tag->end - 2, 2, ">" + std::string(children) + "</autoFilter>");
        return;
    }
    size_t close = doc.find("</autoFilter>", tag->end);
    if (close == std::string::npos) return;
    doc.insert(close, children);
}

namespace {

// "AB12" as (row, column) from 0; upper-case letters only, at most three.
std::optional<std::pair<uint32_t, uint32_t>> read_cell_ref(std::string_view ref) {
    // Reading stops after a fourth letter, which is enough to tell that the reference is too long.
    size_t n = 0;
    uint64_t col = 0;
    while (n < ref.size() && n < 4 && ref[n] >= 'A' && ref[n] <= 'Z') {
        // Letters are digits from 1 to 26 in base 26: "AB" is 1 * 26 + 2 = 28, index 27 once the 1
        // is taken off. "AB12" thus gives row 11, column 27.
        col = col * 26 + static_cast<uint64_t>(ref[n] - 'A' + 1);
        ++n;
    }
    if (n == 0 || n > 3) return std::nullopt;
    auto row = read_unsigned(ref.substr(n));
    if (!row || *row < 1 || *row > UINT32_MAX) return std::nullopt;
    return std::pair<uint32_t, uint32_t>{static_cast<uint32_t>(*row - 1),
                                         static_cast<uint32_t>(col - 1)};
}

}  // namespace

// Takes the s attribute off the start tags of the listed cells and leaves their content alone.
// Only tags with r as the first attribute are looked at, and a cell without s is copied as it is.
void strip_cell_styles(std::string& doc, const cell_set& cells) {
    if (cells.empty()) return;
    std::string out;
    out.reserve(doc.size());
    size_t pos = 0;
    for (;;) {
        size_t at = doc.find("<c r=\"", pos);
        if (at == std::string::npos) break;
        size_t close = doc.find('>', at);
        if (close == std::string::npos) break;
        out.append(doc, pos, at - pos);
        std::string_view tag(doc.data() + at, close + 1 - at);
        pos = close + 1;
        // 6 is the length of <c r=" and so the offset of the reference.
        size_t q = tag.find('"', 6);
        auto cell = q == std::string_view::npos ? std::nullopt : read_cell_ref(tag.substr(6, q - 6));
        size_t s = tag.find(" s=\"");
        size_t sq = s == std::string_view::npos ? s : tag.find('"', s + 4);
        if (cell && cells.count(*cell) && sq != std::string_view::npos) {
            out.append(tag.substr(0, s));
            out.append(tag.substr(sq + 1));
        } else {
            out.append(tag);
        }
    }
    out.append(doc, pos, std::string::npos);
    doc = std::move(out);
}

// The number is the index into the result list that fill_result_placeholders is given, so that
// list must keep the order in which the numbers were handed out.
std::string result_placeholder_text(size_t n) {
    return "__QIROSHEET_RESULT_" + std::to_string(n) + "__";
}

namespace {

// An empty result means that the cell gets no t attribute, as for a number or no value.
std::string_view type_of(value_kind k) {
    switch (k) {
        case value_kind::text: return "str";
        case value_kind::boolean: return "b";
        case value_kind::error: return "e";
        default: return {};
    }
}

// Retypes the writer's t="str" of the last cell start tag in `out`.
void retype_last_cell(std::string& out, value_kind kind) {
    // The text copied so far ends where the placeholder began, so the last cell opened in it is
    // the one being filled.
    size_t c = out.rfind("<c ");
    if (c == std::string::npos) return;
    size_t t = out.find(" t=\"str\"", c);
    if (t == std::string::npos) return;
    std::string_view type = type_of(kind);
    // 8 is the length of t="str" with its leading space.
    if (type.empty())
        out.erase(t, 8);
    else
        out.replace(t, 8, " t=\"" + std::string(type) + "\"");
}

}  // namespace

std::string fill_result_placeholders(std::string_view doc, const result_list& results) {
    constexpr std::string_view end_marker = "__</v>";
    std::string out;
    out.reserve(doc.size());
    size_t pos = 0;
    for (;;) {
        size_t at = doc.find(placeholder_marker, pos);
        if (at == std::string_view::npos) break;
        out.append(doc.substr(pos, at - pos));
        size_t digits = at + placeholder_marker.size();
        // The end marker includes </v>, so the old closing tag is consumed and each replacement
        // brings its own pair.
        size_t end = doc.find(end_marker, digits);
        std::optional<uint64_t> n;
        if (end != std::string_view::npos && end > digits)
            n = read_unsigned(doc.substr(digits, end - digits));
        // Without a usable index the marker is copied as ordinary text and the scan goes on behind
        // it, which also guarantees progress.
        if (!n || *n >= results.size()) {
            out.append(placeholder_marker);
            pos = digits;
            continue;
        }
        const cached_value& v = results[*n];
        // Text keeps the t="str" already in the cell; other kinds need the tag behind us changed
        // first.
        if (v.kind == value_kind::text) {
            out += "<v>" + escape_xstring_text(v.text) + "</v>";
        } else {
            retype_last_cell(out, v.kind);
            if (v.kind != value_kind::none) out += "<v>" + escape_xml_text(v.text) + "</v>";
        }
        pos = end + end_marker.size();
    }
    out.append(doc.substr(pos));
    return out;
}

namespace {

// Appends to `out` the cell whose start tag begins at `at` in `doc`, with
// the new type and value; gives the offset just past the cell in `doc`.
size_t copy_cell_with_value(std::string& out, std::string_view doc, size_t at,
                            const cached_value& v) {
    size_t close = doc.find('>', at);
    if (close == std::string_view::npos) {
        out.append(doc.substr(at));
        return doc.size();
    }
    std::string tag(doc.substr(at, close + 1 - at));
    bool self_closing = tag.size() >= 2 && tag[tag.size() - 2] == '/';
    // The old type always goes, since one left over from the previous value would make the new
    // value be read wrongly.
    if (size_t t = tag.find(" t=\""); t != std::string::npos) {
        size_t q = tag.find('"', t + 4);
        if (q != std::string::npos) tag.erase(t, q + 1 - t);
    }
    std::string_view type = type_of(v.kind);
    size_t r = tag.find(" r=\"");
    size_t rq = r == std::string::npos ? r : tag.find('"', r + 4);
    // For a boolean, <c r="B5" s="2" t="str"> becomes <c r="B5" t="b" s="2">.
    if (!type.empty() && rq != std::string::npos)
        tag.insert(rq + 1, " t=\"" + std::string(type) + "\"");
    std::string value = v.kind == value_kind::none ? std::string()
                        : v.kind == value_kind::text
                            ? "<v>" + escape_xstring_text(v.text) + "</v>"
                            : "<v>" + escape_xml_text(v.text) + "</v>";
    if (self_closing) {
        // Without a value the cell can stay self-closing; with one, its "/>" gives way to the
        // value and an end tag.
        if (!value.empty()) {
            tag.erase(tag.size() - 2);
            tag += ">" + value + "</c>";
        }
        out += tag;
        return close + 1;
    }
    size_t end = doc.find("</c>", close);
    // An unclosed cell gets only its new start tag; the caller copies the rest from there.
    if (end == std::string_view::npos) {
        out += tag;
        return close + 1;
    }
    std::string_view content = doc.substr(close + 1, end - close - 1);
    out += tag;
    // The value is replaced where it stands, so a formula in front of it survives. A cell without
    // a complete <v> gets the value after its existing content.
    size_t vs = content.find("<v>");
    size_t ve = vs == std::string_view::npos ? vs : content.find("</v>", vs);
    if (ve != std::string_view::npos) {
        out.append(content.substr(0, vs));
        out += value;
        out.append(content.substr(ve + 4));
    } else {
        out.append(content);
        out += value;
    }
    out += "</c>";
    return end + 4;
}

}  // namespace

// Sets new types and values on cells that already exist. The fixes must be in document order,
// since each search starts behind the previous cell; one that is out of order or names an absent
// cell is skipped.
void apply_cell_fixes(std::string& doc, const std::vector<cell_fix>& fixes) {
    if (fixes.empty()) return;
    std::string out;
    out.reserve(doc.size() + doc.size() / 8);
    size_t pos = 0;
    for (const cell_fix& f : fixes) {
        // The closing quote keeps B5 from matching B50. The row counts from 0 and is raised by 1
        // in 64 bits, so the highest 32-bit row does not wrap.
        std::string pattern = "<c r=\"" + column_letters(f.col) + std::to_string(f.row + 1ull) + "\"";
        size_t at = doc.find(pattern, pos);
        if (at == std::string::npos) continue;
        out.append(doc, pos, at - pos);
        pos = copy_cell_with_value(out, doc, at, f.value);
    }
    out.append(doc, pos, std::string::npos);
    doc = std::move(out);
}

}  // namespace qiro::xlsx_export

namespace qiro::xlsx_export {

// Each pair holds the position of a dataValidation element, counted from 0, and its new sqref.
// Positions must ascend without repeats, because the pass waits for the next one and would never
// meet a position already behind it.
void set_validation_sqrefs(std::string& doc,
                           const std::vector<std::pair<size_t, std::string>>& sqrefs) {
    if (sqrefs.empty()) return;
    std::string out;
    out.reserve(doc.size() + sqrefs.size() * 16);
    size_t pos = 0, index = 0;
    auto next = sqrefs.begin();
    while (next != sqrefs.end()) {
        auto tag = find_start_tag(doc, "dataValidation", pos);
        if (!tag) break;
        // With positions 0 and 2, the second element is copied unchanged while the counter moves
        // on to 2.
        if (index++ != next->first) {
            out.append(doc, pos, tag->end - pos);
            pos = tag->end;
            continue;
        }
        out.append(doc, pos, tag->start - pos);
        out += set_attr(std::string_view(doc).substr(tag->start, tag->end - tag->start), "sqref",
                        next->second);
        pos = tag->end;
        ++next;
    }
    out.append(doc, pos, std::string::npos);
    doc = std::move(out);
}

namespace {

constexpr std::string_view x14_cf_uri = "{78C0D931-6437-407d-A8EE-F0AAD8990133}";

// Uses the outermost structure that is already there: the rules join an existing x14 list, else a
// new ext joins the extension list, else the list itself is created as the last child of
// worksheet.
void add_extension_rules(std::string& doc, const std::string& rules) {
    size_t uri = doc.find(std::string("uri=\"") + std::string(x14_cf_uri) + "\"");
    if (uri != std::string::npos) {
        size_t close = doc.find("</x14:conditionalFormattings>", uri);
        if (close != std::string::npos) {
            doc.insert(close, rules);
            return;
        }
    }
    std::string ext =
        "<ext uri=\"" + std::string(x14_cf_uri) +
        "\" xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\">"
        "<x14:conditionalFormattings>" +
        rules + "</x14:conditionalFormattings></ext>";
    // Searched from the end because a cfRule can have an extLst of its own further up.
    if (size_t close = doc.rfind("</extLst>"); close != std::string::npos) {
        doc.insert(close, ext);
        return;
    }
    if (size_t close = doc.rfind("</worksheet>"); close != std::string::npos)
        doc.insert(close, "<extLst>" + ext + "</extLst>");
}

}  // namespace

// One pass over the conditionalFormatting elements: the writer groups them
// by range, so the priorities do not come in order.
void patch_cond_rules(std::string& doc, const std::vector<cond_rule_patch>& patches) {
    if (patches.empty()) return;
    std::unordered_map<std::string, const cond_rule_patch*> by_priority;
    // Keyed by the priority as text, to compare directly with the attribute. Of two patches with
    // the same priority the first one counts. The pointers refer into patches, which does not
    // change during the pass.
    for (const cond_rule_patch& p : patches) by_priority.emplace(std::to_string(p.priority), &p);
    std::string out, ext;
    out.reserve(doc.size() + doc.size() / 8);
    size_t pos = 0;
    constexpr std::string_view close_cf = "</conditionalFormatting>";
    for (auto cf = find_start_tag(doc, "conditionalFormatting", pos); cf;
         cf = find_start_tag(doc, "conditionalFormatting", pos)) {
        size_t close = cf->self_closing ? std::string::npos : doc.find(close_cf, cf->end);
        if (close == std::string::npos) break;
        std::string body;
        // at is the offset up to which this element's content has been handled; kept counts the
        // rules that remain in it.
        size_t at = cf->end, kept = 0;
        for (auto rule = find_start_tag(doc, "cfRule", at); rule && rule->start < close;
             rule = find_start_tag(doc, "cfRule", at)) {
            size_t rule_end = rule->end;
            if (!rule->self_closing) {
                size_t c = doc.find("</cfRule>", rule->end);
                // A rule without an end inside this element stops the rule loop; the rest of the
                // content is then copied as it stands.
                if (c == std::string::npos || c > close) break;
                rule_end = c + 9;
            }
            body.append(doc, at, rule->start - at);
            at = rule_end;
            std::string_view tag =
                std::string_view(doc).substr(rule->start, rule->end - rule->start);
            auto priority = tag_attribute_text(tag, "priority");
            auto found = priority ? by_priority.find(std::string(*priority)) : by_priority.end();
            if (found == by_priority.end()) {
                body.append(doc, rule->start, rule_end - rule->start);
                ++kept;
                continue;
            }
            const cond_rule_patch& p = *found->second;
            // A rule with extension text is moved, not changed: nothing of it goes into the body,
            // and its replacement is collected for the end.
            if (!p.ext.empty()) {
                ext += p.ext;
                continue;
            }
            ++kept;
            body += p.rank ? set_attr(tag, "rank", std::to_string(*p.rank)) : std::string(tag);
            // inner marks how much of the rule has been copied. Each replacement below copies up
            // to its own start and moves inner behind the old content, so the final append adds
            // just the remainder.
            size_t inner = rule->end;
            if (!p.formula.empty()) {
                // Only the first formula of the rule is replaced, and the bound on rule_end keeps
                // a rule without one from changing the next rule's.
                size_t f = doc.find("<formula>", rule->end);
                size_t f_close = f == std::string::npos ? f : doc.find("</formula>", f);
                if (f_close != std::string::npos && f_close < rule_end) {
                    body.append(doc, inner, f + 9 - inner);
                    body += escape_xml_text(p.formula);
                    inner = f_close;
                }
            }
            if (!p.cfvos.empty()) {
                auto set = find_start_tag(doc, "iconSet", rule->end);
                size_t set_close = set && !set->self_closing ? doc.find("</iconSet>", set->end)
                                                             : std::string::npos;
                if (set_close != std::string::npos && set_close < rule_end) {
                    body.append(doc, inner, set->end - inner);
                    body += p.cfvos;
                    inner = set_close;
                }
            }
            body.append(doc, inner, rule_end - inner);
        }
        body.append(doc, at, close - at);
        out.append(doc, pos, cf->start - pos);
        // A conditionalFormatting element must hold at least one rule, so one whose rules all
        // moved out is dropped with its tags.
        if (kept) {
            out.append(doc, cf->start, cf->end - cf->start);
            out += body;
            out += close_cf;
        }
        pos = close + close_cf.size();
    }
    out.append(doc, pos, std::string::npos);
    doc = std::move(out);
    // Has to follow the assignment to doc, which would otherwise overwrite the inserted extension.
    if (!ext.empty()) add_extension_rules(doc, ext);
}

// Marks table columns as having a custom total and adds the formula as their last child. The id is
// compared as text, and a total whose id is not found is passed over.
void add_custom_totals(std::string& doc,
                       const std::vector<std::pair<uint32_t, std::string>>& totals) {
    for (const auto& [id, formula] : totals) {
        std::string want = std::to_string(id);
        for (auto tag = find_start_tag(doc, "tableColumn"); tag;
             tag = find_start_tag(doc, "tableColumn", tag->end)) {
            std::string_view text = std::string_view(doc).substr(tag->start, tag->end - tag->start);
            auto got = tag_attribute_text(text, "id");
            if (!got || *got != want) continue;
            // Built before doc is edited, because text is a view into it.
            std::string head = set_attr(text, "totalsRowFunction", "custom");
            std::string child =
                "<totalsRowFormula>" + escape_xml_text(formula) + "</totalsRowFormula>";
            if (tag->self_closing) {
                head.erase(head.size() - 2);
                doc.replace(tag->start, tag->end - tag->start,
                            head + ">" + child + "</tableColumn>");
            } else {
                size_t close = doc.find("</tableColumn>", tag->end);
                if (close == std::string::npos) break;
                // The child lies behind the start tag, so inserting it first leaves the tag's
                // offsets valid for the replacement that follows; the other way round, close would
                // be stale.
                doc.insert(close, child);
                doc.replace(tag->start, tag->end - tag->start, head);
            }
            break;
        }
    }
}

}  // namespace qiro::xlsx_export
