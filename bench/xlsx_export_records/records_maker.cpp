// The records benchmark's sheet, made two ways from one generator:
//   bench_xlsx_export_records json BOOK.json   the book record the page sends
//   bench_xlsx_export_records floor OUT.xlsx   libxlsxwriter alone making the
//                                              same writer calls
// One sheet at the import's caps: 5,000 conditional formats (cell rules,
// colour scales, top rules, icon sets with their own thresholds, a third of
// those sets in the extension list), 2,000 validations of two ranges each
// and one of 100,000 one-cell ranges, 200 tables with a custom total, a
// filter with its sort and a protection with its hash. The floor writes
// what the writer can of each, so the figure is the cost of the records'
// own work and of the patches.

#include <xlsxwriter.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Both modes loop on these counts, so changing one keeps the JSON and the floor in step. Rules sit
// in columns 0 to 39, tables in 50 to 108, and the one-cell ranges in 110 to 209, which is 100
// columns by 1,000 rows.
constexpr int k_rules = 5000;
constexpr int k_checks = 2000;
constexpr int k_one_cell = 100000;
constexpr int k_tables = 200;

// The three arrays are parallel and share the index (i / 4) % 6. A count has to equal the number
// its name starts with, since rule_json emits that many thresholds. In the floor's list 3Stars and
// 5Boxes are replaced by arrow sets of the same size.
const char* k_icons[] = {"3Arrows", "3Flags", "3Stars", "4Rating", "5Quarters", "5Boxes"};
const int k_icon_counts[] = {3, 3, 3, 4, 5, 5};
const uint8_t k_icon_types[] = {
    LXW_CONDITIONAL_ICONS_3_ARROWS_COLORED, LXW_CONDITIONAL_ICONS_3_FLAGS,
    LXW_CONDITIONAL_ICONS_3_ARROWS_COLORED, LXW_CONDITIONAL_ICONS_4_RATINGS,
    LXW_CONDITIONAL_ICONS_5_QUARTERS,       LXW_CONDITIONAL_ICONS_5_ARROWS_COLORED};

// Rule i covers rows 2i to 2i+9 of column i % 40.
std::string rule_json(int i) {
    // Rule 43 gives [[3,86,3,95]], column before row. The next rule in the same column is 40
    // further on and so starts 80 rows lower, which keeps these ten-row ranges from overlapping.
    int c = i % 40, r = 2 * i;
    std::string range = "[[" + std::to_string(c) + "," + std::to_string(r) + "," +
                        std::to_string(c) + "," + std::to_string(r + 9) + "]]";
    switch (i % 4) {
        case 0:
            return "{\"ranges\":" + range +
                   ",\"kind\":\"cellIs\",\"operator\":\"greaterThan\",\"formulas\":[\"" +
                   std::to_string(i) + "\"],\"look\":{\"b\":true,\"color\":\"#ff0000\"}}";
        case 1:
            return "{\"ranges\":" + range +
                   ",\"kind\":\"colorScale\",\"points\":[[\"min\",\"\"],[\"percentile\",\"50\"],"
                   "[\"max\",\"\"]],\"colors\":[\"#f8696b\",\"#ffeb84\",\"#63be7b\"]}";
        case 2:
            // Here i is 2 more than a multiple of 4, hence even, so the ranks are the odd numbers
            // from 1 to 49.
            return "{\"ranges\":" + range +
                   ",\"kind\":\"top10\",\"rank\":" + std::to_string(1 + i % 50) + "}";
        default: {
            // Dividing by 4 first makes successive icon rules step through all six sets. Rule 11
            // gives 11 / 4 = 2, so 3Stars with points 0, 10, 20 and strict false, true, false.
            int k = (i / 4) % 6;
            std::string points, strict;
            for (int p = 0; p < k_icon_counts[k]; ++p) {
                points +=
                    std::string(p ? "," : "") + "[\"num\",\"" + std::to_string(p * 10) + "\"]";
                strict += std::string(p ? "," : "") + (p % 2 ? "true" : "false");
            }
            return "{\"ranges\":" + range + ",\"kind\":\"iconSet\",\"operator\":\"" + k_icons[k] +
                   "\",\"points\":[" + points + "],\"strict\":[" + strict + "]}";
        }
    }
}

