#!/usr/bin/env bash
# Fuzzes a reader with libFuzzer for a while, starting from the shared corpus.
# Usage: scripts/fuzz.sh xls|xlsx|rtf|picture|metafile [SECONDS]
# QUILLARY_CORPUS names the corpus folder where ../shared/corpus is not it
# (a worktree beside the main checkout).
set -euo pipefail
cd "$(dirname "$0")/.."
extra=""
target=${1:?xls, xlsx, rtf, picture or metafile}
seconds=${2:-300}
CC=clang CXX=clang++ scripts/setup.sh build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLARY_FUZZ=ON \
  -DQUILLARY_TESTS=OFF 2>/dev/null || true
cmake --build build/fuzz --target "${target}_fuzzer" -j"$(nproc)"
mkdir -p build/fuzz/findings/"$target"
# The targets that draw text: Qt keeps fontconfig's patterns for the
# process (not a leak of ours), which the leak checks would report.
if [ "$target" = rtf ] || [ "$target" = metafile ]; then
  extra="-detect_leaks=0"
  export ASAN_OPTIONS=detect_leaks=0
fi
shared=${QUILLARY_CORPUS:-../shared/corpus}
corpus="$shared/$target"
[ "$target" = picture ] && corpus="$shared/jpg $shared/bmp"
# The findings kept as test fixtures seed the run too.
[ "$target" = rtf ] && corpus="$corpus src/components/document_renderer/testdata"
if [ "$target" = metafile ]; then
  # Seeds: the WMF and EMF pictures of the corpus' RTF files, hex decoded.
  corpus=build/fuzz/seeds/metafile
  mkdir -p "$corpus"
  # Inputs are capped so that a run stays short.
  extra="$extra -max_len=16384"
  perl -e '
    local $/; my $n = 0;
    for my $f (glob("$ARGV[1]/rtf/*.rtf")) {
      open my $h, "<:raw", $f or next; my $d = <$h>;
      while ($d =~ /\\(wmetafile\d*|emfblip)/g) {
        my ($kind, $i, $depth, $hex) = ($1, pos($d), 0, "");
        for (; $i < length($d); $i++) {
          my $c = substr($d, $i, 1);
          if ($c eq "{") { $depth++ }
          elsif ($c eq "}") { last if $depth == 0; $depth-- }
          elsif ($c eq "\\" && $depth == 0) { $i++ while $i + 1 < length($d) && substr($d, $i + 1, 1) =~ /[A-Za-z0-9-]/ }
          elsif ($depth == 0 && $c =~ /[0-9A-Fa-f]/) { $hex .= $c }
        }
        $hex = substr($hex, 0, length($hex) - length($hex) % 2);
        open my $o, ">:raw", "$ARGV[0]/" . $n++ . ($kind eq "emfblip" ? ".emf" : ".wmf");
        print $o pack("H*", $hex);
      }
    }' "$corpus" "$shared"
  corpus="$corpus src/readers/metafile/testdata"
fi
# shellcheck disable=SC2086
build/fuzz/tests/fuzz/"$target"/"${target}_fuzzer" -max_total_time="$seconds" -rss_limit_mb=1024 $extra \
  -artifact_prefix=build/fuzz/findings/"$target"/ build/fuzz/findings/"$target" $corpus
