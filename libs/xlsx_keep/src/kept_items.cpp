// Kept items on export: which of them can go back into the written
// workbook, and the parts, relationships and references they need.
#include <algorithm>
#include <tuple>

#include "xlsx_keep/drawings.h"
#include "xlsx_keep/package.h"
#include "xlsx_keep/restore.h"
#include "xlsx_keep/threads.h"
#include "xlsx_keep/xml_tests.h"
#include "xml/text.h"

namespace qiro::xlsx_keep {

namespace {

// Makes a path relative to the xl folder: "xl/externalLinks/externalLink1.xml" becomes
// "externalLinks/externalLink1.xml".
std::string_view short_path(std::string_view path) {
    while (path.starts_with("xl/")) path.remove_prefix(3);
    return path;
}

// Holds Type and Target but no Id. Pivot caches and links therefore refer to their entry by its
// index in book_rel_entries.
std::string book_entry(std::string_view type, std::string_view path) {
    return "Type=\"" + std::string(type) + "\" Target=\"" + std::string(short_path(path)) + "\"";
}

// Worksheet parts lie one folder below xl, hence the "../" before the target.
std::string sheet_entry(std::string_view type, std::string_view path) {
    return "Type=\"" + std::string(type) + "\" Target=\"../" + std::string(short_path(path)) + "\"";
}

// Finds a part by path but only under the expected content type. The pointer leads into
// st.admitted, so it holds only while that entry stays in place.
const AdmittedPart* admitted_as(const RestoreState& st, std::string_view path, std::string_view ct) {
    auto it = st.admitted.find(path);
    if (it == st.admitted.end() || it->second.ct != ct) return nullptr;
    return &it->second;
}

// The sheet must have a value, as it is read without a test; the callers check item.sheet first.
std::optional<uint32_t> position_of(const SheetPositions& positions, const std::optional<std::string>& sheet) {
    auto it = positions.find(*sheet);
    if (it == positions.end()) return std::nullopt;
    return it->second;
}

void note(RestoreState& st, std::string_view text, uint32_t count = 1) {
    st.left_out.push_back(LeftOut{std::string(text), count});
}

// A restored pivot table, to be checked against the caches restored.
struct pivot_table {
    // Key of the sheet in sheet_rel_entries.
    uint32_t position;
    std::string part;
    // The exact text pushed for the sheet, kept so that drop_entry can find it again by
    // comparison.
    std::string entry;
};

// State of a single collect_kept_items run. Links and pivots are only gathered while the items are
// read and are settled afterwards, because the decision on them needs the full list.
struct pass {
    std::set<std::string, std::less<>> thread_parts;
    // Holds only caches that will be written, which is what the final check of the pivot tables
    // relies on.
    std::set<std::string, std::less<>> cache_parts;
    std::set<uint32_t> cache_ids;
    std::vector<std::pair<uint32_t, std::string>> links;
    std::vector<pivot_table> pivots;
    // Decides at the end whether the persons part is written.
    bool threads_restored = false;
};

// Takes a cache definition with its relationships and records. The item must have part and id. The
// first item to use a part or an id wins, and later ones are passed over without a note.
void take_pivot_cache(RestoreState& st, pass& p, const exchange::OpaqueItem& item) {
    const std::string& part = *item.part;
    if (p.cache_parts.contains(part) || p.cache_ids.contains(*item.id)) return;
    const AdmittedPart* def = admitted_as(st, part, ct::pivot_cache_definition);
    if (!def) return;
    if (!is_local_pivot_cache(xml::repair_utf8(def->bytes))) {
        note(st, left_out::pivot_outside_source);
        return;
    }
    // Recorded only once the cache has passed its tests, so a refused cache also takes its pivot
    // tables out later.
    p.cache_parts.insert(part);
    p.cache_ids.insert(*item.id);
    st.to_write.insert(part);
    std::string rels = rels_part_path(part);
    if (auto r = st.admitted.find(rels); r != st.admitted.end()) {
        st.to_write.insert(rels);
        auto list = read_relationships_strict(xml::repair_utf8(r->second.bytes));
        // A list that cannot be read counts as empty, so no records part is added.
        for (const auto& rel : list ? *list : std::vector<Relationship>{}) {
            std::string target = resolve_part_target(part, rel.target);
            if (admitted_as(st, target, ct::pivot_cache_records)) st.to_write.insert(target);
        }
    }
    // The size is read before the push below, which makes it the index of the new entry; swapping
    // the two lines would point one past it.
    st.pivot_caches.emplace_back(*item.id, st.book_rel_entries.size());
    st.book_rel_entries.push_back(book_entry(rel::pivot_cache_definition, part));
}

// Restores the threaded comments of one sheet, rewritten to fit the prepared threads. The item
// must have part and sheet. Nothing is queued for writing until the rewrite has succeeded.
void take_threads(RestoreState& st, pass& p, const exchange::OpaqueItem& item, uint32_t position,
                  const PreparedThreads& prepared, const ThreadRewrite& rewrite) {
    const std::string& part = *item.part;
    const AdmittedPart* kept = admitted_as(st, part, ct::threaded_comments);
    if (!kept || p.thread_parts.contains(part)) return;
    // Marked before the remaining tests, so a second item naming the same part neither adds
    // another relationship nor repeats a note.
    p.thread_parts.insert(part);
    auto threads = prepared.find(*item.sheet);
    if (threads == prepared.end() || threads->second.empty()) {
        note(st, left_out::threads_notes_gone);
        return;
    }
    std::string kept_text = xml::repair_utf8(kept->bytes);
    // A rewrite function given by the caller takes the place of the built-in one.
    auto text = rewrite ? rewrite(kept_text, threads->second) : rewrite_threaded_comments(kept_text, threads->second);
    if (!text) {
        note(st, left_out::threads_unreadable);
        return;
    }
    // The new text goes into st.rewritten, and the admitted part keeps its original bytes.
    st.rewritten.insert_or_assign(part, std::move(*text));
    st.to_write.insert(part);
    st.sheet_rel_entries[position].push_back(sheet_entry(rel::threaded_comment, part));
    p.threads_restored = true;
}

// Restores external links for as long as their ids run 1, 2, 3 without a gap. Formulas name such
// links by number, so leaving one out and going on would shift those behind it. With ids 1, 2 and
// 4 the first two are restored and one is noted as left out.
void take_links(RestoreState& st, pass& p) {
    std::sort(p.links.begin(), p.links.end());
    uint32_t i = 1;
    for (size_t k = 0; k < p.links.size(); ++k, ++i) {
        const auto& [id, part] = p.links[k];
        bool restored = false;
        std::string rels = rels_part_path(part);
        const AdmittedPart* link = admitted_as(st, part, ct::external_link);
        auto r = st.admitted.find(rels);
        // A repeated id fails here too: with 1, 1, 2 the second link is expected to be 2, and it
        // and the one after it are dropped.
        if (id == i && link && r != st.admitted.end()) {
            auto list = read_relationships_strict(xml::repair_utf8(r->second.bytes));
            restored = list && !list->empty() &&
                       is_keepable_external_link(xml::repair_utf8(link->bytes), list->front().id);
        }
        if (!restored) {
            // Counts this link and all those after it, since none of them is tried.
            note(st, left_out::links, static_cast<uint32_t>(p.links.size() - k));
            return;
        }
        st.to_write.insert(part);
        st.to_write.insert(rels);
        // Index of the entry pushed on the next line, so it has to be taken first.
        st.link_entries.push_back(st.book_rel_entries.size());
        st.book_rel_entries.push_back(book_entry(rel::external_link, part));
    }
}

// The cache definition a pivot table's relationships name, made a path.
std::optional<std::string> cache_of(const RestoreState& st, std::string_view pivot) {
    auto r = st.admitted.find(rels_part_path(pivot));
    if (r == st.admitted.end()) return std::nullopt;
    auto list = read_relationships_strict(xml::repair_utf8(r->second.bytes));
    if (!list) return std::nullopt;
    // The first relationship of the cache type decides; later ones are not looked at.
    for (const auto& rel : *list)
        if (rel.type == rel::pivot_cache_definition) return resolve_part_target(pivot, rel.target);
    return std::nullopt;
}

void drop_entry(std::vector<std::string>& list, std::string_view entry) {
    list.erase(std::remove(list.begin(), list.end(), entry), list.end());
}

}  // namespace

// Recognises pivot table entries by the relationship type within their text, so it needs no list
// of which were added.
void drop_pivot_table_entries(std::vector<std::string>& entries) {
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const std::string& e) { return e.find(rel::pivot_table) != std::string::npos; }),
                  entries.end());
}

