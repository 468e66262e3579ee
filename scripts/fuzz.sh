#!/usr/bin/env bash
# Builds the fuzz targets (native clang, ASan + UBSan, the pool-balance check) and runs each
# for a chosen time on its corpus, seeded from the tests' fixtures; at most three at once.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target name...]
#        scripts/fuzz.sh segment [seconds, default 600]: the segment document's target alone
#          with its dictionary (model/segment/fuzz/segment.dict) and inputs of up to 256 KB,
#          where damaged attach structures of thousands of points fit; an input that takes
#          over 10 seconds is a finding (a time-out).
# The corpora grow in build/fuzz/fuzz-corpus/<target>; findings are kept in
# build/fuzz/fuzz-corpus/findings/<target>/ and replayed with build/fuzz/.../<target>_fuzz <file>
# (KX_BUILD_ROOT puts the tree under another folder, as for scripts/build.sh).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
broot="${KX_BUILD_ROOT:-build}"
if [ "${1:-}" = segment ]; then
  seconds=${2:-600}
  set -- seg
  export KX_FUZZ_DICT="$root/model/segment/fuzz/segment.dict" KX_FUZZ_MAX_LEN=262144 KX_FUZZ_TIMEOUT=10
else
  seconds=${1:-60}
  shift || true
fi
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-3}
"$root/scripts/build.sh" fuzz >/dev/null || { echo "BUILD FAILED"; exit 1; }
filter="^fuzz_"
if [ $# -gt 0 ]; then filter="^fuzz_($(IFS='|'; echo "$*"))\$"; fi
log=$(mktemp)
KX_FUZZ_SECONDS=$seconds ctest --test-dir "$broot/fuzz" -R "$filter" -E every_reader -V -j "${KX_FUZZ_JOBS:-3}" \
  --timeout $((seconds + 300)) >"$log" 2>&1
status=$?
# One line per target: its executions and what it found.
printf '%-12s %12s  %s\n' target executions result
sed -n 's/^ *[0-9]*\/[0-9]* Test *#\([0-9]*\): fuzz_\([a-z0-9]*\) .*\(Passed\|Failed\|Timeout\).*/\1 \2 \3/p' "$log" |
  while read -r number name result; do
    runs=$(sed -n "s/^$number: stat::number_of_executed_units: *\([0-9]*\).*/\1/p" "$log" | tail -n 1)
    found=$(ls "$broot/fuzz/fuzz-corpus/findings/$name" 2>/dev/null | tr '\n' ' ')
    [ "$result" = Passed ] && found="nothing found" || found="FOUND: ${found:-see the log}"
    printf '%-12s %12s  %s\n' "$name" "${runs:-?}" "$found"
  done
if [ $status -eq 0 ]; then rm -f "$log"; else echo "log: $log"; fi
exit $status
