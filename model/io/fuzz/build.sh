#!/usr/bin/env bash
# Builds the libFuzzer targets of the mesh import readers (native clang, ASan + UBSan):
#   model/io/fuzz/build.sh [out-dir]      -> out-dir/{dxf,obj,qtms}_fuzz
# Run one for a minute with its seed corpus, for example:
#   out/dxf_fuzz -max_total_time=60 -max_len=8192 /tmp/dxf-corpus model/io/tests/data
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
out=${1:-$root/build-fuzz}
mkdir -p "$out"
flags=(-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root")
sources=(
  "$root"/model/io/{dxf_import,import_text,mesh_import,obj_import,qtms_import}.cpp
  "$root"/model/spline/{control_point,cubic_segment,selection,spline_list}.cpp
  "$root"/foundation/math/*.cpp
  "$root"/foundation/util/*.cpp
)
# Everything but the harness is compiled once into an archive shared by the three targets;
# the linker takes from it only what the readers need.
objs=()
for src in "${sources[@]}"; do
  obj="$out/obj/$(echo "${src#$root/}" | tr / _).o"
  mkdir -p "$out/obj"
  clang++ "${flags[@]/-fsanitize=fuzzer,/-fsanitize=fuzzer-no-link,}" -c "$src" -o "$obj"
  objs+=("$obj")
done
rm -f "$out/libimport.a"
ar rcs "$out/libimport.a" "${objs[@]}"
for reader in dxf:ReadDxf obj:ReadObj qtms:ReadQtmsSection; do
  name=${reader%%:*} fn=${reader#*:}
  clang++ "${flags[@]}" -DKX_FUZZ_READ="$fn" "$root/model/io/fuzz/import_fuzz.cpp" "$out/libimport.a" -o "$out/${name}_fuzz"
done
echo "built: $out/dxf_fuzz $out/obj_fuzz $out/qtms_fuzz"
