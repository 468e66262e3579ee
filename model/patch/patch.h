// Patch: the surface piece that a closed loop of three or four spline segments spans.
// A three-sided patch is stored as a four-sided one whose corner 4 is its corner 1.
// Sides: 1 from corner 1 to 2, 2 from corner 2 to 3, 3 from corner 4 to 3, 4 from 1 to 4.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/spline/control_point.h"

struct ColorMapNode;
struct DecalPatchItem;

// Flag bits of Patch::flags.
enum : std::uint16_t {
    PATCH_ALIGN_QUEUED = 0x0001,  // working marks of the normal alignment: waiting to spread,
    PATCH_ALIGN_DONE = 0x0002,    //   and aligned (kept, so an interrupted run carries on)
    PATCH_REVERSED = 0x0004,      // normals point the other way
    PATCH_SIDE1_DIR = 0x0008,     // side i's spline runs from its first corner to its second:
    PATCH_SIDE2_DIR = 0x0010,     //   both of its tangents are negated before use
    PATCH_SIDE3_DIR = 0x0020,
    PATCH_SIDE4_DIR = 0x0040,
    PATCH_MAPPED = 0x0080,        // a map of kind 3 or 19 is bound, or the segment has a kind-3 item
    PATCH_CP_CORNERS = 0x0100,    // corners are ControlPoint references
    PATCH_MAP19 = 0x0200,         // a map of kind 19 is bound
    PATCH_USER_REVERSED = 0x0800, // corner 1's point carries control-point flag 0x02: the user
                                  //   turned the normals of the region this patch seeds
    PATCH_PLAIN_COLOR = 0x8000    // colour references a plain colour value
};

constexpr std::uint16_t kSideDirBits[4] = {PATCH_SIDE1_DIR, PATCH_SIDE2_DIR, PATCH_SIDE3_DIR, PATCH_SIDE4_DIR};

struct Patch {
    std::uint32_t cornerIds[4];   // number of the head of each corner's attach chain
    ControlPoint* corners[4];     // corner points (null for corner positions given directly)
    const float* cornerPos[4];    // each corner's position (first vector of its block)
    const float* sideStart[4];    // tangent of side i at its first corner
    const float* sideEnd[4];      // tangent of side i at its second corner
    std::uint16_t flags;
    const float* color;           // with PATCH_PLAIN_COLOR: red, green, blue of the colour node
    ColorMapNode* colorNode;      // the colour-map node that coloured the patch, or null
    DecalPatchItem* mapItems;     // first map item bound to the patch
    void* extra;                  // board summary of the graphics-assist driver, owned elsewhere

    bool IsThreeSided() const {
        return cornerPos[3][0] == cornerPos[0][0] && cornerPos[3][1] == cornerPos[0][1] &&
               cornerPos[3][2] == cornerPos[0][2];
    }
};

// A segment's patches: chunks of 409 records with stable addresses; element i is found
// in constant time.
class PatchArray {
public:
    static constexpr int kChunk = 409;
    // The largest number of patches one segment holds by default (the board driver and the
    // exports keep the count in 16 bits).
    static constexpr int kMaxPatches = 32767;

    int Count() const { return count_; }
    Patch& operator[](int i) { return chunks_[i / kChunk][i % kChunk]; }
    const Patch& operator[](int i) const { return chunks_[i / kChunk][i % kChunk]; }
    // A zeroed record appended at the end; null when the array is full or memory runs out.
    Patch* Append();
    void Clear();
    // Raises or lowers the cap on the number of patches (kMaxPatches by default).
    void SetLimit(int limit) { limit_ = limit; }
    int Limit() const { return limit_; }

private:
    std::vector<std::unique_ptr<Patch[]>> chunks_;
    int count_ = 0;
    int limit_ = kMaxPatches;
};