void write_json(const char* path) {
    std::ofstream out(path, std::ios::binary);
    out << "{\"sheets\":[{\"name\":\"Records\",\"cells\":[";
    for (int t = 0; t < k_tables; ++t) {
        // Tables stand 20 across and 10 down, each two columns wide with a free column after it.
        // Table 23 starts at column 59, row 10. The same sum appears below and in write_floor and
        // has to stay equal in all three, or the header cells drift away from their tables.
        int c = 50 + (t % 20) * 3, r = (t / 20) * 10;
        for (int k = 0; k < 2; ++k)
            out << (t || k ? "," : "") << "{\"c\":" << c + k << ",\"r\":" << r << ",\"src\":\"h"
                << k << "\"}";
    }
    out << "],\"conditional\":[";
    for (int i = 0; i < k_rules; ++i) out << (i ? "," : "") << rule_json(i);
    out << "],\"validations\":[";
    // Each of these entries ends with a comma because the list validation that follows closes the
    // same array.
    for (int i = 0; i < k_checks; ++i)
        out << "{\"ranges\":[[100," << i << ",100," << i << "],[102," << i << ",103," << i
            << "]],\"kind\":\"whole\",\"operator\":\"between\",\"formula1\":\"1\",\"formula2\":\""
            << i + 10 << "\",\"allow_blank\":true,\"show_error\":true},";
    out << "{\"ranges\":[";
    // Entry 12345 is the single cell at column 155, row 123. No cell repeats, as 100 columns are
    // filled before the row moves on.
    for (int i = 0; i < k_one_cell; ++i)
        out << (i ? "," : "") << "[" << 110 + i % 100 << "," << i / 100 << "," << 110 + i % 100
            << "," << i / 100 << "]";
    // The quotes are escaped once for C++ and once for JSON, so the formula that arrives is
    // "a,b,c" with its own quotes, the form of a literal list.
    out << "],\"kind\":\"list\",\"formula1\":\"\\\"a,b,c\\\"\"}],\"tables\":[";
    for (int t = 0; t < k_tables; ++t) {
        int c = 50 + (t % 20) * 3, r = (t / 20) * 10;
        // The range is inclusive: a header row, five data rows and the total row at r + 6. The
        // custom total refers to the table by name, so the two uses of T and t have to match.
        out << (t ? "," : "") << "{\"name\":\"T" << t << "\",\"range\":[" << c << "," << r << ","
            << c + 1 << "," << r + 6
            << "],\"header\":true,\"totals\":true,\"style\":\"TableStyleMedium2\",\"row_stripes\":"
               "true,"
            << "\"autofilter\":true,\"columns\":[{\"name\":\"h0\",\"total_label\":\"Total\"},{"
               "\"name\":\"h1\","
            << "\"total\":\"custom\",\"total_formula\":\"=SUM(T" << t << "[h1])*2\"}]}";
    }
    // The sort range begins at row 1 while the filter begins at row 0, which keeps the header row
    // out of the sort.
    out << "],\"autofilter\":{\"range\":[200,0,205,5000],\"columns\":[{\"col\":200,\"list\":[\"a\","
           "\"b\"]},"
           "{\"col\":201,\"custom\":[[\"greaterThan\",\"5\"],[\"lessThan\",\"50\"]]}],"
           "\"sort\":{\"range\":[200,1,205,5000],\"conditions\":[{\"col\":202,\"descending\":true}]"
           "}},"
           "\"protect\":{\"formatCells\":\"0\",\"algorithmName\":\"SHA-512\",\"hashValue\":"
           "\"b2Z0ZW4=\","
           "\"saltValue\":\"c2FsdA==\",\"spinCount\":\"100000\"}}]}";
}

