/*
 * Reads a workbook package and carries over parts to be kept whole: the macro project, external
 * links, persons, threaded comments and pivot tables, with drawings handed to capture_drawing.
 * capture_opaque loads the content types first, then works through the workbook's relationships
 * and after them each sheet's, all against one CaptureState. That state holds the Base64 parts,
 * the items that point at them, the names taken, the raw byte count and the losses to report. The
 * helpers here store parts through keep_read, which applies the limits, so what comes earlier has
 * first call on the room. Sparklines differ: their XML goes into the item itself.
 */
#include "xlsx_keep/capture.h"

#include <map>
#include <optional>

#include "base/ascii.h"
#include "container/base64.h"
#include "xlsx_keep/xml_tests.h"
#include "xml/attributes.h"
#include "xml/text.h"
#include "xml/tokenizer.h"

namespace qiro::xlsx_keep {

namespace {

constexpr std::string_view book_part = "xl/workbook.xml";

bool is_tag(const xml::event& ev) {
    return ev.kind == xml::kind::start_tag || ev.kind == xml::kind::empty_tag;
}

// An optional '+', then digits, at most 4294967295.
std::optional<uint32_t> unsigned32(std::string_view s) {
    // A lone "+" is left empty by this and is refused by the next test.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + uint64_t(c - '0');
        // Testing after each digit keeps n at or below 4294967295 before the next multiplication,
        // so the 64-bit value cannot overflow however long the input is.
        if (n > UINT32_MAX) return std::nullopt;
    }
    return uint32_t(n);
}

// Stores bytes already read, under the same limits as keep_part.
bool keep_read(CaptureState& st, std::string_view name, std::string_view content_type,
               const std::string& bytes) {
    // Limits count raw bytes, not the longer Base64 text. The caller must have checked is_taken: a
    // name stored twice would give two parts but one entry in `taken`.
    if (st.kept_bytes + bytes.size() > most_kept_bytes || st.parts.size() >= most_kept_parts) return false;
    st.kept_bytes += bytes.size();
    st.taken.insert(lower_ascii(name));
    exchange::OpaquePart part{std::string(name), std::string(content_type), {}};
    // Base64 writes four characters for every started group of three bytes: 4 bytes give (4 + 2) /
    // 3 * 4 = 8 characters.
    part.data.reserve((bytes.size() + 2) / 3 * 4);
    container::append_base64(part.data, bytes);
    st.parts.push_back(std::move(part));
    return true;
}

// Reverses the latest keep_read. `size` must be the raw byte count of that last part, and the name
// has to be erased while the part is still there to supply it.
void undo_last(CaptureState& st, uint64_t size) {
    st.taken.erase(lower_ascii(st.parts.back().path));
    st.parts.pop_back();
    st.kept_bytes -= size;
}

exchange::OpaqueItem item(std::string kind) {
    exchange::OpaqueItem i;
    i.kind = std::move(kind);
    return i;
}

struct book_read {
    std::map<std::string, uint32_t> cache_ids;  // cache definition part to its cacheId
    std::vector<std::string> external_refs;     // relationship ids in document order
};

// Collects what the workbook part says about pivot caches and external links. A missing part gives
// empty results, and a tokenizer error ends the loop with whatever was found before it.
book_read read_book(const zip::package& pkg, const std::vector<Relationship>& rels) {
    book_read out;
    auto bytes = read_package_part(pkg, book_part, part_read_limit);
    if (!bytes) return out;
    std::string text = xml::repair_utf8(*bytes);
    bytes.reset();
    xml::tokenizer tok(text);
    xml::event ev;
    while (tok.next(ev) && ev.kind != xml::kind::end) {
        if (!is_tag(ev)) continue;
        std::string_view local = xml::local_name(ev.name);
        if (local == "pivotCache") {
            auto id = unsigned32(xml::attr_value(ev.body, "cacheId").value_or(""));
            auto rid = xml::attr_value(ev.body, "id");
            // A cache without a readable number or relationship id is left out of the map, and
            // pivot_of later refuses the pivot tables that use it.
            if (!id || !rid) continue;
            for (const auto& r : rels) {
                if (r.id != *rid || r.type != rel::pivot_cache_definition || r.external) continue;
                // The key is the resolved part path, not the relationship id, because pivot_of
                // reaches the cache through the pivot table's own relationships, where the ids are
                // different.
                out.cache_ids[resolve_part_target(book_part, r.target)] = *id;
                break;
            }
        } else if (local == "externalReference") {
            // A reference without an id is still added, as an empty string, so that later
            // references keep their positions; capture_links numbers its items by position.
            out.external_refs.push_back(xml::attr_value(ev.body, "id").value_or(""));
        }
    }
    return out;
}

void capture_macro(CaptureState& st, const zip::package& pkg, const std::vector<Relationship>& rels,
                   bool macro_enabled) {
    for (const auto& r : rels) {
        if (r.type != rel::vba_project) continue;
        std::string name = resolve_part_target(book_part, r.target);
        if (r.external || !macro_enabled) {
            // A macro project is reported as lost, not stored, when the workbook's content type is
            // not a macro-enabled one or the relationship points outside the package.
            st.losses.push_back({std::string(loss::macro_not_enabled), 1, {}});
        } else if (keep_part(st, pkg, name, ct::vba_project)) {
            auto i = item("macro");
            i.part = name;
            st.items.push_back(std::move(i));
        } else {
            st.losses.push_back({std::string(loss::macro_too_large), 1, {}});
        }
    }
}

// Whether external reference `ref` is kept whole with its relationships part.
bool keep_link(CaptureState& st, const zip::package& pkg, const std::vector<Relationship>& rels,
               const std::string& ref) {
    const Relationship* link = nullptr;
    for (const auto& r : rels)
        if (r.id == ref && r.type == rel::external_link && !r.external) {
            link = &r;
            break;
        }
    if (!link) return false;
    std::string name = resolve_part_target(book_part, link->target);
    // A part already taken is refused here, where keep_part would accept it: capture_links needs
    // each success to have added exactly two new parts.
    if (!is_keepable_part_name(name) || content_type_of(st.types, name) != ct::external_link ||
        is_taken(st, name))
        return false;
    auto bytes = read_package_part(pkg, name, part_read_limit);
    if (!bytes) return false;
    std::string rels_name = rels_part_path(name);
    auto rels_bytes = read_package_part(pkg, rels_name, part_read_limit);
    if (!rels_bytes || !is_keepable_rels(rels_name, *rels_bytes)) return false;
    auto list = read_relationships_strict(xml::repair_utf8(*rels_bytes));
    // The link's relationships must read strictly and hold at least one entry, since the first
    // one's id is what the link's externalBook has to name.
    if (!list || list->empty()) return false;
    if (!is_keepable_external_link(xml::repair_utf8(*bytes), list->front().id)) return false;
    if (!keep_read(st, name, ct::external_link, *bytes)) return false;
    if (!keep_read(st, rels_name, "", *rels_bytes)) {
        // The link is of no use without its relationships part, so the two are kept together or
        // not at all; this takes back the first when the second does not fit.
        undo_last(st, bytes->size());
        return false;
    }
    return true;
}

// Keeps external links from the front of the list and stops at the first that fails, so the kept
// ids run from 1 without a gap. With five references and a failure at k = 2, items 1 and 2 stay
// and one loss with a count of 3 is recorded.
void capture_links(CaptureState& st, const zip::package& pkg, const std::vector<Relationship>& rels,
                   const std::vector<std::string>& refs) {
    for (size_t k = 0; k < refs.size(); ++k) {
        if (k >= most_kept_links || !keep_link(st, pkg, rels, refs[k])) {
            st.losses.push_back({std::string(loss::links), uint32_t(refs.size() - k), {}});
            return;
        }
        auto i = item("extlink");
        // keep_link has just added the link and then its relationships part, so the link is the
        // last but one.
        i.part = st.parts[st.parts.size() - 2].path;
        i.id = uint32_t(k + 1);
        st.items.push_back(std::move(i));
    }
}

// A persons part that fails a test is passed over without a loss entry, unlike threads and pivots.
void capture_persons(CaptureState& st, const zip::package& pkg, const std::vector<Relationship>& rels) {
    for (const auto& r : rels) {
        if (r.type != rel::person || r.external) continue;
        std::string name = resolve_part_target(book_part, r.target);
        if (content_type_of(st.types, name) != ct::person || !is_keepable_part_name(name)) continue;
        if (keep_xml_part(st, pkg, name, ct::person) != keep_answer::kept) continue;
        auto i = item("persons");
        i.part = name;
        st.items.push_back(std::move(i));
    }
}

void capture_threads(CaptureState& st, const zip::package& pkg, const std::string& sheet,
                     const std::string& part, const std::vector<Relationship>& rels) {
    for (const auto& r : rels) {
        if (r.type != rel::threaded_comment || r.external) continue;
        std::string name = resolve_part_target(part, r.target);
        if (content_type_of(st.types, name) == ct::threaded_comments && is_keepable_part_name(name) &&
            keep_xml_part(st, pkg, name, ct::threaded_comments) == keep_answer::kept) {
            auto i = item("threads");
            i.sheet = sheet;
            i.part = name;
            st.items.push_back(std::move(i));
        } else {
            // One loss is recorded for each threaded comments part that fails, whether through its
            // type, its name, its content or the limits.
            st.losses.push_back({std::string(loss::threads), 1, sheet_detail(sheet)});
        }
    }
}

struct pivot_parts {
    std::string table, cache;
    std::vector<std::string> records;
};

// The parts of an acceptable pivot table, or none.
std::optional<pivot_parts> pivot_of(const CaptureState& st, const zip::package& pkg,
                                    const std::map<std::string, uint32_t>& cache_ids,
                                    const std::string& sheet_part, const Relationship& r) {
    if (r.external) return std::nullopt;
    pivot_parts p;
    p.table = resolve_part_target(sheet_part, r.target);
    if (content_type_of(st.types, p.table) != ct::pivot_table) return std::nullopt;
    auto table_rels = part_relationships(pkg, p.table);
    // An absent or malformed relationships part reads as an empty list, so this test refuses that
    // case as well as a second relationship.
    if (table_rels.size() != 1) return std::nullopt;
    const Relationship& c = table_rels.front();
    if (c.type != rel::pivot_cache_definition || c.external) return std::nullopt;
    p.cache = resolve_part_target(p.table, c.target);
    if (content_type_of(st.types, p.cache) != ct::pivot_cache_definition) return std::nullopt;
    // The cache must be one the workbook itself lists; capture_pivots relies on this when it looks
    // up the id with at().
    if (!cache_ids.count(p.cache)) return std::nullopt;
    for (const auto& rr : part_relationships(pkg, p.cache)) {
        if (rr.external || rr.type != rel::pivot_cache_records) return std::nullopt;
        std::string records = resolve_part_target(p.cache, rr.target);
        if (content_type_of(st.types, records) != ct::pivot_cache_records) return std::nullopt;
        p.records.push_back(std::move(records));
    }
    auto cache_bytes = read_package_part(pkg, p.cache, part_read_limit);
    if (!cache_bytes || !is_local_pivot_cache(xml::repair_utf8(*cache_bytes))) return std::nullopt;
    return p;
}

void capture_pivots(CaptureState& st, const zip::package& pkg, const std::map<std::string, uint32_t>& cache_ids,
                    const std::string& sheet, const std::string& part, const std::vector<Relationship>& rels) {
    for (const auto& r : rels) {
        if (r.type != rel::pivot_table) continue;
        auto p = pivot_of(st, pkg, cache_ids, part, r);
        if (!p) {
            st.losses.push_back({std::string(loss::pivot_unknown), 1, sheet_detail(sheet)});
            continue;
        }
        struct step {
            std::string name;
            std::string_view type;
            bool xml;
        };
        // The parts are stored in this order, each owner before its relationships part.
        // Relationships parts have an empty content type and go through keep_part, without the
        // document type test that the XML parts get.
        std::vector<step> steps{{p->table, ct::pivot_table, true},
                                {rels_part_path(p->table), "", false},
                                {p->cache, ct::pivot_cache_definition, true}};
        // A cache without records has no records relationship to carry, so its relationships part
        // is not asked for.
        if (!p->records.empty()) steps.push_back({rels_part_path(p->cache), "", false});
        for (const auto& rec : p->records) steps.push_back({rec, ct::pivot_cache_records, true});
        keep_answer answer = keep_answer::kept;
        for (const auto& s : steps) {
            // Both calls answer "kept" for a part that is already taken, which lets two pivot
            // tables share one cache while its bytes are stored once.
            answer = s.xml ? keep_xml_part(st, pkg, s.name, s.type)
                           : (keep_part(st, pkg, s.name, s.type) ? keep_answer::kept : keep_answer::refused);
            if (answer != keep_answer::kept) break;
        }
        if (answer != keep_answer::kept) {
            // "unfit" comes from a document type in the XML; the other failures, a part that
            // cannot be read or a limit reached, are reported as too large.
            auto what = answer == keep_answer::unfit ? loss::pivot_unknown : loss::pivot_too_large;
            st.losses.push_back({std::string(what), 1, sheet_detail(sheet)});
            continue;
        }
        // A shared cache gets a single pivotCache item, added before the first pivot item that
        // uses it. The search goes by part path, as the item list has no index.
        bool cache_known = false;
        for (const auto& i : st.items) cache_known |= i.kind == "pivotCache" && i.part == p->cache;
        if (!cache_known) {
            auto i = item("pivotCache");
            i.part = p->cache;
            i.id = cache_ids.at(p->cache);
            st.items.push_back(std::move(i));
        }
        auto i = item("pivot");
        i.sheet = sheet;
        i.part = p->table;
        st.items.push_back(std::move(i));
    }
}

void capture_sparklines(CaptureState& st, const zip::package& pkg, const std::string& sheet,
                        const std::string& part) {
    auto bytes = read_package_part(pkg, part, part_read_limit);
    if (!bytes) return;
    std::string text = xml::repair_utf8(*bytes);
    // Frees the raw copy, as a worksheet can be large and only the repaired text is used from here
    // on.
    bytes.reset();
    auto exts = find_sparkline_exts(text);
    if (exts.empty()) return;
    // Cut out of a sheet with a document type, an extension would lose the
    // declarations its text may rely on: none is kept.
    bool doctype = has_doctype(text);
    for (auto& x : exts) {
        // Sparkline text is not counted in kept_bytes; it is bounded by the number of items and by
        // the size limit inside is_keepable_sparklines. Each extension is judged alone, so one
        // refusal does not drop the others.
        if (!doctype && st.items.size() < most_kept_items && is_keepable_sparklines(x)) {
            auto i = item("sparklines");
            i.sheet = sheet;
            i.xml = std::move(x);
            st.items.push_back(std::move(i));
        } else {
            st.losses.push_back({std::string(loss::sparklines), 1, sheet_detail(sheet)});
        }
    }
}

}  // namespace

