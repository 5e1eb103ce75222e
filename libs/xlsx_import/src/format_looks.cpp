#include "xlsx_import/format_looks.h"

#include "xlsx_import/workbook_results.h"

namespace qiro::xlsx_import {

std::string format_look_line(size_t index, const Look& look) {
    using exchange::json_text;
    std::vector<json_text> losses;
    if (look.border_loss) losses.push_back(json_text::string(border_loss_text));
    if (look.fill_loss) losses.push_back(json_text::string(fill_loss_text));
    if (look.colour_loss) losses.push_back(json_text::string(colour_loss_text));
    for (const auto& l : look.losses) losses.push_back(json_text::string(l));
    std::vector<std::pair<std::string, json_text>> members{
        {"index", json_text::integer(static_cast<long long>(index))},
        {"look", look.keys},
        {"losses", json_text::array_of(losses)}};
    if (look.style_name) members.emplace_back("cs", json_text::string(*look.style_name));
    return json_text::object_of(std::move(members)).text();
}

std::string format_looks_text(const zip::package& pkg) {
    xlsx::LossReport report;
    Styles styles = read_styles_part(pkg, report);
    ColourTables colours{read_theme_part(pkg), make_palette(styles)};
    LookCache cache;
    std::string out;
    for (size_t i = 0; i < styles.cell_xfs.size(); ++i) {
        out += format_look_line(i, cache_look(cache, i, styles, colours));
        out += '\n';
    }
    return out;
}

result<std::string> format_looks_file(const std::string& path) {
    auto pkg = zip::package::open_file(path);
    if (!pkg) return fail(path + " is not a zip package: " + pkg.error().message);
    return format_looks_text(pkg.value());
}

}  // namespace qiro::xlsx_import
