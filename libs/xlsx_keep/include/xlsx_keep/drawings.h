#pragma once
// Shapes and charts of a sheet's drawing that the model cannot hold, kept as
// the XML text of their anchors. A drawing is cut into anchors in one
// streaming pass; a kept shape's hyperlinks become link tokens whose targets
// travel beside the text; and two checks decide, on import and again on
// export, whether an anchor's text may be written into a new package.
// Nothing here fails loudly: a refusal is an empty answer or false.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exchange/records.h"
#include "xlsx_keep/package.h"

namespace qiro::xlsx_keep {

// A namespace declaration of the drawing's root element.
struct RootNamespace {
    std::string name;   // "xmlns" or "xmlns:" and a prefix, as written
    std::string value;  // unescaped
    bool operator==(const RootNamespace&) const = default;
};

// An attribute inside an anchor whose prefix is bound to a relationships
// namespace: it names another part by relationship id.
struct AnchorRef {
    std::string element;    // local name of the element carrying it
    std::string attribute;  // local name of the attribute
    std::string value;      // unescaped
    std::string qname;      // the attribute name as written
    bool operator==(const AnchorRef&) const = default;
};

struct DrawingAnchor {
    std::string xml;  // the anchor's bytes, start tag to end tag, unchanged
    std::vector<AnchorRef> refs;
    std::set<std::string> names;  // local names of the anchor and everything in it
};

struct DrawingAnchors {
    std::vector<RootNamespace> root_namespaces;
    std::vector<DrawingAnchor> anchors;
};

// The anchors (the root's element children that have content) of a drawing
// part's text; nothing when the text is not well-formed or declares a
// document type. A prefix bound to a relationships namespace anywhere stays
// one for the rest of the text.
std::optional<DrawingAnchors> read_drawing_anchors(std::string_view text);

// ---- Shape links

inline constexpr size_t most_shape_links = 16;
inline constexpr size_t most_anchor_bytes = 1u << 20;
inline constexpr std::string_view chart_token = "@CHART@";
inline constexpr std::string_view hyperlink_rel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
inline constexpr std::string_view chart_rel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart";

// "@LINK" with one or two digits and "@".
bool is_link_token(std::string_view s);

struct rewritten_links {
    std::string text;
    uint32_t removed = 0;
};
// The anchor's text with every keepable hlinkClick's relationship id made a
// link token (its target appended to `links`) and every other hlinkClick
// removed and counted; nothing when the text does not read as XML.
std::optional<rewritten_links> rewrite_shape_links(std::string_view anchor,
                                                   const std::vector<Relationship>& rels,
                                                   std::vector<exchange::ShapeLink>& links);
// The next token for hyperlink relationship `id`, its link appended; nothing
// for no such hyperlink, a 17th link or a target that may not be kept.
std::optional<std::string> assign_link_token(const std::vector<Relationship>& rels,
                                             std::vector<exchange::ShapeLink>& links,
                                             std::string_view id);
// An external target as is_external_target_ok; an internal one "#" and a
// place, at most 2,048 bytes, no "&#".
bool is_link_target_ok(std::string_view target, bool external);

// `webPr`, `oleObj`, `script`, `control`, `hlinkHover`, `contentPart`, `AlternateContent`.
bool has_unkept_drawing_element(const std::set<std::string>& names);
// No non-empty `macro` or `textlink` attribute; false on a parser error.
bool is_free_of_shape_macros(std::string_view text);
// Every reference an hlinkClick id holding a link token; true for none.
bool refs_are_link_tokens(const std::vector<AnchorRef>& refs);

// Whether a kept anchor's text may be written into a package: one anchor of
// a kind the page moves, at most 1 MiB, every prefix declared, no unkept
// element, macro or entity reference the text cannot carry, and only link
// tokens (a shape) or the one chart token (a chart) where ids stood.
bool is_keepable_anchor(std::string_view text, bool chart);
// Whether the anchor's tokens and `links` agree one for one, each target
// one that may be kept.
bool links_match_anchor(std::string_view text, const std::vector<exchange::ShapeLink>& links);

// ---- The drawings capture's helpers

const Relationship* find_relationship(const std::vector<Relationship>& rels, std::string_view id);
// The first reference from `at` on that is a chart's id; `at` moves past it.
const AnchorRef* next_chart_ref(const std::vector<AnchorRef>& refs, size_t& at);
// Some reference is not a link token's.
bool has_foreign_ref(const std::vector<AnchorRef>& refs);
// Every relationship of the chart part is an internal style or colour
// part with its own content type and a keepable name.
bool chart_attachments_keepable(std::string_view chart_part, const std::vector<Relationship>& rels,
                                const ContentTypes& types);

// The drawings capture's loss texts.
namespace loss {
inline constexpr std::string_view drawing_objects = "shapes and other drawing objects QiroSheet cannot keep";
inline constexpr std::string_view too_many_shapes = "shapes beyond the most QiroSheet keeps";
inline constexpr std::string_view shape_macros = "macro assignments and text links on shapes (removed; the shapes are kept)";
inline constexpr std::string_view shape_links = "hyperlinks on shapes that cannot be kept (the shapes are kept)";
inline constexpr std::string_view shape_refs = "shapes with pictures or links QiroSheet cannot keep";
inline constexpr std::string_view chart_attachments = "charts with attachments QiroSheet cannot keep (outside data, pictures, shapes)";
inline constexpr std::string_view chart_too_large = "charts that are too large to keep";
inline constexpr std::string_view shapes = "shapes QiroSheet cannot keep";
}  // namespace loss

}  // namespace qiro::xlsx_keep
