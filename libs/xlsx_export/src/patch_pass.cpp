/*
 * Makes the changes to a saved package that its writer cannot make itself, in one pass over the
 * entries. patch_package decides for each entry whether it is copied still compressed or inflated,
 * patched by the kind of part it is, and packed again. Two things are worked out before the loop:
 * which chart parts have a plan, and the styles text the named styles build on. With named styles
 * active, styles.xml is left out of the loop and written last, since linking the sheets decides
 * its content.
 */
#include "xlsx_export/patch_pass.h"

#include <zlib.h>

#include "base/large_pages.h"
#include "chart_xml/split_plots.h"
#include "container/zip_writer.h"
#include "xlsx_export/named_styles.h"
#include "package_entries.h"
#include "import_state/part_ops.h"
#include "xlsx_export/workbook_patches.h"
#include "xlsx_export/xml_patch.h"
#include "xlsx_keep/package_edit.h"
#include "zip/package.h"
#include "xml/attributes.h"
#include "xml/tokenizer.h"
#include "zip/zip_end.h"

namespace qiro::xlsx_export {

namespace {

// Our own writer's parts; the cap only keeps a damaged size from running
// away, and keeps a part within one zlib call.
constexpr uint64_t part_cap = (uint64_t(1) << 32) - 1;
constexpr std::string_view sheet_prefix = "xl/worksheets/sheet";
constexpr std::string_view table_prefix = "xl/tables/table";

uint16_t le16(std::span<const uint8_t> b, uint64_t at) {
    // The caller must make sure that both bytes lie within the span.
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// Raw deflate of a part small enough for one zlib call, at the fastest
// level: a chart part's series repeat one another, which even that level
// packs to a fraction.
std::optional<std::string> deflated(std::string_view text) {
    // zlib counts its input in 32 bits, so a longer text would be cut short by the casts below.
    if (text.size() > part_cap) return std::nullopt;
    z_stream z{};
    // The negative window size asks for raw deflate without zlib header and checksum, the form zip
    // entries hold.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // A buffer of this bound lets a single call with Z_FINISH complete; any other return code
    // counts as failure.
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    // The size is read before deflateEnd, while the stream state is still valid.
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

// Applies one sheet's patches to its whole text. A null list means there are none for it, and just
// the results are filled in.
std::string patch_sheet(std::string text, const sheet_patch_list* p, const result_list& results) {
    if (p) {
        // Streamed rows go in first, so the steps below also see the cells they bring.
        if (p->streamed) text = p->streamed->splice_into(text);
        if (!p->protection.empty())
            if (size_t at = text.find("<sheetProtection"); at != std::string::npos)
                text.insert(at + 16, p->protection);
        patch_sheet_part(text, p->settings);
        add_row_heights(text, p->row_heights, p->own_heights_only);
        drop_custom_widths(text, p->not_own_widths);
        if (!p->sort_state.empty()) append_filter_children(text, p->sort_state);
        strip_cell_styles(text, p->plain);
        apply_cell_fixes(text, p->fixes);
        set_validation_sqrefs(text, p->validation_sqrefs);
        if (!p->cond_rules.empty()) patch_cond_rules(text, p->cond_rules);
    }
    if (results.empty()) return text;
    // Last, so that placeholders within spliced rows are filled as well.
    return fill_result_placeholders(text, results);
}

// Serves both routes of styles.xml: before the text goes to the named styles, and directly in the
// loop when there are none. A null pass means no gradients.
void patch_styles(std::string& part, const patch_lists& lists, const styles_pass* more) {
    patch_default_font(part, lists.font_name, lists.font_size);
    if (lists.quote_prefix) patch_quote_prefix(part);
    if (more) swap_gradient_text(part, more->gradients);
}

// A part of the package by its name, or none when it is missing or does not
// inflate.
std::optional<std::string> named_part_text(std::span<const uint8_t> bytes, const zip::package& pkg,
                                           std::string_view name) {
    auto index = pkg.find_part(name);
    if (!index) return std::nullopt;
    auto text = read_entry_text(bytes, pkg, *index);
    if (!text) return std::nullopt;
    return std::move(text).value();
}

struct relationship {
    std::string id, type, target;
};

// Matches on the local name, so a namespace prefix does no harm. A missing attribute becomes empty
// text, and text that cannot be read further ends the list at what was found so far.
std::vector<relationship> relationships_of(std::string_view text) {
    std::vector<relationship> out;
    xml::tokenizer tok(text);
    xml::event ev;
    while (tok.next(ev) && ev.kind != xml::kind::end) {
        if (ev.kind != xml::kind::start_tag && ev.kind != xml::kind::empty_tag) continue;
        if (xml::local_name(ev.name) != "Relationship") continue;
        out.push_back({xml::attr_value(ev.body, "Id").value_or(""), xml::attr_value(ev.body, "Type").value_or(""),
                       xml::attr_value(ev.body, "Target").value_or("")});
    }
    return out;
}

// The relationship id of the chart each anchor of a drawing names, in
// anchor order; anchors of anything else (pictures) are passed over.
std::vector<std::string> anchored_charts(std::string_view drawing) {
    std::vector<std::string> out;
    xml::tokenizer tok(drawing);
    xml::event ev;
    // Counts the open elements: the root raises it to 1, so a tag that starts at level 1 is a
    // direct child of the drawing.
    size_t level = 0;
    bool in_anchor = false, found = false;
    while (tok.next(ev) && ev.kind != xml::kind::end) {
        bool start = ev.kind == xml::kind::start_tag, empty = ev.kind == xml::kind::empty_tag;
        if (start || empty) {
            std::string_view local = xml::local_name(ev.name);
            if (level == 1 && start &&
                (local == "twoCellAnchor" || local == "oneCellAnchor" || local == "absoluteAnchor")) {
                in_anchor = true;
                found = false;
            } else if (in_anchor && !found && local == "chart") {
                if (auto id = xml::attr_value(ev.body, "id")) {
                    out.push_back(*id);
                    found = true;
                }
            }
            // An empty tag has no end tag to lower the level again, so it must not raise it.
            if (start) ++level;
        } else if (ev.kind == xml::kind::end_tag) {
            // Back at level 1 the anchor itself has closed.
            if (--level == 1) in_anchor = false;
        }
    }
    return out;
}

// Each chart part a plan goes to, found through the sheet's drawing: the
// drawing's anchors in order are the charts in the order they were written.
std::map<std::string, const chart_xml::plot_plan*> chart_part_plans(std::span<const uint8_t> bytes,
                                                                    const zip::package& pkg,
                                                                    const patch_lists& lists) {
    // The values point into the plans of the given lists, which must outlive the map. A sheet
    // whose drawing or relationships cannot be read is skipped, and its charts stay as written.
    std::map<std::string, const chart_xml::plot_plan*> out;
    for (const auto& [number, plans] : lists.chart_plans) {
        std::string sheet = std::string(sheet_prefix) + std::to_string(number) + ".xml";
        // The way leads from the sheet's relationships to its drawing, and from the drawing's
        // relationships to the chart parts. Targets are resolved against the part that names them.
        auto sheet_rels = named_part_text(bytes, pkg, import::rels_part_path(sheet));
        if (!sheet_rels) continue;
        std::optional<std::string> drawing;
        for (const relationship& r : relationships_of(*sheet_rels))
            if (r.type.ends_with("/drawing")) {
                drawing = import::resolve_part_target(sheet, r.target);
                break;
            }
        if (!drawing) continue;
        auto drawing_text = named_part_text(bytes, pkg, *drawing);
        auto drawing_rels = named_part_text(bytes, pkg, import::rels_part_path(*drawing));
        if (!drawing_text || !drawing_rels) continue;
        std::map<std::string, std::string> targets;
        for (const relationship& r : relationships_of(*drawing_rels))
            if (r.type.ends_with("/chart")) targets[r.id] = import::resolve_part_target(*drawing, r.target);
        std::vector<std::string> anchors = anchored_charts(*drawing_text);
        // The plan at place i belongs to the chart at place i; surplus anchors or plans are
        // ignored.
        for (size_t i = 0; i < anchors.size() && i < plans.size(); ++i) {
            auto t = targets.find(anchors[i]);
            // Plans that change nothing are left out, so those charts are copied without being
            // inflated.
            if (t != targets.end() && plans[i].changes()) out[t->second] = &plans[i];
        }
    }
    return out;
}

}  // namespace

bool patch_lists::empty() const {
    // A sheet may have an entry whose list holds nothing; such entries do not count as work.
    for (const auto& [n, p] : sheets)
        if (!p.empty()) return false;
    return very_hidden.empty() && !font_name && !font_size && !quote_prefix && !rich_runs && !empty_text && table_totals.empty() &&
           chart_plans.empty();
}

// Gives 12 for "xl/worksheets/sheet12.xml". The 4 taken off is the length of ".xml", and prefix
// and ending cannot overlap, so the length does not go below zero.
std::optional<uint64_t> sheet_number_of(std::string_view name) {
    if (!name.starts_with(sheet_prefix) || !name.ends_with(".xml")) return std::nullopt;
    return read_unsigned(name.substr(sheet_prefix.size(),
                                     name.size() - sheet_prefix.size() - 4));
}

std::optional<uint64_t> table_number_of(std::string_view name) {
    if (!name.starts_with(table_prefix) || !name.ends_with(".xml")) return std::nullopt;
    return read_unsigned(name.substr(table_prefix.size(), name.size() - table_prefix.size() - 4));
}

std::string io_error_text(const std::string& reason) { return "i/o error: " + reason; }

std::string zip_error_text(const zip::error& e) {
    return xlsx_keep::zip_error_text(e);
}

// Builds a new package and leaves the input bytes alone. Entries keep their order, except that
// styles.xml moves to the end when named styles are active. The first failure ends the pass and no
// partial package is returned.
result<std::vector<uint8_t>> patch_package(std::span<const uint8_t> bytes,
                                           const exchange::XlsxOut& book,
                                           const result_list& results, const patch_lists& lists,
                                           styles_pass* more) {
    if (auto end = zip::check_zip_end_bytes(bytes); !end) return fail(zip_error_text(end.error()));
    auto opened = zip::package::open_bytes(bytes);
    if (!opened) return fail(zip_error_text(opened.error()));
    const zip::package& pkg = *opened;
    named_style_merge* named = more && more->named && more->named->any() ? more->named : nullptr;
    if (named) {
        auto at = pkg.find("xl/styles.xml");
        if (!at) return fail("xl/styles.xml: specified file not found in archive");
        auto text = read_entry_text(bytes, pkg, *at);
        if (!text) return fail(text.message());
        std::string part = std::move(text).value();
        // The font, quote and gradient patches come before begin, because finish starts from the
        // text stored there and the loop passes styles.xml over.
        patch_styles(part, lists, more);
        if (auto s = named->begin(std::move(part)); !s) return fail(s.message());
        // An inactive merge is dropped here; styles.xml then takes the ordinary route through the
        // loop and is patched from the package's own bytes.
        if (!named->active()) named = nullptr;
    }
    std::map<std::string, const chart_xml::plot_plan*> chart_parts;
    if (!lists.chart_plans.empty()) chart_parts = chart_part_plans(bytes, pkg, lists);

    std::vector<uint8_t> out;
    // Streamed cells pack to well under a quarter; the room is only touched
    // as far as it is written.
    size_t streamed = 0;
    for (const auto& [n, p] : lists.sheets)
        if (p.streamed) streamed += p.streamed->text_size();
    out.reserve(bytes.size() + bytes.size() / 16 + 4096 + streamed / 4);
    qiro::advise_large_pages(out.data(), out.capacity());
    container::memory_sink sink(out);
    container::zip_writer zip(sink);
    for (size_t i = 0; i < pkg.entries().size(); ++i) {
        const zip::entry& e = pkg.entries()[i];
        bool rewrite = false;
        const sheet_patch_list* sheet = nullptr;
        // An end iterator means the entry is not of that kind. The choice of patch further down
        // relies on this.
        auto totals = lists.table_totals.end();
        auto chart = chart_parts.end();
        if (e.name.starts_with(sheet_prefix) && e.name.ends_with(".xml")) {
            if (auto n = sheet_number_of(e.name)) {
                auto it = lists.sheets.find(*n);
                if (it != lists.sheets.end() && !it->second.empty()) {
                    sheet = &it->second;
                    rewrite = true;
                }
                // A sheet without patches of its own still has to be rewritten when some of its
                // cells name a style.
                rewrite = rewrite || (named && named->links(*n));
            } else {
                rewrite = !results.empty();
            }
        } else if (e.name == "xl/workbook.xml") {
            rewrite = book.calc || !lists.very_hidden.empty();
        } else if (e.name == "xl/styles.xml") {
            // Written after the loop, once the sheets have been linked.
            if (named) continue;
            rewrite = lists.font_name || lists.font_size || lists.quote_prefix ||
                      (more && !more->gradients.empty());
        } else if (e.name == "xl/sharedStrings.xml") {
            rewrite = lists.rich_runs || lists.empty_text;
        } else if (auto n = table_number_of(e.name)) {
            totals = lists.table_totals.find(*n);
            rewrite = totals != lists.table_totals.end();
        } else if (!chart_parts.empty()) {
            chart = chart_parts.find(e.name);
            rewrite = chart != chart_parts.end();
        }
        if (!rewrite) {
            if (auto s = copy_entry_raw(zip, bytes, e); !s) return fail(s.message());
            continue;
        }
        auto text = read_entry_text(bytes, pkg, i);
        if (!text) return fail(text.message());
        std::string part = std::move(text).value();
        // Linking named styles needs the whole sheet text, so a sheet with such cells takes the
        // longer way below even if it has nothing but streamed rows.
        if (sheet && sheet->streamed_only() && !(named && named->links(*sheet_number_of(e.name)))) {
            // A large sheet of plain cells goes to the archive as it is
            // spliced, never whole. The splice hands on whole rows, so a
            // result's placeholder and its cell are in one piece.
            auto s = zip.add_deflated_pieces(e.name, [&](const container::emit_fn& emit) {
                bool good = sheet->streamed->splice_to(part, [&](std::string_view piece) {
                    return results.empty() ? emit(piece) : emit(fill_result_placeholders(piece, results));
                });
                // Empty text tells the zip writer that the pieces went through; any other text is
                // the reason for the failure.
                return good ? std::string() : std::string("cannot write ") + e.name;
            });
            if (!s) return fail(io_error_text(s.message()));
            continue;
        }
        // Parts picked for a rewrite above are told apart again here. What is left for the last
        // branch is a sheet.
        if (e.name == "xl/workbook.xml") {
            if (book.calc) patch_workbook_calc(part, *book.calc);
            set_very_hidden(part, lists.very_hidden);
        } else if (e.name == "xl/styles.xml") {
            patch_styles(part, lists, more);
        } else if (e.name == "xl/sharedStrings.xml") {
            drop_default_run_colour(part);
        } else if (totals != lists.table_totals.end()) {
            add_custom_totals(part, totals->second);
        } else if (chart != chart_parts.end()) {
            // A part that is not the one the plan was made for stays as the
            // writer made it.
            if (auto split = chart_xml::split_chart_plots(part, *chart->second)) part = std::move(*split);
        } else {
            part = patch_sheet(std::move(part), sheet, results);
            if (named)
                if (auto n = sheet_number_of(e.name)) named->link(*n, part);
        }
        if (chart != chart_parts.end()) {
            // Chart parts come by the hundred: each is packed in one call
            // into a buffer of its bound rather than through the streaming
            // writer's large buffers.
            auto packed = deflated(part);
            if (!packed) return fail(io_error_text("cannot deflate " + e.name));
            container::raw_entry raw;
            raw.method = 8;
            // Time and date sit at offsets 10 and 12 of a zip local header. They are carried over,
            // so a repacked chart keeps the stamp the writer gave it.
            raw.time = le16(bytes, e.header_offset + 10);
            raw.date = le16(bytes, e.header_offset + 12);
            // Zip wants the checksum of the unpacked text, so it is taken from the part and not
            // from the packed bytes.
            raw.crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(part.data()), static_cast<uInt>(part.size())));
            raw.packed = packed->size();
            raw.unpacked = part.size();
            raw.data = *packed;
            if (auto s = zip.add_raw(e.name, raw); !s) return fail(io_error_text(s.message()));
            continue;
        }
        if (auto s = zip.add_deflated(e.name, part); !s) return fail(io_error_text(s.message()));
    }
    // By now all sheets have been linked and the list of format pairs is complete; finishing
    // earlier would leave cells pointing at formats that are not in the file.
    if (named) {
        auto doc = named->finish();
        if (!doc) return fail(doc.message());
        if (auto s = zip.add_deflated("xl/styles.xml", *doc); !s) return fail(io_error_text(s.message()));
    }
    if (auto s = zip.finish(); !s) return fail(io_error_text(s.message()));
    return out;
}

}  // namespace qiro::xlsx_export
