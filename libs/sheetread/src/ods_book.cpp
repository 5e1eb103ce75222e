// An ods workbook: content.xml is read whole when the file opens (its sheet
// names come only with its tables), and each sheet's cells are kept until the
// workbook closes.

#include "kinds.h"
#include "ods_content.h"
#include "text_util.h"

namespace qiro::sheetread::detail {

namespace {

class ods_workbook : public workbook {
  public:
    explicit ods_workbook(std::vector<ods_table> tables) : tables_(std::move(tables)) {
        for (const ods_table& t : tables_) names_.push_back(t.name);
    }
    file_format format() const override { return file_format::ods; }
    const std::vector<std::string>& sheet_names() const override { return names_; }
    result<sheet> read_sheet(size_t index) override {
        if (index >= tables_.size()) return error{"", "the workbook has no such sheet"};
        return tables_[index].cells;
    }

  private:
    std::vector<ods_table> tables_;
    std::vector<std::string> names_;
};

}  // namespace

result<std::unique_ptr<workbook>> open_ods(zip::package pkg, const read_options& opts) {
    auto content = locate_part(pkg, "content.xml");
    if (!content) return error{"content.xml", "the package holds no content.xml"};
    if (auto manifest = locate_part(pkg, "META-INF/manifest.xml")) {
        auto bytes = read_small_part(pkg, *manifest, opts);
        if (bytes && bytes->find("encryption-data") != std::string::npos) {
            return error{*manifest, "the workbook is password protected"};
        }
    }
    auto reader = pkg.open_part(*pkg.find(*content), zip::part_size_limit(opts.limits, *content));
    if (!reader) return error{*content, *content + " cannot be read: " + reader.error().message};
    xml::tokenizer tok(**reader, xml::options{65536, 64u << 20, 10000, 64u << 10});
    auto tables = read_ods_content(tok, *content, opts.max_cells);
    if (!tables) return tables.error();
    return std::unique_ptr<workbook>(std::make_unique<ods_workbook>(std::move(tables).value()));
}

}  // namespace qiro::sheetread::detail
