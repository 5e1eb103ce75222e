#!/bin/bash
# Excel import to the finished reply (host only), against LibreOffice
# headless and Gnumeric's ssconvert converting the same file to CSV, each as
# a whole process in the same run, for a plain book of mixed cells and a
# styled book (every cell styled, about a thousand formats, set widths).
# Then the seconds of each import stage of both books, and the styles-part
# and shared-strings figures against their floor, and the sheet part reader
# on the styled book's sheet against its floor, and on a sheet of keep
# records (100,000 hyperlinks, 5,000 rules, 10,000 validations, a filter of
# 10,000 values) with the whole package reader. One figure per line.
#
#   bench/xlsx_import/run.sh [BUILD_DIR] [CELLS]   (defaults: build, 1000000)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
cells=${2:-1000000}
dump=$build/xlsx_dump
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_book.py" "$work/plain.xlsx" "$cells"
/usr/bin/python3 "$here/make_styled_book.py" "$work/styled.xlsx" "$cells"
echo "cells: $cells"

# Wall seconds and peak resident MB of one command.
measure() {
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
    read -r secs kb < "$work/time"
    echo "$secs $((kb / 1024))"
}
ratio() { awk "BEGIN{printf \"%.1f\", $1 / ($2 > 0 ? $2 : 0.01)}"; }

for kind in plain styled; do
    book=$work/$kind.xlsx
    echo "$kind book: $(stat -c %s "$book") bytes"
    read -r ours ours_mb < <(measure "$dump" "$book")
    echo "$kind qirosheet import to reply: $ours s, $ours_mb MB"
    "$dump" "$book" | wc -c | sed "s/^/$kind reply bytes: /"
    if command -v soffice >/dev/null; then
        read -r lo lo_mb < <(measure soffice --headless -env:UserInstallation=file://$work/lo \
            --convert-to csv --outdir "$work/lo_out" "$book")
        echo "$kind libreoffice to csv: $lo s, $lo_mb MB"
        echo "$kind ratio libreoffice / qirosheet: $(ratio "$lo" "$ours")"
    fi
    if command -v ssconvert >/dev/null; then
        read -r gn gn_mb < <(measure ssconvert "$book" "$work/gnumeric.csv")
        echo "$kind gnumeric ssconvert to csv: $gn s, $gn_mb MB"
        echo "$kind ratio gnumeric / qirosheet: $(ratio "$gn" "$ours")"
    fi
    "$dump" "$book" --timings | sed "s/^/$kind stage seconds: /"
done

"$build/bench_xlsx_styles"
"$build/bench_xlsx_sheet" "$work/styled.xlsx"
/usr/bin/python3 "$here/make_records_book.py" "$work/records.xlsx"
echo "keep records book:"
"$build/bench_xlsx_sheet" "$work/records.xlsx"
