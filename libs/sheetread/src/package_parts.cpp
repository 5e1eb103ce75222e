// Package helpers shared by the xlsx, xlsb and ods readers.

#include "kinds.h"
#include "text_util.h"
#include "xml/attributes.h"
#include "xml/tokenizer.h"

namespace qiro::sheetread::detail {

std::optional<std::string> locate_part(const zip::package& pkg, std::string_view name) {
    if (auto k = pkg.part_key(name)) return k;
    auto fold = [](char c) { return c == '\\' ? '/' : (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    for (const zip::entry& e : pkg.entries()) {
        std::string_view n = e.name;
        while (!n.empty() && (n.front() == '/' || n.front() == '\\')) n.remove_prefix(1);
        if (n.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < n.size() && same; ++i) same = fold(n[i]) == fold(name[i]);
        if (same) return e.name;
    }
    return std::nullopt;
}

result<std::string> read_small_part(const zip::package& pkg, std::string_view name,
                                    const read_options& opts) {
    auto key = locate_part(pkg, name);
    auto r = zip::read_part_capped(pkg, key ? std::string_view(*key) : name, opts.limits);
    if (!r) return error{std::string(name), r.error().message};
    return std::move(r).value();
}

std::string resolve_target(std::string_view owner, std::string_view target) {
    std::vector<std::string_view> segs;
    auto push_path = [&](std::string_view p) {
        size_t start = 0;
        while (start <= p.size()) {
            size_t slash = p.find('/', start);
            if (slash == std::string_view::npos) slash = p.size();
            std::string_view seg = p.substr(start, slash - start);
            if (seg == "..") {
                if (!segs.empty()) segs.pop_back();
            } else if (!seg.empty() && seg != ".") {
                segs.push_back(seg);
            }
            start = slash + 1;
        }
    };
    if (target.empty() || target.front() != '/') {
        size_t slash = owner.rfind('/');
        if (slash != std::string_view::npos) push_path(owner.substr(0, slash));
    }
    push_path(target);
    std::string out;
    for (auto s : segs) {
        if (!out.empty()) out.push_back('/');
        out.append(s);
    }
    return out;
}

std::vector<relationship> read_relationships(const zip::package& pkg, std::string_view part,
                                             const read_options& opts) {
    std::string path;
    size_t slash = part.rfind('/');
    if (slash == std::string_view::npos) {
        path = "_rels/" + std::string(part) + ".rels";
    } else {
        path = std::string(part.substr(0, slash + 1)) + "_rels/" +
               std::string(part.substr(slash + 1)) + ".rels";
    }
    std::vector<relationship> out;
    if (!locate_part(pkg, path)) return out;
    auto bytes = read_small_part(pkg, path, opts);
    if (!bytes) return out;
    xml::tokenizer tok(*bytes);
    xml::event ev;
    while (tok.next(ev) && ev.kind != xml::kind::end) {
        if ((ev.kind != xml::kind::start_tag && ev.kind != xml::kind::empty_tag) ||
            xml::local_name(ev.name) != "Relationship") {
            continue;
        }
        auto mode = xml::attr_value(ev.body, "TargetMode");
        if (mode && *mode == "External") continue;
        auto id = xml::attr_value(ev.body, "Id");
        auto type = xml::attr_value(ev.body, "Type");
        auto target = xml::attr_value(ev.body, "Target");
        if (!id || !target) continue;
        out.push_back({*id, type.value_or(""), resolve_target(part, *target)});
    }
    return out;
}

bool type_is(std::string_view type, std::string_view last) {
    return type.size() > last.size() && type.substr(type.size() - last.size()) == last &&
           type[type.size() - last.size() - 1] == '/';
}

bool holds_cells(std::string_view type) {
    return !type_is(type, "chartsheet") && !type_is(type, "dialogsheet") &&
           !type_is(type, "xlMacrosheet") && !type_is(type, "xlIntlMacrosheet");
}

std::string workbook_part(const zip::package& pkg, std::string_view fallback, const read_options& opts) {
    for (const relationship& r : read_relationships(pkg, "", opts))
        if (type_is(r.type, "officeDocument"))
            if (auto k = locate_part(pkg, r.target)) return *k;
    if (auto k = locate_part(pkg, fallback)) return *k;
    return {};
}

}  // namespace qiro::sheetread::detail
