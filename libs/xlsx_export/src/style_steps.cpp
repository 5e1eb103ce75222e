/*
 * Prepares and applies the styling work that is done on a finished package's bytes. One function
 * collects the colours a book uses, but only when some style has a gradient. The other applies
 * patches, gradient fills and named styles, either as three passes in a row or together in a
 * single one.
 */
#include <string_view>
#include <unordered_set>

#include "xlsx_export/cell_format.h"
#include "xlsx_export/gradients.h"
#include "xlsx_export/named_styles.h"

namespace qiro::xlsx_export {

using exchange::json_text;

// An empty result means that no style has a gradient, not that the book is without colours. Once
// one is found, colours are taken from all the distinct styles, not only from those with
// gradients.
std::set<uint32_t> book_colours(const exchange::XlsxOut& book) {
    std::set<uint32_t> used;
    // Styles repeat over many cells: each distinct text is walked once, and
    // only when some style carries a gradient, the one thing the set is for.
    std::unordered_set<std::string_view> seen;
    bool gradients = false;
    auto take = [&](const json_text& style) {
        // The insert comes first, so a repeated style costs one lookup and its text is not
        // searched again.
        if (seen.insert(style.text()).second && style.text().find("\"grad\"") != std::string::npos)
            gradients = true;
    };
    for (const exchange::XlsxSheet& sheet : book.sheets) {
        for (const exchange::XlsxCell& cell : sheet.cells)
            if (cell.style) take(*cell.style);
        for (const json_text& style : sheet.packed.styles()) take(style);
        for (const exchange::Run& run : sheet.col_styles) take(run.style);
        for (const exchange::Run& run : sheet.row_styles) take(run.style);
        for (const exchange::CondRule& rule : sheet.conditional)
            if (rule.look) take(*rule.look);
    }
    if (!gradients) return used;
    // A style text that does not parse is passed over and adds no colours.
    for (std::string_view text : seen)
        if (auto v = json_text::parse(text)) colours_in_value(*v, used);
    for (const exchange::XlsxSheet& sheet : book.sheets)
        for (const exchange::CondRule& rule : sheet.conditional)
            for (const std::string& c : rule.colors) colours_in_value(json_text::string(c), used);
    return used;
}

result<std::vector<uint8_t>> patch_and_style_package(std::vector<uint8_t> bytes,
                                                     const exchange::XlsxOut& book,
                                                     const result_list& results,
                                                     const patch_lists& lists,
                                                     const named_style_cells& cells, bool stepwise) {
    // Static, so that styles can refer to an empty list without a copy when the book has no calc
    // part.
    static const std::vector<exchange::NamedStyle> none;
    const auto& styles = book.calc ? book.calc->styles : none;
    const exchange::Defaults* defaults = book.defaults ? &*book.defaults : nullptr;
    auto merge = named_style_merge::make(styles, cells, defaults);
    if (!merge) return fail(merge.message());
    // Holds a pointer to the merge, which must therefore live until patch_package returns.
    styles_pass more{gradient_placeholders(), &*merge};
    bool pass = !results.empty() || book.calc || !lists.empty();

    // Each step takes the bytes the one before produced: patches, then gradient fills, then named
    // styles. The first failure is returned and ends the chain.
    if (stepwise) {
        if (pass) {
            auto patched = patch_package(bytes, book, results, lists);
            if (!patched) return patched;
            bytes = std::move(patched).value();
        }
        auto swapped = swap_gradient_fills(bytes);
        if (!swapped) return swapped;
        return merge_named_styles(*swapped, styles, cells, defaults);
    }
    // With no patches, gradients or named styles to apply, the input bytes are returned as they
    // came.
    if (!pass && more.gradients.empty() && !merge->any()) return bytes;
    return patch_package(bytes, book, results, lists, &more);
}

}  // namespace qiro::xlsx_export
