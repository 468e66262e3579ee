// A 2 x 2 picture glued once over a patch, shared by the ray tracer's and the shaded
// preview's tests: surface parameter (u, v) lands on picture pixel (2u, 2v). Red and green
// along the first row, blue and a black pixel of alpha 64 along the second.
#pragma once

#include <cstdint>

#include "imaging/image.h"
#include "model/patch/decal.h"

struct GluedPicture {
    Decal decal;
    DecalPatchItem item{};
    Image picture;

    // kind: the map kind (colour, cookie-cut...); amount: the decal's parameter.
    explicit GluedPicture(std::uint8_t kind, float amount = 1.0f) {
        const std::uint8_t px[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {0, 0, 0, 64}};
        picture.width = 2;
        picture.height = 2;
        picture.channels = 4;
        picture.flags = kImagePlainRows;
        picture.rows.resize(8);
        for (int y = 0; y < 2; ++y)
            for (int c = 0; c < 4; ++c) picture.rows[y * 4 + c] = {px[y * 2][c], px[y * 2 + 1][c]};
        decal.kind = kind;
        decal.parameter = amount;
        decal.image = &picture;
        item.owner = &decal;
        const float corners[4][3] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
        const float sides[4][3] = {{2, 0, 0}, {0, 2, 0}, {2, 0, 0}, {0, 2, 0}};
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k) {
                item.vectors[3 * i + k] = corners[i][k];
                item.vectors[12 + 3 * i + k] = item.vectors[24 + 3 * i + k] = sides[i][k];
            }
    }
    GluedPicture(const GluedPicture&) = delete;
    GluedPicture& operator=(const GluedPicture&) = delete;
};
