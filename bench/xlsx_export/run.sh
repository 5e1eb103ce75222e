#!/bin/bash
# Excel export of a large book from its JSON text to the file, against two
# peers in the same run: libxlsxwriter alone writing the same cells and
# formats (the floor), and Gnumeric's ssconvert turning the same values from
# CSV into xlsx. Prints one figure per line.
#
#   bench/xlsx_export/run.sh [BUILD_DIR] [CELLS]   (defaults: build, 1000000)
set -eu
build=${1:-build}
cells=${2:-1000000}
maker=$build/bench_xlsx_export
write=$build/xlsx_write
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$maker" json "$work/book.json" "$cells"
"$maker" csv "$work/book.csv" "$cells"
echo "cells: $cells"
echo "book json bytes: $(stat -c %s "$work/book.json")"

# Wall seconds and peak resident MB of one command.
measure() {
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || echo "failed: $*" >&2
    read -r secs kb < "$work/time"
    echo "$secs $((kb / 1024))"
}

read -r ours ours_mb < <(measure "$write" "$work/book.json" "$work/ours.xlsx")
echo "qirosheet export json to xlsx: $ours s, $ours_mb MB"
echo "file bytes: $(stat -c %s "$work/ours.xlsx")"
read -r floor floor_mb < <(measure "$maker" floor "$work/floor.xlsx" "$cells")
echo "libxlsxwriter alone: $floor s, $floor_mb MB"
echo "ratio qirosheet / libxlsxwriter: $(awk "BEGIN{printf \"%.2f\", $ours / ($floor > 0 ? $floor : 0.01)}")"
if command -v ssconvert >/dev/null; then
    read -r gn gn_mb < <(measure ssconvert "$work/book.csv" "$work/gnumeric.xlsx")
    echo "gnumeric ssconvert csv to xlsx: $gn s, $gn_mb MB"
    echo "ratio gnumeric / qirosheet: $(awk "BEGIN{printf \"%.2f\", $gn / ($ours > 0 ? $ours : 0.01)}")"
fi
