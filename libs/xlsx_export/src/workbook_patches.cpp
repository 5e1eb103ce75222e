/*
 * Edits the XML text of package parts for what the xlsxwriter library has no call for, such as
 * calculation settings, very hidden sheets, the default font and quote prefixes. The patches
 * search for tags and splice text, and where an element they look up is absent they leave that
 * piece as it was. Some of them turn markers that the exporter planted in fonts and texts into
 * their real meaning, so both sides must use the same constants. Those that walk many tags build a
 * second string and swap it in at the end, which keeps offsets into the original valid.
 */
#include "xlsx_export/workbook_patches.h"

#include <charconv>
#include <cmath>
#include <set>

#include "xlsx_export/xml_patch.h"
#include "xlsx_package/settings.h"

namespace qiro::xlsx_export {

// Fixed notation avoids exponents: 1e21 gives a 1 and 21 zeros. The buffer holds the extremes, 309
// digits for the largest double and 324 decimal places for the smallest. Infinity and NaN are no
// error to to_chars and come out as words, so callers must keep them away.
std::string shortest_plain_decimal(double v) {
    char buf[400];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    std::string out(buf, p);
    if (out == "-0") out = "0";
    return out;
}

// Every attribute brings its own leading space, so the result can go straight after an element's
// name; it is empty when nothing is set.
std::string calc_pr_attributes(const exchange::Calc& calc) {
    std::string out;
    if (calc.mode) out += " calcMode=\"" + escape_xml_attr(*calc.mode) + "\"";
    if (calc.iterate) out += std::string(" iterate=\"") + (*calc.iterate ? "true" : "false") + "\"";
    if (calc.iterate_count) out += " iterateCount=\"" + std::to_string(*calc.iterate_count) + "\"";
    if (calc.iterate_delta && std::isfinite(*calc.iterate_delta))
        out += " iterateDelta=\"" + shortest_plain_decimal(*calc.iterate_delta) + "\"";
    if (calc.full_precision)
        out += std::string(" fullPrecision=\"") + (*calc.full_precision ? "true" : "false") + "\"";
    return out;
}

// Names are written into the tag unescaped, unlike values, so this list decides which ones get
// through.
bool is_workbook_protection_attr(std::string_view name) {
    for (std::string_view n : {"lockStructure", "lockWindows", "lockRevision", "workbookPassword",
                               "workbookAlgorithmName", "workbookHashValue", "workbookSaltValue",
                               "workbookSpinCount"})
        if (name == n) return true;
    return false;
}

std::string workbook_protection_attrs(const std::map<std::string, std::string>& protect) {
    std::string out;
    for (const auto& [name, value] : protect)
        if (is_workbook_protection_attr(name))
            out += " " + name + "=\"" + escape_xml_attr(value) + "\"";
    return out;
}

// Keys read "element@attribute": "workbookPr@date1904" sets date1904 on workbookPr. Grouping first
// lets put_element receive all of an element's attributes in one call; keys without "@" are
// ignored.
void patch_workbook_part(std::string& doc, const std::map<std::string, std::string>& settings) {
    std::map<std::string, attribute_set> grouped;
    for (const auto& [key, value] : settings) {
        size_t at = key.find('@');
        if (at == std::string::npos) continue;
        grouped[key.substr(0, at)][key.substr(at + 1)] = value;
    }
    for (const auto& [element, attrs] : grouped) {
        // The schema wants workbookPr ahead of these three, so an absent one is created empty
        // before them and then filled below.
        if (element == "workbookPr" && !find_start_tag(doc, "workbookPr") &&
            !insert_before_first_of(doc, {"workbookProtection", "bookViews", "sheets"},
                                    "<workbookPr/>"))
            continue;
        put_element(doc, element, attrs);
    }
}

void patch_workbook_calc(std::string& doc, const exchange::Calc& calc) {
    std::string attrs = calc_pr_attributes(calc);
    // The 7 is the length of the tag's opening text. Nothing checks for attributes already there,
    // and a repeated one would make the XML malformed.
    if (!attrs.empty())
        if (size_t at = doc.find("<calcPr"); at != std::string::npos) doc.insert(at + 7, attrs);
    std::map<std::string, std::string> portable;
    for (const auto& [key, value] : calc.settings)
        if (is_portable_setting(key, value)) portable.emplace(key, value);
    patch_workbook_part(doc, portable);
    // The schema puts workbookProtection after workbookPr and before bookViews.
    if (calc.protect && !calc.protect->empty())
        insert_before_tag(doc, "bookViews",
                          "<workbookProtection" + workbook_protection_attrs(*calc.protect) + "/>");
}

// Positions count sheets from 1 and must be ascending without repeats: the walk waits for
// positions[next], so one already passed would block those after it.
void set_very_hidden(std::string& doc, const std::vector<size_t>& positions) {
    if (positions.empty()) return;
    auto sheets = find_element(doc, "sheets");
    if (!sheets) return;
    size_t at = sheets->open_end;
    size_t n = 0, next = 0;
    std::string out = doc.substr(0, at);
    while (next < positions.size()) {
        auto tag = find_start_tag(doc, "sheet", at);
        if (!tag || tag->start >= sheets->content_end) break;
        ++n;
        out.append(doc, at, tag->start - at);
        std::string text = doc.substr(tag->start, tag->end - tag->start);
        at = tag->end;
        if (positions[next] == n) {
            ++next;
            std::string body = text.substr(6, text.size() - 6 - (tag->self_closing ? 2 : 1));
            // A hidden sheet already has a state, and two would be malformed XML. The 8 skips to
            // its value, so the erase runs from the leading space through the closing quote.
            if (size_t s = body.find(" state=\""); s != std::string::npos) {
                size_t q = body.find('"', s + 8);
                if (q != std::string::npos) body.erase(s, q + 1 - s);
            }
            text = "<sheet" + body + " state=\"veryHidden\"" + (tag->self_closing ? "/>" : ">");
        }
        out += text;
    }
    out.append(doc, at, std::string::npos);
    doc = std::move(out);
}

void patch_default_font(std::string& doc, const std::optional<std::string>& name,
                        const std::optional<double>& size) {
    if (!name && !size) return;
    auto fonts = find_element(doc, "fonts");
    if (!fonts) return;
    // The first font is the one the default format uses. Its content is edited as a separate copy,
    // so the searches below cannot stray into later fonts.
    auto font_tag = find_start_tag(doc, "font", fonts->open_end);
    if (!font_tag || font_tag->self_closing || font_tag->start >= fonts->content_end) return;
    size_t font_end = doc.find("</font>", font_tag->end);
    if (font_end == std::string::npos) return;
    std::string font = doc.substr(font_tag->end, font_end - font_tag->end);
    if (size) {
        auto sz = find_start_tag(font, "sz");
        if (sz) put_element(font, "sz", {{"val", shortest_plain_decimal(*size)}});
    }
    if (name) {
        auto nm = find_start_tag(font, "name");
        if (nm) put_element(font, "name", {{"val", *name}});
        // A theme scheme would show the theme's font in place of the name.
        if (auto sch = find_element(font, "scheme")) font.erase(sch->start, sch->end - sch->start);
    }
    doc.replace(font_tag->end, font_end - font_tag->end, font);
}

// Fonts are numbered from 0 in file order, and a cell format names its font by that number. If
// font 2 carries the marker, each cellXfs entry with fontId 2 gets quotePrefix. Fonts stay in
// place even when two become equal, so no fontId shifts.
void patch_quote_prefix(std::string& doc) {
    const std::string_view marker = quote_prefix_marker;
    auto fonts = find_element(doc, "fonts");
    if (!fonts) return;
    // Font numbers that carry the marker, and the marker taken out.
    std::set<uint64_t> marked;
    std::string out = doc.substr(0, fonts->open_end);
    size_t at = fonts->open_end;
    uint64_t n = 0;
    for (;;) {
        auto font = find_start_tag(doc, "font", at);
        if (!font || font->start >= fonts->content_end) break;
        size_t end = font->self_closing ? font->end : doc.find("</font>", font->end);
        if (end == std::string::npos) break;
        if (!font->self_closing) end += 7;
        std::string text = doc.substr(font->start, end - font->start);
        if (size_t m = text.find(marker); m != std::string::npos) {
            text.erase(m, marker.size());
            marked.insert(n);
        }
        out.append(doc, at, font->start - at);
        out += text;
        at = end;
        ++n;
    }
    out.append(doc, at, std::string::npos);
    doc = std::move(out);
    if (marked.empty()) return;
    // Looked up only now, because removing markers has moved everything after the fonts.
    auto xfs = find_element(doc, "cellXfs");
    if (!xfs) return;
    out = doc.substr(0, xfs->open_end);
    at = xfs->open_end;
    for (;;) {
        auto xf = find_start_tag(doc, "xf", at);
        if (!xf || xf->start >= xfs->content_end) break;
        std::string tag = doc.substr(xf->start, xf->end - xf->start);
        auto font_id = tag_attribute_text(tag, "fontId");
        auto id = font_id ? read_unsigned(*font_id) : std::nullopt;
        if (id && marked.count(*id)) put_element(tag, "xf", {{"quotePrefix", "1"}});
        out.append(doc, at, xf->start - at);
        out += tag;
        // Just the start tag is rewritten; an entry's children are copied with the gap before the
        // next one.
        at = xf->end;
    }
    out.append(doc, at, std::string::npos);
    doc = std::move(out);
}

bool is_portable_setting(std::string_view key, std::string_view value) {
    return xlsx::is_portable_setting(key, value);
}

namespace {

// Every occurrence of `piece` out of `doc`; false when there was none.
bool erase_all(std::string& doc, std::string_view piece) {
    std::string out;
    size_t at = 0;
    // The piece must not be empty, or the position would never advance. A position still at 0
    // afterwards means no match, and the text is left uncopied.
    for (size_t m; (m = doc.find(piece, at)) != std::string::npos; at = m + piece.size()) {
        if (at == 0) out.reserve(doc.size());
        out.append(doc, at, m - at);
    }
    if (at == 0) return false;
    out.append(doc, at, std::string::npos);
    doc = std::move(out);
    return true;
}

}  // namespace

// The order matters: run properties that held nothing but the erased pieces become empty, and only
// then does the rPr search match them.
void drop_default_run_colour(std::string& doc) {
    erase_all(doc, default_run_colour);
    erase_all(doc, run_size_text);
    erase_all(doc, run_font_text);
    erase_all(doc, "<rPr></rPr>");
    erase_all(doc, lone_run_text);
    // One replacement is enough, since the shared string table holds equal texts once.
    if (size_t at = doc.find(empty_text_item); at != std::string::npos)
        doc.replace(at, empty_text_item.size(), "<si><t></t></si>");
}

}  // namespace qiro::xlsx_export
