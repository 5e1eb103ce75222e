#!/bin/bash
# Excel export of a large book from its JSON text to the file, against two
# peers in the same run: libxlsxwriter alone writing the same cells and
# formats (the floor), and Gnumeric's ssconvert turning the same values from
# CSV into xlsx; and the same export with every cell naming one of 50 named
# cell styles against the same cells without them. Prints one figure per
# line.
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

# CPU seconds (user and system, steadier than wall time on a shared
# machine), wall seconds and peak resident MB of one command.
measure() {
    /usr/bin/time -f "%U %S %e %M" -o "$work/time" "$@" >/dev/null 2>&1 || echo "failed: $*" >&2
    read -r user sys wall kb < "$work/time"
    echo "$(awk "BEGIN{printf \"%.2f\", $user + $sys}") $wall $((kb / 1024))"
}

read -r ours ours_wall ours_mb < <(measure "$write" "$work/book.json" "$work/ours.xlsx")
echo "qirosheet export json to xlsx: $ours s cpu, $ours_wall s wall, $ours_mb MB"
echo "file bytes: $(stat -c %s "$work/ours.xlsx")"
read -r floor floor_wall floor_mb < <(measure "$maker" floor "$work/floor.xlsx" "$cells")
echo "libxlsxwriter alone: $floor s cpu, $floor_wall s wall, $floor_mb MB"
echo "ratio qirosheet / libxlsxwriter (cpu): $(awk "BEGIN{printf \"%.2f\", $ours / ($floor > 0 ? $floor : 0.01)}")"
if command -v ssconvert >/dev/null; then
    read -r gn gn_wall gn_mb < <(measure ssconvert "$work/book.csv" "$work/gnumeric.xlsx")
    echo "gnumeric ssconvert csv to xlsx: $gn s cpu, $gn_wall s wall, $gn_mb MB"
    echo "ratio gnumeric / qirosheet (cpu): $(awk "BEGIN{printf \"%.2f\", $gn / ($ours > 0 ? $ours : 0.01)}")"
fi

# Named cell styles: every cell names one of 50, against the same cells and
# looks without them.
"$maker" named "$work/named.json" "$cells"
"$maker" unnamed "$work/unnamed.json" "$cells"
read -r named named_wall named_mb < <(measure "$write" "$work/named.json" "$work/named.xlsx")
echo "export with 50 named styles on every cell: $named s cpu, $named_wall s wall, $named_mb MB"
read -r unnamed unnamed_wall unnamed_mb < <(measure "$write" "$work/unnamed.json" "$work/unnamed.xlsx")
echo "the same without named styles: $unnamed s cpu, $unnamed_wall s wall, $unnamed_mb MB"
echo "ratio named / without (cpu): $(awk "BEGIN{printf \"%.2f\", $named / ($unnamed > 0 ? $unnamed : 0.01)}")"
