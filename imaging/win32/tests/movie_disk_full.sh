#!/bin/bash
# Runs the movie test whose disk fills part way: the test program under a file size limit of
# 8 MB (as a disk that takes no larger file), with the signal a write past it sends ignored, so
# the write comes back short as on a full disk. The Wine server is started first without the
# limit, so its own files (the prefix's registry) are never held to it.
# Usage: movie_disk_full.sh wine-run.sh test.exe [arguments...]
runner=$1
shift
WINEPREFIX=$(sed -n 's/^WINEPREFIX="\(.*\)"$/\1/p' "$runner")
export WINEPREFIX
server=/usr/lib/wine/wineserver
[ -x "$server" ] || server=$(command -v wineserver)
[ -n "$server" ] && "$server" -p 30 >/dev/null 2>&1 </dev/null
trap '' XFSZ
ulimit -f 8192  # (bash counts 1,024-byte blocks)
KX_FILE_SIZE_LIMIT=8388608 exec sh "$runner" "$@"
