// An ods workbook: content.xml is read whole when the file opens (its sheet
// names come only with its tables), and each sheet's cells are kept until the
// workbook closes.

#include "kinds.h"
#include "ods_content.h"
#include "text_util.h"
#include "xml/text.h"

namespace qiro::sheetread::detail {

namespace {

class ods_workbook : public workbook {
  public:
    // An index is taken from names_.size() before the push, so it is the position of the table
    // being added. If two tables share the active name, the later one wins.
    ods_workbook(std::vector<ods_table> tables, const std::string& active) : tables_(std::move(tables)) {
        for (const ods_table& t : tables_) {
            if (t.name == active && !active.empty()) active_ = names_.size();
            names_.push_back(t.name);
            states_.push_back(t.hidden ? sheet_state::hidden : sheet_state::shown);
        }
    }
    file_format format() const override { return file_format::ods; }
    const std::vector<std::string>& sheet_names() const override { return names_; }
    const std::vector<sheet_state>& sheet_states() const override { return states_; }
    std::optional<size_t> active_sheet() const override { return active_; }
    result<sheet> read_sheet(size_t index) override {
        if (index >= tables_.size()) return error{"", "the workbook has no such sheet"};
        // Returns a copy, so the same sheet can be read again. A table that failed while the file
        // was opened gives its stored error here, and the other sheets stay readable.
        return tables_[index].cells;
    }

  private:
    std::vector<ods_table> tables_;
    std::vector<std::string> names_;
    std::vector<sheet_state> states_;
    std::optional<size_t> active_;
};

// The table settings.xml names as open ("ActiveTable"), or "" when it names none.
std::string active_table(const zip::package& pkg, const read_options& opts) {
    auto part = locate_part(pkg, "settings.xml");
    if (!part) return "";
    auto bytes = read_small_part(pkg, *part, opts);
    if (!bytes) return "";
    const std::string& t = *bytes;
    size_t at = t.find("config:name=\"ActiveTable\"");
    if (at == std::string::npos) return "";
    size_t open = t.find('>', at);
    // A missing '>' is carried over into close, so one test below covers both. For
    // ...config:name="ActiveTable" config:type="string">Sheet2</... the text between is "Sheet2".
    size_t close = open == std::string::npos ? open : t.find('<', open);
    if (close == std::string::npos) return "";
    return xml::unescape_xml(std::string_view(t).substr(open + 1, close - open - 1));
}

}  // namespace

result<std::unique_ptr<workbook>> open_ods(zip::package pkg, const read_options& opts) {
    auto content = locate_part(pkg, "content.xml");
    if (!content) return error{"content.xml", "the package holds no content.xml"};
    // Looked at before the content, because encrypted content would otherwise be reported as
    // damaged XML. A manifest that is absent or can't be read doesn't stop the opening.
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
    // Reached when no table could be started; a fault inside one table is kept in that table
    // instead.
    if (!tables) return tables.error();
    return std::unique_ptr<workbook>(std::make_unique<ods_workbook>(std::move(tables).value(), active_table(pkg, opts)));
}

}  // namespace qiro::sheetread::detail
