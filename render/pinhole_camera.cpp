/*
 * Turns image samples into traced rays with colour, shadow ratio and transmission, and gives each
 * thread a tracer over its own context copy whose counts flow back on destruction.
 */
#include "render/pinhole_camera.h"

#include <algorithm>
#include <memory>

namespace {

class alignas(64) ThreadPinholeCamera : public PixelTracer {
public:
    explicit ThreadPinholeCamera(PinholeCamera* shared, RenderContext* sharedContext, const Vec3& eye, float focal)
        : shared_(shared), sharedContext_(sharedContext), own_(*sharedContext), camera_(&own_, eye, focal) {
        // Counting from zero lets the destructor add only this tracer's own rays.
        own_.ray = RayContext();
        own_.raysTraced = 0;
        camera_.swapForShadowImage = shared->swapForShadowImage;
    }
    ~ThreadPinholeCamera() override {
        // Plain additions without a lock: destroy tracers one at a time, while the shared camera
        // and context still exist.
        sharedContext_->raysTraced += own_.raysTraced;
        shared_->samples += camera_.samples;
    }
    float TracePixel(float x, float y, Vec3* colour, Vec3* shadowRatio, float* transmission) override {
        return camera_.TracePixel(x, y, colour, shadowRatio, transmission);
    }

private:
    PinholeCamera* shared_;
    RenderContext* sharedContext_;
    // Declared before camera_, which keeps a pointer to it.
    RenderContext own_;
    PinholeCamera camera_;
};

}  // namespace

std::unique_ptr<PixelTracer> PinholeCamera::ForThread() {
    return std::make_unique<ThreadPinholeCamera>(this, rc_, eye_, focal_);
}

Vec3 PinholeCamera::RayDirection(float x, float y) const {
    // With focal 4, sample (3, 0) gives (0.6, 0, -0.8).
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
    // Per channel, 0.2 shadowed over 0.8 unshadowed gives 0.25; an unlit channel gives 1, avoiding
    // division by zero.
    for (int k = 0; k < 3; ++k) {
        float u = unshadowed[k];
        (*shadowRatio)[k] = u > 0 ? std::min(shadowed[k] / u, 1.0f) : 1.0f;
    }
    *colour = swapForShadowImage ? unshadowed : shadowed;
    return d;
}
