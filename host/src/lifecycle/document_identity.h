#pragma once
// Who writes a document: the application text and, unless the person turned
// names off, the name of the person saving. The switch lives in the suite's
// prefs.json, shared by all its applications; the account's name comes from
// the settings map.
#include <nlohmann/json.hpp>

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

// Split at every Unicode white space and control character (0 to 31, 127 to
// 159), joined with single blanks, at most 255 characters; none when nothing
// is left. Bytes that are not UTF-8 become U+FFFD.
std::optional<std::string> clean_name(std::string_view text);

// Unicode white space removed at both ends.
std::string_view trim_white(std::string_view text);

inline constexpr const char* kNoPrefsFolder = "QiroOffice has no state directory for its preferences";

// prefs.json in the suite's state folder; none without one.
std::optional<std::string> prefs_path();

// Whether names go into documents: only a stored false turns them off.
bool read_name_in_documents_at(const std::string& prefs);
bool read_name_in_documents();

// Sets nameInDocuments, keeping every other member; the failure's sentence.
std::optional<std::string> write_name_in_documents_at(const std::string& prefs, bool on);
std::optional<std::string> write_name_in_documents(bool on);

// The signed-in account's name as the settings map holds it.
std::optional<std::string> account_display_name(const nlohmann::json& settings);

// account_display_name of this application's settings file; none when the
// file is missing.
std::optional<std::string> account_name_from_settings();

// The computer's full name for this login, and the login name from USER,
// LOGNAME or USERNAME; none when there is none.
std::optional<std::string> display_user_name();
std::optional<std::string> login_name();

// The author a save records: none when off; else the account's name, else
// the full name, else the login name, each through clean_name.
std::optional<std::string> author_name(bool on, const std::optional<std::string>& account,
                                       const std::optional<std::string>& display,
                                       const std::optional<std::string>& login);
std::optional<std::string> author_name(bool on, const std::optional<std::string>& account);

DocumentIdentity document_identity(std::string_view product);

}  // namespace host
