#!/usr/bin/env bash
# Makes a Wine prefix draw Japanese text, creating the prefix when it does not exist yet.
# Usage: scripts/wine-fonts.sh PREFIX
#
# Under a Japanese locale Wine draws menus, captions and dialogs in "MS UI Gothic", a font
# Debian does not have. A prefix created under the Japanese locale gets by, because its menu
# font asks for the Japanese character set and Wine then falls back to any font that has it;
# a prefix created under another locale keeps a menu font of the Western character set, and
# Wine draws every Japanese character as an empty box. Naming a replacement for the missing
# fonts works whichever locale created the prefix and leaves the English look unchanged, so
# that is what this does: the IPA Gothic fonts (Debian's fonts-ipafont-gothic) stand in for
# the Japanese system fonts.
# KX_WINE names the Wine loader (default the 64-bit one); a 32-bit prefix (the i686 tests',
# WINEARCH=win32) is made and written by the 32-bit loader.
set -euo pipefail
prefix=$1
wine=${KX_WINE:-/usr/lib/wine/wine64}
export WINEPREFIX="$prefix" WINEDEBUG=-all
[ -f "$prefix/.kx-fonts" ] && exit 0
mkdir -p "$prefix"
if [ ! -f "$prefix/system.reg" ]; then
  # No Mono or Gecko installer prompts: the program needs neither.
  WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot -i >/dev/null 2>&1 </dev/null || true
fi
reg=$(mktemp --suffix=.reg)
cat >"$reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"MS UI Gothic"="IPAPGothic"
"MS PGothic"="IPAPGothic"
"MS Gothic"="IPAGothic"
REG
"$wine" regedit /S "Z:${reg//\//\\}" >/dev/null 2>&1 </dev/null
/usr/lib/wine/wineserver -w
rm -f "$reg"
if ! grep -q '"MS UI Gothic"="IPAPGothic"' "$prefix/user.reg"; then
  echo "wine-fonts.sh: could not name the Japanese fonts in $prefix" >&2
  exit 1
fi
touch "$prefix/.kx-fonts"
