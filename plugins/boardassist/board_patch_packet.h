// What the board plug-in sends for one patch of the board patch list: the nine samples of
// the patch's 3 x 3 grid projected to the window in 12.4 fixed point, their intensities
// under the board's light, the corner the board starts drawing at, and the patch colour;
// and the depth order in which the list is drawn. Platform-free.
#pragma once

#include <cstdint>

#include "foundation/gassist/gas_table.h"
#include "foundation/math/transform.h"
#include "foundation/math/vec3.h"

// The board's light direction.
inline constexpr Vec3 kBoardLight(-0.2459f, 0.4964f, 0.8325f);
inline constexpr float kBoardAmbient = 0.2f;
inline constexpr float kBoardFull = 1.0f;

// Colour-format word for the host's detail level: level 32 at detail 0, else 2 to the power
// detail (truncated); levels 4, 8, 32, 64, 128 and 256 have their own words, every other
// level counts as 16.
std::uint32_t BoardColourFormat(std::int32_t detail);

// The eight orderings of the nine grid points (row by row 0..8), one per symmetry of the
// square: each starts at a corner and runs first along a row or a column.
extern const std::uint8_t kBoardOrderings[8][9];

// The ordering that starts at the farthest corner. `distance` holds the corners' negated
// view z in the order 0, 2, 8, 6 around the grid. The first line drawn runs from that corner
// toward the farther of its two neighbours, so the far edge is drawn first (the row on ties).
int ChooseBoardOrdering(const float distance[4]);

// 16-bit intensity of a sample: d = normal . light (negated for normals facing away, z < 0),
// (ambient + (full - ambient) d) x 32767 truncated and kept within -32767..32767.
std::int16_t BoardIntensity(const Vec3& normal, const Vec3& light);

// Drawing order of `count` depth keys: order[i] is the record drawn i-th; ascending keys,
// records with equal keys in list order. Passes of neighbour swaps, each ending where the
// previous pass last swapped.
void BoardDepthOrder(const float* keys, std::int32_t count, std::int32_t* order);

// The window as the board sees it: the view's mapping and the context's size (12.4).
struct BoardScreen {
    float originX = 0, originY = 0;
    float offsetX = 0, offsetY = 0;
    float scale = 1, aspect = 1;
    float focal = 0;  // 0 parallel
    std::int32_t width16 = 0, height16 = 0;
};
BoardScreen MakeBoardScreen(const GaViewBlock& view, std::int32_t width16, std::int32_t height16);

struct BoardPatchPacket {
    std::uint32_t format = 0;
    int ordering = 0;              // index into kBoardOrderings
    std::int16_t x[9] = {}, y[9] = {}, intensity[9] = {};  // grid order, 12.4 fixed point
    std::uint16_t colour = 0;
};

// Builds the packet of one patch from the host's evaluation buffer (nine positions from
// float 256, nine normals from 292) under `toView` (view transform x segment transform).
// False when the patch is not sent: every sample beyond one edge of the window, or, in a
// perspective view, a sample not in front of the eye.
bool BuildBoardPatchPacket(const float* evaluation, const Transform& toView, const BoardScreen& screen,
                           const Vec3& light, std::uint32_t format, std::uint16_t colour, BoardPatchPacket* out);

// The 28 16-bit values of a packet in the ordering's point order (x, y, intensity each),
// then the colour, packed two a word, low half first.
void PackBoardPatch(const BoardPatchPacket& packet, std::uint32_t words[14]);
