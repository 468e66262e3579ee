/*
 * Turns a patch's nine samples into the fourteen words that follow the colour format in a patch
 * command, and sorts patches by depth. BuildBoardPatchPacket projects and lights the samples and
 * picks an ordering from the corner depths. The packet stays in grid order until PackBoardPatch
 * applies that ordering, so x, y and intensity move together. Nothing is kept between calls.
 */
#include "plugins/boardassist/board_patch_packet.h"

#include <cmath>

#include "foundation/math/view_transform.h"

// ChooseBoardOrdering returns row numbers of this table as constants, so the two must change
// together.
const std::uint8_t kBoardOrderings[8][9] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 3, 6, 1, 4, 7, 2, 5, 8}, {2, 5, 8, 1, 4, 7, 0, 3, 6},
    {2, 1, 0, 5, 4, 3, 8, 7, 6}, {8, 7, 6, 5, 4, 3, 2, 1, 0}, {8, 5, 2, 7, 4, 1, 6, 3, 0},
    {6, 3, 0, 7, 4, 1, 8, 5, 2}, {6, 7, 8, 3, 4, 5, 0, 1, 2},
};

std::uint32_t BoardColourFormat(std::int32_t detail) {
    std::int64_t level = 32;
    // Details outside 0..30 must not reach the shift; they become level 0 and take the default
    // word. Detail 5 gives 32, the same as detail 0.
    if (detail != 0) level = detail < 0 ? 0 : detail > 30 ? 0 : (std::int64_t{1} << detail);
    switch (level) {
        case 4: return 0x22220022u;
        case 8: return 0x33330033u;
        case 32: return 0x55550055u;
        case 64: return 0x66660066u;
        case 128: return 0x77770077u;
        case 256: return 0x88880088u;
        default: return 0x44440044u;
    }
}

int ChooseBoardOrdering(const float distance[4]) {
    // Loop position k (corner 0, 2, 8, 6): the table running along the row from it, and the
    // one running along the column.
    static const int kRowFirst[4] = {0, 3, 4, 7};
    static const int kColumnFirst[4] = {1, 2, 5, 6};
    int k = 0;
    for (int i = 1; i < 4; ++i)
        if (distance[i] > distance[k]) k = i;
    // Corners 0 and 8 have their row neighbour next in the loop; 2 and 6 the one before.
    const float next = distance[(k + 1) % 4], before = distance[(k + 3) % 4];
    const bool rowNextInLoop = (k % 2) == 0;
    const float row = rowNextInLoop ? next : before;
    const float column = rowNextInLoop ? before : next;
    // Distances {1, 5, 2, 3} give k = 1 (corner 2): row neighbour 0 is at 1, column neighbour 8 at
    // 2, so the column wins and the result is 2.
    return row >= column ? kRowFirst[k] : kColumnFirst[k];
}

std::int16_t BoardIntensity(const Vec3& normal, const Vec3& light) {
    double d = DotProduct(normal, light);
    if (normal.z < 0) d = -d;
    // With d = 0 this is 0.2 x 32767, truncated to 6553; d below -0.25 gives a negative intensity.
    const double v = (kBoardAmbient + (kBoardFull - kBoardAmbient) * static_cast<float>(d)) * 32767.0;
    if (!(v > -32767.0)) return -32767;  // NaN too
    if (v > 32767.0) return 32767;
    return static_cast<std::int16_t>(v);
}

void BoardDepthOrder(const float* keys, std::int32_t count, std::int32_t* order) {
    for (std::int32_t i = 0; i < count; ++i) order[i] = i;
    std::int32_t end = count - 1;
    while (end > 0) {
        std::int32_t lastSwap = 0;
        for (std::int32_t i = 0; i < end; ++i) {
            if (keys[order[i + 1]] < keys[order[i]]) {
                const std::int32_t t = order[i];
                order[i] = order[i + 1];
                order[i + 1] = t;
                lastSwap = i;
            }
        }
        // Nothing past the last swap was out of order, so the next pass stops there; a pass
        // without swaps ends the loop. Keys {3, 1, 2} give the order 1, 2, 0.
        end = lastSwap;
    }
}

