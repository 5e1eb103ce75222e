/*
 * Gathers losses by their description and turns them into LossItem records. A note adds to the
 * count of the entry with the same text or opens a new one at the end, so items come out in the
 * order first noted. Details are shortened on the way in. Those naming a place start with a mark,
 * by which the final step tells them apart, strips the prefix and joins them into one "in ..."
 * item.
 */
#include "xlsx_package/loss_report.h"

namespace qiro::xlsx {

namespace {

constexpr size_t most_listed = 6;

// "a, b, c", or past six "a, ..., f, and 3 more".
std::string listed(const std::vector<std::string>& parts) {
    std::string out;
    size_t shown = std::min(parts.size(), most_listed);
    for (size_t i = 0; i < shown; ++i) {
        if (i) out += ", ";
        out += parts[i];
    }
    if (parts.size() > most_listed)
        out += ", and " + std::to_string(parts.size() - most_listed) + " more";
    return out;
}

// The losses the model keeps as settings rather than drops.
bool is_kept_loss(std::string_view what) {
    // These texts equal the descriptions of calcMode, iterate and fullPrecision in settings_table
    // byte for byte; a change there must be made here too.
    return what == "manual calculation" || what == "iterative calculation (circular references)" ||
           what == "precision as displayed (values rounded when calculated)";
}

}  // namespace

std::string cut_detail(std::string_view detail) {
    // The mark and "in " do not count against the length limit.
    bool place = detail.size() >= 4 && detail[0] == place_mark && detail.substr(1, 3) == "in ";
    size_t from = place ? 4 : 0;
    size_t chars = 0;
    for (size_t i = from; i < detail.size(); ++i) {
        // Continuation bytes are passed over, so a cut falls between characters; a text of exactly
        // most_detail_chars is returned whole.
        if ((static_cast<unsigned char>(detail[i]) & 0xC0) == 0x80) continue;
        if (chars == most_detail_chars) return std::string(detail.substr(0, i)) + "\u2026";
        ++chars;
    }
    return std::string(detail);
}

void note_loss(LossReport& report, std::string_view what, uint32_t count,
               std::string_view detail) {
    if (count == 0) return;
    LossEntry* entry = nullptr;
    for (auto& e : report.entries)
        if (e.what == what) {
            entry = &e;
            break;
        }
    if (!entry) {
        report.entries.push_back({std::string(what), 0, {}});
        entry = &report.entries.back();
    }
    entry->count += count;
    if (!detail.empty()) entry->details.insert(cut_detail(detail));
}

void note_loss_at(LossReport& report, std::string_view what, uint32_t count,
                  std::string_view place) {
    std::string detail;
    detail.reserve(place.size() + 4);
    detail += place_mark;
    detail += "in ";
    detail += place;
    note_loss(report, what, count, detail);
}

std::vector<exchange::LossItem> finish_loss_report(const LossReport& report) {
    std::vector<exchange::LossItem> out;
    out.reserve(report.entries.size());
    for (const auto& e : report.entries) {
        std::vector<std::string> places, others;
        for (const auto& d : e.details) {
            if (d.size() >= 4 && d[0] == place_mark && d.compare(1, 3, "in ") == 0)
                places.push_back(d.substr(4));
            else
                others.push_back(d);
        }
        // Places Sheet1 and Sheet2 beside a detail "x" give "x, in Sheet1, Sheet2"; the joined
        // places count as one item towards the six.
        if (!places.empty()) others.push_back("in " + listed(places));
        out.push_back({e.what, e.count, listed(others), is_kept_loss(e.what)});
    }
    return out;
}

}  // namespace qiro::xlsx
