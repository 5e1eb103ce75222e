#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR): the targets named on the
# command line, or else everything the tests need. Benchmarks are built only
# when named (cmake --build build --target bench_watch) or with -DQIRO_BENCH=ON.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${BUILD_DIR:-build}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo}
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
