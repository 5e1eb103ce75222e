// Kept anchors into the written drawings. The writer may already have drawn
// a sheet's pictures and charts in a drawing; the kept anchors go after its
// own, with shape ids that continue after the highest it gave, and every
// relationship the kept anchors name is written next to them.
#include <algorithm>
#include <charconv>

#include "xlsx_keep/anchor_restore.h"
#include "xlsx_keep/drawings.h"
#include "xlsx_keep/package_edit.h"
#include "xml/text.h"
#include "xml/writer.h"

namespace qiro::xlsx_keep {

// The root is written with a separate closing tag because restore_sheet puts the anchors in front
// of one.
const std::string empty_drawing_text =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"></xdr:wsDr>";

namespace {

constexpr std::string_view rels_end = "</Relationships>";
constexpr std::string_view drawing_ct = "application/vnd.openxmlformats-officedocument.drawing+xml";

std::string numbered(std::string_view prefix, uint64_t n, std::string_view suffix) {
    return std::string(prefix) + std::to_string(n) + std::string(suffix);
}

// Nothing is escaped here, so a target from kept data has to pass through link_target_text first.
// The mode is a whole attribute with its leading space.
std::string relationship(std::string_view id, std::string_view type, std::string_view target,
                         std::string_view mode = {}) {
    return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + std::string(type) + "\" Target=\"" +
           std::string(target) + "\"" + std::string(mode) + "/>";
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // An empty pattern matches at every position, and the loop would not end. Searching on behind
    // the inserted text likewise keeps a replacement that contains the pattern from being replaced
    // again.
    if (from.empty()) return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Where the value of a shape's id stands in the tag opened by the "cNvPr"
// at `at`: the first byte after `id="`, or npos.
size_t id_value_at(std::string_view text, size_t at) {
    // The search stops at the end of this tag, so a shape without an id does not take the id of a
    // later element.
    size_t close = text.find('>', at);
    std::string_view tag = text.substr(at, close == std::string_view::npos ? std::string_view::npos : close - at);
    size_t id = tag.find(" id=\"");
    // The 5 steps over the space, the name, the equals sign and the quote. The leading space keeps
    // out names that merely end in id, such as r:id.
    return id == std::string_view::npos ? std::string_view::npos : at + id + 5;
}

// Takes digits with an optional plus sign. Empty text, trailing characters and values above 32
// bits give nullopt, and next_shape_id then ignores that id.
std::optional<uint32_t> read_id(std::string_view v) {
    if (v.starts_with('+')) v.remove_prefix(1);
    uint32_t n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (v.empty() || ec != std::errc() || p != v.data() + v.size()) return std::nullopt;
    return n;
}

// Ids 3 and 12 give 13; a drawing without shapes gives 2, as the count starts at 1. Closing cNvPr
// tags are found as well but hold no id and are skipped.
uint64_t next_shape_id(std::string_view drawing) {
    uint64_t most = 1;
    for (size_t at = drawing.find("cNvPr"); at != std::string_view::npos; at = drawing.find("cNvPr", at + 5)) {
        size_t v = id_value_at(drawing, at + 5);
        if (v == std::string_view::npos) continue;
        size_t end = drawing.find('"', v);
        if (end == std::string_view::npos) continue;
        if (auto n = read_id(drawing.substr(v, end - v)); n && *n > most) most = *n;
    }
    return most + 1;
}

// Gives each cNvPr id the next free number and copies the rest unchanged. The counter belongs to
// the caller and runs on from anchor to anchor: with next at 13, an anchor with two shapes gets 13
// and 14, and the following one starts at 15.
std::string renumbered(std::string_view text, uint64_t& next) {
    std::string out;
    out.reserve(text.size() + 16);
    size_t from = 0;
    for (size_t at = text.find("cNvPr"); at != std::string_view::npos; at = text.find("cNvPr", from)) {
        size_t v = id_value_at(text, at + 5);
        size_t end = v == std::string_view::npos ? v : text.find('"', v);
        // Without a complete id the text is copied up to just behind the name, so that the search
        // moves on.
        if (end == std::string_view::npos) {
            out.append(text.substr(from, at + 5 - from));
            from = at + 5;
            continue;
        }
        out.append(text.substr(from, v - from));
        out += std::to_string(next++);
        from = end;
    }
    out.append(text.substr(from));
    return out;
}

std::string link_target_text(std::string_view target) {
    std::string t = xml::escape_xml_text(target);
    // Quotes would end the attribute the target stands in. They are replaced after the escaping,
    // which would otherwise escape the ampersand of the new entity.
    replace_all(t, "\"", "&quot;");
    return t;
}

// The highest drawing and chart numbers in use, shared by all sheets so that no two new parts get
// the same name.
struct counters {
    uint64_t drawing = 0;
    uint64_t chart = 0;
};

// A kept chart under its new number, with the style and colour parts its
// relationships name that the package does not have yet.
void copy_chart(RestoreState& st, const std::string& kept, const std::string& chart) {
    const AdmittedPart& part = st.admitted.find(kept)->second;
    st.new_parts.emplace_back(chart, part.bytes);
    st.content_types.emplace_back(chart, part.ct);
    auto rels = st.admitted.find(rels_part_path(kept));
    if (rels == st.admitted.end()) return;
    st.new_parts.emplace_back(rels_part_path(chart), rels->second.bytes);
    // The repaired text serves only to read the targets; the copied part keeps its bytes as they
    // were.
    auto list = read_relationships_strict(xml::repair_utf8(rels->second.bytes));
    for (const auto& r : list ? *list : std::vector<Relationship>{}) {
        std::string path = resolve_part_target(kept, r.target);
        auto a = st.admitted.find(path);
        // Two kept charts can name the same style part. Adding it twice, or over an entry of the
        // package, would make rebuild_package fail.
        if (a == st.admitted.end() || st.editor->has_entry(path)) continue;
        bool listed = std::any_of(st.new_parts.begin(), st.new_parts.end(),
                                  [&](const auto& p) { return p.first == path; });
        if (listed) continue;
        st.new_parts.emplace_back(path, a->second.bytes);
        st.content_types.emplace_back(path, a->second.ct);
    }
}

// Appends a sheet's kept anchors to its drawing, or to a new one when the sheet has no drawing
// relationship. Anchors whose relationships cannot be written are counted in left_out instead of
// failing the export; a drawing without an end is an error.
std::optional<restore_error> restore_sheet(RestoreState& st, uint32_t n, const std::vector<exchange::OpaqueItem>& items,
                                           counters& count) {
    auto note = [&](uint32_t k) {
        if (k) st.left_out.push_back(LeftOut{std::string(left_out::anchors_unlinked), k});
    };
    std::string sheet = numbered("xl/worksheets/sheet", n, ".xml");
    if (!st.editor->has_part(sheet)) return std::nullopt;
    std::string sheet_rels = numbered("xl/worksheets/_rels/sheet", n, ".xml.rels");
    std::string rels = st.editor->get_part(sheet_rels).value_or(empty_relationships_text);
    auto list = read_relationships_strict(rels);
    const Relationship* found = list ? find_drawing_rel(*list) : nullptr;
    std::string drawing;
    if (found) {
        drawing = resolve_part_target(sheet, found->target);
    } else {
        // Without its relationship a drawing element would name nothing.
        if (rels.rfind(rels_end) == std::string::npos) {
            note(static_cast<uint32_t>(items.size()));
            return std::nullopt;
        }
        uint64_t number = ++count.drawing;
        drawing = numbered("xl/drawings/drawing", number, ".xml");
        std::string id = "rId" + std::to_string(next_rel_id(rels));
        insert_before_last(rels, rels_end,
                           relationship(id, rel::drawing, numbered("../drawings/drawing", number, ".xml")));
        st.editor->put_part(sheet_rels, std::move(rels));
        // Set for a new drawing only: worksheets adds a drawing element for each id here, and a
        // sheet with a drawing relationship is left without an entry.
        st.drawing_ids[n] = id;
        st.content_types.emplace_back(drawing, drawing_ct);
        // Stored at once so that the get_part below finds it like a drawing of the writer.
        st.editor->put_part(drawing, empty_drawing_text);
    }
    auto text = st.editor->get_part(drawing);
    if (!text) return std::nullopt;
    std::string drawing_rels = rels_part_path(drawing);
    std::string links = st.editor->get_part(drawing_rels).value_or(empty_relationships_text);
    bool links_end = links.rfind(rels_end) != std::string::npos;
    uint64_t shape = next_shape_id(*text);

    std::string added;
    uint32_t unlinked = 0;
    for (const auto& item : items) {
        // An anchor with neither chart nor links needs no relationship and is still placed.
        if ((item.part || !item.links.empty()) && !links_end) {
            ++unlinked;
            continue;
        }
        std::string copy = *item.xml;
        if (item.part) {
            uint64_t number = ++count.chart;
            copy_chart(st, *item.part, numbered("xl/charts/chart", number, ".xml"));
            std::string id = "rId" + std::to_string(next_rel_id(links));
            insert_before_last(links, rels_end, relationship(id, chart_rel, numbered("../charts/chart", number, ".xml")));
            replace_all(copy, chart_token, id);
        }
        for (const auto& link : item.links) {
            // Computed anew for each link because links has just grown: after rId4 is inserted the
            // next is rId5.
            std::string id = "rId" + std::to_string(next_rel_id(links));
            insert_before_last(links, rels_end,
                               relationship(id, hyperlink_rel, link_target_text(link.target),
                                            link.external ? " TargetMode=\"External\"" : ""));
            // The quotes belong to the pattern, so a token that is the beginning of a longer one
            // does not match inside it.
            replace_all(copy, "\"" + link.token + "\"", "\"" + id + "\"");
        }
        added += renumbered(copy, shape);
    }
    note(unlinked);

    // Finds the closing root tag whatever its prefix: first the end of its name, then the nearest
    // opening of a closing tag before it.
    size_t root = text->rfind("wsDr>");
    size_t at = root == std::string::npos ? root : text->rfind("</", root);
    if (at == std::string::npos) return restore_error{"a drawing has no end"};
    text->insert(at, added);
    st.editor->put_part(drawing, std::move(*text));
    // The trailing space tells a single relationship from the root element, so a drawing without
    // any gets no empty relationships part.
    if (links.find("<Relationship ") != std::string::npos) st.editor->put_part(drawing_rels, std::move(links));
    return std::nullopt;
}

}  // namespace

// The result points into rels and is valid only as long as that vector is unchanged.
const Relationship* find_drawing_rel(const std::vector<Relationship>& rels) {
    for (const auto& r : rels)
        if (r.type == rel::drawing && !r.external) return &r;
    return nullptr;
}

// The numbers in use are gathered over the whole package before any sheet is handled. With chart7
// the highest, the first kept chart becomes chart8, even if lower numbers are free.
std::optional<restore_error> restore_anchors(RestoreState& st) {
    counters count;
    for (const auto& name : st.editor->entry_names()) {
        if (auto d = numbered_part_number(name, "xl/drawings/drawing")) count.drawing = std::max<uint64_t>(count.drawing, *d);
        if (auto c = numbered_part_number(name, "xl/charts/chart")) count.chart = std::max<uint64_t>(count.chart, *c);
    }
    for (const auto& [n, items] : st.anchor_items)
        if (auto f = restore_sheet(st, n, items, count)) return f;
    return std::nullopt;
}

}  // namespace qiro::xlsx_keep
