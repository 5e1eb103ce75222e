#pragma once
// Which parts a part points to: the relationship scans by type, and the
// persons list the threaded comments name.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import_state/part_ops.h"
#include "zip/package.h"

namespace qiro::xlsx {

using import::part_event;
using import::rel_map;

// Stores Target under Id for a Relationship tag that has both; a later Id
// replaces an earlier one; every other event is passed over.
void rels_event(rel_map& rels, const part_event& ev);

// One event of a relationships part: a Relationship whose Type ends exactly
// with `suffix` ("/drawing", "/table") adds its Target, resolved against
// `owner`, to `out` in document order.
void read_rels_with_types(std::string_view owner, std::string_view suffix,
                          std::vector<std::string>& out, const part_event& ev);

// The comments parts of a sheet; a later relationship of a kind replaces
// the earlier one.
struct comment_parts {
    std::optional<std::string> legacy;    // type ending "/comments"
    std::optional<std::string> threaded;  // type ending "/threadedComment"
};
void read_comment_rels(std::string_view owner, comment_parts& out, const part_event& ev);

// The scans over the relationships part of `owner`, read under the running
// import's limits; missing or damaged parts give what was collected.
std::vector<std::string> rels_with_type(const zip::package& pkg, std::string_view owner,
                                        std::string_view suffix);
comment_parts comment_rels(const zip::package& pkg, std::string_view owner);

// Person id to display name.
using persons_list = std::map<std::string, std::string, std::less<>>;

// One event of the persons part: a person with both id and displayName is
// stored, a later one of the same id replacing the earlier.
void read_persons(persons_list& persons, const part_event& ev);

inline constexpr std::string_view persons_part = "xl/persons/person.xml";

// The persons list of one import, read from the package the first time a
// sheet asks for it and kept for the sheets after.
class persons_once {
  public:
    const persons_list& get(const zip::package& pkg);
    bool read() const { return read_; }

  private:
    persons_list list_;
    bool read_ = false;
};

}  // namespace qiro::xlsx
