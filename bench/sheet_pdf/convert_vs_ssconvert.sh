#!/bin/sh
# Whole-process time of `quillary-convert BOOK.xls OUT.pdf` for a sheet of
# 10,000 rows x 16 columns, side by side with Gnumeric's ssconvert, the same
# workbook both as make_big_workbook writes it and as an office suite saves
# it again (when soffice is there); page counts of both PDFs after.
#   bench/sheet_pdf/convert_vs_ssconvert.sh [BUILD_DIR] [RUNS]
# BUILD_DIR: a Release build with -DQUILLARY_BENCH=ON (default build/release).
# Needs hyperfine and gnumeric (apt-get install hyperfine gnumeric); soffice
# is optional. On a shared machine compare the user+system times hyperfine
# gives as well as the wall-clock means.
set -eu
build=${1:-build/release}
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/xls/make_big_workbook" "$work/rows10k.xls" 10000
books="$work/rows10k.xls"
if command -v soffice >/dev/null 2>&1; then
  mkdir -p "$work/office"
  soffice --headless --convert-to 'xls:MS Excel 97' --outdir "$work/office" "$work/rows10k.xls" >/dev/null 2>&1 &&
    books="$books $work/office/rows10k.xls"
fi
export QT_QPA_PLATFORM=offscreen
for book in $books; do
  echo "== $book"
  hyperfine -N --warmup 1 --runs "$runs" \
    -n quillary-convert "$build/src/convert/quillary-convert $book $work/q.pdf" \
    -n ssconvert "ssconvert $book $work/g.pdf"
  for pdf in q g; do
    echo "$pdf.pdf: $(pdfinfo "$work/$pdf.pdf" | sed -n 's/^Pages: *//p') pages"
  done
done
