#pragma once
// Who writes a document: the application text and, unless the person turned
// names off, the name of the person saving.
#include <optional>
#include <string>
#include <string_view>

namespace host {

struct DocumentIdentity {
    std::string application;            // "QiroOffice Sheet 0.8.0"
    std::optional<std::string> author;  // none when names are off or there is none
};

// "QiroOffice " + the product name without a leading "Qiro" + " " + version.
std::string application_text(std::string_view product, std::string_view version);

// White space and control characters collapsed to single blanks, at most 255
// characters; none when nothing is left.
std::optional<std::string> clean_name(std::string_view text);

DocumentIdentity document_identity(std::string_view product);

}  // namespace host
