// A projection map of a segment: a picture projected onto the segment's surface as colour,
// transparency, bump or another channel, planar, cylindrical or spherical. The segment
// holds its list; the figure's attribute file stores it and the figure code edits it
// (character/projection_map.h); the renderers lay it on the surface.
#pragma once

#include <cstdint>

#include "foundation/util/text_string.h"

struct ProjectionMap {
    ProjectionMap* next = nullptr;
    std::uint8_t type = 0;  // 0 Normal, 1 Transparency, 2 Bump, 9, 10, 11, 16, 17
    std::uint8_t technique = 0;
    String image;                          // picture file
    std::uint8_t colorKey[3] = {0, 0, 0};  // the picture's key colour
    std::int16_t xRepeat = 1, yRepeat = 1;
    float value = 1.0f;
    // Sequence timing and play mode (0 hold last, 1 ping-pong, 2 repeat, 3 stop).
    std::int16_t wait = 0, start = 1, end = 1, step = 1, hold = 1, playMode = 0;
};
