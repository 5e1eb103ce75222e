/*
 * Builds the two property parts of a package from nothing and supplies the dates and values that
 * go into them. write_core_xml asks new_core_value for the text of an element and leaves the
 * element out when there is none; as the choice sits in that one method, a merge into an existing
 * part follows the same rules. Times are written in UTC with whole seconds, and a creation date is
 * checked for its shape before it is used.
 */
#include <chrono>

#include "container/doc_props.h"
#include "doc_props_internal.h"
#include "trim.h"

namespace qiro::container {

namespace props {

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Byte by byte is enough, as the five characters are ASCII and do not occur inside a
    // multi-byte UTF-8 sequence. The text must be plain: an '&' that already starts an entity is
    // escaped again.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\'': out += "&apos;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace props

namespace {

bool digits(std::string_view s, size_t from, size_t count) {
    if (s.size() < from + count) return false;
    for (size_t i = from; i < from + count; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

}  // namespace

std::string w3cdtf_of(std::time_t seconds) {
    // Times before the Unix epoch are written as the epoch itself.
    if (seconds < 0) seconds = 0;
    using namespace std::chrono;
    sys_seconds t{std::chrono::seconds(seconds)};
    auto day = floor<days>(t);
    year_month_day ymd{day};
    hh_mm_ss hms{t - day};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02lldZ", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), long(hms.hours().count()),
                  long(hms.minutes().count()), static_cast<long long>(hms.seconds().count()));
    return buf;
}

std::string now_w3cdtf() {
    auto now = std::chrono::system_clock::now();
    return w3cdtf_of(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
}

// Tests digits and separators, not ranges. A date alone passes; a time needs its seconds and a
// zone, so one ending in "30.5+02:00" passes and one ending in "30.5" does not.
bool check_w3cdtf(std::string_view text) {
    std::string_view s = trim_unicode(text);
    // The size test has to come before s[4] and s[7] are read.
    if (!digits(s, 0, 4) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2) || s[7] != '-' ||
        !digits(s, 8, 2))
        return false;
    if (s.size() == 10) return true;
    if (s[10] != 'T' && s[10] != 't') return false;
    if (s.size() < 19 || !digits(s, 11, 2) || s[13] != ':' || !digits(s, 14, 2) || s[16] != ':' ||
        !digits(s, 17, 2))
        return false;
    size_t at = 19;
    if (at < s.size() && s[at] == '.') {
        size_t start = ++at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
        if (at == start) return false;
    }
    std::string_view zone = s.substr(at);
    if (zone == "Z" || zone == "z") return true;
    return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits(zone, 1, 2) &&
           zone[3] == ':' && digits(zone, 4, 2);
}

// No value means no new text: a fresh part omits the element, a merge keeps what the document has.
std::optional<std::string> new_core_value(core_property p, const DocProps& props) {
    auto text = [](std::optional<std::string_view> v) -> std::optional<std::string> {
        if (!v) return std::nullopt;
        return std::string(*v);
    };
    switch (p) {
        case core_property::title: return text(props.title);
        case core_property::creator: return text(props.creator);
        // A missing name still yields a text, the empty one, so that a merge replaces the former
        // name instead of keeping it.
        case core_property::last_modified_by:
            return std::string(props.last_modified_by.value_or(std::string_view{}));
        case core_property::created:
            if (!props.created) return std::nullopt;
            // A creation date of the wrong shape gives way to the time of modification.
            return std::string(check_w3cdtf(*props.created) ? *props.created : props.modified);
        case core_property::modified: return std::string(props.modified);
    }
    return std::nullopt;
}

std::string write_core_xml(const DocProps& props) {
    using namespace props;
    std::string out(declaration);
    out += "<cp:coreProperties xmlns:cp=\"" + std::string(ns_cp) + "\" xmlns:dc=\"" +
           std::string(ns_dc) + "\" xmlns:dcterms=\"" + std::string(ns_dcterms) +
           "\" xmlns:dcmitype=\"" + std::string(ns_dcmitype) + "\" xmlns:xsi=\"" +
           std::string(ns_xsi) + "\">";
    struct element {
        core_property p;
        const char* name;
        bool typed;
    };
    static const element order[] = {
        {core_property::title, "dc:title", false},
        {core_property::creator, "dc:creator", false},
        {core_property::last_modified_by, "cp:lastModifiedBy", false},
        {core_property::created, "dcterms:created", true},
        {core_property::modified, "dcterms:modified", true},
    };
    for (const auto& e : order) {
        auto value = new_core_value(e.p, props);
        if (!value) continue;
        out += std::string("<") + e.name + (e.typed ? " xsi:type=\"dcterms:W3CDTF\">" : ">");
        out += escape(*value);
        out += std::string("</") + e.name + ">";
    }
    out += "</cp:coreProperties>";
    return out;
}

std::string fresh_app_xml(std::string_view application) {
    using namespace props;
    return std::string(declaration) + "<Properties xmlns=\"" + std::string(ns_extended) +
           "\" xmlns:vt=\"" + std::string(ns_vt) + "\"><Application>" + escape(application) +
           "</Application></Properties>";
}

}  // namespace qiro::container
