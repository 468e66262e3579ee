#!/usr/bin/env bash
# Builds the native benchmarks (Release, no sanitizers) and runs them all, or those named.
# Names: any *_bench executable, "povray" (the ray tracer beside POV-Ray on the same
# scenes: CPU time on one thread, wall-clock time on every core, the speed-up by cores), "scaling" (frame time against the number of spheres) and "preview" (the shaded
# preview's frame times natively and under Wine, beside the OpenGL plug-in and the ray
# tracer, and the photo preview's on one thread and on every core), "frames" (Render
# Frames in the program under Wine beside the engine alone) and "import" (the largest
# assimp-testmodels files imported under Wine beside assimp info).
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

# Whole-process CPU seconds (user + system) of a command.
cpu() {
  local t
  t=$( { TIMEFORMAT='%U %S'; time "$@" >/dev/null 2>&1; } 2>&1 | tail -1)
  awk '{ printf "%.3f", $1 + $2 }' <<<"$t"
}
median() { tr ' ' '\n' | grep . | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

if wanted povray; then
  # POV-Ray is the reference renderer of this comparison only: installed here, not by setup.sh.
  if ! command -v povray >/dev/null; then
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends povray >/dev/null
  fi
  echo "== the ray tracer beside POV-Ray $(povray --version 2>&1 | grep -o 'POV-Ray [0-9.]*' | head -1)"
  echo "   640 x 480, one sample a pixel, one point light with shadows, one thread; CPU seconds, median of $runs paired runs"
  printf '%-22s %10s %10s %8s %14s\n' scene program povray ratio "pixels >10%"
  failed=0
  for scene in "spheres 1" "spheres 100" "spheres 10000" "spheres 100000" "patches 2000"; do
    set -- $scene
    name="$work/$1$2"
    "$compare_tool" make "$1" "$2" 17 "$name"
    ours="" pov=""
    for ((i = 0; i < runs; ++i)); do
      ours+=" $(cpu "$compare_tool" render "$name.geo" "$name.ppm")"
      pov+=" $(cpu povray "+I$name.pov" "+O${name}_pov.ppm" +FP +W640 +H480 -A +WT1 -D -V File_Gamma=1.0)"
    done
    ours=$(median <<<"$ours")
    pov=$(median <<<"$pov")
    off=$(compare -metric AE -fuzz 10% "$name.ppm" "${name}_pov.ppm" null: 2>&1 || true)
    label="B1 $2 spheres"
    [ "$1" = patches ] && label="B2 $2 patches"
    note=""
    # The spheres must agree with POV-Ray: under 0.1% of the 307,200 pixels off by more than 10%.
    if [ "$1" = spheres ] && [ "${off%%.*}" -ge 307 ]; then note=" DIFFER"; failed=1; fi
    printf '%-22s %10s %10s %8s %14s%s\n' "$label" "$ours" "$pov" "$(awk -v a="$ours" -v b="$pov" 'BEGIN { printf "%.2f", a / b }')" "$off" "$note"
  done
  [ $failed -eq 0 ] || { echo "pictures of spheres differ from POV-Ray's" >&2; exit 1; }

  # Every core: the whole run's wall-clock time of a large frame, beside POV-Ray with as
  # many threads; then the project's own frame (the trace alone) on 1, 2, 4 and all cores.
  cores=$(nproc)
  echo "   1920 x 1440, all $cores cores (+WT$cores): wall-clock seconds of the whole run, median of $runs paired runs"
  printf '%-22s %10s %10s %8s\n' scene program povray ratio
  wall() {
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
  }
  for scene in "spheres 1" "spheres 100" "spheres 10000" "spheres 100000" "patches 2000"; do
    set -- $scene
    name="$work/$1$2"
    ours="" pov=""
    for ((i = 0; i < runs; ++i)); do
      ours+=" $(wall "$compare_tool" render "$name.geo" "$name.big.ppm" "$cores" 1920 1440)"
      pov+=" $(wall povray "+I$name.pov" "+O${name}_pov.big.ppm" +FP +W1920 +H1440 -A "+WT$cores" -D -V File_Gamma=1.0)"
    done
    ours=$(median <<<"$ours")
    pov=$(median <<<"$pov")
    label="B1 $2 spheres"
    [ "$1" = patches ] && label="B2 $2 patches"
    printf '%-22s %10s %10s %8s\n' "$label" "$ours" "$pov" "$(awk -v a="$ours" -v b="$pov" 'BEGIN { printf "%.2f", a / b }')"
  done
  counts="1 2 4"
  [ "$cores" -gt 4 ] && counts+=" $cores"
  echo "   the project's frame at 1920 x 1440 on 1, 2, 4 and all cores: wall-clock seconds of the trace, speed-up over one thread"
  printf '%-22s' scene
  for n in $counts; do printf ' %14s' "$n thread(s)"; done
  printf '\n'
  for scene in "spheres 10000" "patches 2000"; do
    set -- $scene
    name="$work/$1$2"
    label="B1 $2 spheres"
    [ "$1" = patches ] && label="B2 $2 patches"
    printf '%-22s' "$label"
    one=""
    for n in $counts; do
      times=""
      for ((i = 0; i < runs; ++i)); do
        times+=" $("$compare_tool" render "$name.geo" "$name.big.ppm" "$n" 1920 1440 | awk '{ print $8 }')"
      done
      t=$(median <<<"$times")
      [ -z "$one" ] && one=$t
      printf ' %14s' "$t ($(awk -v a="$one" -v b="$t" 'BEGIN { printf "%.2fx", a / b }'))"
    done
    printf '\n'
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
  KX_TARGETS="KX3DPro kx_render_frames_winbench" "$root/scripts/build.sh" win64 >/dev/null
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
      used+=" $(cpu assimp info "$models/$f")"
      wall+=" $(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.3f", e - s }')"
    done
    wall=$(tr ' ' '\n' <<<"$wall" | grep . | sort -g | head -1)
    used=$(tr ' ' '\n' <<<"$used" | grep . | sort -g | head -1)
    printf '%-22s %10s %14s %14s %8s\n' "$f" "$ours" "$wall" "$used" \
      "$(awk -v a="$ours" -v b="$wall" 'BEGIN { printf "%.2f", a / b }')"
  done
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
