#!/usr/bin/env bash
# Builds the native benchmarks (Release, no sanitizers) and runs them all, or those named.
# Names: any *_bench executable, "povray" (the ray tracer beside POV-Ray and Tachyon on the
# same scenes: CPU time on one thread, wall-clock time on every core, the speed-up by cores,
# where a run's time goes), "tachyon" (the same beside Tachyon alone), "scaling" (frame time against the number of spheres) and "preview" (the shaded
# preview's frame times natively and under Wine, beside the OpenGL plug-in and the ray
# tracer, and the photo preview's on one thread and on every core), "frames" (Render
# Frames in the program under Wine beside the engine alone), "import" (the largest
# assimp-testmodels files imported under Wine beside assimp info) and "readers" (each
# reader's time at N and 4N items, optimised and under the sanitizers, the imports' time a
# face as they double, a 100,000-face model beside assimp info, and that model imported in
# the program under Wine).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" bench
cd "$root/build/bench"

names="$*"
wanted() { [ -z "$names" ] || [[ " $names " == *" $1 "* ]]; }

for b in $(find . -name '*_bench' -type f -perm -u+x | sort); do
  if wanted "$(basename "$b")"; then
    echo "== $b"
    "$b" --benchmark_min_time=0.2
  fi
done

compare_tool="$root/build/bench/render/kx_render_compare"
runs=${KX_BENCH_RUNS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A command's whole-process CPU seconds (every thread, user + system), then the first line of
# its standard output: the scheduler's own count through perf where it works, else the
# shell's.
if perf stat -x, -e task-clock true >/dev/null 2>&1; then
  cpu_and_output() {
    perf stat -x, -e task-clock -o "$work/cpu.txt" "$@" >"$work/out.txt" 2>/dev/null
    echo "$(awk -F, '/task-clock/ { printf "%.3f", $1 / 1000 }' "$work/cpu.txt") $(head -1 "$work/out.txt")"
  }
else
  cpu_and_output() {
    local t
    t=$( { TIMEFORMAT='%U %S'; time "$@" >"$work/out.txt" 2>/dev/null; } 2>&1 | tail -1)
    echo "$(awk '{ printf "%.3f", $1 + $2 }' <<<"$t") $(head -1 "$work/out.txt")"
  }
fi
cpu() { cpu_and_output "$@" | cut -d' ' -f1; }
median() { tr ' ' '\n' | { grep . || true; } | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# Installs a reference renderer of the comparisons below (not set up by setup.sh: only
# these comparisons use them).
install_reference() {
  command -v "$1" >/dev/null && return 0
  local sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "$2" >/dev/null
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
label_of() { if [ "$1" = patches ]; then echo "B2 $2 patches"; else echo "B1 $2 spheres"; fi; }

# "povray": the ray tracer beside POV-Ray and Tachyon; "tachyon": beside Tachyon alone.
if wanted povray || wanted tachyon; then
  with_pov=0
  if wanted povray; then with_pov=1; fi
  [ $with_pov -eq 1 ] && install_reference povray povray
  install_reference tachyon tachyon
  cores=$(nproc)
  scenes=("spheres 1" "spheres 100" "spheres 10000" "spheres 100000" "patches 2000")
  echo "== the ray tracer beside $([ $with_pov -eq 1 ] && echo "POV-Ray $(povray --version 2>&1 | grep -o 'POV-Ray [0-9.]*' | head -1) and ")Tachyon $(tachyon -version 2>&1 | grep -o 'Version [0-9.a-z~]*' | head -1)"
  echo "   machine: $cores cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "   640 x 480, one sample a pixel, one point light with shadows, one thread; CPU seconds (user + system) of"
  echo "   the whole run, median of $runs paired runs; pixels off by more than 10% (Tachyon has no bicubic patches)"
  printf '%-20s %9s %9s %9s %9s %9s %11s %11s\n' scene program povray tachyon /povray /tachyon "off povray" "off tachyon"
  failed=0
  for scene in "${scenes[@]}"; do
    set -- $scene
    name="$work/$1$2"
    "$compare_tool" make "$1" "$2" 17 "$name"
    ours="" pov="" tac=""
    for ((i = 0; i < runs; ++i)); do
      ours+=" $(cpu "$compare_tool" render "$name.geo" "$name.ppm")"
      [ $with_pov -eq 1 ] && pov+=" $(cpu povray "+I$name.pov" "+O${name}_pov.ppm" +FP +W640 +H480 -A +WT1 -D -V File_Gamma=1.0)"
      [ -f "$name.dat" ] && tac+=" $(cpu tachyon "$name.dat" -numthreads 1 -format PPM -o "${name}_tac.ppm")"
    done
    ours=$(median <<<"$ours")
    pov=$(median <<<"$pov")
    tac=$(median <<<"$tac")
    offPov="-" offTac="-" note=""
    [ $with_pov -eq 1 ] && offPov=$(compare -metric AE -fuzz 10% "$name.ppm" "${name}_pov.ppm" null: 2>&1 || true)
    [ -n "$tac" ] && offTac=$(compare -metric AE -fuzz 10% "$name.ppm" "${name}_tac.ppm" null: 2>&1 || true)
    # The spheres must agree with POV-Ray (under 0.1% of the 307,200 pixels off by more than
    # 10%) and with Tachyon (under 2%: its rays pass through its own pixel grid, reached by
    # turning its view one pixel, so silhouettes and shadow edges of small spheres differ).
    if [ "$1" = spheres ]; then
      if [ $with_pov -eq 1 ] && [ "${offPov%%.*}" -ge 307 ]; then note+=" DIFFER(povray)"; failed=1; fi
      if [ "${offTac%%.*}" -ge 6144 ]; then note+=" DIFFER(tachyon)"; failed=1; fi
    fi
    printf '%-20s %9s %9s %9s %9s %9s %11s %11s%s\n' "$(label_of "$1" "$2")" "$ours" "${pov:--}" "${tac:--}" \
      "$([ -n "$pov" ] && ratio "$ours" "$pov" || echo -)" "$([ -n "$tac" ] && ratio "$ours" "$tac" || echo -)" \
      "$offPov" "$offTac" "$note"
  done
  [ $failed -eq 0 ] || { echo "pictures of spheres differ from the reference renderers'" >&2; exit 1; }

  # Every core: the whole run's wall-clock time of a large frame, beside the references with
  # as many threads.
  echo "   1920 x 1440, all $cores cores: wall-clock seconds of the whole run, median of $runs paired runs"
  printf '%-20s %9s %9s %9s %9s %9s\n' scene program povray tachyon /povray /tachyon
  wall() {
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
  }
  for scene in "${scenes[@]}"; do
    set -- $scene
    name="$work/$1$2"
    ours="" pov="" tac=""
    for ((i = 0; i < runs; ++i)); do
      ours+=" $(wall "$compare_tool" render "$name.geo" "$name.big.ppm" "$cores" 1920 1440)"
      [ $with_pov -eq 1 ] && pov+=" $(wall povray "+I$name.pov" "+O${name}_pov.big.ppm" +FP +W1920 +H1440 -A "+WT$cores" -D -V File_Gamma=1.0)"
      [ -f "$name.dat" ] && tac+=" $(wall tachyon "$name.dat" -numthreads "$cores" -res 1920 1440 -format PPM -o "${name}_tac.big.ppm")"
    done
    ours=$(median <<<"$ours")
    pov=$(median <<<"$pov")
    tac=$(median <<<"$tac")
    printf '%-20s %9s %9s %9s %9s %9s\n' "$(label_of "$1" "$2")" "$ours" "${pov:--}" "${tac:--}" \
      "$([ -n "$pov" ] && ratio "$ours" "$pov" || echo -)" "$([ -n "$tac" ] && ratio "$ours" "$tac" || echo -)"
  done

  # The project's frame on 1, 2, 4 and 8 threads (and all cores beyond), and where a run's
  # time goes: reading the file and building the scene (CPU), the trace (wall clock on the
  # threads, CPU on one) and writing the picture (CPU).
  counts="1 2 4 8"
  [ "$cores" -gt 8 ] && counts+=" $cores"
  echo "   the project's frame at 1920 x 1440: wall-clock seconds of the trace, speed-up over one thread"
  printf '%-20s' scene
  for n in $counts; do printf ' %15s' "$n thread(s)"; done
  printf '\n'
  for scene in "${scenes[@]}"; do
    set -- $scene
    name="$work/$1$2"
    printf '%-20s' "$(label_of "$1" "$2")"
    one=""
    for n in $counts; do
      times=""
      for ((i = 0; i < runs; ++i)); do
        times+=" $("$compare_tool" render "$name.geo" "$name.big.ppm" "$n" 1920 1440 | awk '{ print $8 }')"
      done
      t=$(median <<<"$times")
      [ -z "$one" ] && one=$t
      printf ' %15s' "$t ($(awk -v a="$one" -v b="$t" 'BEGIN { printf "%.2fx", a / b }'))"
    done
    printf '\n'
  done
  echo "   where a run goes: build (file read and scene, CPU), trace (with the picture's rows written as they come),"
  echo "   output (the picture's file closed, CPU), rest (the"
  echo "   same run's whole CPU less those: start, scene freed, exit); seconds, median of $runs runs; 640 x 480"
  echo "   on one thread (trace CPU) and 1920 x 1440 on $cores (trace wall clock)"
  printf '%-20s %9s %9s %9s %9s   %9s %9s %9s\n' scene build trace output rest build trace output
  for scene in "${scenes[@]}"; do
    set -- $scene
    name="$work/$1$2"
    b1="" r1="" o1="" rest="" b8="" r8="" o8=""
    for ((i = 0; i < runs; ++i)); do
      # The rest from the same run as its split: two runs of one scene can differ by more
      # than the rest itself.
      read -r whole _ b _ r _ _ _ _ _ o < <(cpu_and_output "$compare_tool" render "$name.geo" "$name.ppm")
      b1+=" $b" r1+=" $r" o1+=" $o"
      rest+=" $(awk -v w="$whole" -v b="$b" -v r="$r" -v o="$o" 'BEGIN { printf "%.3f", w - b - r - o }')"
      read -r _ b _ _ _ _ _ r _ o < <("$compare_tool" render "$name.geo" "$name.big.ppm" "$cores" 1920 1440)
      b8+=" $b" r8+=" $r" o8+=" $o"
    done
    b1=$(median <<<"$b1") r1=$(median <<<"$r1") o1=$(median <<<"$o1") rest=$(median <<<"$rest")
    printf '%-20s %9s %9s %9s %9s   %9s %9s %9s\n' "$(label_of "$1" "$2")" "$b1" "$r1" "$o1" "$rest" \
      "$(median <<<"$b8")" "$(median <<<"$r8")" "$(median <<<"$o8")"
  done
fi

if wanted scaling; then
  echo "== frame time against the number of spheres (CPU seconds, median of $runs runs)"
  printf '%-10s %10s %10s %10s %22s\n' spheres build render frame "frame / n log2 n (ns)"
  for n in 1000 10000 30000 100000; do
    "$compare_tool" make spheres "$n" 17 "$work/scale"
    builds="" renders=""
    for ((i = 0; i < runs; ++i)); do
      read -r _ b _ r _ < <("$compare_tool" render "$work/scale.geo" "$work/scale.ppm")
      builds+=" $b"
      renders+=" $r"
    done
    b=$(median <<<"$builds")
    r=$(median <<<"$renders")
    f=$(awk -v b="$b" -v r="$r" 'BEGIN { printf "%.3f", b + r }')
    printf '%-10s %10s %10s %10s %22s\n' "$n" "$b" "$r" "$f" "$(awk -v f="$f" -v n="$n" 'BEGIN { printf "%.1f", f * 1e9 / (n * log(n) / log(2)) }')"
  done
fi

if wanted frames; then
  # The program itself: Render Frames in the real KX3DPro.exe under Wine (a journey driver
  # of the native tree) beside the engine alone under Wine, on the same frames.
  echo "== Render Frames in the program beside the engine (x86_64 build under Wine)"
  KX_TARGETS="KX3DPro kx_probe kx_render_frames_winbench" "$root/scripts/build.sh" win64 >/dev/null
  KX_TARGETS=kx_render_frames_bench "$root/scripts/build.sh" native >/dev/null
  "$root/build/native/staging/kx_render_frames_bench" --gtest_brief=1 | grep -v '^\[\|^Running main'
fi

if wanted import; then
  # The largest models of Debian's assimp-testmodels (installed by the setup): the engine's
  # import natively (modelimport_bench, above) and under Wine (a release Windows build; the
  # fastest of five), beside assimp info's whole process on the same file (wall-clock and
  # CPU seconds, the fastest of three runs).
  echo "== model import under Wine (x86_64 release build) beside assimp info"
  KX_TARGETS=kx_import_winbench "$root/scripts/build.sh" winbench >/dev/null
  wb="$root/build/winbench"
  models=/usr/share/assimp/models
  printf '%-22s %10s %14s %14s %8s\n' file "Wine (s)" "assimp (s)" "assimp CPU (s)" ratio
  for f in DXF/wuson.dxf OBJ/WusonOBJ.obj DXF/issue_2229.dxf OBJ/regr01.obj OBJ/spider.obj; do
    [ -f "$models/$f" ] || { echo "$f: not installed"; continue; }
    ours=$("$wb/wine-run.sh" "$wb/model/io/kx_import_winbench.exe" "Z:$models/$f" | awk '{ print $2 }')
    wall="" used=""
    for ((i = 0; i < runs; ++i)); do
      start=$(date +%s.%N)
      assimp info "$models/$f" >/dev/null 2>&1
      wall+=" $(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.3f", e - s }')"
      used+=" $(cpu assimp info "$models/$f")"
    done
    wall=$(tr ' ' '\n' <<<"$wall" | grep . | sort -g | head -1)
    used=$(tr ' ' '\n' <<<"$used" | grep . | sort -g | head -1)
    printf '%-22s %10s %14s %14s %8s\n' "$f" "$ours" "$wall" "$used" "$(ratio "$ours" "$wall")"
  done
fi

if wanted readers; then
  # How the readers' time grows with their input (choreography/bench/reader_scaling.cpp):
  # OBJ and DXF strips and fans of 20,000 and 80,000 faces (5,000 and 20,000 with their patches
  # found), a scene of 4,000 and 16,000 path
  # points and keys, the guide markers of a view and the figures attached to one carrier at
  # N and 4N, and a 100,000-face model beside assimp info on the same file.
  echo "== the readers at N and 4N items (optimised build; CPU seconds, the least of 3 runs)"
  KX_TARGETS=kx_reader_scaling "$root/scripts/build.sh" bench >/dev/null
  KX_KEEP_MODEL="$work/landscape.obj" "$root/build/bench/choreography/kx_reader_scaling"
  echo "   OBJ strips and fans doubling in size: the time a face of the import and of finding the patches"
  "$root/build/bench/choreography/kx_reader_scaling" --sweep
  echo "== the same under AddressSanitizer and UndefinedBehaviorSanitizer (the native tree; one run each)"
  KX_TARGETS=kx_reader_scaling "$root/scripts/build.sh" native >/dev/null
  "$root/build/native/choreography/kx_reader_scaling" --once
  # What a user waits for: the 100,000-face model imported in the real program under Wine
  # (a journey driver of the native tree) beside the engine alone under Wine, one x86_64 build.
  echo "== the 100,000-face model imported in the program under Wine beside the engine under Wine"
  KX_TARGETS="KX3DPro kx_probe kx_import_winbench" "$root/scripts/build.sh" win64 >/dev/null
  KX_TARGETS=kx_import_program_bench "$root/scripts/build.sh" native >/dev/null
  KX_IMPORT_MODEL="$work/landscape.obj" "$root/build/native/model/io/kx_import_program_bench" --gtest_brief=1 |
    grep -v '^\[\|^Running main'
fi

if wanted preview; then
  echo "== the shaded preview, natively"
  "$root/build/bench/render/preview/kx_preview_bench"
  echo "== the shaded preview under Wine (x86_64 release build), beside the OpenGL plug-in under Xvfb"
  KX_TARGETS=kx_preview_winbench "$root/scripts/build.sh" winbench >/dev/null
  wb="$root/build/winbench"
  # The X11 prefix is the winbench tree's own (made on first use).
  # One core for Mesa too (llvmpipe would otherwise draw with a thread a core).
  LP_NUM_THREADS=1 xvfb-run -a -s "-screen 0 1024x768x24" "$wb/x11-run.sh" "$wb/plugins/kx_preview_winbench.exe"
fi
