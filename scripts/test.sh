#!/usr/bin/env bash
# Sets up the machine, builds every tree and runs every test: native under sanitizers,
# the ray tracer's threads under ThreadSanitizer,
# every fuzz target for a few seconds (scripts/fuzz.sh runs them longer), x86_64 Windows
# under Wine, the i686 program's readers, file layer, render engine and start under the 32-bit
# Wine, then the journeys (the real program under Xvfb, worked with real mouse and key
# events). The i686 tree and its tests are built everywhere; they run where the machine runs
# 32-bit programs (scripts/runs-32-bit.sh: the virtual machines this project is developed on
# run none, and the run says so).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh" || exit 1
"$root/scripts/build.sh" native fuzz win64 win32 tsan || { echo "BUILD FAILED"; exit 1; }

export WINEPREFIX="$root/build/wineprefix" WINEDEBUG=-all
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
jobs=$(nproc)
log=$(mktemp)
status=0
# "failed total" from each "N% tests passed, F tests failed out of T" line of a ctest output.
counts() { sed -n 's/.*tests passed, \([0-9]*\) tests\? failed out of \([0-9]*\).*/\1 \2/p' "$1"; }
echo "== native tests (ASan + UBSan)"
ctest --test-dir build/native -LE journey --output-on-failure -j "$jobs" 2>&1 | tee -a "$log"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
echo "== frames traced by several threads, under ThreadSanitizer"
# A data race fails the run (TSan's report is printed). Counted as one more test program.
tsan_failed=0
# The frames of the ray tracer, the photo preview and the shaded preview of a view, each traced
# or shaded by several threads, memory refused on a render thread or on the calling thread while
# the others work, an Escape taken as a render thread is refused memory, render threads the
# system will not start, and work asking for the threads while they work; the Material window's
# preview loop, edits arriving while those threads trace.
for t in "render/kx_render_tests ThreadFrames.*:ScanLoops.MemoryOrThreadsRefused*:ScanLoops.MemoryRefusedToTheCallingThread*:ScanLoops.AnEscapeTaken*:ScanLoops.WorkAsking*" \
         "render/preview/kx_preview_tests PhotoThreads.*" \
         "render/preview/kx_preview_tests PreviewThreads.*" \
         "materials/segment/kx_material_rules_tests MaterialPreviewLoopTest.*"; do
  read -r program filter <<<"$t"
  TSAN_OPTIONS="halt_on_error=1 exitcode=66" "build/tsan/$program" --gtest_brief=1 --gtest_filter="$filter" 2>&1 | tail -40
  [ "${PIPESTATUS[0]}" -eq 0 ] || { status=1; tsan_failed=1; }
done
echo "== fuzz targets, ${KX_FUZZ_SECONDS:-4}s each on their seeds and beyond"
ctest --test-dir build/fuzz --output-on-failure -j "$jobs" --timeout 300 2>&1 | tee -a "$log"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
echo "== x86_64 Windows tests (Wine)"
# Keep one Wine server up for the whole run, and its helper processes started, off the test pipes.
/usr/lib/wine/wineserver -p >/dev/null 2>&1 </dev/null || true
/usr/lib/wine/wine64 wineboot >/dev/null 2>&1 </dev/null || true
ctest --test-dir build/win64 --output-on-failure -j "$jobs" 2>&1 | tee -a "$log"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
/usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
echo "== i686 Windows tests (the 32-bit program under the 32-bit Wine)"
# The readers (pictures and movies, every document reader refused memory), the file layer in
# code pages 1252 and 932, the render engine and the program's start, in the program as it
# ships: where 32-bit sizes meet what the 64-bit program never does (a 2 GB vector).
win32_tests='^(kx_imaging_tests|kx_imaging_tests_cp932|kx_imaging_win32_tests|kx_imaging_win32_tests_cp932|kx_memory_faults_tests|kx_util_tests|kx_util_tests_cp932|kx_render_tests|kx_program_start)$'
if "$root/scripts/runs-32-bit.sh" && [ -x /usr/lib/wine/wine ] && [ -f build/wineprefix-win32/.kx-ready ]; then
  (
    export WINEPREFIX="$root/build/wineprefix-win32" WINEARCH=win32
    /usr/lib/wine/wineserver -p >/dev/null 2>&1 </dev/null || true
    /usr/lib/wine/wine wineboot >/dev/null 2>&1 </dev/null || true
    ctest --test-dir build/win32 -R "$win32_tests" --output-on-failure -j "$jobs" 2>&1 | tee -a "$log"
    rc=${PIPESTATUS[0]}
    /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
    exit "$rc"
  ) || status=1
else
  echo "not run: this machine runs no 32-bit programs (scripts/runs-32-bit.sh), so no 32-bit Wine;"
  echo "the i686 tests were built: $(ctest --test-dir build/win32 -N -R "$win32_tests" | sed -n 's/^Total Tests: //p') of them would run here"
fi
echo "== journeys (KX3DPro.exe under Xvfb with Wine's X11 driver, real input)"
recovered=0
ctest --test-dir build/native -L journey --output-on-failure -j "$jobs" 2>&1 | tee -a "$log"
if [ "${PIPESTATUS[0]}" -ne 0 ]; then
  # A Wine desktop that never comes up under load fails a journey before it does anything:
  # the journeys that failed run once more, alone, and a second failure fails the run. The
  # first failure stays in the output above.
  echo "== journeys that failed, once more"
  rerun=$(mktemp)
  ctest --test-dir build/native -L journey --rerun-failed --output-on-failure -j 1 2>&1 | tee "$rerun"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  read -r f t < <(counts "$rerun")
  [ -n "${t:-}" ] || status=1
  recovered=$(( ${t:-0} - ${f:-0} ))
  rm -f "$rerun"
fi

# One closing line over both runs (counts are test executables).
total=0; failed=0
while read -r f t; do total=$((total + t)); failed=$((failed + f)); done < <(counts "$log")
# What failed, once more at the end: a long output cut in the middle still shows it.
if grep -qE '^\[  FAILED  \]|\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception)\)' "$log"; then
  echo "== what failed on the first run (journeys run again are listed too)"
  grep -E '[0-9]+ - [a-z_0-9]+ \(' "$log"
  grep -E -A4 '^\[  FAILED  \] [A-Za-z]|: Failure$' "$log" | grep -vE '^\[  FAILED  \] [0-9]+ tests?,' | head -150
fi
rm -f "$log"
total=$((total + 1)); failed=$((failed + tsan_failed))
failed=$((failed - recovered))
[ $total -gt 0 ] || status=1
echo
echo "$((total - failed)) passed, $failed failed$([ $recovered -gt 0 ] && echo " ($recovered journeys passed only when run again)")"
exit $status
