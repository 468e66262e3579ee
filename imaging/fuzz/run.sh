#!/usr/bin/env bash
# Builds a libFuzzer target per picture reader (clang, ASan + UBSan) and runs each for a
# bounded time, seeded with the test fixtures. Not part of the test run.
# Usage: imaging/fuzz/run.sh [seconds per reader, default 60]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-60}
out=${KX_FUZZ_DIR:-$root/build-fuzz}
mkdir -p "$out"
sources=("$root"/imaging/{image,image_source,image_cache,numbered_name,targa,pcx,ilbm,pict}.cpp "$root"/foundation/util/user_seam.cpp)
names=(tga pcx ilbm pict)
for i in 1 2 3 4; do
  name=${names[$((i - 1))]}
  clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root" -DKX_FUZZ_READER=$i "$here/fuzz_reader.cpp" "${sources[@]}" -o "$out/fuzz_$name"
  corpus="$out/corpus_$name"
  mkdir -p "$corpus"
  case $name in
    tga) cp "$root"/imaging/tests/data/*.tga "$corpus"/ ;;
    pcx) cp "$root"/imaging/tests/data/*.pcx "$corpus"/ ;;
    ilbm) cp "$root"/imaging/tests/data/*.iff "$corpus"/ ;;
    pict) cp "$root"/imaging/tests/data/*.pict "$corpus"/ ;;
  esac
  echo "== fuzzing $name for ${seconds}s"
  (cd "$out" && "./fuzz_$name" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=1024 -print_final_stats=1 \
     "$corpus" 2>&1 | tail -n 12)
done
