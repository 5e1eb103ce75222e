/*
 * Adds a workbook's named styles to a saved package and ties cells to them. A named_style_merge
 * first has the xlsx writer render the styles into a scratch workbook and takes the resulting
 * format XML from it. It then takes the real styles.xml in begin, points cells at new format
 * entries in link, and builds the new styles.xml in finish. The calls must come in that order,
 * because finish writes out the format and style pairs that link collected. merge_named_styles
 * runs these steps over a whole package.
 */
#include "xlsx_export/named_styles.h"

#include "xlsx_export/cell_rules.h"

#include <stdlib.h>
#include <xlsxwriter.h>

#include <clocale>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "container/zip_writer.h"
#include "package_entries.h"
#include "xlsx_export/cell_format.h"
#include "xlsx_export/patch_pass.h"
#include "xlsx_export/xml_patch.h"
#include "zip/package.h"
#include "zip/zip_end.h"

namespace qiro::xlsx_export {

using exchange::json_text;

namespace {

constexpr size_t most_taken = 512;
constexpr std::string_view missing_text = "specified file not found in archive";

std::string_view trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// Empty, over 255 characters, or holding a control character.
bool unusable_name(std::string_view name) {
    if (name.empty()) return true;
    // Counts code points and not bytes, so 255 two-byte letters still pass. next_code_point moves
    // i on, which is why the loop has no step of its own.
    size_t count = 0;
    for (size_t i = 0; i < name.size();) {
        char32_t cp = next_code_point(name, i);
        if (cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F)) return true;
        if (++count > 255) return true;
    }
    return false;
}

bool is_normal(std::string_view name) {
    // The length test keeps the index into the literal in bounds and refuses longer names such as
    // "Normal 2".
    if (name.size() != 6) return false;
    for (size_t i = 0; i < 6; ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != "normal"[i]) return false;
    return true;
}

// A missing attribute and an unreadable number both come back as 0, which for a cell's "s" is the
// default format.
uint64_t whole_attr(std::string_view tag, std::string_view name) {
    auto v = element_attr(tag, name);
    if (!v) return 0;
    return read_unsigned(*v).value_or(0);
}

// The writer's private folder for the scratch workbook, gone on every way out.
class scratch_folder {
  public:
    // On failure path_ stays empty instead of an exception being thrown, so the caller must test
    // path() before using the folder.
    scratch_folder() {
        std::error_code ec;
        std::string base = std::filesystem::temp_directory_path(ec).string();
        if (ec || base.empty()) return;
        std::string pattern = base + "/qiro-styles-XXXXXX";
        // mkdtemp writes the final name over the X letters in place, hence the mutable string.
        if (char* made = mkdtemp(pattern.data())) path_ = made;
    }
    ~scratch_folder() {
        if (path_.empty()) return;
        std::error_code ec;
        // The error code overload is used so that a file that cannot be removed does not throw out
        // of a destructor.
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would delete the folder while the other object still uses it.
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

result<std::string> read_named(const zip::package& pkg, std::span<const uint8_t> bytes,
                               std::string_view name) {
    auto i = pkg.find(name);
    if (!i) return fail(std::string(name) + ": " + std::string(missing_text));
    return read_entry_text(bytes, pkg, *i);
}

// Bijective base 26 letters, then a row from 1: (column, row) from 0.
std::optional<std::pair<uint32_t, uint32_t>> cell_ref(std::string_view r) {
    size_t letters = 0;
    uint32_t col = 0;
    while (letters < r.size() && r[letters] >= 'A' && r[letters] <= 'Z') {
        // For "AB12" the letters give 1, then 1 * 26 + 2 = 28, so the result is column 27 and row
        // 11, both from 0.
        col = col * 26 + uint32_t(r[letters] - 'A' + 1);
        ++letters;
    }
    // Refuses text without letters, with more than three, or with no digits after them. The
    // three-letter limit also rules out text whose letters would overflow the column.
    if (letters < 1 || letters > 3 || letters == r.size()) return std::nullopt;
    uint64_t row = 0;
    for (size_t i = letters; i < r.size(); ++i) {
        if (r[i] < '0' || r[i] > '9') return std::nullopt;
        row = row * 10 + uint64_t(r[i] - '0');
        // Tested after each digit, so the 64-bit row cannot overflow however long the text is, and
        // the result fits 32 bits.
        if (row > 0xFFFFFFFFull) return std::nullopt;
    }
    if (row < 1) return std::nullopt;
    return std::pair{col - 1, uint32_t(row - 1)};
}

}  // namespace

uint32_t named_style_cells::name_index(const std::string& name) {
    // A new name gets the current size of the names list as its index, so names[index] finds it
    // again. Both containers must grow together.
    auto [it, fresh] = index.try_emplace(name, uint32_t(names.size()));
    if (fresh) names.push_back(name);
    return it->second;
}

// Picks the styles that will be written, in their given order. That order matters: the style at
// place p here becomes format p + 1 in cellStyleXfs.
std::vector<taken_style> take_named_styles(const std::vector<exchange::NamedStyle>& styles) {
    std::vector<taken_style> out;
    std::set<std::u32string> seen;
    std::set<uint32_t> builtins;
    for (const exchange::NamedStyle& s : styles) {
        if (out.size() >= most_taken) break;
        std::string_view name = trim(s.name);
        if (unusable_name(name)) continue;
        // Normal is left out, by its built-in id 0 or by name, because finish writes it separately
        // as style format 0.
        if ((s.builtin && *s.builtin == 0) || is_normal(name)) continue;
        if (s.builtin && *s.builtin >= 256) continue;
        // Duplicates are found on the trimmed, lower-cased name: "Good" and " good" count as one
        // and the first wins. It runs after the refusals above, so a refused style does not block
        // a later one of the same name.
        if (!seen.insert(lower_code_points(name)).second) continue;
        taken_style t{s.name, s.look, s.builtin, s.hidden, s.custom_builtin};
        // A built-in id may appear once. The later style is kept but loses the id and becomes an
        // ordinary custom style.
        if (t.builtin && !builtins.insert(*t.builtin).second) {
            t.builtin.reset();
            t.custom_builtin = false;
        }
        out.push_back(std::move(t));
    }
    return out;
}

result<named_style_merge> named_style_merge::make(const std::vector<exchange::NamedStyle>& styles,
                                                  const named_style_cells& cells,
                                                  const exchange::Defaults* defaults) {
    named_style_merge m;
    // Only the address is kept, so the cells must outlive the merge; link and links read them
    // later.
    m.cells_ = &cells;
    m.taken_ = take_named_styles(styles);
    // Nothing to write, so no scratch workbook is made and the merge holds no styles.
    if (m.taken_.empty()) return m;

    // Cells naming a style by any letter case find it; the others keep their format.
    std::unordered_map<std::u32string, uint32_t> position;
    // Positions start at 1 because 0 means "no named style" here and is also Normal's place in the
    // written list.
    for (size_t p = 0; p < m.taken_.size(); ++p)
        position.try_emplace(lower_code_points(m.taken_[p].name), uint32_t(p + 1));
    // Runs parallel to cells.names, so a cell's name index looks up its style position directly. A
    // name that was not taken gets 0.
    m.name_position_.reserve(cells.names.size());
    for (const std::string& n : cells.names) {
        auto it = position.find(lower_code_points(n));
        m.name_position_.push_back(it == position.end() ? 0 : it->second);
    }

    // Lives to the end of the function because the package is read from inside it. What the merge
    // needs afterwards is held in its members.
    scratch_folder folder;
    if (folder.path().empty()) return fail(io_error_text(std::strerror(errno)));
    std::string file = folder.path() + "/styles.xlsx";
    lxw_workbook_options opts{};
    // Keeps the library's own temporary files in the folder too, so they go away with it.
    opts.tmpdir = const_cast<char*>(folder.path().c_str());
    lxw_workbook* wb = workbook_new_opt(file.c_str(), &opts);
    if (!wb) return fail(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    if (!ws) {
        // workbook_close frees the workbook, but on the paths that leave before it the workbook
        // must be freed by hand.
        lxw_workbook_free(wb);
        return fail(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
    }
    for (size_t p = 1; p <= m.taken_.size(); ++p) {
        // Named styles never carry a gradient.
        std::vector<std::pair<std::string, json_text>> members;
        for (auto& kv : m.taken_[p - 1].look.members())
            if (kv.first != "grad") members.push_back(std::move(kv));
        json_text look = json_text::object_of(std::move(members));
        lxw_format* f = workbook_add_format(wb);
        if (f) format_for_style(f, &look, defaults);
        // One cell per style: style p goes to row p - 1 of the first column, which is cell "A"
        // followed by p. The cell's format index is how the style's XML is found again after
        // saving.
        lxw_error err = worksheet_write_string(ws, lxw_row_t(p - 1), 0, "x", f);
        if (err != LXW_NO_ERROR) {
            lxw_workbook_free(wb);
            return fail(lxw_strerror(err));
        }
    }
    if (lxw_error err = workbook_close(wb); err != LXW_NO_ERROR) return fail(lxw_strerror(err));

    auto opened = zip::package::open_file(file);
    if (!opened) return fail(zip_error_text(opened.error()));
    const zip::package& pkg = *opened;
    auto part = [&](std::string_view name) -> result<std::string> {
        auto i = pkg.find(name);
        if (!i) return fail(std::string(name) + ": " + std::string(missing_text));
        auto t = pkg.read_part(*i, (uint64_t(1) << 32) - 1);
        if (!t) return fail(zip_error_text(t.error()));
        return std::move(t).value();
    };
    auto styles_xml = part("xl/styles.xml");
    if (!styles_xml) return fail(styles_xml.message());
    auto sheet_xml = part("xl/worksheets/sheet1.xml");
    if (!sheet_xml) return fail(sheet_xml.message());
    m.scratch_xfs_ = element_children(*styles_xml, "cellXfs");
    m.scratch_fonts_ = element_children(*styles_xml, "fonts");
    m.scratch_fills_ = element_children(*styles_xml, "fills");
    m.scratch_borders_ = element_children(*styles_xml, "borders");
    // Number formats are kept by id and code. An id missing from this map is a built-in one and
    // means the same in both workbooks.
    m.scratch_numfmts_ = numfmt_codes(element_children(*styles_xml, "numFmts"));
    size_t from = 0;
    for (size_t p = 1; p <= m.taken_.size(); ++p) {
        // The closing quote is part of the needle, so the search for A1 does not stop at A10.
        std::string needle = "<c r=\"A" + std::to_string(p) + "\"";
        size_t at = sheet_xml->find(needle, from);
        // The cells are expected in row order, so the search goes on from the last hit and starts
        // over only when that fails.
        if (at == std::string::npos) at = sheet_xml->find(needle);
        if (at == std::string::npos) return fail("the scratch workbook has no cell for a style");
        from = at;
        size_t end = sheet_xml->find('>', at);
        std::string_view tag = std::string_view(*sheet_xml).substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
        // The index is read back instead of assumed, because the writer lets equal formats share
        // one entry: two styles of the same look can both point to one xf.
        m.scratch_index_.push_back(uint32_t(std::min<uint64_t>(whole_attr(tag, "s"), 0xFFFFFFFF)));
    }
    return m;
}

// Splits the package's styles.xml into its lists and must run before links, link and finish. Any
// other patch to that text has to be made beforehand, as finish builds on what is stored here.
status named_style_merge::begin(std::string styles_xml) {
    styles_ = std::move(styles_xml);
    fonts_ = element_children(styles_, "fonts");
    fills_ = element_children(styles_, "fills");
    borders_ = element_children(styles_, "borders");
    numfmts_ = element_children(styles_, "numFmts");
    xfs_ = element_children(styles_, "cellXfs");
    style_xfs_ = element_children(styles_, "cellStyleXfs");
    cell_styles_ = element_children(styles_, "cellStyles");
    // Without both format lists there is nothing to attach styles to. The merge then stays
    // inactive: links says no, link does nothing and finish gives the text back unchanged.
    active_ = !taken_.empty() && !xfs_.empty() && !style_xfs_.empty();
    // Pairs are numbered on from this count, so it is taken once, before link adds any.
    base_xfs_ = xfs_.size();
    return done();
}

// Tells whether link would change the sheet, so that a caller can copy the others without
// inflating them.
bool named_style_merge::links(uint64_t sheet_number) const {
    if (!active_) return false;
    auto it = cells_->sheets.find(sheet_number);
    if (it == cells_->sheets.end()) return false;
    for (const named_cell& c : it->second)
        if (c.name < name_position_.size() && name_position_[c.name]) return true;
    return false;
}

void named_style_merge::link(uint64_t sheet_number, std::string& sheet_xml) {
    auto it = cells_->sheets.find(sheet_number);
    if (!active_ || it == cells_->sheets.end()) return;
    sheet_xml = link_cells_to_styles(sheet_xml, it->second, name_position_, [this](uint32_t x, uint32_t p) {
        // Packs the cell's format into the upper half and the style position into the lower, which
        // makes one key per pair. With 10 formats in the package the first new pair gets index 10
        // and the next 11, while a repeated pair gets its earlier index. finish must append the
        // pairs in this same order.
        uint64_t key = (uint64_t(x) << 32) | p;
        auto [at, fresh] = pair_index_.try_emplace(key, uint32_t(base_xfs_ + pairs_.size()));
        if (fresh) pairs_.emplace_back(x, p);
        return at->second;
    });
}

// Copies the sheet's XML and replaces the "s" attribute of those cells that name a taken style.
// The cells must be sorted in the order that lower_bound searches by, row and column.
std::string link_cells_to_styles(std::string_view doc, const std::vector<named_cell>& cells,
                                 const std::vector<uint32_t>& name_position,
                                 const std::function<uint32_t(uint32_t, uint32_t)>& index_of) {
    std::string out;
    out.reserve(doc.size() + doc.size() / 64);
    size_t copied = 0, at = 0, cursor = 0;
    for (;;) {
        // The blank after the letter keeps col and cols elements out.
        size_t open = doc.find("<c ", at);
        if (open == std::string_view::npos) break;
        size_t close = doc.find('>', open);
        if (close == std::string_view::npos) break;
        // Moved on before the tests below, so the loop makes progress whichever of them skips the
        // cell.
        at = close + 1;
        std::string_view tag = doc.substr(open, close + 1 - open);
        auto r = tag_attribute_text(tag, "r");
        if (!r) continue;
        auto ref = cell_ref(*r);
        if (!ref) continue;
        named_cell want{ref->second, ref->first, 0};
        // The writer writes cells row by row, so the search mostly walks on.
        if (cursor >= cells.size() || want < cells[cursor])
            cursor = size_t(std::lower_bound(cells.begin(), cells.end(), want) - cells.begin());
        while (cursor < cells.size() && cells[cursor] < want) ++cursor;
        if (cursor >= cells.size() || want < cells[cursor]) continue;
        const named_cell& hit = cells[cursor];
        uint32_t p = hit.name < name_position.size() ? name_position[hit.name] : 0;
        // The style was not taken, so the cell keeps the format it has.
        if (!p) continue;
        uint64_t x = 0;
        if (auto s = tag_attribute_text(tag, "s")) x = read_unsigned(*s).value_or(0);
        uint32_t index = index_of(uint32_t(std::min<uint64_t>(x, 0xFFFFFFFF)), p);
        // Text between changed tags is copied in one piece; skipped cells simply stay in the
        // stretch that the next hit or the end copies.
        out.append(doc.substr(copied, open - copied));
        out += set_attr(tag, "s", std::to_string(index));
        copied = close + 1;
    }
    out.append(doc.substr(copied));
    return out;
}

result<std::string> named_style_merge::finish() {
    if (!active_) return styles_;
    uint64_t largest = 0;
    for (const std::string& f : numfmts_) largest = std::max(largest, whole_attr(f, "numFmtId"));
    // Ids below 164 belong to built-in number formats. With none of its own in the file the next
    // id is 164; with 170 as the largest it is 171.
    uint64_t next_id = largest >= 164 ? largest + 1 : 164;

    // Translates an index into a scratch list to one in the package's list: an entry with the same
    // XML is reused, otherwise it is appended. A missing or out-of-range index falls back to entry
    // 0.
    auto shared = [&](const std::string& xf, std::string_view attr, const std::vector<std::string>& scratch,
                      std::vector<std::string>& mine) -> uint64_t {
        auto v = element_attr(xf, attr);
        if (!v) return 0;
        auto i = read_unsigned(*v);
        if (!i || *i >= scratch.size()) return 0;
        return find_or_append(mine, scratch[*i]);
    };
    std::vector<std::string> fresh_xfs;
    for (size_t p = 0; p < taken_.size(); ++p) {
        uint32_t si = scratch_index_[p];
        std::string xf = si < scratch_xfs_.size() ? scratch_xfs_[si] : std::string();
        uint64_t font = shared(xf, "fontId", scratch_fonts_, fonts_);
        uint64_t fill = shared(xf, "fillId", scratch_fills_, fills_);
        uint64_t border = shared(xf, "borderId", scratch_borders_, borders_);
        std::string numfmt = element_attr(xf, "numFmtId").value_or("0");
        // A custom id from the scratch workbook may mean another format in the package, so the
        // code decides: a number format with the same code lends its id, otherwise a new one is
        // added. Built-in ids pass through unchanged.
        if (auto code = scratch_numfmts_.find(numfmt); code != scratch_numfmts_.end()) {
            std::optional<std::string> found;
            for (const std::string& f : numfmts_)
                if (element_attr(f, "formatCode") == code->second) {
                    found = element_attr(f, "numFmtId");
                    if (found) break;
                }
            if (found) {
                numfmt = *found;
            } else {
                numfmt = std::to_string(next_id++);
                numfmts_.push_back("<numFmt numFmtId=\"" + numfmt + "\" formatCode=\"" + code->second + "\"/>");
            }
        }
        std::string inner;
        if (!xf.empty()) {
            size_t head = xf.find('>');
            // A self-closing xf has no children; otherwise alignment and protection are carried
            // over as they stand.
            if (head != std::string::npos && xf[head - 1] != '/') {
                size_t end = xf.find("</xf>", head);
                if (end != std::string::npos) inner = xf.substr(head + 1, end - head - 1);
            }
        }
        std::string out = "<xf numFmtId=\"" + numfmt + "\" fontId=\"" + std::to_string(font) + "\" fillId=\"" +
                          std::to_string(fill) + "\" borderId=\"" + std::to_string(border) + "\"";
        if (numfmt != "0") out += " applyNumberFormat=\"1\"";
        out += " applyFont=\"1\"";
        if (fill != 0) out += " applyFill=\"1\"";
        if (border != 0) out += " applyBorder=\"1\"";
        if (inner.find("<alignment") != std::string::npos) out += " applyAlignment=\"1\"";
        if (inner.find("<protection") != std::string::npos) out += " applyProtection=\"1\"";
        out += inner.empty() ? "/>" : ">" + inner + "</xf>";
        fresh_xfs.push_back(std::move(out));
    }

    std::vector<std::string> xfs = xfs_;
    for (const auto& [x, p] : pairs_) {
        // A cell whose format index is past the list falls back to the first format. The copy
        // changes xfId alone, so the cell's own look stays and only its parent style is new.
        const std::string& base = x < base_xfs_ ? xfs_[x] : xfs_[0];
        xfs.push_back(set_attr(base, "xfId", std::to_string(p)));
    }
    // The first entry stays in front as Normal's format. Taken style p therefore lands at p + 1,
    // the number used for the cells' xfId and for the cellStyle elements.
    std::vector<std::string> style_xfs{style_xfs_.front()};
    style_xfs.insert(style_xfs.end(), fresh_xfs.begin(), fresh_xfs.end());
    std::vector<std::string> cell_styles = keep_normal_cell_style(cell_styles_);
    if (cell_styles.empty()) cell_styles.push_back("<cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>");
    for (size_t p = 0; p < taken_.size(); ++p) {
        const taken_style& t = taken_[p];
        std::string s = "<cellStyle name=\"" + escape_xml_attr(t.name) + "\" xfId=\"" + std::to_string(p + 1) + "\"";
        if (t.builtin) s += " builtinId=\"" + std::to_string(*t.builtin) + "\"";
        if (t.custom_builtin) s += " customBuiltin=\"1\"";
        if (t.hidden) s += " hidden=\"1\"";
        cell_styles.push_back(s + "/>");
    }

    std::string doc = styles_;
    // numFmts is optional and has to come before fonts. An empty one is put in so that the rewrite
    // below has an element to fill.
    if (!find_start_tag(doc, "numFmts") && !numfmts_.empty())
        if (!insert_before_tag(doc, "fonts", "<numFmts count=\"0\"/>")) return fail("styles.xml has no fonts");
    rewrite_list_element(doc, "numFmts", numfmts_, numfmts_.size());
    rewrite_list_element(doc, "fonts", fonts_, fonts_.size());
    rewrite_list_element(doc, "fills", fills_, fills_.size());
    rewrite_list_element(doc, "borders", borders_, borders_.size());
    rewrite_list_element(doc, "cellStyleXfs", style_xfs, style_xfs.size());
    rewrite_list_element(doc, "cellXfs", xfs, xfs.size());
    rewrite_list_element(doc, "cellStyles", cell_styles, cell_styles.size());
    return doc;
}

// Works on a finished package and returns a new one; with no style taken the bytes come back as a
// plain copy. Sheets without linked cells are copied still compressed.
result<std::vector<uint8_t>> merge_named_styles(std::span<const uint8_t> bytes,
                                                const std::vector<exchange::NamedStyle>& styles,
                                                const named_style_cells& cells,
                                                const exchange::Defaults* defaults) {
    auto made = named_style_merge::make(styles, cells, defaults);
    if (!made) return fail(made.message());
    named_style_merge& merge = *made;
    if (!merge.any()) return std::vector<uint8_t>(bytes.begin(), bytes.end());
    if (auto end = zip::check_zip_end_bytes(bytes); !end) return fail(io_error_text(end.error().message));
    auto opened = zip::package::open_bytes(bytes);
    if (!opened) return fail(zip_error_text(opened.error()));
    const zip::package& pkg = *opened;
    auto styles_xml = read_named(pkg, bytes, "xl/styles.xml");
    if (!styles_xml) return fail(styles_xml.message());
    if (auto s = merge.begin(std::move(styles_xml).value()); !s) return fail(s.message());

    std::vector<uint8_t> out;
    out.reserve(bytes.size() + 4096);
    container::memory_sink sink(out);
    container::zip_writer zip(sink);
    for (size_t i = 0; i < pkg.entries().size(); ++i) {
        const zip::entry& e = pkg.entries()[i];
        // Held back until the sheets are through, because each linked sheet can add format pairs.
        // It is written after the loop and so becomes the last entry.
        if (merge.active() && e.name == "xl/styles.xml") continue;
        auto n = merge.active() ? sheet_number_of(e.name) : std::nullopt;
        if (!n || !merge.links(*n)) {
            if (auto s = copy_entry_raw(zip, bytes, e); !s) return fail(s.message());
            continue;
        }
        auto text = read_entry_text(bytes, pkg, i);
        if (!text) return fail(text.message());
        std::string part = std::move(text).value();
        merge.link(*n, part);
        if (auto s = zip.add_deflated(e.name, part); !s) return fail(io_error_text(s.message()));
    }
    if (merge.active()) {
        auto doc = merge.finish();
        if (!doc) return fail(doc.message());
        if (auto s = zip.add_deflated("xl/styles.xml", *doc); !s) return fail(io_error_text(s.message()));
    }
    if (auto s = zip.finish(); !s) return fail(io_error_text(s.message()));
    return out;
}

}  // namespace qiro::xlsx_export
