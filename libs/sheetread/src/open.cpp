// Choosing the reader: by the file's extension, or by trying each kind.

#include "kinds.h"
#include "xls_book.h"

namespace qiro::sheetread {

namespace {

std::string_view file_name(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The kinds read from a zip package, given it open.
result<std::unique_ptr<workbook>> open_package(zip::result<zip::package> pkg, file_format kind,
                                               const read_options& opts) {
    if (!pkg) return error{"", pkg.error().message};
    switch (kind) {
        case file_format::xlsx:
            return detail::open_xlsx(std::move(pkg).value(), opts);
        case file_format::ods:
            return detail::open_ods(std::move(pkg).value(), opts);
        case file_format::xlsb:
            return detail::open_xlsb(std::move(pkg).value(), opts);
        case file_format::xls:
            break;
    }
    return error{"", "xls workbooks cannot be read yet"};
}

}  // namespace

const std::vector<sheet_state>& workbook::sheet_states() const {
    static const std::vector<sheet_state> none;
    return none;
}

result<sheet> workbook::read_sheet(std::string_view name) {
    const auto& names = sheet_names();
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return read_sheet(i);
    }
    return error{"", "the workbook has no sheet named " + std::string(name)};
}

std::optional<file_format> format_for_extension(std::string_view path) {
    std::string_view name = file_name(path);
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string_view ext = name.substr(dot + 1);
    if (ext == "xls" || ext == "xla") return file_format::xls;
    if (ext == "xlsx" || ext == "xlsm" || ext == "xlam") return file_format::xlsx;
    if (ext == "xlsb") return file_format::xlsb;
    if (ext == "ods") return file_format::ods;
    return std::nullopt;
}

result<std::unique_ptr<workbook>> open_workbook_as(const std::string& path, file_format kind,
                                                   const read_options& opts) {
    if (kind == file_format::xls) {
        return detail::open_xls_file(path, opts);
    }
    auto pkg = zip::package::open_file(path);
    if (!pkg && detail::is_encrypted_package(path)) return error{"", detail::password_advice};
    return open_package(std::move(pkg), kind, opts);
}

result<std::unique_ptr<workbook>> open_workbook_bytes(std::span<const uint8_t> bytes,
                                                      file_format kind, std::string where,
                                                      const read_options& opts) {
    if (kind == file_format::xls) return detail::open_xls_bytes(bytes, opts);
    return open_package(zip::package::open_bytes(bytes, std::move(where)), kind, opts);
}

result<std::unique_ptr<workbook>> open_workbook(const std::string& path,
                                                const read_options& opts) {
    if (auto kind = format_for_extension(path)) return open_workbook_as(path, *kind, opts);
    for (file_format kind :
         {file_format::xls, file_format::xlsx, file_format::xlsb, file_format::ods}) {
        auto book = open_workbook_as(path, kind, opts);
        if (book) return book;
    }
    return error{"", cannot_detect};
}

}  // namespace qiro::sheetread
