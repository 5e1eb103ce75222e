#pragma once
// The import reply parsed, with each sheet's cell columns turned back into
// one record per cell ({c, r, src} and, where set, value, pending, array,
// array_ref, link, style), so a test can name a cell's fields.

#include <string>

#include <nlohmann/json.hpp>

namespace qiro::xlsx_import::testing {

inline nlohmann::json cell_records(const nlohmann::json& cols) {
    using nlohmann::json;
    json out = json::array();
    if (!cols.is_object()) return out;
    const json& rows = cols["rows"];
    for (size_t k = 0; k + 1 < rows.size(); k += 2)
        for (int n = rows[k + 1].get<int>(); n > 0; --n) out.push_back({{"c", 0}, {"r", rows[k]}, {"src", ""}});
    for (size_t i = 0; i < out.size(); ++i) {
        out[i]["c"] = cols["c"][i];
        out[i]["src"] = cols["src"][i];
        if (i < cols["style"].size() && cols["style"][i].get<int>() > 0)
            out[i]["style"] = cols["styles"][cols["style"][i].get<int>() - 1];
    }
    for (size_t k = 0; k < cols["value_at"].size(); ++k) out[cols["value_at"][k].get<size_t>()]["value"] = cols["value"][k];
    for (size_t k = 0; k < cols["flag_at"].size(); ++k) {
        json& c = out[cols["flag_at"][k].get<size_t>()];
        int f = cols["flag"][k];
        if (f & 1) c["pending"] = true;
        if (f & 2) c["array"] = true;
        if (f & 4) c["link"] = true;
    }
    for (size_t k = 0; k < cols["array_at"].size(); ++k) out[cols["array_at"][k].get<size_t>()]["array_ref"] = cols["array_ref"][k];
    return out;
}

inline nlohmann::json reply_records(const std::string& text) {
    nlohmann::json reply = nlohmann::json::parse(text);
    for (auto& s : reply["sheets"]) s["cells"] = cell_records(s["cells"]);
    return reply;
}

}  // namespace qiro::xlsx_import::testing
