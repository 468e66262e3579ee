#!/usr/bin/env bash
# Runs one fuzz target for KX_FUZZ_SECONDS seconds (default 4) with inputs of up to
# KX_FUZZ_MAX_LEN bytes (default 8192) and a time-out of KX_FUZZ_TIMEOUT seconds an input
# (default 25): its corpus folder is first
# seeded with the fixtures the patterns name, then libFuzzer mutates from there. A finding
# (crash, leak, time-out, pool imbalance) fails the run and is kept in findings/<target>/
# beside the corpus folder, to be replayed with `<target binary> <file>`.
# Usage: run_target.sh <target binary> <corpus folder> <seed pattern>...
set -uo pipefail
exe=$1 corpus=$2
shift 2
seconds=${KX_FUZZ_SECONDS:-4}
mkdir -p "$corpus"
shopt -s nullglob
seeded=0
for pattern in "$@"; do
  for f in $pattern; do
    [ -f "$f" ] || continue
    # Fixtures of several folders may share a name.
    cp "$f" "$corpus/seed-$(basename "$(dirname "$f")")-$(basename "$f")"
    seeded=$((seeded + 1))
  done
done
if [ "$seeded" -eq 0 ]; then
  echo "no seed file matches: $*" >&2
  exit 1
fi
findings="$(dirname "$corpus")/findings/$(basename "$corpus")/"
mkdir -p "$findings"
# KX_FUZZ_DICT names a dictionary of the format's words (scripts/fuzz.sh segment).
exec "$exe" -max_total_time="$seconds" -max_len="${KX_FUZZ_MAX_LEN:-8192}" -rss_limit_mb=2048 \
  -timeout="${KX_FUZZ_TIMEOUT:-25}" ${KX_FUZZ_DICT:+-dict="$KX_FUZZ_DICT"} \
  -print_final_stats=1 -artifact_prefix="$findings" "$corpus"
