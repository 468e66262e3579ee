#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine (only what is missing)
# and creates the private Wine prefix of the Windows test build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  cmake ninja-build ccache g++ clang pkg-config
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine64 xvfb xauth fonts-liberation
  googletest libbenchmark-dev
  imagemagick netpbm ffmpeg python3 python3-ezdxf assimp-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine prefix for the x86_64 tests: quiet, with the null graphics driver so no display is needed.
prefix="$root/build/wineprefix"
if [ ! -f "$prefix/.kx-ready" ]; then
  mkdir -p "$prefix"
  export WINEPREFIX="$prefix" WINEDEBUG=-all
  /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
  /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  /usr/lib/wine/wineserver -w || true
  touch "$prefix/.kx-ready"
fi
