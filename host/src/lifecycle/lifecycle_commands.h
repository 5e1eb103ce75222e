#pragma once
// Document lifecycle: file dialogs, the launch document, the own format and Excel files, and plain text files. Every command that touches a file tests Allowed first.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/call.h"

namespace host {

// "{path} was not chosen in a file dialog, so it cannot be read or written"
std::string not_chosen(const std::string& path);

// The largest file read_text reads.
inline constexpr std::uint64_t kReadTextLimit = 64u << 20;

// The document the program was started with, from its arguments after the
// program itself: the path to open, the failure to show, or neither.
struct LaunchChoice {
    std::optional<std::string> path;
    std::optional<std::string> failure;
};
LaunchChoice launch_choice(const std::vector<std::string>& args,
                           const std::function<bool(const std::string&)>& is_regular_file);
// The arguments this process was started with, without the program.
std::vector<std::string> program_arguments();

// Recent-list titles: an own-format workbook's manifest title when not blank,
// else its file name, else the path; an Excel workbook's file stem, else the
// path.
std::string own_title(const Json& manifest, const std::string& path);
std::string excel_title(const std::string& path);

void pick_file(Call call, Reply reply);
void pick_save(Call call, Reply reply);
Answer launch_document(Call& call);
Answer choose_recent(Call& call);
Answer read_text(Call& call);
Answer write_text(Call& call);
Answer copy_web_mark(Call& call);
void open_document(Call call, Reply reply);
Answer save_document(Call& call);
Answer export_xlsx(Call& call);

// The current UTC time as "%Y-%m-%dT%H:%M:%SZ".
std::string utc_now_text();
Answer now_iso(Call& call);

}  // namespace host
