// A segment for the photo preview's tests and benchmarks: a sheet of n x n places, 80 units
// across in the z = 0 plane's x and y, in waves up to 6 high, built from splines as a model
// file would give them, its patches found.
#pragma once

#include <cmath>
#include <vector>

#include "model/patch/tests/model_builder.h"
#include "model/segment/segment.h"

namespace preview_test {

struct WavySheet {
    Segment segment;

    explicit WavySheet(int n) {
        ModelBuilder b;
        const float step = 80.0f / static_cast<float>(n - 1);
        // Rows and columns meet at the very same places, so the builder attaches them.
        auto place = [&](int row, int col) {
            const float x = -40 + col * step, y = -40 + row * step;
            return Vec3(x, y, 6 * std::sin(x / 11) * std::cos(y / 14));
        };
        for (int row = 0; row < n; ++row) {
            std::vector<Vec3> p;
            for (int col = 0; col < n; ++col) p.push_back(place(row, col));
            b.AddSpline(p);
        }
        for (int col = 0; col < n; ++col) {
            std::vector<Vec3> p;
            for (int row = 0; row < n; ++row) p.push_back(place(row, col));
            b.AddSpline(p);
        }
        b.AttachCoincident();
        segment.SetModelRecord(NewEmptyModelRecord());
        *segment.ModelSplines() = b.Release();
        CopyModelToWorking(&segment);
        for (int k = 0; k < 3; ++k) segment.boundsMin[k] = -40, segment.boundsMax[k] = 40;
        FindSegmentPatches(&segment, 0);
    }
};

}  // namespace preview_test
