#pragma once
// The import reply parsed, with each sheet's cell columns turned back into
// one record per cell ({c, r, src} and, where set, value, pending, array,
// array_ref, link, style), so a test can name a cell's fields.

#include <string>

#include <nlohmann/json.hpp>

#include "exchange/json_text.h"
#include "exchange/reply.h"

namespace qiro::xlsx_import::testing {

inline nlohmann::json reply_records(const std::string& text) {
    nlohmann::json reply = nlohmann::json::parse(text);
    auto raw = exchange::json_text::parse(text);
    if (!raw || !raw->member("sheets")) return reply;
    auto sheets = raw->member("sheets")->elements();
    for (std::size_t k = 0; k < sheets.size() && k < reply["sheets"].size(); ++k) {
        auto cols = sheets[k].member("cells");
        auto cells = exchange::read_reply_cells(cols ? cols->text() : "");
        nlohmann::json records = nlohmann::json::array();
        if (cells)
            for (const auto& c : *cells) records.push_back(nlohmann::json::parse(exchange::write_json(c)));
        reply["sheets"][k]["cells"] = records;
    }
    return reply;
}

}  // namespace qiro::xlsx_import::testing