int write_floor(const char* path) {
    // The workbook owns the sheet and the format; workbook_close at the end writes the file and
    // frees all three.
    lxw_workbook* wb = workbook_new(path);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Records");
    lxw_format* look = workbook_add_format(wb);
    format_set_bold(look);
    format_set_font_color(look, 0xFF0000);
    for (int t = 0; t < k_tables; ++t) {
        int c = 50 + (t % 20) * 3, r = (t / 20) * 10;
        // Empty braces zero the structs, and libxlsxwriter reads zero fields as defaults. c1 gets
        // no total, so the JSON's custom formula has no counterpart here.
        lxw_table_column c0{}, c1{};
        c0.header = const_cast<char*>("h0");
        c0.total_string = const_cast<char*>("Total");
        c1.header = const_cast<char*>("h1");
        // The null entry ends the list; libxlsxwriter takes no column count with it.
        lxw_table_column* cols[] = {&c0, &c1, nullptr};
        std::string name = "T" + std::to_string(t);
        lxw_table_options o{};
        o.name = name.data();
        o.total_row = 1;
        o.style_type = LXW_TABLE_STYLE_TYPE_MEDIUM;
        o.style_type_number = 2;
        o.columns = cols;
        // libxlsxwriter takes row before column, the reverse of the JSON ranges.
        worksheet_add_table(ws, r, c, r + 6, c + 1, &o);
        worksheet_write_string(ws, r, c, "h0", nullptr);
        worksheet_write_string(ws, r, c + 1, "h1", nullptr);
    }
    for (int i = 0; i < k_checks; ++i) {
        lxw_data_validation v{};
        v.validate = LXW_VALIDATION_TYPE_INTEGER_FORMULA;
        v.criteria = LXW_VALIDATION_CRITERIA_BETWEEN;
        std::string hi = std::to_string(i + 10);
        v.minimum_formula = const_cast<char*>("1");
        v.maximum_formula = hi.data();
        // Only the first of the JSON's two ranges is written for each check, and the list
        // validation below covers one cell instead of 100,000.
        worksheet_data_validation_range(ws, i, 100, i, 100, &v);
    }
    lxw_data_validation list{};
    list.validate = LXW_VALIDATION_TYPE_LIST_FORMULA;
    list.value_formula = const_cast<char*>("\"a,b,c\"");
    worksheet_data_validation_range(ws, 0, 110, 0, 110, &list);
    // The filter range has to be set before the column filters, which libxlsxwriter rejects
    // without it.
    worksheet_autofilter(ws, 0, 200, 5000, 205);
    const char* values[] = {"a", "b", nullptr};
    worksheet_filter_list(ws, 200, const_cast<char**>(values));
    lxw_filter_rule lo{LXW_FILTER_CRITERIA_GREATER_THAN, nullptr, 5},
        hi{LXW_FILTER_CRITERIA_LESS_THAN, nullptr, 50};
    worksheet_filter_column2(ws, 201, &lo, &hi, LXW_FILTER_AND);
    for (int i = 0; i < k_rules; ++i) {
        int c = i % 40, r = 2 * i;
        lxw_conditional_format f{};
        // f keeps a bare pointer to this text, so it is declared outside the switch to live until
        // the call at the end of the loop body.
        std::string value = std::to_string(i);
        switch (i % 4) {
            case 0:
                f.type = LXW_CONDITIONAL_TYPE_CELL;
                f.criteria = LXW_CONDITIONAL_CRITERIA_GREATER_THAN;
                f.value_string = value.data();
                f.format = look;
                break;
            case 1:
                f.type = LXW_CONDITIONAL_3_COLOR_SCALE;
                // The minimum and maximum types stay zero, which libxlsxwriter takes as the lowest
                // and highest value, matching the JSON's min and max points.
                f.mid_rule_type = LXW_CONDITIONAL_RULE_TYPE_PERCENTILE;
                f.mid_value_string = const_cast<char*>("50");
                f.min_color = 0xF8696B;
                f.mid_color = 0xFFEB84;
                f.max_color = 0x63BE7B;
                break;
            case 2:
                f.type = LXW_CONDITIONAL_TYPE_TOP;
                f.value = 1 + i % 50;
                break;
            default:
                f.type = LXW_CONDITIONAL_TYPE_ICON_SETS;
                // Only the icon style is passed; the thresholds and strict flags of rule_json are
                // left out.
                f.icon_style = k_icon_types[(i / 4) % 6];
        }
        worksheet_conditional_format_range(ws, r, c, r + 9, c, &f);
    }
    lxw_protection p{};
    // A 1 permits formatting cells, which the file format stores as formatCells="0", the value the
    // JSON carries.
    p.format_cells = 1;
    worksheet_protect(ws, nullptr, &p);
    return workbook_close(wb) == LXW_NO_ERROR ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 means wrong usage or an unknown mode, and 1 means that closing the floor's
    // workbook reported an error.
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_xlsx_export_records json|floor PATH\n");
        return 2;
    }
    std::string mode = argv[1];
    if (mode == "json") {
        write_json(argv[2]);
        return 0;
    }
    if (mode == "floor") return write_floor(argv[2]);
    return 2;
}
