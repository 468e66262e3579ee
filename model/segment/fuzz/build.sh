#!/usr/bin/env bash
# Builds the libFuzzer targets of the segment document readers (native clang, ASan + UBSan):
#   model/segment/fuzz/build.sh [out-dir]      -> out-dir/{seg,col,sur}_fuzz
# Run one for a minute with the fixtures as seeds, for example:
#   out/sur_fuzz -max_total_time=60 -max_len=4096 /tmp/sur-corpus model/patch/tests/data
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
out=${1:-$root/build-fuzz-docs}
mkdir -p "$out/obj"
flags=(-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root")
sources=(
  "$root"/model/segment/{segment,segment_file,edit_state,text_lines,point_editing}.cpp
  "$root"/model/patch/{align_normals,color_map,color_map_edit,color_map_file,decal,decal_binding,patch_array,patch_eval,map_file_lines,patch_finder,split_cubic,surface_map_file}.cpp
  "$root"/model/spline/{control_point,cubic_segment,selection,spline_list,spline_edit}.cpp
  "$root"/model/channel/{channel_set,channel_eval,channel_notify,channel_record,key_reduction}.cpp
  "$root"/foundation/math/{vec3,transform,matrix3,quaternion}.cpp
  "$root"/foundation/util/{error_log,file_io,file_utils,logical_drives,memory_pool,messages,stored_path,text_string,user_seam}.cpp
  "$root"/imaging/{abort_poll,ilbm,image,image_cache,image_source,numbered_name,pcx,pict,targa}.cpp
  "$root"/materials/{attribute,line_input,material_file,material_list,material_lookup,noise,parameters,pool_record,procedural_attributes,procedural_textures}.cpp
)
# Everything but the harness is compiled once into an archive shared by the three targets.
objs=()
for src in "${sources[@]}"; do
  obj="$out/obj/$(echo "${src#$root/}" | tr / _).o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ]; then
    clang++ "${flags[@]/-fsanitize=fuzzer,/-fsanitize=fuzzer-no-link,}" -c "$src" -o "$obj"
  fi
  objs+=("$obj")
done
rm -f "$out/libdocs.a"
ar rcs "$out/libdocs.a" "${objs[@]}"
for reader in seg col sur; do
  macro=KX_FUZZ_$(echo "$reader" | tr a-z A-Z)
  clang++ "${flags[@]}" -D"$macro" "$root/model/segment/fuzz/document_fuzz.cpp" "$out/libdocs.a" -o "$out/${reader}_fuzz"
done
echo "built: $out/seg_fuzz $out/col_fuzz $out/sur_fuzz"
