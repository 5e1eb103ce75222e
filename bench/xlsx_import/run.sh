#!/bin/bash
# Excel import to the finished reply (host only), against LibreOffice
# headless and Gnumeric's ssconvert converting the same file to CSV, each as
# a whole process in the same run, for a plain book of mixed cells and a
# styled book (every cell styled, about a thousand formats, set widths).
# Then the second each import stage of both books begins at, the styles-part
# and shared-strings figures against their floor, and the sheet part reader
# on the styled book's sheet against its floor, and on a sheet of keep
# records (100,000 hyperlinks, 5,000 rules, 10,000 validations, a filter of
# 10,000 values) with the whole package reader. One figure per line.
# Each whole-process figure is the best of ROUNDS runs, the programs taking
# turns, so a busy machine weighs on all of them alike; with an earlier
# build, its import is measured in the same turns.
#
#   bench/xlsx_import/run.sh [BUILD_DIR] [CELLS] [EARLIER_BUILD_DIR]
#   (defaults: build, 1000000; ROUNDS from the environment, default 3)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
cells=${2:-1000000}
earlier=${3:-}
rounds=${ROUNDS:-3}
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
# Keeps the faster of a best so far ("" for none) and a new "secs mb".
best() { if [ -z "$1" ] || awk "BEGIN{exit !($2 < ${1%% *})}"; then echo "$2 $3"; else echo "$1"; fi; }

for kind in plain styled; do
    book=$work/$kind.xlsx
    echo "$kind book: $(stat -c %s "$book") bytes"
    ours="" before="" lo="" gn=""
    for ((round = 0; round < rounds; ++round)); do
        ours=$(best "$ours" $(measure "$dump" "$book"))
        [ -n "$earlier" ] && before=$(best "$before" $(measure "$earlier/xlsx_dump" "$book"))
        command -v soffice >/dev/null &&
            lo=$(best "$lo" $(measure soffice --headless -env:UserInstallation=file://$work/lo \
                --convert-to csv --outdir "$work/lo_out" "$book"))
        command -v ssconvert >/dev/null && gn=$(best "$gn" $(measure ssconvert "$book" "$work/gnumeric.csv"))
    done
    read -r ours_s ours_mb <<< "$ours"
    echo "$kind qirosheet import to reply: $ours_s s, $ours_mb MB (best of $rounds)"
    "$dump" "$book" | wc -c | sed "s/^/$kind reply bytes: /"
    if [ -n "$before" ]; then
        read -r b_s b_mb <<< "$before"
        echo "$kind earlier build import to reply: $b_s s, $b_mb MB"
        echo "$kind ratio earlier build / qirosheet: $(ratio "$b_s" "$ours_s")"
    fi
    if [ -n "$lo" ]; then
        read -r lo_s lo_mb <<< "$lo"
        echo "$kind libreoffice to csv: $lo_s s, $lo_mb MB"
        echo "$kind ratio libreoffice / qirosheet: $(ratio "$lo_s" "$ours_s")"
        [ -n "$before" ] && echo "$kind ratio libreoffice / earlier build: $(ratio "$lo_s" "$b_s")"
    fi
    if [ -n "$gn" ]; then
        read -r gn_s gn_mb <<< "$gn"
        echo "$kind gnumeric ssconvert to csv: $gn_s s, $gn_mb MB"
        echo "$kind ratio gnumeric / qirosheet: $(ratio "$gn_s" "$ours_s")"
        [ -n "$before" ] && echo "$kind ratio gnumeric / earlier build: $(ratio "$gn_s" "$b_s")"
    fi
    "$dump" "$book" --timings | sed "s/^/$kind stage begins at (s): /"
done

"$build/bench_xlsx_styles"
"$build/bench_xlsx_sheet" "$work/styled.xlsx"
/usr/bin/python3 "$here/make_records_book.py" "$work/records.xlsx"
echo "keep records book:"
"$build/bench_xlsx_sheet" "$work/records.xlsx"
