#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine (only what is missing)
# and creates the private Wine prefixes of the Windows tests and the journeys.
# Usage: scripts/setup.sh [--program [package...]]
# --program installs only what building and running the x86_64 program needs (scripts/run.sh),
# and the packages named after it; it makes no test prefix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# The program: its compiler and build tools, Wine and a virtual display to run it, the fonts
# its English and Japanese texts are drawn in, ImageMagick to look at the frames it renders.
packages=(
  cmake ninja-build ccache python3 g++-mingw-w64-x86-64-posix
  wine64 xvfb fonts-liberation fonts-ipafont-gothic imagemagick locales
)
program_only=0
runs_32_bit=0
if [ "${1:-}" = "--program" ]; then
  program_only=1
  packages+=("${@:2}")
else
  # The tests: the native and fuzz compilers (libclang-rt-dev brings libFuzzer and clang's
  # sanitizer runtimes), the i686 compiler, GoogleTest and Google Benchmark, the journeys'
  # input, clipboard (xclip: the text no key gives, pasted) and screenshots, and the
  # independent readers and renderers the tests compare with (FreeType reads the glyphs the
  # Text tool makes splines of).
  packages+=(
    g++ clang libclang-rt-dev pkg-config g++-mingw-w64-i686-posix
    xauth xdotool xclip libxdo-dev libx11-dev x11-apps googletest libbenchmark-dev
    netpbm ffmpeg python3-ezdxf assimp-utils assimp-testmodels povray libfreetype-dev
  )
  # The i686 program's tests run under Debian's 32-bit Wine (wine32, of the i386
  # architecture), itself a 32-bit Linux program: installed with the rest on a machine whose
  # kernel runs 32-bit programs (scripts/runs-32-bit.sh). Elsewhere (the virtual machines this
  # project is developed on refuse every 32-bit program) it could not start, and adding the
  # i386 architecture would only bring Debian's newer base libraries in its wake.
  if "$root/scripts/runs-32-bit.sh"; then
    runs_32_bit=1
    packages+=(wine32:i386)
  else
    echo "This machine runs no 32-bit programs: the i686 tests are built, not run (scripts/runs-32-bit.sh)."
  fi
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  if [ $runs_32_bit -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo_cmd dpkg --add-architecture i386
  fi
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The Japanese locale, so the tests can run the program on a Japanese system (LANG=ja_JP.UTF-8).
if ! locale -a 2>/dev/null | grep -qi '^ja_JP.utf-\?8$'; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  if [ -f /etc/locale.gen ] && grep -q 'ja_JP.UTF-8 UTF-8' /etc/locale.gen; then
    $sudo_cmd sed -i 's/^# *ja_JP.UTF-8 UTF-8/ja_JP.UTF-8 UTF-8/' /etc/locale.gen
    $sudo_cmd locale-gen >/dev/null 2>&1 || true
  else
    $sudo_cmd localedef -i ja_JP -f UTF-8 ja_JP.UTF-8 >/dev/null 2>&1 || true
  fi
fi

[ $program_only -eq 1 ] && exit 0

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

# Template Wine prefix of the journey tests, with Wine's X11 driver (they run under Xvfb):
# made once; every journey works in a copy of its own (testing/journey/journey.h).
jprefix="$root/build/wineprefix-journey"
if [ ! -f "$jprefix/.kx-ready" ]; then
  rm -rf "$jprefix"
  mkdir -p "$jprefix"
  (
    export WINEPREFIX="$jprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 </dev/null || true
    /usr/lib/wine/wineserver -w || true
  )
  touch "$jprefix/.kx-ready"
fi

# The fonts Japanese text needs: the dialogs are measured in them, and the journeys show them.
"$root/scripts/wine-fonts.sh" "$prefix"
"$root/scripts/wine-fonts.sh" "$jprefix" --western

# A test program that crashes ends at once, its failure said, in the tests' prefixes: Wine
# otherwise starts its debugger on the crashed process ("winedbg --auto"), which here never
# finished (a fault in the system's movie reader kept a test waiting until its time-out).
# With no debugger named, the process ends with the fault's code.
no_debugger() {
  local loader=$1 prefix=$2
  grep -q '^"Debugger"=""' "$prefix/system.reg" 2>/dev/null && return 0
  WINEPREFIX="$prefix" WINEDEBUG=-all "$loader" reg add \
    'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d "" /f >/dev/null 2>&1 </dev/null ||
    true  # (the look below says whether it took, naming the prefix)
  WINEPREFIX="$prefix" /usr/lib/wine/wineserver -w || true
  grep -q '^"Debugger"=""' "$prefix/system.reg" ||
    { echo "setup.sh: could not leave the debugger out of $prefix" >&2; exit 1; }
}
no_debugger /usr/lib/wine/wine64 "$prefix"
no_debugger /usr/lib/wine/wine64 "$jprefix"

# Wine prefix of the i686 tests: a 32-bit one of its own, made by the 32-bit loader, with the
# null graphics driver. The x86_64 prefixes above stay as they were: a 64-bit prefix made
# before wine32 was installed has no 32-bit side (its syswow64 folder is empty), and one made
# after would be another prefix than the one the x86_64 tests have always run in.
if [ $runs_32_bit -eq 1 ]; then
  prefix32="$root/build/wineprefix-win32"
  if [ ! -f "$prefix32/.kx-ready" ]; then
    rm -rf "$prefix32"
    mkdir -p "$prefix32"
    (
      export WINEPREFIX="$prefix32" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
      /usr/lib/wine/wine wineboot -i >/dev/null 2>&1 </dev/null || true
      /usr/lib/wine/wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 </dev/null
      /usr/lib/wine/wineserver -w || true
    )
    touch "$prefix32/.kx-ready"
  fi
  KX_WINE=/usr/lib/wine/wine "$root/scripts/wine-fonts.sh" "$prefix32"
  no_debugger /usr/lib/wine/wine "$prefix32"
fi
