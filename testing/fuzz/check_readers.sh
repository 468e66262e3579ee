#!/usr/bin/env bash
# Every reader of outside input must have a fuzz target. The readers are found as the
# functions the engine's and the windows' headers declare under a reader's name (Read...,
# Load..., Open..., Parse..., Import..., ...Read; the tests' and journeys' own helpers
# aside); testing/fuzz/readers.txt names, for each of them, the fuzz target that reaches
# it, or "-" and why none is needed. A new reader that
# is not listed, a listed reader that is gone, a listed target that does not exist, or a
# target that no reader names fails the check.
# Usage: check_readers.sh <source folder> <fuzz target>...
set -uo pipefail
root=$1
shift
list="$root/testing/fuzz/readers.txt"
declared=$(cd "$root" && git ls-files '*.h' 2>/dev/null || find . -name '*.h' | sed 's|^\./||')
declared=$(cd "$root" && echo "$declared" | grep -v -E '(^|/)(tests|fuzz|journeys)/|^(plugins|resources|testing)/' |
  xargs grep -ohE '^[A-Za-z_][A-Za-z0-9_:<>,\* &]*[ \*&]((Read|Load|Open|Parse|Import)[A-Z][A-Za-z0-9_]*|[A-Z][A-Za-z0-9_]*Read)\(' |
  sed -E 's/.*[ \*&]([A-Za-z0-9_]+)\($/\1/' | sort -u)
status=0
listed=$(grep -vE '^\s*(#|$)' "$list" | awk '{print $1}' | sort -u)
for name in $declared; do
  if ! grep -qx "$name" <<<"$listed"; then
    echo "reader without a fuzz target: $name (add a target and list it in testing/fuzz/readers.txt)"
    status=1
  fi
done
for name in $listed; do
  if ! grep -qx "$name" <<<"$declared"; then
    echo "readers.txt lists a reader no header declares any more: $name"
    status=1
  fi
done
targets=" $* "
used=$(grep -vE '^\s*(#|$)' "$list" | awk '{print $2}' | tr ',' '\n' | grep -v '^-$' | sort -u)
for target in $used; do
  if [[ "$targets" != *" $target "* ]]; then
    echo "readers.txt names a fuzz target that does not exist: $target"
    status=1
  fi
done
for target in "$@"; do
  if ! grep -qx "$target" <<<"$used"; then
    echo "fuzz target that no reader in readers.txt names: $target"
    status=1
  fi
done
[ $status -eq 0 ] && echo "$(wc -w <<<"$declared") readers, each with a fuzz target or a reason; $# targets"
exit $status
