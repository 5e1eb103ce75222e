// Sheet protection: the sheetProtection tag as a map of its action flags
// and password verifiers, carried as written and never computed here. A
// verifier of a form the file format does not allow drops every verifier;
// the sheet stays protected with its flags.

#include "xlsx_import/sheet_records.h"
#include "xlsx_package/attributes.h"
#include "xlsx_package/typed_attributes.h"

namespace qiro::xlsx_import {

namespace {

using xlsx::attr_value;

constexpr std::string_view action_flags[] = {
    "objects", "scenarios", "formatCells", "formatColumns", "formatRows", "insertColumns", "insertRows",
    "insertHyperlinks", "deleteColumns", "deleteRows", "selectLockedCells", "sort", "autoFilter", "pivotTables",
    "selectUnlockedCells"};
constexpr std::string_view verifiers[] = {"password", "algorithmName", "hashValue", "saltValue", "spinCount"};

constexpr size_t most_verifier_bytes = 400;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Length a multiple of 4, at most two '=' at the end, and no bits set in
// the last character that the padding says are not there.
bool is_base64(std::string_view t) {
    if (t.size() % 4 != 0) return false;
    size_t pad = 0;
    while (pad < t.size() && t[t.size() - 1 - pad] == '=') ++pad;
    if (pad > 2) return false;
    std::string_view data = t.substr(0, t.size() - pad);
    for (char c : data)
        if (base64_value(c) < 0) return false;
    if (pad == 0) return true;
    if (data.empty()) return false;
    int last = base64_value(data.back());
    return pad == 1 ? (last & 0x3) == 0 : (last & 0xF) == 0;
}

bool verifier_ok(std::string_view name, std::string_view v) {
    if (v.size() > most_verifier_bytes) return false;
    if (name == "password") {
        if (v.size() % 2 != 0) return false;
        for (char c : v)
            if (!is_hex(c)) return false;
        return true;
    }
    if (name == "algorithmName") {
        for (char c : v)
            if (!is_alnum(c) && c != '-') return false;
        return true;
    }
    if (name == "spinCount") {
        if (v.size() > 9) return false;
        for (char c : v)
            if (c < '0' || c > '9') return false;
        return true;
    }
    return is_base64(v);
}

}  // namespace

protection_read sheet_protection_reader(std::string_view attrs) {
    protection_read out;
    auto sheet = attr_value(attrs, "sheet");
    bool on = sheet && xlsx::is_true_text(*sheet);
    if (!on && !xlsx::any_attr_present(attrs, {"password", "algorithmName", "hashValue", "saltValue", "spinCount"}))
        return out;
    exchange::text_map map;
    for (auto name : action_flags) {
        auto v = attr_value(attrs, name);
        if (!v) continue;
        if (xlsx::is_true_text(*v)) map[std::string(name)] = "1";
        else if (xlsx::is_false_text(*v)) map[std::string(name)] = "0";
    }
    bool given = false, refused = false;
    for (auto name : verifiers) {
        auto v = attr_value(attrs, name);
        if (!v || v->empty()) continue;
        given = true;
        if (verifier_ok(name, *v)) map[std::string(name)] = std::move(*v);
        else refused = true;
    }
    if (given && refused) {
        for (auto name : verifiers) map.erase(std::string(name));
        out.passwords_dropped = true;
    }
    out.map = std::move(map);
    return out;
}

}  // namespace qiro::xlsx_import
