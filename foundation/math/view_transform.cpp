/*
 * Maps between window pixels and view coordinates, and keeps the current view and drawing
 * transforms. Projection takes a point through the perspective divide, pan and zoom to an offset
 * from the centre, which is then truncated and held in range; MouseToView runs those steps
 * backwards. The current transforms are file-wide pointers: setting a view resets the drawing
 * transform, and setting an object multiplies onto that view.
 */
#include "foundation/math/view_transform.h"

#include <cmath>

void SetViewRect(ViewGeometry* view, int left, int top, int right, int bottom) {
    view->left = static_cast<std::int16_t>(left);
    view->top = static_cast<std::int16_t>(top);
    view->right = static_cast<std::int16_t>(right);
    view->bottom = static_cast<std::int16_t>(bottom);
    view->width = static_cast<std::int16_t>(view->right - view->left + 1);
    view->height = static_cast<std::int16_t>(view->bottom - view->top + 1);
    // The centre is counted back from the right and bottom edges: 5 to 404 gives width 400 and
    // centre 404 - 200 = 204.
    view->centerX = static_cast<std::int16_t>(view->right - view->width / 2);
    view->centerY = static_cast<std::int16_t>(view->bottom - view->height / 2);
}

void MouseToView(const ViewGeometry& view, float* x, float* y, float depth) {
    const float sx = static_cast<float>(view.mouseX - view.centerX) / view.scale;
    const float sy = static_cast<float>(view.centerY - view.mouseY) / (view.scale * view.aspect);
    if (view.IsPerspective() && depth < kNearPlaneZ) {
        // The pan is added after the divide when drawing, so it comes off before the
        // depth factor is put back.
        const float f = depth / view.perspective;
        *x = (sx - view.panX) * f;
        *y = (sy - view.panY) * f;
    } else {
        *x = sx - view.panX;
        *y = sy - view.panY;
    }
}

bool ProjectViewOffset(const ViewGeometry& view, const Vec3& p, float* x, float* y) {
    float px = p.x, py = p.y;
    if (view.IsPerspective()) {
        // Past this test z is at most -1, so f below cannot be zero.
        if (p.z > kNearPlaneZ) return false;
        const float f = p.z / view.perspective;
        px /= f;
        py /= f;
    }
    *x = (px + view.panX) * view.scale;
    *y = (py + view.panY) * view.scale * view.aspect;
    return true;
}

// The lower test is negated so that a NaN, which fails every comparison, leaves there and never
// reaches the cast.
int TruncatePixel(double v) {
    // Far-off points stay far off instead of overflowing the conversion.
    if (!(v > -kPixelReach)) return -static_cast<int>(kPixelReach);
    if (v > kPixelReach) return static_cast<int>(kPixelReach);
    return static_cast<int>(v);
}

static int Truncate(float v) { return TruncatePixel(v); }

bool ProjectViewPoint(const ViewGeometry& view, const Vec3& p, int* x, int* y) {
    float ox, oy;
    // Returns before x and y are touched, so the caller's values survive a rejected point.
    if (!ProjectViewOffset(view, p, &ox, &oy)) return false;
    *x = view.centerX + Truncate(ox);
    *y = view.centerY - Truncate(oy);
    return true;
}

// A screen coordinate in 16 bits: one past them stays at their end instead of wrapping
// round into the view.
static int ScreenShort(int v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

int ViewXToScreen(const ViewGeometry& view, float x) {
    // With centre 100, an offset of 65546 makes 65646, held at 32767; cut to 16 bits it would come
    // out as column 110.
    return ScreenShort(view.centerX + Truncate((x + view.panX) * view.scale));
}

int ViewYToScreen(const ViewGeometry& view, float y) {
    return ScreenShort(view.centerY - Truncate((y + view.panY) * view.scale * view.aspect));
}

void MultiplyTransforms(const Transform& a, const Transform& b, Transform* out) {
    // Built in a local so that out may be a or b, whose entries are still being read.
    Transform r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += static_cast<double>(a.m[i][k]) * b.m[k][j];
            r.m[i][j] = static_cast<float>(s);
        }
        // The translation is a applied to b's translation: a's rows times b.t, plus a.t, summed in
        // double and rounded once.
        double t = a.t[i];
        for (int k = 0; k < 3; ++k) t += static_cast<double>(a.m[i][k]) * b.t[k];
        r.t[i] = static_cast<float>(t);
    }
    *out = r;
}

namespace {
const Transform kIdentity;
const Transform* currentView = &kIdentity;
const Transform* currentDrawing = &kIdentity;
// One shared result: each new object transform overwrites it, so a pointer returned earlier then
// shows the newer product.
Transform product;
}  // namespace

void MakeViewTransformCurrent(const Transform* t) {
    // Only the pointer is kept, so later changes to *t show through the view but not in a product
    // already formed.
    currentView = t ? t : &kIdentity;
    currentDrawing = currentView;
}

const Transform* MakeObjectTransformCurrent(const Transform& m) {
    // Starts from the view, not the last drawing transform, so objects don't accumulate: view
    // shift (100, 0, 0), then objects (1, 0, 0) and (0, 2, 0), ends at (100, 2, 0).
    MultiplyTransforms(*currentView, m, &product);
    currentDrawing = &product;
    return &product;
}

const Transform& CurrentDrawingTransform() { return *currentDrawing; }
const Transform& CurrentViewTransform() { return *currentView; }
