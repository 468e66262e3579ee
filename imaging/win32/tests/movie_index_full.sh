#!/bin/bash
# Runs the movie test whose disk fills within the room of the index after the last whole
# frame: the test program under a file size limit of 2 MB (as a disk that takes no larger
# file), with the signal a write past it sends ignored, once for each room left where the last
# frame ends (a few blocks short of the index, at several points within it). The Wine server is
# started first without the limit, so its own files (the prefix's registry) are never held to
# it. ffprobe then counts the frames of each movie kept: those whose index fits.
# Usage: movie_index_full.sh wine-run.sh probe-folder test.exe [arguments...]
runner=$1
probe=$2
shift 2
WINEPREFIX=$(sed -n 's/^WINEPREFIX="\(.*\)"$/\1/p' "$runner")
export WINEPREFIX
server=/usr/lib/wine/wineserver
[ -x "$server" ] || server=$(command -v wineserver)
[ -n "$server" ] && "$server" -p 30 >/dev/null 2>&1 </dev/null
blocks=2048  # (bash counts 1,024-byte blocks)
limit=$((blocks * 1024))
# The test's frames: 32 x 24, a chunk of 2,312 bytes, and 16 bytes of index each, after
# 2,048 bytes of headers and the index's own 8.
whole=$(((limit - 2048 - 8) / (2312 + 16)))
status=0
for room in 100 3000 7000 12000; do
  echo "room for the index where the last frame ends: $room bytes"
  (
    trap '' XFSZ
    ulimit -f "$blocks"
    KX_FILE_SIZE_LIMIT=$limit KX_INDEX_ROOM=$room exec sh "$runner" "$@"
  ) || status=1
  sh "$(dirname "$0")/ffprobe_check.sh" "$probe/index-full-$room.avi" "$whole" 32 24 || status=1
done
exit $status
