#!/bin/sh
# Whole-process time and peak memory of `quillary-convert BOOK.xlsx OUT.csv`
# for a sheet of 65,536 rows x 16 columns (1,048,576 cells: numbers, and
# every fourth column a text, so a shared string), written by an office
# suite from a generated CSV, side by side with Gnumeric's ssconvert in the
# same run.
#   bench/xlsx/convert_vs_ssconvert.sh [BUILD_DIR] [RUNS] [WORK_DIR]
# BUILD_DIR: a Release build (default build/release). WORK_DIR keeps the
# workbook between runs (default: a temporary folder). Needs soffice,
# gnumeric (ssconvert) and GNU time (/usr/bin/time). On a shared machine
# compare the user+system times as well as the wall-clock ones.
set -eu
build=${1:-build/release}
runs=${2:-3}
work=${3:-}
if [ -z "$work" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
if [ ! -f "$work/big.xlsx" ]; then
  awk 'BEGIN { srand(1); for (r = 0; r < 65536; r++) { line = "";
         for (c = 0; c < 16; c++) {
           v = c % 4 == 0 ? "text " (r * 4 + c / 4) : sprintf("%.3f", rand() * 1000);
           line = line (c ? "," : "") v }
         print line } }' >"$work/big.csv"
  soffice -env:UserInstallation="file:///tmp/lo-$(id -un)-bench-xlsx" --headless \
    --convert-to xlsx --outdir "$work" "$work/big.csv" >/dev/null 2>&1
fi
export QT_QPA_PLATFORM=offscreen
measure() {
  /usr/bin/time -f '%U %S %e %M' -o "$work/time" "$@" >/dev/null 2>&1 || echo "failed: $*"
  awk -v what="$(basename "$1")" '{ printf "%-20s cpu %.2f s  wall %.2f s  peak %.0f MB\n", what, $1 + $2, $3, $4 / 1024 }' \
    "$work/time"
}
echo "$(ls -l "$work/big.xlsx" | awk '{ print $5 }') bytes: $work/big.xlsx"
i=0
while [ "$i" -lt "$runs" ]; do
  measure "$build/src/convert/quillary-convert" "$work/big.xlsx" "$work/q.csv"
  i=$((i + 1))
done
measure ssconvert "$work/big.xlsx" "$work/g.csv"
echo "rows: quillary $(wc -l <"$work/q.csv"), ssconvert $(wc -l <"$work/g.csv")"
