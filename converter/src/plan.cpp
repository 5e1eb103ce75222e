/*
 * Works out, before any application starts, which conversions to run, where each writes its
 * output, and which inputs are refused. A single conversion is checked by its two names alone. A
 * batch is looked up on disk: folders are walked into a list of files, and each file passes
 * through one shared Batch, which settles its type, route and output path in turn. Refusals are
 * collected beside the items so the rest of the batch goes on, while a folder that cannot be read
 * stops the planning altogether.
 */
#include "plan.h"

#include <dirent.h>
#include <job_protocol/text.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

namespace converter {

using job_protocol::check_route;
using job_protocol::format_id;
using job_protocol::format_of_path;
using job_protocol::RouteRefusal;
using job_protocol::utf8_text;

namespace {

// The last component of a path.
std::string_view last_component(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The folder part of a path: "" when it has none.
std::string_view folder_part(std::string_view path) {
    auto slash = path.rfind('/');
    // The slash stays on, so "a/b.docx" gives "a/" and a new name can be appended directly.
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// The name without its extension; a name whose only "." leads keeps it.
std::string_view stem_of(std::string_view name) {
    auto dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

// An empty name leaves the folder with its closing slash, so "docs" gives "docs/"; plan_file
// relies on this when it strips the root.
std::string join(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    if (folder.back() == '/') return std::string(folder) + std::string(name);
    return std::string(folder) + "/" + std::string(name);
}

// State shared by every level of one walk. The list belongs to the caller, so files found before a
// stop remain in it.
struct Walk {
    std::vector<std::string>& files;
    bool recursive;
    // Device and inode of every folder from the root down to the current one.
    std::vector<std::pair<dev_t, ino_t>> path;
};

std::optional<std::string> walk(Walk& w, const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return "cannot read the folder " + utf8_text(folder) + ": " + std::strerror(errno);
    struct stat own {};
    ::fstat(::dirfd(dir), &own);
    // Device and inode identify the folder however it was reached, so a link to it is recognised
    // under another name.
    w.path.emplace_back(own.st_dev, own.st_ino);
    std::vector<std::string> names;
    // readdir answers null both at the end and on an error, and only errno tells them apart. It is
    // cleared first and saved before closedir can change it.
    errno = 0;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        // This also drops "." and "..", which would otherwise be taken for entries to walk.
        if (name.starts_with('.') || name.starts_with("~$")) continue;
        names.emplace_back(name);
    }
    int read_error = errno;
    ::closedir(dir);
    if (read_error != 0)
        return "cannot read the folder " + utf8_text(folder) + ": " + std::strerror(read_error);
    std::sort(names.begin(), names.end());  // byte order: upper case first

    // The folder is already closed here, so a deep tree does not hold one open descriptor per
    // level.
    for (const auto& name : names) {
        std::string entry = join(folder, name);
        struct stat st {};
        // A dangling link, or a file removed since the listing, is passed over without a refusal.
        if (::stat(entry.c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode)) {
            w.files.push_back(std::move(entry));
        } else if (S_ISDIR(st.st_mode) && w.recursive) {
            // Only folders above this one count, so a folder reached through two sibling links is
            // walked twice, once under each name.
            bool on_path = std::find(w.path.begin(), w.path.end(),
                                     std::pair{st.st_dev, st.st_ino}) != w.path.end();
            if (on_path) continue;  // a link back up: walked once already
            if (auto stop = walk(w, entry)) return stop;
        }
    }
    // Popped only on success; after a stop every level returns at once and the path is not read
    // again.
    w.path.pop_back();
    return std::nullopt;
}

// Outputs compared as paths, component by component.
struct PathLess {
    // The comparison is on the text alone: "out//a.pdf" equals "out/a.pdf", but "./a.pdf" and
    // "a.pdf" differ.
    bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const {
        return a.compare(b) < 0;
    }
};

// The target and output folder are fixed for the run; the set of claimed outputs spans all
// arguments, so clashes between them are found too.
struct Batch {
    Format to;
    const std::optional<std::string>& out_dir;
    std::set<std::filesystem::path, PathLess> outputs;
    Plan plan;

    // `root` is the argument a found file was found under; none for a named file.
    void plan_file(const std::string& file, const std::string* root) {
        // A file the user named gets a refusal when it cannot be converted; one met in a folder
        // walk is left out silently, since folders hold other things.
        auto from = format_of_path(file);
        if (!from) {
            if (!root)
                plan.refusals.push_back({file, "not a file type qirooffice reads", "unknown-type"});
            return;
        }
        auto route = check_route(*from, to);
        if (auto* refusal = std::get_if<RouteRefusal>(&route)) {
            if (!root) plan.refusals.push_back({file, refusal->message, refusal->code});
            return;
        }
        std::string name =
            std::string(stem_of(last_component(file))) + "." + std::string(format_id(to));
        std::string output;
        if (!out_dir) {
            output = std::string(folder_part(file)) + name;
        } else {
            std::string sub;
            if (root) {
                // Keeps the tree below the root. With root "docs", file "docs/a/b.docx" and output
                // folder "out", the parent is "docs/a/", the base "docs/", the rest "a/", and a
                // PDF goes to "out/a/b.pdf". A named file has no root and lands directly in "out".
                std::string_view parent = folder_part(file);
                std::string base = join(*root, "");
                if (parent.starts_with(base)) sub = std::string(parent.substr(base.size()));
            }
            output = join(join(*out_dir, sub), name);
        }
        // The first file to claim an output keeps it. With output folder "out", "x/r.docx" and
        // "y/r.docx" both come to "out/r.pdf" as PDFs, so the second is refused.
        if (!outputs.insert(std::filesystem::path(output)).second) {
            plan.refusals.push_back(
                {file, utf8_text(output) + " is already the output of another file in this run",
                 "same-output"});
            return;
        }
        plan.items.push_back(
            {file, output, out_dir.has_value(), std::get<Family>(route), *from, to});
    }
};

}  // namespace

std::optional<std::string> walk_folder(const std::string& folder, bool recursive,
                                       std::vector<std::string>& files) {
    Walk w{files, recursive, {}};
    return walk(w, folder);
}

// The first check to fail decides the message: input type, output type, then the route between
// them. The disk is not consulted, so a missing input still yields an item.
std::variant<PlanItem, PlanStop> plan_single(const std::string& in, const std::string& out) {
    auto from = format_of_path(in);
    if (!from)
        return PlanStop{utf8_text(in) +
                        " is not a file type qirooffice reads (docx, docq, xlsx, wbkq, csv, "
                        "pptx, dekq, lyoq)"};
    auto to = format_of_path(out);
    if (!to)
        return PlanStop{utf8_text(out) +
                        " does not end in a type qirooffice writes (docx, docq, xlsx, wbkq, "
                        "csv, pptx, dekq, lyoq, pdf)"};
    auto route = check_route(*from, *to);
    if (auto* refusal = std::get_if<RouteRefusal>(&route)) return PlanStop{refusal->message};
    return PlanItem{in, out, false, std::get<Family>(route), *from, *to};
}

std::variant<Plan, PlanStop> plan_inputs(const std::vector<std::string>& paths, Format to,
                                         const std::optional<std::string>& out_dir,
                                         bool recursive) {
    Batch batch{to, out_dir, {}, {}};
    for (const auto& arg : paths) {
        struct stat st {};
        bool there = ::stat(arg.c_str(), &st) == 0;
        // stat follows links, so a link to a folder given as an argument is walked like the folder
        // itself.
        if (there && S_ISDIR(st.st_mode)) {
            std::vector<std::string> found;
            if (auto stop = walk_folder(arg, recursive, found)) return PlanStop{*stop};
            for (const auto& file : found) batch.plan_file(file, &arg);
        } else if (there && S_ISREG(st.st_mode)) {
            batch.plan_file(arg, nullptr);
        } else {
            // Reached when stat fails, and also for a path that is neither a folder nor a regular
            // file, such as a device.
            batch.plan.refusals.push_back({arg, "there is no such file or folder", "missing"});
        }
    }
    // A member of a local is not moved on return by itself; without the move the whole plan would
    // be copied.
    return std::move(batch.plan);
}

}  // namespace converter
