#pragma once
// Small workbooks made in a test: sheets with their relationships and any
// further parts, written to a temporary file and imported whole; and one
// part's text pumped through a reader as the import delivers its events.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "dribble.h"
#include "reply_records.h"
#include "import_state/part_ops.h"
#include "xlsx_import/import_workbook.h"
#include "zip_maker.h"

namespace qiro::xlsx_import::testing {

using nlohmann::json;

struct small_sheet {
    std::string name;
    std::string data;                                             // inside sheetData
    std::vector<std::pair<std::string, std::string>> relations;  // type suffix, target from the sheet
};

inline const char* rel_base = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A package of the sheets, plus `parts` as they stand.
inline std::string small_book(const std::vector<small_sheet>& sheets,
                              const std::vector<std::pair<std::string, std::string>>& parts) {
    zip::testing::maker m;
    m.add("[Content_Types].xml", R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>)");
    m.add("_rels/.rels", std::string(R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type=")") +
                             rel_base + R"(/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
    std::string book = R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r=")" +
                       std::string(rel_base) + R"("><sheets>)";
    std::string book_rels = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (size_t i = 0; i < sheets.size(); ++i) {
        std::string n = std::to_string(i + 1);
        book += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        book_rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel_base + "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        m.add("xl/worksheets/sheet" + n + ".xml",
              R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" + sheets[i].data +
                  "</sheetData></worksheet>");
        if (sheets[i].relations.empty()) continue;
        std::string rels = R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
        for (size_t k = 0; k < sheets[i].relations.size(); ++k) {
            const auto& [type, target] = sheets[i].relations[k];
            std::string base = type == "/threadedComment" ? "http://schemas.microsoft.com/office/2017/10/relationships" : rel_base;
            rels += "<Relationship Id=\"rId" + std::to_string(k + 1) + "\" Type=\"" + base + type + "\" Target=\"" + target + "\"/>";
        }
        m.add("xl/worksheets/_rels/sheet" + n + ".xml.rels", rels + "</Relationships>");
    }
    m.add("xl/workbook.xml", book + "</sheets></workbook>");
    m.add("xl/_rels/workbook.xml.rels", book_rels + "</Relationships>");
    for (const auto& [name, text] : parts) m.add(name, text);
    return m.build();
}

struct temp_book {
    std::string path;
    explicit temp_book(const std::string& bytes) {
        char dir[] = "/tmp/xlsx_small_bookXXXXXX";
        path = std::string(mkdtemp(dir)) + "/book.xlsx";
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~temp_book() {
        std::remove(path.c_str());
        rmdir(path.substr(0, path.rfind('/')).c_str());
    }
};

// The import's reply to the book, parsed.
inline json import_book(const std::vector<small_sheet>& sheets,
                        const std::vector<std::pair<std::string, std::string>>& parts) {
    temp_book f(small_book(sheets, parts));
    auto text = import_reply(f.path, false);
    if (!text) return json{{"failed", text.sentence()}};
    return reply_records(text.value());
}

// The count of a loss in the reply, 0 when it is not there.
inline int loss_count(const json& reply, const std::string& what) {
    for (const auto& l : reply["lost"])
        if (l["what"] == what) return l["count"];
    return 0;
}

inline std::string loss_detail(const json& reply, const std::string& what) {
    for (const auto& l : reply["lost"])
        if (l["what"] == what) return l["detail"];
    return "";
}

// Every event of `text` to `each`, delivered a few bytes at a time.
template <class F>
bool pump_text(std::string_view text, F each, size_t step = 7) {
    xml::dribble src(text, step);
    return import::pump_part_events(src, {}, [&](const import::part_event& ev) { each(ev); });
}

}  // namespace qiro::xlsx_import::testing
