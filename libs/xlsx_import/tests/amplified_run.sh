#!/bin/bash
# Workbooks whose few long texts stand in many cells (an xlsx's shared
# strings, an ods's repeated cells, an xls's SST), made by the fixture
# script: each import ends within 512 MB with the reply-size
# sentence, never a signal; a long shared formula within 1 GB. A workbook whose reply fits but whose memory
# does not ends with the out-of-memory sentence.
#   amplified_run.sh XLSX_DUMP FIXTURE_SCRIPT
set -u
dump=$1
make=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
# expect FILE LIMIT_KB SENTENCE_START
expect() {
    local f=$1 kb=$2 want=$3 err rc
    err=$(ulimit -v "$kb"; timeout -s KILL 300 "$dump" "$f" 2>&1 >/dev/null)
    rc=$?
    if [ $rc -eq 1 ] && [[ "$err" == "$want"* ]]; then
        passed=$((passed + 1))
    else
        echo "FAIL $(basename "$f"): exit $rc ${err:0:200}"
        failed=$((failed + 1))
    fi
}
too_large="this workbook is too large for the window to open: reading it gives about"
for kind in xlsx ods xls; do
    python3 "$make" "$kind" "$work/long.$kind"
    expect "$work/long.$kind" 524288 "$too_large"
done
# One shared string of ten million letters in a bold run, in 400 styled
# cells: each cell's text and style are counted as they are made.
python3 "$make" one-string "$work/one.xlsx"
expect "$work/one.xlsx" 2097152 "$too_large"
# A shared formula written once is a text for every cell of its range: the
# sheet stops at its formula budget and the import has nothing to show.
python3 "$make" formulas "$work/formulas.xlsx"
expect "$work/formulas.xlsx" 1048576 "$work/formulas.xlsx has no sheets that could be read"
python3 "$make" xlsx "$work/fits.xlsx" 3000
expect "$work/fits.xlsx" 81920 "this workbook is too large for the window to open: there was not enough memory for"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
