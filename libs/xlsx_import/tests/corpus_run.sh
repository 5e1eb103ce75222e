#!/bin/bash
# Runs xlsx_dump over every file of the given folders, eight at a time, each
# within 10 s and 2 GB of memory. A file passes with a reply (exit 0) or a
# failure sentence on standard error (exit 1); a signal, a timeout or any
# other exit fails the run.
set -u
dump=$1
shift
export dump
check_one() {
    local f=$1 err rc
    err=$(ulimit -v 2097152; timeout -s KILL 10 "$dump" "$f" 2>&1 >/dev/null)
    rc=$?
    if [ $rc -eq 0 ]; then return 0; fi
    if [ $rc -eq 1 ] && [ -n "$err" ] && [ "$(printf '%s' "$err" | wc -l)" -eq 0 ]; then return 0; fi
    echo "FAIL $f: exit $rc ${err:0:200}"
    return 1
}
export -f check_one
files=$(find "$@" -maxdepth 1 -type f ! -name '*.md' ! -name '*.txt' ! -name 'LICENSE*' | sort)
count=$(printf '%s\n' "$files" | grep -c .)
failed=$(printf '%s\n' "$files" | xargs -d '\n' -P 8 -I{} bash -c 'check_one "$1"' _ {} | tee /dev/stderr | grep -c '^FAIL')
echo "$((count - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