std::string sheet_detail(std::string_view sheet) {
    // The hex escape ends at "i", which is no hex digit. A detail starting with a letter from a to
    // f would be drawn into the escape and change the first byte.
    std::string d = "\x01in ";
    d += sheet;
    return d;
}

bool is_taken(const CaptureState& state, std::string_view name) {
    // Names are compared without regard to ASCII case, so "xl/Media/A.png" and "xl/media/a.png"
    // count as one part. Every insertion into `taken` must use the same lowering.
    return state.taken.count(lower_ascii(name)) > 0;
}

bool keep_part(CaptureState& state, const zip::package& pkg, std::string_view name,
               std::string_view content_type) {
    // A part that is already stored counts as success and keeps the content type it was first
    // given.
    if (is_taken(state, name)) return true;
    auto bytes = read_package_part(pkg, name, part_read_limit);
    if (!bytes) return false;
    return keep_read(state, name, content_type, *bytes);
}

keep_answer keep_xml_part(CaptureState& state, const zip::package& pkg, std::string_view name,
                          std::string_view content_type) {
    if (is_taken(state, name)) return keep_answer::kept;
    auto bytes = read_package_part(pkg, name, part_read_limit);
    if (!bytes) return keep_answer::refused;
    // A document type makes the part unfit whatever its size; the separate answer lets
    // capture_pivots tell this apart from a limit.
    if (has_doctype(*bytes)) return keep_answer::unfit;
    return keep_read(state, name, content_type, *bytes) ? keep_answer::kept : keep_answer::refused;
}

