#pragma once
// Kept shapes and charts put back into the drawings of the written package:
// each sheet's drawing is found or made, each kept chart copied under a new
// number, the relationships the tokens stand for written and the tokens
// replaced with their ids, and every restored shape given a fresh id.

#include <optional>
#include <string_view>
#include <vector>

#include "xlsx_keep/package.h"
#include "xlsx_keep/restore.h"

namespace qiro::xlsx_keep {

// The first relationship of the drawing type that is not external.
const Relationship* find_drawing_rel(const std::vector<Relationship>& rels);

// The anchors of `anchor_items` into their sheets' drawings; fails only
// with "a drawing has no end". An anchor whose relationship could not be
// written, for a relationships text without its end, is left out and noted.
std::optional<restore_error> restore_anchors(RestoreState& state);

// A drawing holding no anchor.
extern const std::string empty_drawing_text;

namespace left_out {
inline constexpr std::string_view anchors_unlinked =
    "shapes and charts whose links could not be written (a relationships part has no end)";
}  // namespace left_out

}  // namespace qiro::xlsx_keep
