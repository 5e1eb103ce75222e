// package_managed and about_info: the update gate and the About page's facts.
#include "desktop/updates.h"

#include <glib.h>
#include <sys/stat.h>

#include <cstdlib>

#include "desktop/desktop_commands.h"
#include "lib/build_facts.h"
#include "lib/config.h"
#include "lifecycle/document_identity.h"

namespace host {

namespace {

// stat follows links, so a dangling link counts as absent, while a directory counts as present.
bool there(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

bool package_managed_by(const std::optional<std::string>& variable, const std::string& share_marker,
                        const std::string& etc_marker) {
    // The variable can only answer yes. Any other value, such as "0", falls through to the
    // markers, so it cannot switch management off when a marker is there. The UTF-8 test comes
    // first, so trim_white sees only valid text.
    if (variable && g_utf8_validate(variable->data(), gssize(variable->size()), nullptr) &&
        trim_white(*variable) == "1")
        return true;
    return there(share_marker) || there(etc_marker);
}

Answer package_managed(Call&) {
    // An unset variable gives null, which must not reach std::string's constructor.
    const char* v = std::getenv(kPackageManagedVariable);
    return Answer::value(Json(package_managed_by(v ? std::optional<std::string>(v) : std::nullopt,
                                                 kPackageMarkerShare, kPackageMarkerEtc)));
}

Answer about_info(Call& call) {
    const BuildFacts& f = build_facts();
    Json r = Json::object();
    r["app"] = "QiroSheet";
    // The version comes from build_config, while suiteVersion and the build fields come from
    // build_facts.
    r["version"] = build_config({}).version;
    r["suiteVersion"] = f.suite_version;
    r["release"] = f.release;
    r["build"] = f.build;
    r["commit"] = f.commit;
    r["commitDate"] = f.commit_date;
    r["modified"] = f.modified;
    r["gitState"] = f.git_state;
    r["built"] = f.built;
    r["target"] = f.target;
    r["profile"] = f.profile;
    r["webkitgtk"] = call.app().shell_version();
    return Answer::value(r);
}

}  // namespace host
