#!/bin/sh
# Checks a movie the Windows tests wrote with ffprobe: frame count, width and height.
# Usage: ffprobe_check.sh movie.avi frames width height
command -v ffprobe >/dev/null 2>&1 || { echo "ffprobe missing: skipped"; exit 0; }
got=$(ffprobe -v error -count_frames -select_streams v:0 \
      -show_entries stream=nb_read_frames,width,height -of csv=p=0 "$1") || exit 1
want="$3,$2"
case "$got" in
  "$3,$4,$2") echo "ffprobe: $got"; exit 0 ;;
  *) echo "ffprobe gave '$got', expected '$3,$4,$2'"; exit 1 ;;
esac
