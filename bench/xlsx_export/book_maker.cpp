// The export benchmark's book, made three ways from one generator:
//   bench_xlsx_export json BOOK.json CELLS   the book record the page sends
//   bench_xlsx_export csv  BOOK.csv  CELLS   its values, for ssconvert
//   bench_xlsx_export floor OUT.xlsx CELLS   libxlsxwriter alone writing the
//                                            same cells and formats
//   bench_xlsx_export named BOOK.json CELLS  the same cells, each naming one
//                                            of 50 named styles
//   bench_xlsx_export unnamed BOOK.json CELLS the same cells and looks
//                                            without the named styles
// Ten columns a row: numbers (some needing 17 digits), texts, dates, formulas
// with numeric and with text results, 20 styles, widths, and a merge every
// 100 rows beside the data.

#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int k_cols = 10;
constexpr int k_styles = 20;

struct cell {
    std::string src;
    std::string value_json;  // as the page sends it
    std::string csv;
    double number = 0;
    bool is_number = false, is_formula = false, text_result = false, date = false;
    int style = -1;
};

uint64_t rng = 88172645463325252ull;
uint64_t next() {
    rng ^= rng << 13;
    rng ^= rng >> 7;
    rng ^= rng << 17;
    return rng;
}

std::string shortest(double v) {
    char buf[32];
    for (int p = 15; p <= 17; ++p) {
        std::snprintf(buf, sizeof buf, "%.*g", p, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}


cell make_cell(uint64_t r, int c) {
    cell out;
    uint64_t x = next();
    std::string row = std::to_string(r + 1);
    switch (c) {
        case 0: case 5: case 8: {
            // A third of them need all 17 digits.
            double v = x % 3 == 0 ? (x % 100000) / 7.0 : (x % 1000000) / 100.0;
            out.src = shortest(v);
            out.value_json = out.src;
            out.csv = out.src;
            out.number = v;
            out.is_number = true;
            break;
        }
        case 1: case 6: case 9:
            out.src = "item " + std::to_string(x % 5000);
            out.csv = out.src;
            break;
        case 2: {
            double d = 43569 + static_cast<double>(x % 20000);
            out.src = std::to_string(static_cast<long>(d));
            out.value_json = out.src;
            out.csv = out.src;
            out.number = d;
            out.is_number = out.date = true;
            break;
        }
        case 3: {
            double v = static_cast<double>(x % 1000) * 2;
            out.src = "=D" + row + "*0+" + std::to_string(static_cast<long>(v));
            out.value_json = std::to_string(static_cast<long>(v));
            out.csv = out.value_json;
            out.number = v;
            out.is_formula = true;
            break;
        }
        case 4: {
            out.src = "=B" + row + "&\"x\"";
            out.csv = "t" + std::to_string(x % 900) + "x";
            out.value_json = "\"" + out.csv + "\"";
            out.is_formula = out.text_result = true;
            break;
        }
        default: {
            double v = static_cast<double>(x % 100000);
            out.src = std::to_string(static_cast<long>(v));
            out.value_json = out.src;
            out.csv = out.src;
            out.number = v;
            out.is_number = true;
        }
    }
    if (c == 2) out.style = 0;  // the date look
    else if (x % 4 == 0) out.style = 1 + static_cast<int>((x >> 8) % (k_styles - 1));
    return out;
}

std::string style_json(int s) {
    if (s == 0) return R"({"fmt":"date"})";
    static const char* fills[] = {"#FFEB9C", "#C6EFCE", "#FFC7CE", "#DDEBF7"};
    std::string out = "{\"b\":" + std::string(s % 2 ? "true" : "false");
    out += ",\"fill\":\"" + std::string(fills[s % 4]) + "\"";
    if (s % 3 == 0) out += ",\"fmt\":\"number\",\"dp\":" + std::to_string(s % 4);
    if (s % 5 == 0) out += ",\"i\":true";
    return out + "}";
}

void style_format(lxw_format* f, int s) {
    static const lxw_color_t fills[] = {0xFFEB9C, 0xC6EFCE, 0xFFC7CE, 0xDDEBF7};
    if (s == 0) return format_set_num_format(f, "yyyy-mm-dd");
    if (s % 2) format_set_bold(f);
    format_set_bg_color(f, fills[s % 4]);
    if (s % 3 == 0) {
        std::string code = "#,##0";
        if (s % 4) code += "." + std::string(s % 4, '0');
        format_set_num_format(f, code.c_str());
    }
    if (s % 5 == 0) format_set_italic(f);
}

int write_json(const char* path, uint64_t cells) {
    std::ofstream out(path, std::ios::binary);
    out << "{\"sheets\":[{\"name\":\"Data\",\"cells\":[";
    bool first = true;
    uint64_t rows = cells / k_cols;
    for (uint64_t r = 0; r < rows; ++r)
        for (int c = 0; c < k_cols; ++c) {
            cell x = make_cell(r, c);
            out << (first ? "" : ",") << "{\"c\":" << c << ",\"r\":" << r << ",\"src\":\"";
            for (char ch : x.src) {
                if (ch == '"') out << "\\\"";
                else out << ch;
            }
            out << "\"";
            if (!x.value_json.empty()) out << ",\"value\":" << x.value_json;
            if (x.style >= 0) out << ",\"style\":" << style_json(x.style);
            out << "}";
            first = false;
        }
    out << "],\"widths\":{";
    for (int c = 0; c < k_cols; ++c) out << (c ? "," : "") << "\"" << c << "\":" << 70 + 5 * c;
    out << "},\"merges\":[";
    for (uint64_t r = 0; r < rows; r += 100) out << (r ? "," : "") << "[11," << r << ",12," << r << "]";
    out << "]}]}";
    return out ? 0 : 1;
}

constexpr int k_named = 50;

// Every cell names one of the named styles and carries a look of its own.
int write_named_json(const char* path, uint64_t cells, bool named) {
    std::ofstream out(path, std::ios::binary);
    out << "{\"sheets\":[{\"name\":\"Data\",\"cells\":[";
    uint64_t rows = cells / k_cols;
    bool first = true;
    for (uint64_t r = 0; r < rows; ++r)
        for (int c = 0; c < k_cols; ++c) {
            cell x = make_cell(r, c);
            int s = static_cast<int>((r * k_cols + c) % k_named);
            out << (first ? "" : ",") << "{\"c\":" << c << ",\"r\":" << r << ",\"src\":\"";
            for (char ch : x.src) {
                if (ch == '"') out << "\\\"";
                else out << ch;
            }
            out << "\"";
            if (!x.value_json.empty()) out << ",\"value\":" << x.value_json;
            std::string look = style_json(s % k_styles);
            if (named) look = "{\"cs\":\"Style " + std::to_string(s) + "\"," + look.substr(1);
            out << ",\"style\":" << look << "}";
            first = false;
        }
    out << "]}]";
    if (named) {
        out << ",\"calc\":{\"styles\":[";
        for (int s = 0; s < k_named; ++s)
            out << (s ? "," : "") << "{\"name\":\"Style " << s << "\",\"look\":" << style_json(s % k_styles) << "}";
        out << "]}";
    }
    out << "}";
    return out ? 0 : 1;
}

int write_csv(const char* path, uint64_t cells) {
    std::ofstream out(path, std::ios::binary);
    uint64_t rows = cells / k_cols;
    for (uint64_t r = 0; r < rows; ++r) {
        for (int c = 0; c < k_cols; ++c) out << (c ? "," : "") << make_cell(r, c).csv;
        out << "\n";
    }
    return out ? 0 : 1;
}

int write_floor(const char* path, uint64_t cells) {
    lxw_workbook* wb = workbook_new(path);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Data");
    std::vector<lxw_format*> formats;
    for (int s = 0; s < k_styles; ++s) {
        formats.push_back(workbook_add_format(wb));
        style_format(formats.back(), s);
    }
    for (int c = 0; c < k_cols; ++c) worksheet_set_column_pixels(ws, c, c, 70 + 5 * c, nullptr);
    uint64_t rows = cells / k_cols;
    for (uint64_t r = 0; r < rows; r += 100) worksheet_merge_range(ws, r, 11, r, 12, "", nullptr);
    for (uint64_t r = 0; r < rows; ++r)
        for (int c = 0; c < k_cols; ++c) {
            cell x = make_cell(r, c);
            lxw_format* f = x.style >= 0 ? formats[x.style] : nullptr;
            if (x.is_formula && x.text_result)
                worksheet_write_formula_str(ws, r, c, x.src.c_str() + 1, f, x.csv.c_str());
            else if (x.is_formula)
                worksheet_write_formula_num(ws, r, c, x.src.c_str() + 1, f, x.number);
            else if (x.is_number)
                worksheet_write_number(ws, r, c, x.number, f);
            else
                worksheet_write_string(ws, r, c, x.src.c_str(), f);
        }
    return workbook_close(wb) == LXW_NO_ERROR ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_xlsx_export json|csv|floor|named|unnamed PATH CELLS\n");
        return 2;
    }
    std::string mode = argv[1];
    uint64_t cells = std::strtoull(argv[3], nullptr, 10);
    if (mode == "json") return write_json(argv[2], cells);
    if (mode == "csv") return write_csv(argv[2], cells);
    if (mode == "floor") return write_floor(argv[2], cells);
    if (mode == "named") return write_named_json(argv[2], cells, true);
    if (mode == "unnamed") return write_named_json(argv[2], cells, false);
    return 2;
}
