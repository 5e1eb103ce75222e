// The references that make restored parts reachable: worksheet elements,
// worksheet and workbook relationships, the workbook's lists of links and
// caches, and content-type overrides; and the macro-enabled main type.
#include <string>

#include "xlsx_export/xml_patch.h"
#include "xlsx_keep/package.h"
#include "xlsx_keep/restore.h"

namespace qiro::xlsx_keep {

namespace {

using xlsx_export::insert_before_first_of;
using xlsx_export::insert_before_tag;
using xlsx_export::put_element;

constexpr std::string_view main_type = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
constexpr std::string_view macro_main_type = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";

// A worksheet's children have a fixed order in the schema. These are elements that come after
// drawing, so the new element is put before the first of them, or before the end of the sheet when
// there is none.
const std::vector<std::string_view> drawing_place = {
    "legacyDrawing", "legacyDrawingHF", "picture", "oleObjects", "controls", "webPublishItems", "tableParts", "extLst",
};
// The same for the workbook: elements that follow externalReferences.
const std::vector<std::string_view> links_place = {
    "definedNames", "calcPr", "oleSize", "customWorkbookViews", "pivotCaches", "extLst",
};

std::string sheet_part(uint32_t n) { return "xl/worksheets/sheet" + std::to_string(n) + ".xml"; }
std::string sheet_rels(uint32_t n) { return "xl/worksheets/_rels/sheet" + std::to_string(n) + ".xml.rels"; }

std::string relationship(uint64_t id, std::string_view entry) {
    return "<Relationship Id=\"rId" + std::to_string(id) + "\" " + std::string(entry) + "/>";
}

restore_error failed(std::string_view text) { return restore_error{std::string(text)}; }

// Gathers the sheets that need a drawing element or sparklines into one set, so a sheet with both
// is read and stored once. A sheet whose part cannot be read is passed over without an error. The
// drawing ids come from restore_anchors, which has to run first.
std::optional<restore_error> worksheets(RestoreState& st) {
    std::set<uint32_t> positions;
    for (const auto& [n, id] : st.drawing_ids) positions.insert(n);
    for (const auto& [n, texts] : st.sparkline_texts) positions.insert(n);
    for (uint32_t n : positions) {
        std::string name = sheet_part(n);
        auto text = st.editor->get_part(name);
        if (!text) continue;
        if (auto id = st.drawing_ids.find(n); id != st.drawing_ids.end()) {
            // The drawing element uses the r prefix, which would be unbound, and the sheet
            // malformed, if the root did not declare it.
            if (text->find("xmlns:r=") == std::string::npos)
                put_element(*text, "worksheet", {{"xmlns:r", std::string(rel::office)}});
            std::string element = "<drawing r:id=\"" + id->second + "\"/>";
            if (!insert_before_first_of(*text, drawing_place, element) &&
                !insert_before_last(*text, "</worksheet>", element))
                return failed("a sheet has no end");
        }
        if (auto sp = st.sparkline_texts.find(n); sp != st.sparkline_texts.end() && !sp->second.empty()) {
            std::string joined;
            for (const auto& t : sp->second) joined += t;
            size_t list = text->find("<extLst>");
            if (list != std::string::npos) {
                // 8 is the length of the opening extLst tag, so the texts land right behind it,
                // inside the list that is already there.
                text->insert(list + 8, joined);
            } else if (!insert_before_last(*text, "</worksheet>", "<extLst>" + joined + "</extLst>")) {
                return failed("a sheet has no end");
            }
        }
        st.editor->put_part(name, std::move(*text));
    }
    return std::nullopt;
}

// Entries hold the attributes after Id and are numbered on from the highest id in use: with rId3
// the highest, two entries become rId4 and rId5. The text is read through the editor, so a drawing
// relationship added by restore_anchors is counted. A sheet without a relationships part gets a
// new one.
std::optional<restore_error> sheet_relationships(RestoreState& st) {
    for (const auto& [n, entries] : st.sheet_rel_entries) {
        std::string name = sheet_rels(n);
        std::string text = st.editor->get_part(name).value_or(empty_relationships_text);
        uint64_t b = next_rel_id(text);
        std::string block;
        for (size_t i = 0; i < entries.size(); ++i) block += relationship(b + i, entries[i]);
        if (!insert_before_last(text, "</Relationships>", block))
            return failed("a sheet's relationships part has no end");
        st.editor->put_part(name, std::move(text));
    }
    return std::nullopt;
}

// Entry j of book_rel_entries gets the id b + j, and link_entries and pivot_caches hold such
// indexes, so the entries must keep their order once those are filled. With b at 5 and three
// entries, these are rId5 to rId7, the macro part is rId8 and the persons part rId9; a pivot cache
// with index 2 then names rId7.
std::optional<restore_error> workbook(RestoreState& st) {
    if (!st.macro_part && !st.persons_part && st.pivot_caches.empty() && st.link_entries.empty())
        return std::nullopt;
    const std::string rels_name = "xl/_rels/workbook.xml.rels";
    auto rels = st.editor->get_part(rels_name);
    if (!rels) return failed("the workbook has no relationships part");
    uint64_t b = next_rel_id(*rels);
    std::string block;
    for (size_t i = 0; i < st.book_rel_entries.size(); ++i) block += relationship(b + i, st.book_rel_entries[i]);
    uint64_t k = b + st.book_rel_entries.size();
    if (st.macro_part) {
        block += "<Relationship Id=\"rId" + std::to_string(k) + "\" Type=\"" + std::string(rel::vba_project) +
                 "\" Target=\"vbaProject.bin\"/>";
        ++k;
    }
    if (st.persons_part)
        block += "<Relationship Id=\"rId" + std::to_string(k) + "\" Type=\"" + std::string(rel::person) +
                 "\" Target=\"persons/person.xml\"/>";
    if (!insert_before_last(*rels, "</Relationships>", block)) return failed("workbook.xml.rels has no end");
    st.editor->put_part(rels_name, std::move(*rels));

    // The macro and persons parts are reached by their relationship alone, so without caches or
    // links workbook.xml is left as it was.
    if (st.pivot_caches.empty() && st.link_entries.empty()) return std::nullopt;
    const std::string book_name = "xl/workbook.xml";
    auto text = st.editor->get_part(book_name);
    if (!text) return failed("the workbook part is missing");
    if (text->find("xmlns:r=") == std::string::npos)
        put_element(*text, "workbook", {{"xmlns:r", std::string(rel::office)}});
    if (!st.link_entries.empty()) {
        std::string refs = "<externalReferences>";
        for (size_t j : st.link_entries) refs += "<externalReference r:id=\"rId" + std::to_string(b + j) + "\"/>";
        refs += "</externalReferences>";
        if (!insert_before_first_of(*text, links_place, refs) && !insert_before_last(*text, "</workbook>", refs))
            return failed("workbook.xml has no end");
    }
    if (!st.pivot_caches.empty()) {
        std::string caches = "<pivotCaches>";
        for (const auto& [id, j] : st.pivot_caches)
            caches += "<pivotCache cacheId=\"" + std::to_string(id) + "\" r:id=\"rId" + std::to_string(b + j) + "\"/>";
        caches += "</pivotCaches>";
        if (!insert_before_tag(*text, "extLst", caches) && !insert_before_last(*text, "</workbook>", caches))
            return failed("workbook.xml has no end");
    }
    st.editor->put_part(book_name, std::move(*text));
    return std::nullopt;
}

// Adds types for the parts to be written to those restore_anchors has listed. Paths in to_write
// must be in admitted, as the lookup is used without a test. The macro project gets no Override
// here; its type comes from the Default for the bin extension.
std::optional<restore_error> content_types(RestoreState& st, bool macro_target) {
    if (!st.macro_part) st.to_write.erase("xl/vbaProject.bin");
    for (const auto& path : st.to_write) {
        const std::string& ct = st.admitted.find(path)->second.ct;
        if (!ct.empty() && ct != ct::vba_project) st.content_types.emplace_back(path, ct);
    }
    const std::string name = "[Content_Types].xml";
    auto text = st.editor->get_part(name);
    if (!text) return failed("[Content_Types].xml is missing");
    std::string additions;
    for (const auto& [path, ct] : st.content_types) {
        std::string listed = "PartName=\"/" + path + "\"";
        // A part may have one Override only. The lookup in additions catches a path listed twice
        // in this run; the first type listed for it stays.
        if (text->find(listed) != std::string::npos || additions.find(listed) != std::string::npos) continue;
        additions += "<Override PartName=\"/" + path + "\" ContentType=\"" + ct + "\"/>";
    }
    // Works on the text as written, before the additions go in, so the types of kept parts are not
    // touched. The search goes on behind each replacement.
    if (macro_target)
        for (size_t at = text->find(main_type); at != std::string::npos; at = text->find(main_type, at + macro_main_type.size()))
            text->replace(at, main_type.size(), macro_main_type);
    if (st.macro_part && text->find("Extension=\"bin\"") == std::string::npos)
        additions += "<Default Extension=\"bin\" ContentType=\"" + std::string(ct::vba_project) + "\"/>";
    if (!additions.empty() && !insert_before_last(*text, "</Types>", additions))
        return failed("[Content_Types].xml has no end");
    st.editor->put_part(name, std::move(*text));
    return std::nullopt;
}

}  // namespace

// Runs after restore_anchors, whose drawing ids, relationships and content types these steps use.
// The first failure ends it with the editor partly changed, so nothing may be written from that
// state.
std::optional<restore_error> restore_references(RestoreState& st, bool macro_target) {
    if (auto f = worksheets(st)) return f;
    if (auto f = sheet_relationships(st)) return f;
    if (auto f = workbook(st)) return f;
    return content_types(st, macro_target);
}

}  // namespace qiro::xlsx_keep
