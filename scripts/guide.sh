#!/usr/bin/env bash
# Makes every picture of docs/guide.md again from the real program: builds it and the
# journeys that take the pictures, runs those journeys (the real KX3DPro.exe under Xvfb,
# testing/journey/journey.h), and copies their screenshots, scaled to 800 pixels wide and
# cut down to 64 colours, into docs/guide/. Run it after a change that shows in a picture.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh"
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-3}"
KX_TARGETS="KX3DPro kx_probe" "$root/scripts/build.sh" win64
KX_TARGETS="kx_samples_journeys" "$root/scripts/build.sh" native

native="$root/build/native"
runs="$native/journeys"
# The lamp sample's journey: the README's first walk, then the guide step by step in its own
# words, on the run command's screen.
"$native/samples/kx_samples_journeys" --gtest_brief=1

out="$root/docs/guide"
mkdir -p "$out"
# picture <journey run folder> <screenshot name> <picture name>
picture() {
  local shots=("$runs/$1"/[0-9][0-9]_"$2".png)
  if [ ! -f "${shots[0]}" ]; then
    echo "no screenshot $2 in $runs/$1" >&2
    exit 1
  fi
  convert "${shots[0]}" -resize 800x -colors 64 -strip "$out/$3.png"
}
walk=FirstWalkJourney_TheReadmesWalkAndTheGuideInTheirOwnWords
picture "$walk" segment segment
picture "$walk" figure figure
picture "$walk" pose_lines pose
picture "$walk" pose pose_shaded
picture "$walk" path path
picture "$walk" opened scene
picture "$walk" camera camera
picture "$walk" render_window render
# A frame the program rendered, as it wrote it.
convert "$runs/$walk/lamp0008.tga" -colors 128 -strip "$out/frame.png"
du -ch "$out"/*.png | tail -1
