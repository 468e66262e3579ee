// The ray-trace frame driver: one frame of a view traced into the temporary 32-bit Targa
// images "temp.tga", "shadow.tga" and "depth.tga" of the temporary folder by one of the
// scan loops, then, for a numbered output, turned into the frame's own files: the picture
// (24-bit, or 32-bit with the alpha buffer) with the renderer's developer block, its
// shadow-ratio image ".sha" (24-bit) and its depth image ".dep" (32-bit floats). Also the
// camera that turns an image sample into the primary ray.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/math/transform.h"
#include "foundation/util/load_scope.h"
#include "render/scan_loops.h"
#include "render/shading.h"

struct Image;

// Output kinds of a frame.
enum : int { kFrameTempOnly = 1, kFrameNumbered = 2, kFramePreview = 4 };
// Output bits (AlphaBuffer, shadow image, depth image).
enum : std::uint8_t { kOutputAlphaBuffer = 0x01 };

// The camera of a frame. The view transform takes the world into view space, where the
// view looks down -z; image points run x to the right and y upward from the centre.
struct FrameCamera {
    Transform view;
    Vec3 eye;                   // the eye in the world, used in the camera view
    bool cameraView = true;     // through the scene's camera (else an axis or user view)
    float projectionDepth = 0;  // distance of the image plane (negative); 0: parallel rays
    float zoom = 1;             // pixels per unit of a parallel view
    float pixelAspect = 1;      // width to height of one pixel
};

// Turns image samples into primary rays (TracePixel) and traces them.
class FrameTracer : public PixelTracer {
public:
    FrameTracer(RenderContext* rc, const FrameCamera& camera);

    // The primary ray of sample (x, y): unit direction and origin, in the world. A parallel
    // view's rays belong 100000 units before its plane; they start just before the scene's
    // box on the same line instead (SkippedDistance), so that their hits are found at
    // distances a float resolves finely.
    void PrimaryRay(float x, float y, Vec3* origin, Vec3* direction) const;
    // How far along its line a parallel view's ray starts from 100000 units before the plane
    // (0 for the other views): TracePixel adds it back to the distance it reports.
    float SkippedDistance() const { return skipped_; }
    // Traces the sample: the colour (without shadows when the shadow image is wanted),
    // the shadow ratio and the transmission; the distance, 1e8 for nothing, or -1 when
    // memory ran out twice.
    float TracePixel(float x, float y, Vec3* colour, Vec3* shadowRatio, float* transmission) override;
    // The same camera on a copy of the render context; its rays are added to this
    // context's count when it goes.
    std::unique_ptr<PixelTracer> ForThread() override;

    bool shadowImage = false;  // colour without shadows, ratio in the shadow image

private:
    RenderContext* rc_;
    FrameCamera camera_;
    Transform rotation_;  // view space to world: the transpose of the view's 3x3 part
    Vec3 eyeInView_;      // minus the view's translation: the eye, before the view's turn
    float parallelStart_;  // turned view z where a parallel view's rays start
    float skipped_ = 0;    // the distance from 100000 units to there
};

// What one frame needs besides the scene and its lights.
struct FrameRequest {
    int outputKind = kFrameNumbered;
    std::string outputName;     // numbered by the frame (kFrameNumbered)
    std::string tempDirectory;  // where the temporary images go
    // The image rectangle (x right, y up): left, bottom, right, top, inclusive.
    std::int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float frame = 1;
    int number = -1;              // the number the frame's files carry; -1: the frame, truncated
    std::uint8_t antiAlias = 0;   // 0 none, 1 LOW (anim), 2 HIGH (still), 3 refine (preview only)
    int threads = 1;              // threads that trace the frame
    std::uint8_t outputBits = 0;  // kOutputAlphaBuffer, kOutputShadow, kOutputDepth
    float aperture = 0;
    Vec3 background;                    // blue, green, red, 0..1
    const Image* backdrop = nullptr;    // the background picture, or null
    BackgroundPlacement backdropPlace;  // where it lies, in picture pixels from the top left
};

// Watches a frame for memory that ran out: a pool request that failed on any thread while
// the frame was made and that nothing made good (a pixel whose trace ran out is traced again
// whole) means the frame is not whole; it then reports out of memory, never a picture done.
// The reads the frame makes meanwhile (figures, materials, pictures) leave the message to
// the frame's code.
class FrameMemoryWatch {
public:
    FrameMemoryWatch();
    bool Failed() const;
    // The frame's code as reported: 107 in place of done or of another failure (Escape's 110
    // stays).
    int Code(int code) const;
    // Code, with its message shown when memory ran out (a failed request, or the renderer's
    // records: 800 to 803), for the views that report their own failures: other failures are
    // left to the caller.
    int ShowWhenOutOfMemory(int code) const;

private:
    SilentLoads silent_;
    long long failedAtStart_, madeGoodAtStart_;
};

// Codes: 0 done; 107 memory ran out (FrameMemoryWatch); 108 an output file cannot be written
// (what was there before stays); 111 a temporary image cannot be created; the scan loop's
// 108 and 110.
int RenderFrameRayTraced(RenderContext* rc, const FrameRequest& request, const FrameCamera& camera,
                         RenderSink* sink);

// The temporary colour image while a frame is traced (the render window reads the rows
// finished so far through it); -1 when none.
int GetRenderTempFile();

// The names of a numbered frame's three files.
struct FrameFileNames {
    std::string picture, shadow, depth;
};
FrameFileNames NumberedFrameFiles(const std::string& outputName, int frame);
