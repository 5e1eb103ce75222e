// Runs of string items: a run ends with its first text; an item keeps its
// runs only when one of them carries a setting.

#include "xlsx_import/rich_strings.h"

#include <algorithm>

#include "xlsx_package/relationships.h"
#include "xlsx_package/typed_attributes.h"
#include "xml/attributes.h"

namespace qiro::xlsx_import {

namespace {

using exchange::json_text;

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which gives the number of
// characters in well-formed text. "é" is the two bytes C3 A9 and counts as 1.
int64_t scalar_count(std::string_view utf8) {
    int64_t n = 0;
    for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Appends the setting to the run's members, to be closed by the "t" member rich_end adds. Values
// that are missing or out of range add nothing, so the run can still turn out to be unformatted.
void run_property(RichState& s, std::string_view name, std::string_view attrs, const ColourTables& colours) {
    auto val = [&] { return xml::attr_value(attrs, "val"); };
    if (name == "b" || name == "i" || name == "strike") {
        auto v = val();
        // A missing val means on: a bare b element sets bold, and val="0" leaves the key out. Only
        // strike is renamed, because its key is "s".
        if (!(v && xlsx::is_false_text(*v))) s.run.emplace_back(name == "strike" ? "s" : std::string(name), json_text::boolean(true));
    } else if (name == "u") {
        auto v = val();
        if (!(v && xlsx::is_none_text(*v))) s.run.emplace_back("u", json_text::boolean(true));
    } else if (name == "sz") {
        auto v = val();
        auto size = v ? xlsx::parse_number_text(*v) : std::nullopt;
        if (size && *size > 0 && *size <= 409) s.run.emplace_back("size", json_text::number(*size));
    } else if (name == "color") {
        if (auto c = colour_text(attrs, colours)) s.run.emplace_back("color", json_text::string(*c));
    } else if (name == "rFont") {
        auto v = val();
        if (v) {
            // The limit of 64 is in characters, not bytes, so names in scripts that take several
            // bytes a character get the same room.
            int64_t n = scalar_count(*v);
            if (n >= 1 && n <= 64) s.run.emplace_back("font", json_text::string(*v));
        }
    } else if (name == "vertAlign") {
        auto v = val();
        if (v == "subscript") s.run.emplace_back("script", json_text::string("sub"));
        else if (v == "superscript") s.run.emplace_back("script", json_text::string("super"));
    }
}

}  // namespace

// Takes the local name of each start inside an item. A setting counts only between the start and
// end of an rPr that is itself inside a run, so the same names elsewhere in the item are ignored.
void rich_start(RichState& s, std::string_view name, std::string_view attrs, const ColourTables& colours) {
    if (name == "r") {
        s.in_run = true;
        s.run.clear();
        s.in_props = false;
        s.text.clear();
    } else if (name == "t") {
        s.in_text = true;
        if (!s.in_run) s.text.clear();
    } else if (name == "rPr") {
        if (s.in_run) s.in_props = true;
    } else if (s.in_run && s.in_props) {
        run_property(s, name, attrs, colours);
    }
}

// The end of the first text completes the run, not the end of r. Since in_run is then false, a
// second t in the same r adds neither text nor a run.
void rich_end(RichState& s, std::string_view name) {
    if (name == "t") {
        s.in_text = false;
        if (!s.in_run) return;
        s.in_run = false;
        s.chars += scalar_count(s.text);
        s.run.emplace_back("t", json_text::string(s.text));
        s.text.clear();
        if (s.runs.size() < most_runs) {
            // The text member has just been added, so two members or more mean at least one
            // setting. A run with text alone has size 1.
            s.formatted = s.formatted || s.run.size() >= 2;
            s.runs.push_back(json_text::object_of(std::move(s.run)));
        } else {
            s.chars = INT64_MAX;
        }
        s.run.clear();
    } else if (name == "r") {
        s.in_run = false;
        // Reached with members still in place when a run had settings but no text; they are thrown
        // away and no run is stored.
        s.run.clear();
    } else if (name == "rPr") {
        s.in_props = false;
    }
}

void rich_text(RichState& s, std::string_view text) {
    // Text outside a run is never used: plain items cost no copy.
    if (s.in_text && s.in_run) s.text.append(text);
}

// Gives the item's runs as an array, or nothing when no run was formatted or a limit was passed.
// The state is cleared in either case, so the same RichState can take the next item.
std::optional<json_text> rich_finish(RichState& s) {
    std::optional<json_text> out;
    if (s.formatted && s.chars < most_rich_chars && !s.runs.empty() && s.runs.size() <= most_runs)
        out = json_text::array_of(s.runs);
    s.in_run = s.in_props = s.in_text = s.formatted = false;
    s.run.clear();
    s.text.clear();
    s.runs.clear();
    s.chars = 0;
    return out;
}

// Binary search, so items_ has to be sorted by index. shared_strings_event keeps to that by adding
// items while its index only rises.
const json_text* RichStrings::find(uint32_t index) const {
    auto it = std::lower_bound(items_.begin(), items_.end(), index,
                               [](const auto& item, uint32_t i) { return item.first < i; });
    return it != items_.end() && it->first == index ? &it->second : nullptr;
}

void shared_strings_event(shared_strings_reading& st, const import::part_event& ev, const ColourTables& colours) {
    using kind = import::part_event::kind;
    if (ev.what == kind::text) {
        if (st.in_item) rich_text(st.item, ev.text);
        return;
    }
    // Only the name of a start is cut to its local part here; the name of an end is compared as it
    // comes.
    std::string_view name = ev.what == kind::start ? xml::local_name(ev.name) : ev.name;
    if (name == "si") {
        if (ev.what == kind::start) {
            if (st.in_item) (void)rich_finish(st.item);  // clears what an unclosed item left
            st.in_item = true;
            return;
        }
        if (!st.in_item) return;
        auto runs = rich_finish(st.item);
        // Once the list is full, later items lose their runs, but the count below still goes on.
        if (runs && st.rich.size() < most_rich_items && st.index <= UINT32_MAX) st.rich.add(uint32_t(st.index), std::move(*runs));
        // Counts every closed item, with runs or without, because cells refer to strings by their
        // place in the whole table. If items 0 and 1 are plain and item 2 is rich, the runs are
        // stored under 2.
        ++st.index;
        st.in_item = false;
        return;
    }
    if (!st.in_item) return;
    if (ev.what == kind::start) rich_start(st.item, name, ev.attrs, colours);
    else rich_end(st.item, name);
}

std::optional<std::string> shared_strings_part(const zip::package& pkg) {
    std::optional<std::string> found;
    // The last sharedStrings relationship, as the cell reader takes it, so
    // both count the same items.
    for (const auto& target : xlsx::rels_with_type(pkg, "xl/workbook.xml", "/sharedStrings"))
        found = import::part_key(pkg, target);
    // The usual name of the part, tried when the relationships led to none.
    if (!found) found = import::part_key(pkg, "xl/sharedStrings.xml");
    return found;
}

// Without a shared strings part the result is empty. The outcome of the read is not looked at, so
// the items gathered before a read broke off are returned.
RichStrings read_rich_strings(const zip::package& pkg, const ColourTables& colours) {
    shared_strings_reading st;
    auto part = shared_strings_part(pkg);
    if (!part) return {};
    import::read_part_events(pkg, *part, [&](const import::part_event& ev) { shared_strings_event(st, ev, colours); });
    return std::move(st.rich);
}

}  // namespace qiro::xlsx_import
