#!/usr/bin/env bash
# Prints one line per output that quillary-convert makes from every file of a
# corpus folder: workbooks to csv, html and pdf (first sheet), documents and
# pictures to pdf. A line is "SOURCE -> EXT STATUS SHA256", where the hash is
# of the output file, or of the error message when the conversion failed
# (status 1). Two runs over the same files, before and after a change that
# should not change any output, must print the same lines:
#
#   scripts/output-hashes.sh build/release/src/convert/quillary-convert ../shared/corpus > after.txt
#   diff before.txt after.txt
#
# A PDF holds its creation time and a random file identifier (in the
# document information, the XMP metadata and the trailer's /ID). They are
# overwritten with fixed bytes of the same length before hashing, so the rest
# of the file, its cross-reference offsets included, is compared byte for
# byte. Qt's hash tables are seeded at random in each process, which changes
# the order of a PDF's objects from one run to the next: QT_HASH_SEED=0 fixes
# it. Fonts matter too (a font installed between two runs changes column
# widths and pages): compare runs made on the same machine state. JOBS
# conversions run at once (default 2).
set -euo pipefail

converter=$(realpath "${1:?usage: output-hashes.sh CONVERTER CORPUS_DIR}")
corpus=$(realpath "${2:?usage: output-hashes.sh CONVERTER CORPUS_DIR}")
jobs=${JOBS:-2}
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work
export QT_HASH_SEED=0
trap 'rm -rf "$work"' EXIT

# One conversion: SOURCE EXT. Runs in a subshell of xargs.
convert_one() {
  local source=$1 ext=$2 work=$3 converter=$4 corpus=$5
  local name=${source#"$corpus"/}
  local out="$work/$(echo "$name" | tr '/' '_').$ext"
  local status=0
  local message
  message=$(QT_QPA_PLATFORM=offscreen timeout 300 "$converter" "$source" "$out" 2>&1 >/dev/null) || status=$?
  local hash
  if [ "$status" = 0 ]; then
    if [ "$ext" = pdf ]; then
      hash=$(perl -0777 -pe '
        s{(/CreationDate \(D:)([^)]*)}{$1 . ("0" x length $2)}ge;
        s{(<xmp:(?:CreateDate|ModifyDate|MetadataDate)>)([^<]*)}{$1 . ("0" x length $2)}ge;
        s{(<xmpMM:(?:DocumentID|InstanceID)>)([^<]*)}{$1 . ("0" x length $2)}ge;
        s{(rdf:about=")([^"]*)}{$1 . ("0" x length $2)}ge;
        s{(/ID \[\s*<)([0-9A-Fa-f]*)(>\s*<)([0-9A-Fa-f]*)}{$1 . ("0" x length $2) . $3 . ("0" x length $4)}ge;
      ' "$out" | sha256sum | cut -d' ' -f1)
    else
      hash=$(sha256sum "$out" | cut -d' ' -f1)
    fi
  else
    # The message names the temporary output: take that name out.
    hash=$(printf '%s' "${message//$out/OUT}" | sha256sum | cut -d' ' -f1)
  fi
  rm -f "$out"
  printf '%s -> %s %s %s\n' "$name" "$ext" "$status" "$hash"
}
export -f convert_one

{
  find "$corpus" -type f -iname '*.xls' | sort | while read -r f; do
    printf '%s\0csv\0%s\0html\0%s\0pdf\0' "$f" "$f" "$f"
  done
  find "$corpus" -type f \( -iname '*.rtf' -o -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.bmp' \) | sort \
    | while read -r f; do printf '%s\0pdf\0' "$f"; done
} | WORK=$work CONVERTER=$converter CORPUS=$corpus \
  xargs -0 -n 2 -P "$jobs" bash -c 'convert_one "$1" "$2" "$WORK" "$CONVERTER" "$CORPUS"' _ \
  | LC_ALL=C sort