Captured capture_opaque(const zip::package& pkg,
                        const std::vector<std::pair<std::string, std::string>>& sheets) {
    CaptureState st;
    // This must come before any capture step, because they look up content types in st.types.
    // Without the content types part the map stays empty.
    if (auto types = read_package_part(pkg, "[Content_Types].xml", part_read_limit))
        read_content_types_text(*types, st.types);
    std::vector<Relationship> book_rels = part_relationships(pkg, book_part);
    bool macro_enabled = content_type_of(st.types, book_part).find("macroEnabled") != std::string::npos;
    book_read book = read_book(pkg, book_rels);

    capture_macro(st, pkg, book_rels, macro_enabled);
    capture_links(st, pkg, book_rels, book.external_refs);
    capture_persons(st, pkg, book_rels);
    for (const auto& sheet_and_part : sheets) {
        const std::string& sheet = sheet_and_part.first;
        const std::string& part = sheet_and_part.second;
        std::vector<Relationship> rels = part_relationships(pkg, part);
        // The order of the steps sets who gets the remaining room: workbook parts come first, then
        // the sheets in the order given, and within a sheet threads, pivots, drawings and
        // sparklines.
        capture_threads(st, pkg, sheet, part, rels);
        capture_pivots(st, pkg, book.cache_ids, sheet, part, rels);
        for (const auto& r : rels)
            if (r.type == rel::drawing && !r.external)
                capture_drawing(pkg, resolve_part_target(part, r.target), sheet, st);
        capture_sparklines(st, pkg, sheet, part);
    }
    // The parts and items are moved out, so the state must not be used after this.
    return {exchange::Opaque{std::move(st.parts), std::move(st.items), macro_enabled}, std::move(st.losses)};
}

}  // namespace qiro::xlsx_keep
