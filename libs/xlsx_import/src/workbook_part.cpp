/*
 * Turns the events of xl/workbook.xml into a list of sheets, a list of defined names and the
 * workbook-wide settings. Each event goes through event() to start() or end(), while text is
 * gathered only for a defined name that is open. Starts and ends must come in pairs, because the
 * depth they count tells top-level elements from nested ones. Sheets and names collect in out_,
 * settings go through calc(), and content that has no place is noted in the report as it is met.
 */
#include "xlsx_import/workbook_part.h"

#include <array>
#include <string_view>

#include "xlsx_package/attributes.h"
#include "xlsx_package/settings.h"
#include "xlsx_package/typed_attributes.h"
#include "xml/tokenizer.h"

namespace qiro::xlsx_import {

namespace {

using ev_kind = import::part_event::kind;

// Being listed here only keeps a top-level element from being noted as other workbook content; it
// doesn't mean that start() reads it.
constexpr std::array<std::string_view, 11> expected_top_level{
    "sheets", "calcPr", "extLst", "bookViews", "workbookPr", "fileVersion", "pivotCaches",
    "revisionPtr", "externalReferences", "definedNames", "fileRecoveryPr"};

constexpr std::array<std::string_view, 8> protection_attributes{
    "lockStructure", "lockWindows", "lockRevision", "workbookAlgorithmName",
    "workbookHashValue", "workbookSaltValue", "workbookSpinCount", "workbookPassword"};

bool is_expected_top_level(std::string_view local) {
    for (auto e : expected_top_level)
        if (e == local) return true;
    return false;
}

// An algorithm name such as "SHA-512".
bool is_algorithm_name(std::string_view t) {
    if (t.empty() || t.size() > 256) return false;
    for (char c : t)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

// Keeps three states apart: absent stays empty, so a test such as `full == false` matches only an
// attribute that is written and not true.
std::optional<bool> flag_of(const std::optional<std::string>& v) {
    if (!v) return std::nullopt;
    return xlsx::is_true_text(*v);
}

}  // namespace

// Creates the record on first use, so a workbook with nothing to store leaves it empty. Call it
// only when there is a value to write, since the call alone makes the record exist.
exchange::Calc& workbook_part_reader::calc() {
    if (!calc_) calc_ = exchange::Calc{};
    return *calc_;
}

void workbook_part_reader::event(const import::part_event& ev) {
    switch (ev.what) {
        case ev_kind::start: start(ev); break;
        case ev_kind::end: end(ev.name); break;
        case ev_kind::text:
            if (name_) name_->formula.append(ev.text);
            break;
    }
}

void workbook_part_reader::start(const import::part_event& ev) {
    std::string_view local = xml::local_name(ev.name);
    std::string_view attrs = ev.attrs;
    // The root element is at depth 1, so its direct children are at depth 2.
    ++depth_;
    // Inside a top-level AlternateContent, only Choice, Fallback and absPath may appear without a
    // loss. Any other element marks the block dirty, and end() then notes one loss for the block,
    // however many such elements it held.
    if (alternate_ != alternate_state::idle && depth_ > 2 && local != "Choice" && local != "Fallback" &&
        local != "absPath")
        alternate_ = alternate_state::dirty;
    if (depth_ == 2) {
        if (local == "AlternateContent") {
            alternate_ = alternate_state::clean;
        } else if (local == "workbookProtection") {
            // Protection is a loss only when it does something: lockStructure="0" with no password
            // or hash notes nothing.
            bool locks = false;
            for (const char* a : {"lockStructure", "lockWindows", "lockRevision"})
                if (auto v = xlsx::attr_value(attrs, a); v && xlsx::is_true_text(*v)) locks = true;
            if (locks || xlsx::any_attr_present(attrs, {"workbookPassword", "workbookHashValue", "revisionsPassword"}))
                xlsx::note_loss(report_, "workbook protection", 1);
        } else if (!is_expected_top_level(local)) {
            xlsx::note_loss(report_, "other workbook content", 1, local);
        }
    }
    // The attribute audit and the kept settings apply to elements at every depth, not just the top
    // level.
    for (const auto& f : xlsx::audit_attributes(ev.name, attrs)) xlsx::note_loss(report_, f.what, 1, f.detail);
    for (auto& s : xlsx::keep_settings(ev.name, attrs, xlsx::workbook_setting_elements))
        calc().settings[std::move(s.key)] = std::move(s.value);

    if (local == "sheet") {
        auto state = xlsx::attr_value(attrs, "state");
        // "veryHidden" sets both flags, so a reader that looks only at the first still sees a
        // hidden sheet.
        out_.sheets.push_back({xlsx::attr_value(attrs, "name").value_or(""),
                               xlsx::attr_value(attrs, "id").value_or(""),
                               state == "hidden" || state == "veryHidden", state == "veryHidden"});
    } else if (local == "calcPr") {
        auto mode = xlsx::attr_value(attrs, "calcMode");
        auto iterate = flag_of(xlsx::attr_value(attrs, "iterate"));
        auto full = flag_of(xlsx::attr_value(attrs, "fullPrecision"));
        // Stored only when it says something other than Excel's defaults.
        if ((mode && *mode != "auto") || iterate == true || full == false) {
            auto& c = calc();
            c.mode = mode;
            c.iterate = iterate;
            auto count = xlsx::attr_value(attrs, "iterateCount");
            c.iterate_count = count ? xlsx::parse_u32_text(*count) : std::nullopt;
            auto delta = xlsx::attr_value(attrs, "iterateDelta");
            c.iterate_delta = delta ? xlsx::parse_number_text(*delta) : std::nullopt;
            c.full_precision = full;
        }
    } else if (local == "workbookPr") {
        auto v = xlsx::attr_value(attrs, "date1904");
        date1904_ = v && xlsx::is_true_text(*v);
    } else if (local == "definedName") {
        defined_name_entry n;
        n.name = xlsx::attr_value(attrs, "name").value_or("");
        // A localSheetId that doesn't parse as a number leaves the name without a scope.
        if (auto scope = xlsx::attr_value(attrs, "localSheetId"))
            if (auto idx = xlsx::parse_u32_text(*scope)) {
                n.scoped = true;
                n.sheet_index = *idx;
            }
        // The entry stays open in name_ so that event() can append the formula text, and end()
        // moves it to the list.
        name_ = std::move(n);
    } else if (local == "workbookView") {
        if (auto tab = xlsx::attr_value(attrs, "activeTab"))
            if (auto n = xlsx::parse_u32_text(*tab); n && *n != 0) calc().active = *n;
    } else if (local == "workbookProtection") {
        exchange::text_map kept;
        for (std::string_view a : protection_attributes) {
            auto v = xlsx::attr_value(attrs, a);
            if (!v) continue;
            // The algorithm name needs its own check because the hyphen in a name like "SHA-512"
            // is not a standard base64 character. An attribute that fails its check is left out
            // without dropping the others.
            bool passes = a == "workbookAlgorithmName" ? is_algorithm_name(*v) : xlsx::base64_only(v).has_value();
            if (passes) kept.emplace(std::string(a), std::move(*v));
        }
        if (!kept.empty()) calc().protect = std::move(kept);
    }
}

void workbook_part_reader::end(std::string_view local) {
    // The depth is taken before it is lowered, so it equals the value start() saw for the same
    // element.
    uint32_t closed_at = depth_;
    if (depth_ > 0) --depth_;
    if (closed_at == 2 && local == "AlternateContent") {
        // The loss waits for the closing tag because only then is it known whether anything inside
        // was unexpected. Going back to idle keeps later elements from being tested as part of
        // this block.
        if (alternate_ == alternate_state::dirty) xlsx::note_loss(report_, "other workbook content", 1, "AlternateContent");
        alternate_ = alternate_state::idle;
    }
    if (local == "definedName" && name_) {
        out_.names.push_back(std::move(*name_));
        name_.reset();
    }
}

workbook_read read_workbook_xml(const zip::package& pkg, std::optional<exchange::Calc>& calc, bool& date1904,
                                xlsx::LossReport& report) {
    workbook_part_reader reader(calc, date1904, report);
    import::read_part_events(pkg, "xl/workbook.xml", [&](const import::part_event& ev) { reader.event(ev); });
    return reader.finish();
}

}  // namespace qiro::xlsx_import
