// The restore on export, step by step over one working state.
#include "xlsx_keep/anchor_restore.h"
#include "xlsx_keep/restore.h"

namespace qiro::xlsx_keep {

// A rewritten text takes the place of the admitted bytes of the same path. A path without one must
// be in admitted. The list holds views into st, which is not changed before write returns.
restore_result<std::vector<uint8_t>> write_package(const RestoreState& st) {
    std::vector<std::pair<std::string_view, std::string_view>> more;
    for (const auto& path : st.to_write) {
        if (path == "xl/vbaProject.bin" && !st.macro_part) continue;
        if (auto r = st.rewritten.find(path); r != st.rewritten.end()) {
            more.emplace_back(path, r->second);
        } else {
            more.emplace_back(path, st.admitted.find(path)->second.bytes);
        }
    }
    for (const auto& [path, bytes] : st.new_parts) more.emplace_back(path, bytes);
    return st.editor->write(more);
}

restore_result<Restored> restore_opaque_parts(std::vector<uint8_t> package,
                                              const exchange::Opaque& opaque,
                                              const SheetPositions& positions, bool macro_target,
                                              const PreparedThreads& prepared) {
    Restored out;
    // With nothing kept and no macro target the package goes back byte for byte, without being
    // opened.
    if (!macro_target && opaque.parts.empty() && opaque.items.empty()) {
        out.package = std::move(package);
        return out;
    }
    RestoreState st;
    st.admitted = admit_kept_parts(opaque.parts);
    auto editor = PackageEditor::open(package);
    if (!editor) return editor.error();
    st.editor.emplace(std::move(editor).value());
    collect_kept_items(opaque.items, st, positions, prepared, opaque.macro_enabled, macro_target);
    out.left_out = st.left_out;

    // Tested after collecting, because items may all have been left out; the rebuild is then
    // skipped too.
    bool nothing = !st.macro_part && st.sparkline_texts.empty() && st.to_write.empty() &&
                   st.anchor_items.empty() && !st.persons_part && st.pivot_caches.empty() && !macro_target;
    if (nothing) {
        // The editor reads through the bytes of package, so it is dropped before they are moved
        // away.
        st.editor.reset();
        out.package = std::move(package);
        return out;
    }
    // Must come before the references, which need the drawing ids and content types it records. It
    // can also leave out more items, hence the second copy of left_out.
    if (auto f = restore_anchors(st)) return *f;
    out.left_out = st.left_out;
    if (auto f = restore_references(st, macro_target)) return *f;
    auto written = write_package(st);
    if (!written) return written.error();
    out.package = std::move(written).value();
    return out;
}

// A count of 3 appends " (3)"; 0 and 1 give the bare text.
std::string left_out_sentence(const LeftOut& entry) {
    if (entry.count <= 1) return entry.text;
    return entry.text + " (" + std::to_string(entry.count) + ")";
}

}  // namespace qiro::xlsx_keep
