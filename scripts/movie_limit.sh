#!/bin/sh
# The full-size check of a movie's file limit: a 640 x 480 uncompressed movie of 2,400 frames
# (2.2 GB, past the 2 GB one movie file holds), finished and stopped, written under Wine by the
# program's movie writer; every frame is read back from the files the box names, and ffprobe
# counts the frames of each. It writes 4.4 GB in turn (2.2 GB at most at once) and takes
# about 40 s here; the test suite runs it as kx_imaging_movie_full_size.
# Usage: scripts/movie_limit.sh [win64 tree, default build/win64]
set -e
cd "$(dirname "$0")/.."
tree=${1:-build/win64}
probe=$tree/imaging/win32/avi_probe
KX_WINE_TEST_SECONDS=3000 sh "$tree/wine-run.sh" "$tree/imaging/win32/kx_imaging_win32_tests.exe" --gtest_also_run_disabled_tests \
  --gtest_filter='AviMovieFullSize.*'
check=imaging/win32/tests/ffprobe_check.sh
sh "$check" "$probe/full_size.avi" 2330 640 480
sh "$check" "$probe/full_size-2.avi" 70 640 480
ls -l "$probe/full_size.avi" "$probe/full_size-2.avi"
rm -f "$probe/full_size.avi" "$probe/full_size-2.avi"
