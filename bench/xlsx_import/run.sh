#!/bin/bash
# Excel import to the finished reply (host only), against LibreOffice
# headless and Gnumeric's ssconvert converting the same file to CSV, each as
# a whole process in the same run. Prints one figure per line.
#
#   bench/xlsx_import/run.sh [BUILD_DIR] [CELLS]   (defaults: build, 1000000)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
cells=${2:-1000000}
dump=$build/xlsx_dump
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
book=$work/book.xlsx
python3 "$here/make_book.py" "$book" "$cells"
echo "cells: $cells"
echo "file bytes: $(stat -c %s "$book")"

# Wall seconds and peak resident MB of one command.
measure() {
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
    read -r secs kb < "$work/time"
    echo "$secs $((kb / 1024))"
}

read -r ours ours_mb < <(measure "$dump" "$book")
echo "qirosheet import to reply: $ours s, $ours_mb MB"
"$dump" "$book" | wc -c | sed 's/^/reply bytes: /'

if command -v soffice >/dev/null; then
    read -r lo lo_mb < <(measure soffice --headless -env:UserInstallation=file://$work/lo \
        --convert-to csv --outdir "$work/lo_out" "$book")
    echo "libreoffice to csv: $lo s, $lo_mb MB"
    echo "ratio libreoffice / qirosheet: $(awk "BEGIN{printf \"%.1f\", $lo / ($ours > 0 ? $ours : 0.01)}")"
fi
if command -v ssconvert >/dev/null; then
    read -r gn gn_mb < <(measure ssconvert "$book" "$work/gnumeric.csv")
    echo "gnumeric ssconvert to csv: $gn s, $gn_mb MB"
    echo "ratio gnumeric / qirosheet: $(awk "BEGIN{printf \"%.1f\", $gn / ($ours > 0 ? $ours : 0.01)}")"
fi
