#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG, for committing: the
# build installs the PNGs as they are and needs no SVG renderer. Run it after
# changing data/icons/org.quillary.Quillary.svg (needs Debian's librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../data/icons"
for size in 16 24 32 48 64 128 256; do
  mkdir -p "$size"
  rsvg-convert -w "$size" -h "$size" org.quillary.Quillary.svg -o "$size/org.quillary.Quillary.png"
done
