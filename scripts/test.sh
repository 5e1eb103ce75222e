#!/usr/bin/env bash
# Fresh machine to every test: install what is missing, build, then run the
# host and library tests (ctest), the page module tests (node), the page in a
# real browser (chromium) and the real program under Xvfb. The fuzz runs and
# the check against Excel's results run beside them, since the browser and
# Xvfb stages spend much of their time waiting for the page.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/deps.sh" || exit 1
"$root/scripts/build.sh" || exit 1
echo "=== installed and built: $SECONDS s"

status=0
stage() {
  local name=$1 began=$SECONDS; shift
  echo "=== $name"
  if ! "$@"; then
    echo "=== $name: FAILED"
    status=1
  fi
  echo "=== $name: $((SECONDS - began)) s"
}

jobs=$(nproc)
logs=build/test-logs
rm -rf "$logs" && mkdir -p "$logs"

# Readers of outside files get a short coverage-guided fuzz run under
# AddressSanitizer and UndefinedBehaviorSanitizer.
fuzz() {
  [ -f build-fuzz/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQIRO_FUZZ=ON >/dev/null || return 1
  cmake --build build-fuzz --target fuzz_all -j "$jobs" || return 1
  ctest --test-dir build-fuzz -L fuzz --output-on-failure -j "$jobs"
}

# Excel's saved results against ours over the corpus of Excel-saved
# workbooks; the floor file holds the figure a change may not lower.
corpus() {
  node tests/calc/corpus-check.js --quiet \
    --dump build/xlsx_dump --floor tests/calc/floor.json ../shared/corpus/excel-calc
}

# The stages beside the others write to their logs, shown once they end.
beside() {
  local log=$1; shift
  ( stage "$@" ) >"$logs/$log.log" 2>&1
}
( beside fuzz "readers under the fuzzer" fuzz
  beside corpus "calculation against Excel's results" corpus ) &
besides=$!

stage "host and libraries (ctest)" ctest --test-dir build --output-on-failure -j "$jobs"

mapfile -t unit < <(find tests/js -name '*.test.js' | sort)
((${#unit[@]})) && stage "page modules (node)" node --test "${unit[@]}"

mapfile -t browser < <(find tests/browser -name '*.test.js' | sort)
((${#browser[@]})) && stage "page in chromium" node --test --test-concurrency=2 "${browser[@]}"

mapfile -t e2e < <(find tests/e2e -name '*.test.js' | sort)
((${#e2e[@]})) && stage "program under Xvfb" xvfb-run -a -s "-screen 0 1600x1000x24" \
  node --test --test-concurrency=1 "${e2e[@]}"

wait "$besides"
for log in fuzz corpus; do
  cat "$logs/$log.log"
  grep -q '^=== .*: FAILED$' "$logs/$log.log" && status=1
done

exit $status
