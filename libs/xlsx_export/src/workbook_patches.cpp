#include "xlsx_export/workbook_patches.h"

#include <charconv>
#include <cmath>

#include "xlsx_export/xml_patch.h"

namespace qiro::xlsx_export {

std::string shortest_plain_decimal(double v) {
    char buf[400];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    std::string out(buf, p);
    if (out == "-0") out = "0";
    return out;
}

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

void patch_workbook_part(std::string& doc, const std::map<std::string, std::string>& settings) {
    std::map<std::string, attribute_set> grouped;
    for (const auto& [key, value] : settings) {
        size_t at = key.find('@');
        if (at == std::string::npos) continue;
        grouped[key.substr(0, at)][key.substr(at + 1)] = value;
    }
    for (const auto& [element, attrs] : grouped) {
        if (element == "workbookPr" && !find_start_tag(doc, "workbookPr") &&
            !insert_before_first_of(doc, {"workbookProtection", "bookViews", "sheets"},
                                    "<workbookPr/>"))
            continue;
        put_element(doc, element, attrs);
    }
}

void patch_workbook_calc(std::string& doc, const exchange::Calc& calc) {
    std::string attrs = calc_pr_attributes(calc);
    if (!attrs.empty())
        if (size_t at = doc.find("<calcPr"); at != std::string::npos) doc.insert(at + 7, attrs);
    std::map<std::string, std::string> portable;
    for (const auto& [key, value] : calc.settings)
        if (is_portable_setting(key, value)) portable.emplace(key, value);
    patch_workbook_part(doc, portable);
    if (calc.protect && !calc.protect->empty())
        insert_before_tag(doc, "bookViews",
                          "<workbookProtection" + workbook_protection_attrs(*calc.protect) + "/>");
}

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

bool is_portable_setting(std::string_view, std::string_view) { return false; }

}  // namespace qiro::xlsx_export
