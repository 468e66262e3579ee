// The material a patch shows in place of its segment's: the renderers' side of the patch
// material records (model/patch/color_map.h), whose one matcher gives every patch its
// record as the patch finder finds it.
#pragma once

struct AttrRef;
struct Patch;

// The material a patch was given by its colour-map record (a record naming a ".mat"), as a
// one-entry material list in `storage`, which the renderers evaluate for that patch in
// place of the segment's materials. Null for a plain colour or no record.
const AttrRef* PatchMaterialList(const Patch& patch, AttrRef* storage);
