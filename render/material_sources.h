// What the material evaluation at a hit draws on besides the segment's image maps: the
// segment's list of material references, the wave sources among them, the pictures of
// image sequences at a frame, and the material of a blob as it ages.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/math/vec3.h"

class Attribute;
struct AttrRef;
struct Image;
struct SurfaceAttrValues;
class BlobPiece;

// Evaluates each reference of the list in order into *out: the base kind at the map-space
// point, the blobby and wave kinds not at all, every other kind at the point divided by the
// reference's weight, the point being the world point when bit 0 of the reference's word is
// set and the map-space point otherwise.
void EvaluateAttributeList(const AttrRef* list, const Vec3& worldPoint, const Vec3& mapPoint, float context,
                           SurfaceAttrValues* out);

// True when a segment's list holds no material of its own: nothing but "default"
// references of fixed values that give no colour (the reference every segment of a figure
// gets when it has none). Such a segment is shown plain grey.
bool OnlyEmptyDefaults(const AttrRef* list);

// Sum of the displacements of the wave materials (type 100) and of the wave textures
// (type 4) of the list at the map-space point and frame; zero when there are none.
Vec3 WaveDisplacement(const AttrRef* list, const Vec3& mapPoint, float frame);

// The picture a sequence shows at a frame: `shown` when it is that picture (or a single
// picture), else the one the image cache loads for the file; null when none can be loaded.
const Image* SequencePicture(const std::string& file, const Image* shown, int frame,
                             const std::int16_t sequence[6]);

// True when SequencePicture may load a picture through the image cache for `shown` (a
// picture of a sequence): shading that reads it cannot be shared out among threads.
bool SequenceMayLoad(const Image& shown);

// Brings a material and everything under it up to date, as its first evaluation would:
// done before threads evaluate it, so that they only read it.
void BringMaterialUpToDate(Attribute* root);

// The blob's material: its object's blob material brought to the blob's own frame (the
// frame of the scene less the frame it was born at, from 1), or the object's plain values.
void EvaluateBlobMaterial(const BlobPiece& blob, const Vec3& point, float frame, SurfaceAttrValues* out);
