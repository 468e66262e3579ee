#!/usr/bin/env bash
# Sets up the machine, builds the x86_64 program and starts it under Wine
# (under Xvfb when there is no display). The program speaks the language of the locale:
# LANG=ja_JP.UTF-8 scripts/run.sh starts it in Japanese. Arguments go to the program (a
# choreography named there is opened); scripts/run.sh --sample opens the lamp sample that the
# build puts beside the program (samples/lamp/lamp.cho).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" win64
exe="$root/build/win64/program/KX3DPro.exe"
if [ ! -f "$exe" ]; then
  echo "KX3DPro.exe is not built yet."
  exit 0
fi
args=("$@")
if [ "${1:-}" = "--sample" ]; then
  sample="$(dirname "$exe")/samples/lamp/lamp.cho"
  # The program takes a Windows path: Wine's Z: drive is the Linux root.
  args=("Z:${sample//\//\\}" "${@:2}")
fi
export WINEPREFIX="$root/build/wineprefix-run" WINEDEBUG=-all
# Japanese menus and dialogs need a font with Japanese glyphs named in the prefix.
"$root/scripts/wine-fonts.sh" "$WINEPREFIX"
cd "$(dirname "$exe")"
if [ -n "${DISPLAY:-}" ]; then
  exec /usr/lib/wine/wine64 "$exe" "${args[@]}"
else
  # No display: a virtual X server, and a Wine desktop inside it to manage the frame window.
  exec xvfb-run -a -s "-screen 0 1280x1024x24" \
    /usr/lib/wine/wine64 explorer /desktop=KX3D,1280x1000 "$exe" "${args[@]}"
fi
