/*
 * Answers what a format is called, which family handles it and which conversions exist, with names
 * and families held in one constant table indexed by the format's ordinal. Lookups from text go
 * the other way and scan the formats until an id or extension matches. A path is cut down to its
 * last extension before that scan. check_route turns a pair of formats into a family or a refusal.
 */
#include "job_protocol/format.h"

#include <base/ascii.h>

#include <array>

namespace job_protocol {

namespace {
struct FormatRow {
    std::string_view id;
    std::optional<Family> family;
    std::array<std::string_view, 2> extensions;
    std::size_t extension_count;
};

// Rows must stand in the order of Format, since they are found by ordinal alone: a swapped pair
// would compile and give wrong ids and families. With one extension the second slot stays empty,
// and extension_count keeps it out of the lookups.
constexpr std::array<FormatRow, kFormatCount> kRows{{
    {"docq", Family::vadoredo, {"docq"}, 1},
    {"docx", Family::vadoredo, {"docx"}, 1},
    {"wbkq", Family::qirosheet, {"wbkq"}, 1},
    {"xlsx", Family::qirosheet, {"xlsx", "xlsm"}, 2},
    {"csv", Family::qirosheet, {"csv", "tsv"}, 2},
    {"dekq", Family::viridade, {"dekq"}, 1},
    {"lyoq", Family::viridade, {"lyoq"}, 1},
    {"pptx", Family::viridade, {"pptx"}, 1},
    {"pdf", std::nullopt, {"pdf"}, 1},
}};

constexpr Format kAll[] = {Format::docq, Format::docx, Format::wbkq, Format::xlsx, Format::csv,
                           Format::dekq, Format::lyoq, Format::pptx, Format::pdf};

// The formats each target may be made from, rows by target.
bool route_exists(Format from, Format to) {
    using F = Format;
    // Without a default case, compilers that check enum switches can report a format added without
    // a row here.
    switch (to) {
        case F::docq:
            return from == F::docx;
        case F::docx:
            return from == F::docq;
        case F::wbkq:
            return from == F::xlsx || from == F::csv;
        case F::xlsx:
            return from == F::wbkq || from == F::csv;
        case F::csv:
            return from == F::wbkq || from == F::xlsx;
        case F::dekq:
            return from == F::pptx;
        case F::lyoq:
            return from == F::pptx;
        case F::pptx:
            return from == F::dekq || from == F::lyoq;
        case F::pdf:
            return from != F::pdf;
    }
    return false;
}
}  // namespace

std::string_view format_id(Format f) { return kRows[ordinal(f)].id; }

std::optional<Format> format_from_id(std::string_view id) {
    for (Format f : kAll)
        if (kRows[ordinal(f)].id == id) return f;
    return std::nullopt;
}

std::span<const std::string_view> format_extensions(Format f) {
    // Must stay a reference: the span points into the static table, while a copied row would be
    // gone on return.
    const auto& row = kRows[ordinal(f)];
    return {row.extensions.data(), row.extension_count};
}

std::optional<Family> format_family(Format f) { return kRows[ordinal(f)].family; }

std::optional<Format> format_from_extension(std::string_view text) {
    while (!text.empty() && text.front() == '.') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::string lower = qiro::lower_ascii(text);
    for (Format f : kAll)
        for (std::string_view e : format_extensions(f))
            if (e == lower) return f;
    return std::nullopt;
}

std::optional<Format> format_of_path(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // "..", "." and a name whose only dot leads carry no extension.
    if (name == "..") return std::nullopt;
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    // "a/report.v2.XLSM/" loses its slash, becomes "report.v2.XLSM", then "XLSM", and gives xlsx;
    // "report." leaves an empty extension and gives none.
    return format_from_extension(name.substr(dot + 1));
}

// The order of the checks picks the code: pdf to pdf is refused as "pdf-import", not as
// "same-format". Refusing pdf first also means the source has a family by the last line, as pdf is
// the one row without one. The source decides the family, so csv to pdf gives qirosheet.
std::variant<Family, RouteRefusal> check_route(Format from, Format to) {
    if (from == Format::pdf)
        return RouteRefusal{"a PDF cannot be converted yet: PDF import comes after 0.8",
                            "pdf-import"};
    if (from == to)
        return RouteRefusal{"the input and the output are both " + std::string(format_id(from)) +
                                "; there is nothing to convert",
                            "same-format"};
    if (!route_exists(from, to))
        return RouteRefusal{
            std::string(format_id(from)) + " cannot be converted to " + std::string(format_id(to)),
            "no-route"};
    return *format_family(from);
}

}  // namespace job_protocol