BoardScreen MakeBoardScreen(const GaViewBlock& view, std::int32_t width16, std::int32_t height16) {
    BoardScreen s;
    s.originX = view.originX;
    s.originY = view.originY;
    s.offsetX = view.offsetX;
    s.offsetY = view.offsetY;
    s.scale = view.scale;
    s.aspect = view.aspect;
    s.focal = view.focal;
    s.width16 = width16;
    s.height16 = height16;
    return s;
}

namespace {

// 12.4 fixed point, kept within 16 bits so far-off samples cannot wrap onto the screen.
std::int16_t Fixed(float pixels) {
    const float v = pixels * 16.0f;
    // The negated test also catches NaN, whose conversion to an integer is undefined. 100.5 pixels
    // become 1608.
    if (!(v > -32768.0f)) return -32768;
    if (v >= 32767.0f) return 32767;
    return static_cast<std::int16_t>(v);
}

}  // namespace

// On false, `out` may already hold some of the samples, so the caller must discard it.
bool BuildBoardPatchPacket(const float* evaluation, const Transform& toView, const BoardScreen& screen,
                           const Vec3& light, std::uint32_t format, std::uint16_t colour, BoardPatchPacket* out) {
    Transform rotation = toView;
    // Normals are directions: with the translation left in, a patch's position would change its
    // shading.
    rotation.t = Vec3(0, 0, 0);
    const bool perspective = screen.focal != 0.0f;
    float depth[9];
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < 9; ++i) {
        const float* p = evaluation + 256 + 3 * i;
        const float* n = evaluation + 292 + 3 * i;
        Vec3 v(p[0], p[1], p[2]);
        TransformPoint(toView, &v);
        Vec3 normal(n[0], n[1], n[2]);
        TransformPoint(rotation, &normal);
        depth[i] = -v.z;
        float x = v.x, y = v.y;
        if (perspective) {
            // The host's projection: only points beyond the near plane are in front of the eye.
            if (!(v.z <= kNearPlaneZ)) return false;
            // A point at the focal depth keeps its x and y; at twice that depth they are halved.
            const float f = v.z / screen.focal;
            x /= f;
            y /= f;
        }
        const float column = (x + screen.offsetX) * screen.scale + screen.originX;
        const float row = screen.originY - (y + screen.offsetY) * screen.aspect * screen.scale;
        out->x[i] = Fixed(column);
        out->y[i] = Fixed(row);
        out->intensity[i] = BoardIntensity(normal, light);
        // The bounds use the values before Fixed clamps them, in sixteenths to match width16 and
        // height16.
        const float fx = column * 16.0f, fy = row * 16.0f;
        if (i == 0 || fx < minX) minX = fx;
        if (i == 0 || fx > maxX) maxX = fx;
        if (i == 0 || fy < minY) minY = fy;
        if (i == 0 || fy > maxY) maxY = fy;
    }
    // Not sent only when the whole grid lies beyond one edge: a patch larger than the
    // window with every corner outside still covers it.
    if (maxX < 0 || minX > static_cast<float>(screen.width16) || maxY < 0 ||
        minY > static_cast<float>(screen.height16))
        return false;
    const float corners[4] = {depth[0], depth[2], depth[8], depth[6]};
    out->ordering = ChooseBoardOrdering(corners);
    out->format = format;
    out->colour = colour;
    return true;
}

void PackBoardPatch(const BoardPatchPacket& packet, std::uint32_t words[14]) {
    std::uint16_t values[28];
    const std::uint8_t* order = kBoardOrderings[packet.ordering & 7];
    for (int i = 0; i < 9; ++i) {
        const int k = order[i];
        // The unsigned 16-bit cast keeps a negative x from spreading its sign into y's half: x =
        // -16, y = 32 pack as 0x0020FFF0.
        values[3 * i] = static_cast<std::uint16_t>(packet.x[k]);
        values[3 * i + 1] = static_cast<std::uint16_t>(packet.y[k]);
        values[3 * i + 2] = static_cast<std::uint16_t>(packet.intensity[k]);
    }
    values[27] = packet.colour;
    for (int i = 0; i < 14; ++i)
        words[i] = values[2 * i] | (static_cast<std::uint32_t>(values[2 * i + 1]) << 16);
}
