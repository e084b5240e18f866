#!/usr/bin/env bash
# Makes the Debian package (scripts/package.sh), installs it with apt and
# checks the installed programs outside the build tree: versions, man page,
# menu entry, metainfo, and real conversions. Run as root or with sudo. Fails
# with a message naming what is broken.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

fail() { echo "check-package: FAILED: $*" >&2; exit 1; }
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
as_root() { DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" "$@"; }

scripts/package.sh
deb=$(ls "$root"/build/package/quillary_*.deb)
version=$(dpkg-deb -f "$deb" Version)
project_version=$(sed -n 's/^project(Quillary VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "$version" = "$project_version" ] || fail "package version $version is not the project's $project_version"

# The tools that judge the menu entry and the metainfo.
tools=()
command -v desktop-file-validate >/dev/null || tools+=(desktop-file-utils)
command -v appstreamcli >/dev/null || tools+=(appstream)
command -v pdftotext >/dev/null || tools+=(poppler-utils)
if [ ${#tools[@]} -gt 0 ]; then
  as_root apt-get update -qq
  as_root apt-get install -y -qq --no-install-recommends "${tools[@]}" >/dev/null
fi

# Remove an installed quillary first: apt keeps an installed package of the
# same version instead of the new file.
if dpkg-query -W -f='${Status}' quillary 2>/dev/null | grep -q "install ok installed"; then
  as_root apt-get remove -y -qq quillary >/dev/null
fi
as_root apt-get install -y -qq --no-install-recommends "$deb" >/dev/null || fail "apt could not install $deb"
dpkg-query -W -f='${Version}' quillary | grep -qx "$version" || fail "quillary $version is not installed"

# Outside the source and build trees, with a plain environment.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
run() { env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME="$work" LANG=C.UTF-8 "$@"; }

[ "$(command -v quillary-convert)" = /usr/bin/quillary-convert ] || fail "quillary-convert is not /usr/bin/quillary-convert"
[ -x /usr/bin/quillary ] || fail "/usr/bin/quillary is missing"
[ "$(run quillary-convert --version)" = "quillary-convert $version" ] || fail "quillary-convert --version does not say $version"
for page in quillary quillary-convert; do
  [ -f /usr/share/man/man1/$page.1.gz ] || fail "the man page $page(1) is not installed"
  if command -v man >/dev/null; then
    run man -w "$page" >/dev/null || fail "man does not find $page(1)"
    run man -P cat "$page" 2>/dev/null | grep -q "EXIT STATUS" || fail "man $page shows no EXIT STATUS"
  fi
done
[ -f /usr/share/bash-completion/completions/quillary-convert ] || fail "the bash completion is not installed"
bash -n /usr/share/bash-completion/completions/quillary-convert || fail "the bash completion does not parse"
[ -f /usr/share/doc/quillary/copyright ] || fail "the copyright file is not installed"
for size in 16x16 24x24 32x32 48x48 64x64 128x128 256x256 scalable; do
  ls /usr/share/icons/hicolor/$size/apps/org.quillary.Quillary.* >/dev/null 2>&1 || fail "no $size icon"
done
desktop-file-validate /usr/share/applications/org.quillary.Quillary.desktop || fail "the desktop entry does not validate"
appstreamcli validate --no-net /usr/share/metainfo/org.quillary.Quillary.metainfo.xml >/dev/null \
  || fail "the metainfo does not validate: $(appstreamcli validate --no-net /usr/share/metainfo/org.quillary.Quillary.metainfo.xml)"

# A document made here, and, where the shared corpus is beside the checkout,
# a real workbook and document.
printf '{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Installed and converting.\\par}\n' > note.rtf
run quillary-convert note.rtf note.pdf || fail "quillary-convert could not convert an RTF document"
pdftotext note.pdf - | grep -q "Installed and converting." || fail "the PDF of note.rtf does not hold its text"
corpus=$root/../shared/corpus
if [ -d "$corpus" ]; then
  sources=("$corpus/xls/calamine__merge_cells.xls" "$corpus/rtf/pandoc__formatting.rtf"
           "$corpus/jpg/exif-orientation__Landscape_0.jpg")
  run quillary-convert --to pdf --out-dir out --report report.jsonl "${sources[@]}" \
    || fail "quillary-convert could not convert ${sources[*]}: $(cat report.jsonl 2>/dev/null)"
  [ "$(grep -c '"ok":true' report.jsonl)" = 3 ] || fail "the report does not say all three converted: $(cat report.jsonl)"
  run quillary-convert --sheet 0 "${sources[0]}" book.csv || fail "quillary-convert could not convert ${sources[0]} to CSV"
fi
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" || fail "lintian reports errors in $deb"
fi
echo "check-package: $deb installs and converts"
