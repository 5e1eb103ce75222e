#!/bin/bash
# Imports bounded by what they make: seconds and peak MB of xlsx_dump on the
# amplified workbooks (long texts in many cells) and on an ordinary
# 1,000,000-cell xlsx, for this build and, when given, an earlier build of
# the same program measured in the same run. Each runs under a 2 GB address
# space limit; an import ended by a signal prints "signal".
#
#   bench/xlsx_import/amplified.sh [BUILD_DIR] [EARLIER_BUILD_DIR]
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
builds=("${1:-build}")
[ $# -ge 2 ] && builds+=("$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for kind in xlsx ods xls; do
    python3 "$root/tests/fixtures/amplified/make_amplified.py" "$kind" "$work/long.$kind"
done
python3 "$here/make_book.py" "$work/plain.xlsx" 1000000
for f in long.xlsx long.ods long.xls plain.xlsx; do
    for b in "${builds[@]}"; do
        (ulimit -v 2097152; /usr/bin/time -f "%e %M %x" -o "$work/time" "$b/xlsx_dump" "$work/$f" \
            >/dev/null 2>"$work/err")
        read -r secs kb rc < <(tail -1 "$work/time")
        how="exit $rc"
        grep -q "terminated by signal" "$work/time" && how="signal"
        echo "$f $b: $secs s, $((kb / 1024)) MB, $how"
    done
done
