#!/bin/bash
# Runs the Windows tests of Saves on a full disk: a small disk of its own (a tmpfs of 4 MB
# mounted for the run), which the tests fill to its last byte, so the writes fail as on a
# full disk (Wine's ERROR_DISK_FULL). Mounting needs the right to (root, as CI runs); where
# it is refused the run says so and counts as skipped (77).
# Usage: disk_full.sh wine-run.sh test.exe [arguments...]
runner=$1
shift
disk=$(mktemp -d)
if ! mount -t tmpfs -o size=4m kx3d-full-disk "$disk" 2>/dev/null; then
  echo "no disk of its own can be mounted here (mount refused): skipped"
  rmdir "$disk"
  exit 77
fi
# (Lazily: Wine's server may still hold the folder for a moment.)
trap 'umount -l "$disk"; rmdir "$disk"' EXIT
KX_FULL_DISK="Z:$(printf '%s' "$disk" | tr / '\\')" sh "$runner" "$@"
