#!/usr/bin/env bash
# Configures and builds the native (sanitized engine), x86_64 Windows and i686 Windows trees.
# Usage: scripts/build.sh [native|win64|win32|bench|winbench|fuzz|tsan]...   (default: native win64 win32)
# KX_TARGETS="a b" builds only those targets. "fuzz" is the native clang tree of the
# libFuzzer targets (only what they need is built).
# KX_PROGRAM_ONLY=1 (scripts/run.sh) builds only KX3DPro.exe, its plug-ins and the sample in
# the win64 tree, configured without tests when the tree is new, and says first how many steps
# that takes and about how long; a later build without it turns the tests on again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/kx3d-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# A fresh clone in another folder still hits the cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
prefix="$root/build/wineprefix"
# The i686 tests' prefix: a 32-bit one of its own (scripts/setup.sh makes it).
prefix32="$root/build/wineprefix-win32"
# KX_BUILD_ROOT lets several people build side by side in one checkout (default: build).
broot="${KX_BUILD_ROOT:-build}"

configure() {
  local dir=$1; shift
  if [ ! -f "$broot/$dir/build.ninja" ]; then
    cmake -S . -B "$broot/$dir" -G Ninja "$@" >/dev/null
  fi
}

# The win64 tree's tests: off in a tree the run command makes, on again for every other build.
win64_tests() {
  local cache="$broot/win64/CMakeCache.txt"
  if [ "${KX_PROGRAM_ONLY:-0}" = 1 ]; then
    [ -f "$cache" ] || echo OFF
  elif [ -f "$cache" ] && grep -q '^KX_BUILD_TESTS:BOOL=OFF' "$cache"; then
    cmake -B "$broot/win64" -DKX_BUILD_TESTS=ON >/dev/null
  fi
}

# The i686 tree's tests (KX_WIN32_TESTS, default ON) and their prefix: a tree configured
# otherwise before (CI's was configured without tests) is configured again.
win32_tests() {
  local cache="$broot/win32/CMakeCache.txt" want=${KX_WIN32_TESTS:-ON}
  [ -f "$cache" ] || return 0
  if ! grep -q "^KX_BUILD_TESTS:BOOL=$want\$" "$cache" || ! grep -q "^KX_WINEPREFIX:PATH=$prefix32\$" "$cache"; then
    cmake -B "$broot/win32" -DKX_BUILD_TESTS="$want" -DKX_WINEPREFIX="$prefix32" >/dev/null
  fi
}

# Seconds of one core a step of the program's build takes with an empty cache, measured on
# the development machine (docs/development.md, "How long the first build takes").
step_seconds=2.4
# Says what the run command builds: on a first build how many steps and about how long they
# take on this machine's cores.
announce_program_steps() {
  local dir=$1 steps cores
  if [ -f "$dir/program/KX3DPro.exe" ]; then
    echo "== building KX3DPro.exe, its plug-ins and the sample (what changed)"
    return 0
  fi
  steps=$(ninja -C "$dir" -t commands KX3DPro | wc -l)
  cores=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
  echo "== building KX3DPro.exe, its plug-ins and the sample: $steps steps, about" \
       "$(awk -v n="$steps" -v s="$step_seconds" -v c="$cores" 'BEGIN { m = n * s / c / 60; printf "%d", m < 1 ? 1 : m + 0.5 }')" \
       "minutes on $cores cores (less when ccache has seen the files before)"
}

targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(native win64 win32)
for t in "${targets[@]}"; do
  case $t in
    native) configure native -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" ;;
    # ThreadSanitizer over the render core's and the photo preview's thread tests only (scripts/test.sh).
    tsan)   configure tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DKX_SANITIZE=OFF -DKX_TSAN=ON ;;
    bench)  configure bench -DCMAKE_BUILD_TYPE=Release -DKX_SANITIZE=OFF -DKX_BENCH=ON ;;
    fuzz)   configure fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DCMAKE_C_FLAGS_DEBUG="-g -O1" \
              -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKX_FUZZ=ON -DKX_SANITIZE=OFF \
              -DKX_BUILD_TESTS=OFF ;;
    # The Windows trees are optimised lightly and carry no debug information: they build
    # much faster on a small machine, and the tests do not need it.
    win64)  tests=$(win64_tests)
            configure win64 -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_C_FLAGS_RELEASE=-O1 \
              -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64-mingw.cmake" -DKX_WINEPREFIX="$prefix" \
              ${tests:+-DKX_BUILD_TESTS=$tests} ;;
    # The Windows build of the benchmarks (scripts/bench.sh preview), optimised as a release.
    winbench) configure winbench -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF \
              -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64-mingw.cmake" -DKX_WINEPREFIX="$prefix" ;;
    # The i686 tree: the program as it ships and its tests, which run under the 32-bit Wine
    # where the machine runs 32-bit programs (scripts/test.sh); KX_WIN32_TESTS=OFF leaves the
    # test executables out.
    win32)  win32_tests
            configure win32 -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_C_FLAGS_RELEASE=-O1 \
              -DKX_BUILD_TESTS="${KX_WIN32_TESTS:-ON}" -DKX_WINEPREFIX="$prefix32" \
              -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-mingw.cmake" ;;
    *) echo "unknown build: $t" >&2; exit 2 ;;
  esac
  build_targets=${KX_TARGETS:-}
  if [ "$t" = win64 ] && [ "${KX_PROGRAM_ONLY:-0}" = 1 ]; then
    build_targets=KX3DPro
    announce_program_steps "$broot/win64"
  else
    echo "== building $t"
  fi
  [ "$t" = fuzz ] && build_targets=${KX_TARGETS:-kx_fuzzers}
  [ "$t" = tsan ] && build_targets=${KX_TARGETS:-kx_render_tests kx_preview_tests kx_material_rules_tests}
  cmake --build "$broot/$t" ${build_targets:+--target $build_targets}
done
