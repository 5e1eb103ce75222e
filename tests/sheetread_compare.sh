#!/bin/sh
# Compares the spreadsheet reader's values with LibreOffice's over whole
# folders of outside workbooks (default: the readers and excel-calc corpora).
# Usage: tests/sheetread_compare.sh [-b BUILD_DIR] [FOLDER...]
# Needs soffice and a build holding sheetread_compare. Prints one line per
# file and a total; formula cells and dates are passed over (see lo_compare.h).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
if [ "${1:-}" = "-b" ]; then build=$2; shift 2; fi
[ $# -gt 0 ] || set -- "$root/../shared/corpus/readers" "$root/../shared/corpus/excel-calc"
tool="$build/sheetread_compare"
[ -x "$tool" ] || { echo "no $tool: build the target sheetread_compare first" >&2; exit 2; }
command -v soffice >/dev/null || { echo "soffice is not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
list="$work/files"
find "$@" -type f \( -name '*.xlsx' -o -name '*.xlsm' -o -name '*.ods' \) | sort > "$list"
echo "$(wc -l < "$list") files; converting with LibreOffice..." >&2
# One soffice run per file, each into its own folder: stems repeat across kinds
# (issues.ods, issues.xlsx), and a file that stops LibreOffice stops only itself.
i=0
while read -r f; do
  i=$((i + 1)); mkdir -p "$work/$i"; echo "$i $f" >> "$work/map"
  timeout -k 10 120 soffice --headless "-env:UserInstallation=file://$work/profile" \
    --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,false,false,false,false,-1' \
    --outdir "$work/$i" "$f" >/dev/null 2>&1 || echo "LibreOffice failed on $f" >&2
done < "$list"
same=0; diff=0
while read -r n f; do
  if "$tool" "$work/$n" "$f" > "$work/$n/out"; then same=$((same + 1)); else diff=$((diff + 1)); fi
  cat "$work/$n/out"
done < "$work/map"
echo "files the same: $same, with differences: $diff"
