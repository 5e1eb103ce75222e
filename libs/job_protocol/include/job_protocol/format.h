#pragma once
// The nine formats of conversion jobs, the application family that reads
// each, and the table of conversions the converter offers.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace job_protocol {

// In their order; the ordinal is used wherever formats are compared.
enum class Format : std::uint8_t { docq, docx, wbkq, xlsx, csv, dekq, lyoq, pptx, pdf };
inline constexpr std::size_t kFormatCount = 9;

// The suite applications, numbered as the converter looks them up.
enum class Family : std::uint8_t { vadoredo = 0, qirosheet = 1, viridade = 2 };
inline constexpr std::size_t kFamilyCount = 3;

inline constexpr std::size_t ordinal(Format f) { return static_cast<std::size_t>(f); }
inline constexpr std::size_t ordinal(Family f) { return static_cast<std::size_t>(f); }

// The format's id: its name in JSON, in messages and as the extension of
// every output the converter names.
std::string_view format_id(Format f);
// Exactly one of the nine lower-case ids.
std::optional<Format> format_from_id(std::string_view id);
// The extensions that mean the format, lower case, the id first.
std::span<const std::string_view> format_extensions(Format f);
// None for pdf, which is written only.
std::optional<Family> format_family(Format f);

// Leading "." dropped, ASCII letters lower-cased, then one of the extensions.
std::optional<Format> format_from_extension(std::string_view text);
// The extension of the last component of a path (after its last "."; a name
// whose only "." leads has none), then format_from_extension.
std::optional<Format> format_of_path(std::string_view path);

struct RouteRefusal {
    std::string message;
    std::string code;  // "pdf-import", "same-format", "no-route"
};
// The family that converts `from` into `to`, or why there is no such route.
std::variant<Family, RouteRefusal> check_route(Format from, Format to);

}  // namespace job_protocol
