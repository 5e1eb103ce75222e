/*
 * Decides which attributes of workbook and sheet setting elements are kept and which are reported.
 * keep_settings_of returns values that differ from their default as "element@attribute" keys,
 * while audit_attributes_of walks the same kind of raw attribute text and returns findings. Both
 * look rows up with find_setting and compare through is_default. is_portable_setting takes such a
 * key apart again and tests it against the same table.
 */
#include "xlsx_package/settings.h"

#include <cmath>

#include "xlsx_package/typed_attributes.h"
#include "xml/attributes.h"
#include "xml/text.h"
#include "xml/tokenizer.h"

namespace qiro::xlsx {

namespace {

constexpr size_t shortest_known = shortest_setting_element;

constexpr std::array<std::string_view, 12> known_elements{
    "workbookPr", "calcPr", "workbookView", "sheetPr", "outlinePr", "sheetView",
    "sheetFormatPr", "pageSetup", "pageMargins", "printOptions", "pageSetUpPr", "headerFooter"};

// Checked at compile time because is_known_element rejects shorter names before it looks at the
// list. Adding a name below that length would make it unreachable, so the build stops instead.
static_assert([] {
    for (auto e : known_elements)
        if (e.size() < shortest_known) return false;
    return true;
}());

bool is_known_element(std::string_view local) {
    if (local.size() < shortest_known) return false;
    for (auto e : known_elements)
        if (e == local) return true;
    return false;
}

template <size_t N>
bool has_pair(const std::array<AttributePair, N>& table, std::string_view element, std::string_view attribute) {
    for (const auto& p : table)
        if (p.element == element && p.attribute == attribute) return true;
    return false;
}

bool is_ignored(std::string_view element, std::string_view attribute) {
    for (const auto& r : ignored_attributes)
        if (r.element == element && r.attribute == attribute) return true;
    return false;
}

// An attribute value as attr_value gives it: decoded as UTF-8 and unescaped.
std::string decoded(std::string_view raw) {
    // Repair runs only on bytes that are not valid UTF-8, and before unescaping, so references are
    // resolved in well-formed text.
    if (xml::is_valid_utf8(raw)) return xml::unescape_xml(raw, xml::no_char::replacement);
    return xml::unescape_xml(xml::repair_utf8(raw), xml::no_char::replacement);
}

std::string_view flag_as_digit(std::string_view t) {
    if (t == "true") return "1";
    if (t == "false") return "0";
    return t;
}

// Flags become digits first, then numbers compare by value within 1e-9 and the rest as exact text.
// So "true" equals "1" and "1.0" equals "1", but "True" does not equal "1", since only lower-case
// flags are converted.
bool same_value(std::string_view value, std::string_view alternative) {
    value = flag_as_digit(value);
    alternative = flag_as_digit(alternative);
    auto a = parse_number_text(value), b = parse_number_text(alternative);
    if (a && b) return std::fabs(*a - *b) < 1e-9;
    return value == alternative;
}

bool in_list(std::string_view local, std::span<const std::string_view> elements) {
    for (auto e : elements)
        if (e == local) return true;
    return false;
}

}  // namespace

const SettingRow* find_setting(std::string_view element, std::string_view attribute) {
    for (const auto& r : settings_table)
        if (r.element == element && r.attribute == attribute) return &r;
    return nullptr;
}

// The default may list alternatives separated by '|', and matching one is enough. With "1|auto",
// the value "true" matches the first part and "auto" the second. An empty default matches only an
// empty value.
bool is_default(std::string_view value, std::string_view default_value) {
    if (default_value.empty()) return value.empty();
    size_t start = 0;
    for (;;) {
        size_t bar = default_value.find('|', start);
        std::string_view alt = default_value.substr(start, bar == default_value.npos ? default_value.npos : bar - start);
        if (same_value(value, alt)) return true;
        if (bar == default_value.npos) return false;
        start = bar + 1;
    }
}

// A setting is quiet when its element and attribute are not listed in told_settings.
bool carried_quietly(const SettingRow& row) { return !has_pair(told_settings, row.element, row.attribute); }

std::vector<KeptSetting> keep_settings_of(std::string_view qname, std::string_view attrs,
                                          std::span<const std::string_view> elements) {
    std::vector<KeptSetting> out;
    std::string_view element = xml::local_name(qname);
    if (element.size() < shortest_known || !in_list(element, elements)) return out;
    xml::attribute_cursor cursor(attrs);
    xml::attribute a;
    while (cursor.next(a)) {
        std::string_view attribute = xml::local_name(a.name);
        // These three are left out of the result whatever their value, even if the table has a row
        // for them.
        if (element == "calcPr" && (attribute == "calcMode" || attribute == "iterate" || attribute == "fullPrecision"))
            continue;
        const SettingRow* row = find_setting(element, attribute);
        if (!row) continue;
        std::string value = decoded(a.value);
        // The value is tested after decoding, so an escaped character counts as the character it
        // stands for. A value that fails the character test is dropped here without a word;
        // audit_attributes_of is what reports it.
        if (is_default(value, row->default_value) || !is_safe_setting_value(value)) continue;
        std::string key;
        key.reserve(element.size() + 1 + attribute.size());
        key.append(element).append("@").append(attribute);
        out.push_back({std::move(key), std::move(value)});
    }
    return out;
}

// Each attribute ends in one of three ways: passed over, reported under its row's description, or,
// with no row, reported as an "other setting" with its value as the detail.
std::vector<Finding> audit_attributes_of(std::string_view qname, std::string_view attrs) {
    std::vector<Finding> out;
    std::string_view element = xml::local_name(qname);
    if (!is_known_element(element)) return out;
    xml::attribute_cursor cursor(attrs);
    xml::attribute a;
    while (cursor.next(a)) {
        std::string_view attribute = xml::local_name(a.name);
        // These are local names, so a prefixed form such as r:id is skipped too.
        if (attribute == "id" || attribute == "Ignorable" || attribute == "uid") continue;
        // A namespace declaration names a namespace, not a setting.
        if (a.name == "xmlns" || xml::name_prefix(a.name) == "xmlns") continue;
        std::string value = decoded(a.value);
        if (const SettingRow* row = find_setting(element, attribute)) {
            // A quiet setting is passed over only if its value also passes the character test.
            // Otherwise it goes on to the default check and can still become a finding, because
            // keep_settings_of will not have kept it.
            if (carried_quietly(*row) && is_safe_setting_value(value)) continue;
            if (is_default(value, row->default_value)) continue;
            Finding f{std::string(row->description), {}};
            const auto& d = row->description;
            // The detail depends on the description text, so rewording a description in the table
            // changes what is shown. A zoom value of 85 gives "85%"; descriptions outside these
            // cases leave the detail empty.
            if (d == "workbook options" || d == "workbook window settings" || d == "macro code name")
                f.detail = std::string(attribute) + "=" + value;
            else if (d.starts_with("zoom"))
                f.detail = value + "%";
            out.push_back(std::move(f));
            continue;
        }
        if (is_ignored(element, attribute) || has_pair(attributes_read_elsewhere, element, attribute)) continue;
        out.push_back({"other setting " + std::string(element) + "@" + std::string(attribute), std::move(value)});
    }
    return out;
}

bool is_portable_setting(std::string_view key, std::string_view value) {
    // The key is split at its first '@', the form keep_settings_of builds. Whether the value
    // equals the default is not considered here.
    size_t at = key.find('@');
    if (at == key.npos) return false;
    const SettingRow* row = find_setting(key.substr(0, at), key.substr(at + 1));
    return row && carried_quietly(*row) && is_safe_setting_value(value);
}

}  // namespace qiro::xlsx
