#!/usr/bin/env bash
# Makes a Wine prefix draw Japanese text, creating the prefix when it does not exist yet; with
# --western, also English text in a Western font.
# Usage: scripts/wine-fonts.sh PREFIX [--western]
#
# Under a Japanese locale Wine draws menus, captions and dialogs in "MS UI Gothic", a font
# Debian does not have. A prefix created under the Japanese locale gets by, because its menu
# font asks for the Japanese character set and Wine then falls back to any font that has it;
# a prefix created under another locale keeps a menu font of the Western character set, and
# Wine draws every Japanese character as an empty box. Naming a replacement for the missing
# fonts works whichever locale created the prefix and leaves the English look unchanged, so
# that is what this does: the IPA Gothic fonts (Debian's fonts-ipafont-gothic) stand in for
# the Japanese system fonts.
#
# --western: the English program's message boxes are drawn in "Tahoma" (the font "MS Shell
# Dlg" names on a Western system), which Debian has only in Wine's own fonts (fonts-wine, not
# installed). Wine then falls back to the IPA font, whose backslash is drawn as a yen sign, so
# every path a box named showed yen signs. Liberation Sans (fonts-liberation) stands in for
# it. The Japanese program is not touched: its message font is the Japanese one, and its
# dialogs' "MS Shell Dlg" is "MS UI Gothic" there. The prefixes that show the program on a
# screen take it (the run command's, the journeys'); the Windows tests' prefixes keep the
# fonts their dialogs have always been measured in.
# KX_WINE names the Wine loader (default the 64-bit one); a 32-bit prefix (the i686 tests',
# WINEARCH=win32) is made and written by the 32-bit loader.
set -euo pipefail
prefix=$1
western=0
[ "${2:-}" = --western ] && western=1
wine=${KX_WINE:-/usr/lib/wine/wine64}
export WINEPREFIX="$prefix" WINEDEBUG=-all
if [ -f "$prefix/.kx-fonts" ] &&
  { [ $western -eq 0 ] || grep -q '"Tahoma"="Liberation Sans"' "$prefix/user.reg" 2>/dev/null; }; then
  exit 0
fi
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
[ $western -eq 1 ] && echo '"Tahoma"="Liberation Sans"' >>"$reg"
"$wine" regedit /S "Z:${reg//\//\\}" >/dev/null 2>&1 </dev/null
/usr/lib/wine/wineserver -w
rm -f "$reg"
if ! grep -q '"MS UI Gothic"="IPAPGothic"' "$prefix/user.reg" ||
  { [ $western -eq 1 ] && ! grep -q '"Tahoma"="Liberation Sans"' "$prefix/user.reg"; }; then
  echo "wine-fonts.sh: could not name the fonts in $prefix" >&2
  exit 1
fi
touch "$prefix/.kx-fonts"
