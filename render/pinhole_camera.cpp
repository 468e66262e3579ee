#include "render/pinhole_camera.h"

#include <algorithm>

Vec3 PinholeCamera::RayDirection(float x, float y) const {
    Vec3 d(x, y, -focal_);
    d.Normalize();
    return d;
}

float PinholeCamera::TracePixel(float x, float y, Vec3* colour, Vec3* shadowRatio, float* transmission) {
    ++samples;
    Vec3 shadowed, unshadowed;
    *transmission = 1.0f;
    RayHit hit;
    float d =
        TraceRay(rc_, 0, 1.0f, eye_, RayDirection(x, y), &shadowed, 1.0f, &unshadowed, transmission, &hit, 0);
    for (int k = 0; k < 3; ++k) {
        float u = unshadowed[k];
        (*shadowRatio)[k] = u > 0 ? std::min(shadowed[k] / u, 1.0f) : 1.0f;
    }
    *colour = swapForShadowImage ? unshadowed : shadowed;
    return d;
}
