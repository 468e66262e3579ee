#!/usr/bin/env bash
# Installs what the program needs (only what is missing), builds the x86_64 program with its
# plug-ins and the sample scene (no tests: scripts/test.sh builds those) and starts it under
# Wine. The program speaks the language of the locale: LANG=ja_JP.UTF-8 scripts/run.sh starts
# it in Japanese.
#
# Usage: scripts/run.sh [--sample] [--vnc] [arguments for the program...]
#   --sample  opens the lamp sample that the build puts beside the program (samples/lamp/lamp.cho)
#   --vnc     runs the program on a virtual screen and serves that screen to a VNC viewer
#             (x11vnc, installed when missing), on this machine only: localhost:5900 or the
#             next free port
# Without a display (no DISPLAY) the program runs on a virtual screen (Xvfb) as well; the
# script prints its number, and scripts/screenshot.sh saves a picture of it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
broot="${KX_BUILD_ROOT:-build}"
[[ "$broot" = /* ]] || broot="$root/$broot"
# The screen the program gets when it has no display of its own (the guide's pictures are
# taken at this size too: samples/journeys/first_walk_journey.cpp).
width=1280 height=1024

sample=0 vnc=0 args=()
for a in "$@"; do
  case $a in
    --sample) sample=1 ;;
    --vnc) vnc=1 ;;
    *) args+=("$a") ;;
  esac
done

echo "== the packages the program needs (only missing ones are installed)"
extra=()
[ $vnc -eq 1 ] && extra=(x11vnc)
"$root/scripts/setup.sh" --program "${extra[@]}"
KX_PROGRAM_ONLY=1 "$root/scripts/build.sh" win64
exe="$broot/win64/program/KX3DPro.exe"
if [ ! -f "$exe" ]; then
  echo "KX3DPro.exe is not built yet."
  exit 1
fi
if [ $sample -eq 1 ]; then
  # The program takes a Windows path: Wine's Z: drive is the Linux root.
  scene="$(dirname "$exe")/samples/lamp/lamp.cho"
  args=("Z:${scene//\//\\}" "${args[@]}")
fi

export WINEPREFIX="$broot/wineprefix-run" WINEDEBUG=-all
[ -f "$WINEPREFIX/.kx-fonts" ] || echo "== a Wine prefix for the program (once): $WINEPREFIX"
# Japanese menus and dialogs need a font with Japanese glyphs named in the prefix, English
# message boxes a Western one (a path's backslashes are not yen signs).
"$root/scripts/wine-fonts.sh" "$WINEPREFIX" --western
cd "$(dirname "$exe")"
if [ -n "${DISPLAY:-}" ] && [ $vnc -eq 0 ]; then
  echo "== starting KX3DPro.exe"
  exec /usr/lib/wine/wine64 "$exe" "${args[@]}"
fi

# A virtual screen of its own, and a Wine desktop on it that manages the frame window.
displayfile="$broot/run-display"
numberfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp 3>"$numberfile" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$numberfile" ] && break; sleep 0.1; done
number=$(tr -d '\n' <"$numberfile")
rm -f "$numberfile"
if [ -z "$number" ]; then
  echo "Xvfb did not start." >&2
  exit 1
fi
export DISPLAY=":$number"
echo "$DISPLAY" >"$displayfile"
helpers=("$xvfb")
finish() {
  kill "${helpers[@]}" 2>/dev/null || true
  rm -f "$displayfile"
}
trap finish EXIT
trap 'exit 130' INT TERM
echo "== starting KX3DPro.exe on the virtual screen $DISPLAY (${width} x ${height})"
echo "   scripts/screenshot.sh [picture.png] saves what it shows"
if [ $vnc -eq 1 ]; then
  vnclog="$broot/run-vnc.log"
  x11vnc -display "$DISPLAY" -localhost -nopw -forever -shared -autoport 5900 -o "$vnclog" >"$vnclog.out" 2>&1 &
  helpers+=("$!")
  port=""
  for _ in $(seq 100); do
    port=$(sed -n 's/^PORT=\([0-9]*\).*/\1/p' "$vnclog.out" | head -1)
    [ -n "$port" ] && break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    echo "x11vnc did not start (its log: $vnclog)." >&2
    exit 1
  fi
  echo "   a VNC viewer on this machine shows it and works it: localhost:$port (from another machine: ssh -L $port:localhost:$port this-machine first)"
else
  echo "   scripts/run.sh --vnc runs it with a VNC server, to watch and work it from a viewer"
fi
/usr/lib/wine/wine64 explorer "/desktop=KX3D,${width}x${height}" "$exe" "${args[@]}"
