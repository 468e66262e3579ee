// A whole segment drawn in a view window in its draw mode, as the figure and direction views
// and the quick shading show segments: its bounding box, its control polygon, its curves,
// or nothing while it is hidden.
#pragma once

#include "foundation/math/transform.h"
#include "foundation/views/document_window.h"
#include "model/segment/segment.h"

// The draw modes of a segment (kStyleVector, kStyleBound, kStyleCurved, kStyleShaded) and its
// hidden bit (kSegmentHidden) are the segment's own (model/segment/segment.h).

// Draws `segment` placed by `placement` (model to view-independent space) in the window,
// with the window's pen and raster operation: the twelve edges of its bounding box when
// `mode` or its draw mode is 2 or it has no control points; else each spline (as the last
// pose bent it) to its loop end, as straight lines (draw mode 1) or curves (3), leaving out
// every piece that touches a hidden point (draw mode 5: nothing). A hidden segment draws nothing. The user may stop
// a long drawing (Escape or a mouse button): 110, the view partly drawn; else 0.
int DrawSegmentModel(DocumentWindow* window, const Transform& placement, int mode, Segment* segment);
