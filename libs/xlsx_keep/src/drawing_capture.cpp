// The drawings capture: shapes, connectors, groups and the charts the chart
// reader cannot read are kept from a sheet's drawing as the text of their
// anchors, made self-contained; pictures and readable charts are left to the
// drawings reader. Every object not kept is a loss or, by design, nothing.

#include "anchor_text.h"
#include "chart_xml/read_chart.h"
#include "xlsx_keep/capture.h"
#include "xlsx_keep/drawings.h"
#include "xlsx_keep/xml_tests.h"
#include "xml/attributes.h"
#include "xml/text.h"
#include "xml/tokenizer.h"

namespace qiro::xlsx_keep {

namespace {

bool is_tag(const xml::event& ev) {
    return ev.kind == xml::kind::start_tag || ev.kind == xml::kind::empty_tag;
}

// Values come in already unescaped, so they are escaped once more before standing between double
// quotes. Going character by character keeps the ampersands it writes itself from being escaped
// again: a&b" becomes a&amp;b&quot;. A '>' or an apostrophe may stand as it is in such a value.
std::string escape_declaration(std::string_view v) {
    std::string out;
    for (char c : v) {
        if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else if (c == '<') out += "&lt;";
        else out += c;
    }
    return out;
}

// The anchor with the root's declarations it lacks, every tag written anew
// with its `macro` and `textlink` values emptied (counted); nothing when
// the text does not read.
std::optional<std::string> self_contained(std::string_view anchor, const std::vector<RootNamespace>& root,
                                          uint32_t& emptied) {
    // The declarations go in right behind the element's name; without an end to that name there is
    // no place for them.
    size_t name_end = tag_name_end(anchor);
    if (name_end == std::string_view::npos) return std::nullopt;
    std::string_view start_tag = anchor.substr(0, anchor.find('>'));
    std::string declarations;
    for (const auto& ns : root) {
        // The leading space and the closing '=' make the match a whole name: " xmlns:a=" is not
        // found inside " xmlns:ab=". A declaration the anchor makes itself must win, since a
        // second one of the same name would be a duplicate attribute and the text would no longer
        // be well-formed XML.
        std::string written = " " + ns.name + "=";
        if (start_tag.find(written) != std::string_view::npos) continue;
        declarations += written + "\"" + escape_declaration(ns.value) + "\"";
    }
    std::string text;
    text.reserve(anchor.size() + declarations.size());
    text.append(anchor.substr(0, name_end)).append(declarations).append(anchor.substr(name_end));

    std::string out;
    out.reserve(text.size());
    xml::tokenizer tok(text);
    xml::event ev;
    for (;;) {
        // A tokenizer failure anywhere drops the whole anchor; half-written text is not returned.
        if (!tok.next(ev)) return std::nullopt;
        if (ev.kind == xml::kind::end) return out;
        if (!is_tag(ev)) {
            // Text, references and end tags go through byte for byte; start and empty tags are
            // rebuilt below.
            out.append(ev.raw);
            continue;
        }
        out += '<';
        out.append(ev.name);
        xml::attribute_cursor cur(ev.body);
        xml::attribute a;
        while (cur.next_any(a)) {
            if (a.malformed) return std::nullopt;
            std::string_view local = xml::local_name(a.name);
            // The local name decides, so a prefixed macro is emptied too. An attribute that is
            // already empty is written the same way but not counted, so the count tells how many
            // values were really lost.
            bool empty_it = (local == "macro" || local == "textlink") && !a.value.empty();
            emptied += empty_it;
            append_attribute(out, a.name, empty_it ? std::string_view() : a.value);
        }
        out += ev.kind == xml::kind::empty_tag ? "/>" : ">";
    }
}

// A part that does not read and a list that does not parse both come out as an empty list, so
// callers have no separate failure to handle.
std::vector<Relationship> relationships_of(const zip::package& pkg, std::string_view part) {
    auto bytes = read_package_part(pkg, rels_part_path(part), part_read_limit);
    if (!bytes) return {};
    auto list = read_relationships_strict(xml::repair_utf8(*bytes));
    return list ? std::move(*list) : std::vector<Relationship>{};
}

// Just the success of the parse matters here, so the colour lookup answers nothing and the parsed
// chart is thrown away.
bool chart_reader_reads(std::string_view text) {
    auto no_colour = [](std::string_view, std::string_view, std::span<const chart_xml::colour_modifier>) {
        return std::optional<std::string>();
    };
    return chart_xml::parse_chart_xml(text, no_colour).has_value();
}

struct chart_kept {
    bool kept = false;
    std::string_view loss;  // the refusal noted, if any
    std::string part;
};

// Step by step as the chart anchor is judged; a failure before the chart's
// attachments are looked at leaves no trace.
chart_kept keep_chart(const zip::package& pkg, std::string_view drawing, const std::vector<Relationship>& rels,
                      const DrawingAnchor& anchor, std::string& text, CaptureState& st) {
    chart_kept out;
    size_t at = 0;
    const AnchorRef* ref = next_chart_ref(anchor.refs, at);
    // The chart's own id must be the anchor's sole relationship reference, because one part and
    // one token are all that is carried along with it.
    if (anchor.refs.size() != 1 || !ref) return out;
    const Relationship* r = find_relationship(rels, ref->value);
    if (!r || r->external || r->type != chart_rel) return out;
    std::string chart = resolve_part_target(drawing, r->target);
    if (content_type_of(st.types, chart) != ct::chart) return out;
    auto bytes = read_package_part(pkg, chart, part_read_limit);
    if (!bytes) return out;
    if (chart_reader_reads(xml::repair_utf8(*bytes))) return out;
    bytes.reset();

    std::vector<Relationship> chart_rels = relationships_of(pkg, chart);
    // The attachments and the chart's name are judged before the first keep_part call, so a
    // refusal here leaves the capture state untouched.
    if (!chart_attachments_keepable(chart, chart_rels, st.types) || !is_keepable_part_name(chart)) {
        out.loss = loss::chart_attachments;
        return out;
    }
    bool ok = keep_part(st, pkg, chart, ct::chart);
    if (ok && !chart_rels.empty()) {
        // The relationships part goes along just when it lists something, and its targets follow
        // it. The first part that cannot be kept ends the loop and turns the whole chart into a
        // loss.
        ok = keep_part(st, pkg, rels_part_path(chart), "");
        for (size_t i = 0; ok && i < chart_rels.size(); ++i) {
            std::string target = resolve_part_target(chart, chart_rels[i].target);
            ok = keep_part(st, pkg, target, content_type_of(st.types, target));
        }
    }
    if (!ok) {
        out.loss = loss::chart_too_large;
        return out;
    }
    // The package's relationship id means nothing outside it, so the attribute is rewritten to
    // hold the token: r:id="rId3" keeps its name r:id and changes its value. The qualified name is
    // used because the prefix is the drawing's own choice.
    std::string from = ref->qname + "=\"" + ref->value + "\"";
    std::string to = ref->qname + "=\"" + std::string(chart_token) + "\"";
    size_t pos = text.find(from);
    if (pos != std::string::npos) text.replace(pos, from.size(), to);
    out.kept = true;
    out.part = std::move(chart);
    return out;
}

}  // namespace

// The first match in list order wins. The pointer leads into the caller's vector and holds until
// that vector changes; null means the id is not there.
const Relationship* find_relationship(const std::vector<Relationship>& rels, std::string_view id) {
    for (const auto& r : rels)
        if (r.id == id) return &r;
    return nullptr;
}

// The caller owns the position, which is moved past the reference returned, so repeated calls walk
// through the charts. With a blip reference followed by a chart id, a call from 0 returns the
// second and leaves the position at 2.
const AnchorRef* next_chart_ref(const std::vector<AnchorRef>& refs, size_t& at) {
    while (at < refs.size()) {
        const AnchorRef& r = refs[at++];
        if (r.element == "chart" && r.attribute == "id") return &r;
    }
    return nullptr;
}

// One external, unsuitable or badly named target refuses the whole list; an empty list passes.
bool chart_attachments_keepable(std::string_view chart_part, const std::vector<Relationship>& rels,
                                const ContentTypes& types) {
    for (const auto& r : rels) {
        if (r.external) return false;
        std::string target = resolve_part_target(chart_part, r.target);
        if (!is_chart_style_part(r.type, content_type_of(types, target))) return false;
        if (!is_keepable_part_name(target)) return false;
    }
    return true;
}

// A drawing that cannot be read adds neither items nor losses. Otherwise the anchors are handled
// one at a time in document order, and an anchor becomes an item after passing the checks below in
// turn.
void capture_drawing(const zip::package& pkg, std::string_view drawing_part, std::string_view sheet,
                     CaptureState& st) {
    auto bytes = read_package_part(pkg, drawing_part, part_read_limit);
    if (!bytes) return;
    std::string text = xml::repair_utf8(*bytes);
    bytes.reset();
    auto drawing = read_drawing_anchors(text);
    if (!drawing) return;
    std::vector<Relationship> rels = relationships_of(pkg, drawing_part);
    const std::string detail = sheet_detail(sheet);
    auto note = [&](std::string_view what, uint32_t count) {
        st.losses.push_back({std::string(what), count, detail});
    };

    for (DrawingAnchor& first : drawing->anchors) {
        // These point at the first reading and are moved to the second one if the links are
        // rewritten, so the later checks see the names and references of the text being kept.
        const std::set<std::string>* names = &first.names;
        const std::vector<AnchorRef>* refs = &first.refs;
        // The names cover the anchor at every depth, so a group holding a picture is passed over
        // as well.
        if (names->count("pic")) continue;
        const bool shape = names->count("sp") || names->count("cxnSp") || names->count("grpSp");
        const bool frame = names->count("graphicFrame") > 0;
        if (!shape && !frame) {
            if (names->count("AlternateContent")) note(loss::drawing_objects, 1);
            continue;
        }
        // With a limit of 3, a fourth object meets 3 > 2 and is refused. The loop goes on, so
        // further objects are noted too.
        if (st.items.size() > most_kept_items - 1) {
            note(loss::too_many_shapes, 1);
            continue;
        }

        uint32_t emptied = 0;
        auto clean = self_contained(first.xml, drawing->root_namespaces, emptied);
        if (!clean) continue;
        std::string anchor_text = std::move(*clean);
        if (emptied) note(loss::shape_macros, emptied);

        std::vector<exchange::ShapeLink> links;
        std::optional<DrawingAnchors> reread;
        if (!frame && names->count("hlinkClick")) {
            auto rewritten = rewrite_shape_links(anchor_text, rels, links);
            if (!rewritten) continue;
            if (rewritten->removed) note(loss::shape_links, rewritten->removed);
            anchor_text = std::move(rewritten->text);
            // The reader takes the root's children for anchors, so the bare anchor needs a root
            // around it; exactly one must come back. The result is declared outside this block
            // because the two pointers lead into it afterwards.
            reread = read_drawing_anchors("<wsDr>" + anchor_text + "</wsDr>");
            if (!reread || reread->anchors.size() != 1) continue;
            names = &reread->anchors[0].names;
            refs = &reread->anchors[0].refs;
        }

        // A graphic frame skips the link rewriting above, so a link inside one cannot be carried
        // and refuses the anchor.
        if (names->count("AlternateContent") || (frame && names->count("hlinkClick")) ||
            has_unkept_drawing_element(*names)) {
            note(loss::drawing_objects, 1);
            continue;
        }

        std::optional<std::string> part;
        if (shape) {
            if (has_foreign_ref(*refs)) {
                note(loss::shape_refs, 1);
                continue;
            }
        } else {
            // Without a shape this must be a graphic frame. An empty loss with nothing kept means
            // the anchor is passed over without a note.
            chart_kept chart = keep_chart(pkg, drawing_part, rels, first, anchor_text, st);
            if (!chart.loss.empty()) note(chart.loss, 1);
            if (!chart.kept) continue;
            part = std::move(chart.part);
        }

        // The last check runs on the finished text, after links and chart reference have been
        // rewritten, and also holds the collected links against it.
        if (!is_keepable_anchor(anchor_text, part.has_value()) || !links_match_anchor(anchor_text, links)) {
            note(loss::shapes, 1);
            continue;
        }
        exchange::OpaqueItem item;
        item.kind = "anchor";
        item.sheet = std::string(sheet);
        item.part = std::move(part);
        item.xml = std::move(anchor_text);
        item.links = std::move(links);
        st.items.push_back(std::move(item));
    }
}

}  // namespace qiro::xlsx_keep
