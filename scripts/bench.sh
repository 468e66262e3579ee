#!/usr/bin/env bash
# Builds the native benchmarks (Release, no sanitizers) and runs them all, or those named.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" bench
cd "$root/build/bench"
for b in $(find . -name '*_bench' -type f -perm -u+x | sort); do
  if [ $# -eq 0 ] || [[ " $* " == *" $(basename "$b") "* ]]; then
    echo "== $b"
    "$b" --benchmark_min_time=0.2
  fi
done
