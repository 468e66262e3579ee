// A plain pinhole camera that turns image samples into rays through the render scene:
// the eye looks down -z, sample (x, y) aims at (x, y, -focal) from the eye, y up.
#pragma once

#include "render/scan_loops.h"
#include "render/shading.h"

class PinholeCamera : public PixelTracer {
public:
    PinholeCamera(RenderContext* rc, const Vec3& eye, float focal) : rc_(rc), eye_(eye), focal_(focal) {}

    // The ray direction of sample (x, y), unit length.
    Vec3 RayDirection(float x, float y) const;
    // Colour with shadows (with the shadow image on: without), the shadow ratio, the
    // transmission; the depth, 1e8 for nothing.
    float TracePixel(float x, float y, Vec3* colour, Vec3* shadowRatio, float* transmission) override;
    // The same camera on a copy of the render context (rays and samples are counted back
    // into this camera's when it goes).
    std::unique_ptr<PixelTracer> ForThread() override;

    bool swapForShadowImage = false;  // colour image takes the unshadowed colour
    long long samples = 0;

private:
    RenderContext* rc_;
    Vec3 eye_;
    float focal_;
};
