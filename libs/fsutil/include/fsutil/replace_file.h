#pragma once
// Replacing a file so that a reader, a crash or a full disk never leaves half
// of it: the new bytes go to a temporary file beside the target, which is
// flushed to the disk and then renamed over the target. Workbooks, exports,
// recovery copies and result files all go through here.
//
// The temporary file is created only when no file of its name exists and
// never through a symlink, readable and writable by its owner alone (never
// more than the target allows), and locked while it is written. A target
// that is a symlink is written through to the file it names, unless the
// link lies in a folder others can write and neither the user nor the
// folder's owner made it (the kernel's rule for links in shared folders, for
// any folder others can write: a link planted there by another user would
// otherwise aim the write at a file of the user's); a target that
// exists keeps its permission bits and its mark of the web, a new one gets
// `new_mode` less the umask. Before writing, the temporaries of this target
// that a save killed on the way left behind (their process gone, their lock
// free) are removed. On any failure the temporary file is removed and the
// target is as it was. Every failure also carries the system's reason alone.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fsutil/result.h"

namespace qiro::fsutil {

// Whether users other than its owner may write into a folder (its group or
// everyone).
bool open_to_others(const struct stat& folder);
// Whether `follower` may follow `link`, which lies in `folder`: always in a
// folder only its owner writes, else only a link of the follower's own or of
// the folder's owner.
bool link_may_be_followed(const struct stat& link, const struct stat& folder, uid_t follower);
// `path` with its links followed, the last one possibly dangling; relative
// links count from their folder. A link another user made in a folder
// others can write fails it ("cannot write " + path + ": " + reason).
result<std::string> follow_links(const std::string& path);

// The process-wide counter of temporary names: each call takes the next value,
// from 0. Every writer through a temporary file shares it.
uint64_t next_temporary_counter();

// "<file name>.<pid>-<counter>.tmp" for the file name of a target; a long
// file name is shortened (on a character boundary) to keep within NAME_MAX.
std::string temporary_name(std::string_view file_name, uint64_t counter);

// Removes the files of `folder` named as temporaries of `target_name`
// whose process no longer runs and whose lock nobody holds, when they are
// the caller's own plain files; another running save's are left alone.
void remove_leftover_temporaries(const std::string& folder, std::string_view target_name);

struct replace_options {
    bool make_folders = false;  // create the target's missing parent folders first
    unsigned new_mode = 0666;   // for a target that does not exist yet (less the umask)
    // The program's own files (settings, recovery copies): this mode whatever
    // the file at the path had, and not less the umask.
    bool own_mode = false;
};

class file_replacement {
  public:
    // Creates the temporary file. Failures, with `path` as given:
    //   the system's reason (folders could not be made),
    //   path + " is not a file path",
    //   "cannot write " + path + ": " + reason,
    //   "cannot write " + path + ": no free temporary name" (after 100 names).
    static result<file_replacement> begin(const std::string& path, replace_options opts = {});
    // The same with a fixed name for the temporary file in the target's
    // folder, tried once: a file of that name already there fails it
    // ("cannot write " + path + ": " + reason).
    static result<file_replacement> begin(const std::string& path, replace_options opts,
                                          std::string_view temporary_name);

    file_replacement(file_replacement&& other) noexcept;
    file_replacement& operator=(file_replacement&& other) noexcept;
    file_replacement(const file_replacement&) = delete;
    file_replacement& operator=(const file_replacement&) = delete;
    // Removes the temporary file unless commit() succeeded.
    ~file_replacement();

    // The temporary file, open for writing.
    int fd() const { return fd_; }
    const std::string& temporary_path() const { return temporary_; }
    // The file that will be replaced: the path with its symlinks followed.
    const std::string& target() const { return target_; }

    // Writes all of `bytes` at the current position; the failure's message is
    // the system's reason alone.
    status write(std::string_view bytes);

    // Flushes ("could not flush " + path + ": " + reason), takes over the
    // target's mode and mark of the web, renames over the target
    // ("cannot write " + path + ": " + reason) and flushes the folder.
    status commit();
    // Removes the temporary file now.
    void abandon();

  private:
    file_replacement() = default;
    std::string path_;  // as given, for messages
    std::string target_;
    std::string temporary_;
    std::string folder_;
    int fd_ = -1;
    bool had_target_ = false;
    unsigned target_mode_ = 0;
};

// The whole of `bytes` in place of `path`, through a file_replacement.
status replace_file(const std::string& path, std::string_view bytes, replace_options opts = {});

}  // namespace qiro::fsutil
