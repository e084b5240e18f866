#!/bin/bash
# Whole-batch time of converting every workbook of a folder to CSV with
# `quillary-convert --to csv` at --jobs 1 and --jobs 2, side by side with the
# office suite converting the same files in one call; runs interleaved, the
# best of each kept (the machine may be shared).
#   bench/batch/batch_vs_soffice.sh [BUILD_DIR] [XLS_FOLDER] [RUNS]
# BUILD_DIR: a Release build (default build/release); XLS_FOLDER: default
# ../shared/corpus/xls. Needs soffice (apt-get install libreoffice-calc);
# without it the office suite's run is left out.
#
# On a machine shared with other sessions, Linux schedules each session as one
# group (autogroup): --jobs 2 then gets no more CPU than --jobs 1. Run it in
# a session of its own at a higher group priority (root), so that the figure
# shows the 2 cores:
#   sudo setsid env BENCH_AUTOGROUP_NICE=-20 bench/batch/batch_vs_soffice.sh
set -eu
if [ -n "${BENCH_AUTOGROUP_NICE:-}" ]; then
  echo "$BENCH_AUTOGROUP_NICE" >/proc/self/autogroup
  echo "scheduling group: $(cat /proc/self/autogroup)"
fi
build=${1:-build/release}
folder=${2:-../shared/corpus/xls}
runs=${3:-3}
convert=$build/src/convert/quillary-convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shopt -s nocaseglob
files=("$folder"/*.xls)
shopt -u nocaseglob
echo "${#files[@]} workbooks in $folder, $(nproc) cores, best of $runs runs"

TIMEFORMAT='%R %U %S'
best() { sort -n | head -1; }
measure() { # name, command...: prints "wall user sys" of one run
  local name=$1
  shift
  rm -rf "${work:?}/$name"
  mkdir -p "$work/$name"
  { time "$@" >/dev/null 2>"$work/$name.err"; } 2>&1 | tail -1
}

have_soffice=0
if command -v soffice >/dev/null; then
  have_soffice=1
  # The first start makes a profile: not part of the figure.
  soffice -env:UserInstallation="file://$work/profile" --headless --convert-to csv --outdir "$work/warm" \
    "${files[0]}" >/dev/null 2>&1 || true
fi

: >"$work/j1.times"
: >"$work/j2.times"
: >"$work/lo.times"
for ((run = 1; run <= runs; run++)); do
  measure j1 "$convert" --to csv --jobs 1 --out-dir "$work/j1" --report "$work/j1.jsonl" "${files[@]}" \
    >>"$work/j1.times" || true
  measure j2 "$convert" --to csv --jobs 2 --out-dir "$work/j2" --report "$work/j2.jsonl" "${files[@]}" \
    >>"$work/j2.times" || true
  if [ $have_soffice = 1 ]; then
    measure lo soffice -env:UserInstallation="file://$work/profile" --headless --convert-to csv \
      --outdir "$work/lo" "${files[@]}" >>"$work/lo.times" || true
  fi
done

j1=$(best <"$work/j1.times")
j2=$(best <"$work/j2.times")
printf '%-34s %8s %8s %8s\n' "" "wall s" "user s" "sys s"
printf '%-34s %8s %8s %8s\n' "quillary-convert --jobs 1" $j1
printf '%-34s %8s %8s %8s\n' "quillary-convert --jobs 2" $j2
echo "converted: $(grep -c '"ok":true' "$work/j2.jsonl") of ${#files[@]} (the rest fail cleanly in both runs)"
echo "speed-up of --jobs 2 over --jobs 1: $(echo "${j1%% *} / ${j2%% *}" | bc -l | cut -c1-4)"
if [ $have_soffice = 1 ]; then
  lo=$(best <"$work/lo.times")
  printf '%-34s %8s %8s %8s\n' "soffice --convert-to csv (one call)" $lo
  echo "CSV files written by soffice: $(ls "$work/lo" | wc -l)"
  echo "soffice / quillary-convert --jobs 2: $(echo "${lo%% *} / ${j2%% *}" | bc -l | cut -c1-4)"
  echo "soffice / quillary-convert --jobs 1: $(echo "${lo%% *} / ${j1%% *}" | bc -l | cut -c1-4)"
fi
