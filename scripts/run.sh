#!/usr/bin/env bash
# Fresh machine to running program: install what is missing, build the two
# programs (not the tests), start.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" qirosheet qirooffice
exec "$root/${BUILD_DIR:-build}/qirosheet" "$@"