// Sorts the items by kind into what st will write, then settles what depends on several items:
// links, persons and pivot tables. Items that lack a needed field or fail a test are skipped, some
// with a note in left_out.
void collect_kept_items(const std::vector<exchange::OpaqueItem>& items, RestoreState& st,
                        const SheetPositions& positions, const PreparedThreads& prepared,
                        bool macro_enabled, bool macro_target, const ThreadRewrite& rewrite) {
    pass p;
    size_t looked = 0;
    for (const auto& item : items) {
        // Ends only the loop; the steps after it still run for the items already taken.
        if (looked++ == most_restored_items) break;
        const std::string& kind = item.kind;
        if (kind == "macro") {
            // An empty optional compares unequal to the name, so the part is read only when it is
            // present.
            if (item.part != "xl/vbaProject.bin" || !st.admitted.contains(*item.part)) continue;
            // Both flags are needed for the macro part to be written; otherwise it is noted as
            // left out.
            if (macro_enabled && macro_target) {
                st.macro_part = *item.part;
                st.to_write.insert(*item.part);
            } else {
                note(st, left_out::macro);
            }
        } else if (kind == "pivot") {
            if (!item.sheet || !item.part) continue;
            auto at = position_of(positions, item.sheet);
            if (!at) {
                note(st, left_out::pivot_sheet_gone);
                continue;
            }
            std::string rels = rels_part_path(*item.part);
            // The relationships are required as well, because cache_of later reads them to learn
            // which cache the table uses.
            if (!admitted_as(st, *item.part, ct::pivot_table) || !st.admitted.contains(rels)) continue;
            st.to_write.insert(*item.part);
            st.to_write.insert(rels);
            std::string entry = sheet_entry(rel::pivot_table, *item.part);
            st.sheet_rel_entries[*at].push_back(entry);
            // Adding the table now is provisional: its cache may come later in the list, so the
            // check waits until the loop is over.
            p.pivots.push_back(pivot_table{*at, *item.part, std::move(entry)});
        } else if (kind == "anchor") {
            if (!item.sheet || !item.xml) continue;
            auto at = position_of(positions, item.sheet);
            if (!at) {
                note(st, left_out::anchor_sheet_gone);
                continue;
            }
            // An anchor may come without a part. If it names one, that must be an admitted chart
            // part with a number.
            if (item.part && (!st.admitted.contains(*item.part) ||
                              !numbered_part_number(*item.part, "xl/charts/chart")))
                continue;
            if (!is_keepable_anchor(*item.xml, item.part.has_value()) || !links_match_anchor(*item.xml, item.links))
                continue;
            st.anchor_items[*at].push_back(item);
        } else if (kind == "extlink") {
            if (!item.part || !item.id) continue;
            // Only gathered here, since take_links needs all ids before it can sort them and look
            // for gaps.
            p.links.emplace_back(*item.id, *item.part);
        } else if (kind == "threads") {
            if (!item.sheet || !item.part) continue;
            auto at = position_of(positions, item.sheet);
            if (!at) continue;
            take_threads(st, p, item, *at, prepared, rewrite);
        } else if (kind == "persons") {
            if (item.part != "xl/persons/person.xml") continue;
            // Remembered for now; whether it is written depends on the threads, which may come
            // later in the list.
            if (admitted_as(st, *item.part, ct::person)) st.persons_part = *item.part;
        } else if (kind == "pivotCache") {
            if (!item.part || !item.id) continue;
            take_pivot_cache(st, p, item);
        } else if (kind == "sparklines") {
            if (!item.sheet || !item.xml) continue;
            auto at = position_of(positions, item.sheet);
            if (!at) {
                note(st, left_out::sparklines_sheet_gone);
                continue;
            }
            if (is_keepable_sparklines(*item.xml)) st.sparkline_texts[*at].push_back(*item.xml);
        }
    }
    take_links(st, p);

    // The persons part goes in only if at least one threads part was restored, and is forgotten
    // otherwise.
    if (!p.threads_restored) st.persons_part.reset();
    else if (st.persons_part) st.to_write.insert(*st.persons_part);

    if (st.pivot_caches.empty()) {
        // Without any cache no pivot table can be written. The prefix also covers the
        // relationships below xl/pivotTables/_rels/, so tables and their relationships leave
        // together.
        for (auto it = st.to_write.begin(); it != st.to_write.end();)
            it = it->starts_with("xl/pivotTables/") ? st.to_write.erase(it) : std::next(it);
        for (auto& [position, entries] : st.sheet_rel_entries) drop_pivot_table_entries(entries);
        return;
    }
    // A pivot table whose own cache is not written would name a part the
    // package lacks, and the file would not open cleanly.
    for (const auto& pt : p.pivots) {
        auto cache = cache_of(st, pt.part);
        if (cache && p.cache_parts.contains(*cache)) continue;
        // Two items may name the same table; once the first has removed it, the second adds no
        // further note.
        if (!st.to_write.contains(pt.part)) continue;
        st.to_write.erase(pt.part);
        // Part, relationships and sheet entry must go together, or the sheet would point at a part
        // that is not written.
        st.to_write.erase(rels_part_path(pt.part));
        drop_entry(st.sheet_rel_entries[pt.position], pt.entry);
        note(st, left_out::pivot_outside_source);
    }
}

}  // namespace qiro::xlsx_keep
