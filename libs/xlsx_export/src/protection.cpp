#include <xlsxwriter.h>

#include "xlsx_export/cell_rules.h"
#include "xlsx_export/sheet_records.h"

namespace qiro::xlsx_export {

// Without a password: the page's hash, when there is one, goes in through
// the patch pass.
void write_protection(lxw_worksheet* ws, const exchange::XlsxSheet& sheet,
                      sheet_patch_list& patches) {
    if (!sheet.protect) return;
    const exchange::text_map& p = *sheet.protect;
    auto value = [&](const char* name) -> const std::string* {
        auto it = p.find(name);
        return it == p.end() ? nullptr : &it->second;
    };
    // Allowed unless the attribute is "1" (the locked and unlocked cells,
    // scenarios and objects), or only when it is "0" (all the others).
    auto unless_one = [&](const char* name) {
        const std::string* v = value(name);
        return !v || *v != "1";
    };
    auto when_zero = [&](const char* name) {
        const std::string* v = value(name);
        return v && *v == "0";
    };
    lxw_protection o{};
    o.no_select_locked_cells = !unless_one("selectLockedCells");
    o.no_select_unlocked_cells = !unless_one("selectUnlockedCells");
    o.format_cells = when_zero("formatCells");
    o.format_columns = when_zero("formatColumns");
    o.format_rows = when_zero("formatRows");
    o.insert_columns = when_zero("insertColumns");
    o.insert_rows = when_zero("insertRows");
    o.insert_hyperlinks = when_zero("insertHyperlinks");
    o.delete_columns = when_zero("deleteColumns");
    o.delete_rows = when_zero("deleteRows");
    o.sort = when_zero("sort");
    o.autofilter = when_zero("autoFilter");
    o.pivot_tables = when_zero("pivotTables");
    o.scenarios = unless_one("scenarios");
    o.objects = unless_one("objects");
    worksheet_protect(ws, nullptr, &o);
    patches.protection = sheet_protection_extra(p);
}

}  // namespace qiro::xlsx_export
