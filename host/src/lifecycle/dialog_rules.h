#pragma once
// What the file dialogs decide without a display: the starting folder, the
// remembered folder, the filter patterns, the proposed name and the
// extension a saved file gets.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The label of the one filter when the page gives none.
inline constexpr const char* kDefaultDialogLabel = "QiroSheet workbook";

// The folder of the last document this run chose, opened or saved; in memory
// only.
struct FolderMemory {
    std::mutex mu;
    std::optional<std::string> folder;
};
FolderMemory& last_folder();

// Stores the parent folder of `path`; a path without one changes nothing.
void remember_last_folder(FolderMemory& memory, std::string_view path);
void remember_last_folder(std::string_view path);
std::optional<std::string> remembered_folder(FolderMemory& memory);

// The first candidate that is an existing directory.
std::optional<std::string> choose_dialog_folder(const std::optional<std::string>& remembered,
                                                const std::optional<std::string>& documents,
                                                const std::optional<std::string>& home);

// The folder a dialog starts in: remembered, then Documents, then home.
std::optional<std::string> starting_folder();

// A glob that matches names ending in "." and `extension` in any letter case
// ("*.[xX][lL][sS][xX]").
std::string extension_pattern(std::string_view extension);

// The proposed file name as the dialog may show it: a separator or a control
// character would name another folder or nothing, so each becomes "_".
std::string proposed_name(std::string_view suggested);

// The chosen save path with the extension rule applied: kept when its file
// name's extension is one of `extensions` in any ASCII letter case (or none
// are offered), else with "." and the first extension appended.
std::string save_path_for(const std::string& chosen, const std::vector<std::string>& extensions);

}  // namespace host
