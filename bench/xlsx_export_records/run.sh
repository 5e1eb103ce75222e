#!/bin/bash
# Excel export of a sheet of tables, validations, a filter, conditional
# formats and protection at the import's caps, against libxlsxwriter alone
# making the same writer calls in the same run (the floor; it writes neither
# the patched parts nor the page's records). Prints one figure per line.
#
#   bench/xlsx_export_records/run.sh [BUILD_DIR]   (default: build)
set -eu
build=${1:-build}
maker=$build/bench_xlsx_export_records
write=$build/xlsx_write
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" json "$work/book.json"
echo "book json bytes: $(stat -c %s "$work/book.json")"

# CPU seconds (user and system), wall seconds and peak resident MB.
measure() {
    /usr/bin/time -f "%U %S %e %M" -o "$work/time" "$@" >/dev/null 2>&1 || echo "failed: $*" >&2
    read -r user sys wall kb < "$work/time"
    echo "$(awk "BEGIN{printf \"%.2f\", $user + $sys}") $wall $((kb / 1024))"
}

read -r ours ours_wall ours_mb < <(measure "$write" "$work/book.json" "$work/ours.xlsx")
echo "qirosheet export of the records: $ours s cpu, $ours_wall s wall, $ours_mb MB"
echo "file bytes: $(stat -c %s "$work/ours.xlsx")"
read -r floor floor_wall floor_mb < <(measure "$maker" floor "$work/floor.xlsx")
echo "libxlsxwriter alone: $floor s cpu, $floor_wall s wall, $floor_mb MB"
echo "ratio qirosheet / libxlsxwriter (cpu): $(awk "BEGIN{printf \"%.2f\", $ours / ($floor > 0 ? $floor : 0.01)}")"
