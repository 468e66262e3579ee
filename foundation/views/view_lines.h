// Wire-frame lines of a view: two view-space points projected to window pixels, cut at the
// near plane of a perspective view and at the view rectangle (Liang-Barsky).
#pragma once

#include "foundation/math/view_transform.h"
#include "foundation/math/vec3.h"

// Moves a along the line towards b onto the near plane z = -1.
void ClipToNearPlane(Vec3* a, const Vec3& b);

// One Liang-Barsky edge test with r = q / p; narrows [t0, t1] or fails.
bool ClipTest(int p, int q, float* t0, float* t1);

// Clips the pixel line (x0, y0)-(x1, y1) to the inclusive rectangle; false when nothing of
// it lies inside. Cut ends are truncated toward zero.
bool ClipLineToRect(int* x0, int* y0, int* x1, int* y1, int left, int right, int top, int bottom);

// The visible pixel line of the view-space line a-b: near-plane cut (which may move a or
// b), projection and rectangle clip. False when nothing is visible.
bool ProjectViewLine(const ViewGeometry& view, Vec3* a, Vec3* b, int* x0, int* y0, int* x1, int* y1);
