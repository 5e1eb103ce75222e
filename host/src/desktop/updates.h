#pragma once
// Whether the system's package manager updates this copy: such a copy never
// asks an update server.
#include <optional>
#include <string>

namespace host {

inline constexpr const char* kPackageManagedVariable = "QIROOFFICE_PACKAGE_MANAGED";
inline constexpr const char* kPackageMarkerShare = "/usr/share/qirooffice/package-managed";
inline constexpr const char* kPackageMarkerEtc = "/etc/qirooffice/package-managed";

// The variable's value (none: unset) trimmed equal to "1", else either
// marker there; text that is not UTF-8, or a marker that cannot be looked
// at, counts as not managed.
bool package_managed_by(const std::optional<std::string>& variable, const std::string& share_marker,
                        const std::string& etc_marker);

}  // namespace host
