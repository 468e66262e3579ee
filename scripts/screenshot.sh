#!/usr/bin/env bash
# Saves a picture of the virtual screen that scripts/run.sh runs the program on when there is
# no display (or with --vnc), so it can be seen: scripts/screenshot.sh [picture.png]
# (default: screenshot.png in the current folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
broot="${KX_BUILD_ROOT:-build}"
[[ "$broot" = /* ]] || broot="$root/$broot"
out=${1:-screenshot.png}
if [ ! -f "$broot/run-display" ]; then
  echo "The program is not running on a virtual screen (start it with scripts/run.sh)." >&2
  exit 1
fi
display=$(cat "$broot/run-display")
import -display "$display" -window root "$out"
echo "$out: the screen $display"
