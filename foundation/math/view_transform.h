// The geometry of a 3D view and the mapping between window pixels and view coordinates,
// and the program-wide current view and drawing transforms that the drawing code applies
// to model points.
//
// One projection serves drawing, picking and the mouse: a view point p lands on the pixel
//   x = centre x + trunc((p.x / f + pan x) * scale)
//   y = centre y - trunc((p.y / f + pan y) * scale * aspect)
// with f = p.z / perspective in a perspective view and f = 1 in a parallel one, and
// MouseToView is its exact inverse at the given depth, pan included.
#pragma once

#include <cstdint>

#include "foundation/math/transform.h"
#include "foundation/math/vec3.h"

// A perspective view's near plane: points with z above it are behind the eye.
constexpr float kNearPlaneZ = -1.0f;

struct ViewGeometry {
    // View rectangle in client pixels, inclusive, with its size and centre.
    std::int16_t left = 0, top = 0, right = 0, bottom = 0;
    std::int16_t width = 1, height = 1;
    std::int16_t centerX = 0, centerY = 0;
    // 0-5 the fixed views, 6 bird's eye, 7 camera, 8 light.
    std::int16_t viewNumber = 0;
    float panX = 0, panY = 0;   // view units added before scaling
    float scale = 1;            // pixels per view unit across
    float perspective = 0;      // 0: parallel; else the perspective divisor
    float aspect = 1;           // vertical pixels per unit = scale x aspect
    // The last mouse position in client pixels.
    std::int16_t mouseX = 0, mouseY = 0;

    bool IsPerspective() const { return perspective != 0.0f; }  // -0 counts as 0
};

// Sets the rectangle and derives width, height and centre (16-bit arithmetic, halves
// truncated toward zero).
void SetViewRect(ViewGeometry* view, int left, int top, int right, int bottom);

// View coordinates of the last mouse position at view depth `depth`. In a perspective view
// with depth below the near plane the perspective divide is undone; otherwise the parallel
// mapping is inverted.
void MouseToView(const ViewGeometry& view, float* x, float* y, float depth);

// How far from a view's centre a pixel is ever placed: a point farther off is drawn as if
// it lay this far, so that no conversion to an int overflows.
constexpr double kPixelReach = 1e7;
// A pixel offset truncated toward zero and held within kPixelReach (one that is no number
// lies at -kPixelReach).
int TruncatePixel(double v);

// Pixel of a view-space point; false (nothing written) for a perspective point above the
// near plane.
bool ProjectViewPoint(const ViewGeometry& view, const Vec3& p, int* x, int* y);

// Pixel offsets from the centre before truncation (x right, y up), as picking measures
// them; false for a perspective point above the near plane.
bool ProjectViewOffset(const ViewGeometry& view, const Vec3& p, float* x, float* y);

// Screen column of a view x and screen row of a view y in the parallel mapping (guide
// markers and rulers), in 16 bits: one beyond them is held at their end.
int ViewXToScreen(const ViewGeometry& view, float x);
int ViewYToScreen(const ViewGeometry& view, float y);

// out := a x b: out applied to a point equals a applied to (b applied to the point).
// out may be a or b.
void MultiplyTransforms(const Transform& a, const Transform& b, Transform* out);

// --- The current transforms (one program-wide instance, single-threaded) -----------------

// Makes t the current view transform and the current drawing transform. t must outlive
// its use as current transform.
void MakeViewTransformCurrent(const Transform* t);
// Drawing transform := current view transform x m (never the previous object's product);
// returns the product.
const Transform* MakeObjectTransformCurrent(const Transform& m);
// The transform the drawing routines apply to model points (identity when none was set).
const Transform& CurrentDrawingTransform();
// The transform last made current by MakeViewTransformCurrent (identity when none).
const Transform& CurrentViewTransform();
