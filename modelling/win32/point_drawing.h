// Drawing of control points, splines, lines and points in a view window, through the
// graphics-assist plug-in where it serves, else with the program's own clipped lines.
// Interactive marks are drawn in XOR, so drawing them twice erases them.
#pragma once

#include <cstdint>

#include "foundation/views/document_window.h"
#include "foundation/views/frame_plot.h"
#include "model/spline/selection.h"
#include "model/spline/spline_draw.h"

// Projects, clips and draws a view-space line; 1 when a piece was drawn. a and b may be
// moved by the near-plane cut.
int DrawViewLine(DocumentWindow* window, Vec3 a, Vec3 b);

// A control point's marker in one of the five styles (other styles draw nothing); the
// window's raster operation and pen are restored.
void DrawControlPointMarker(DocumentWindow* window, const Vec3& position, int style);
// A 3 x 3 square outline in the colour around the projected point, when its top-left
// corner lies in the view rectangle.
void DrawPointMarker(DocumentWindow* window, const Vec3& position, COLORREF colour);
// The marker in every other view of the window's kind on the same document.
void DrawPointInSiblingViews(DocumentWindow* window, const Vec3& position, int style);

// The segment cp -> cp.next: by the plug-in, or as eight clipped lines.
void DrawSplineSegment(DocumentWindow* window, ControlPoint* cp);
void DrawLine3D(DocumentWindow* window, const Vec3& a, const Vec3& b);
void DrawPoint3D(DocumentWindow* window, const Vec3& p);
void DrawCircle3D(DocumentWindow* window, const Vec3& centre, float radius);
// Pixel of a model point under the window's own view transform; 0 behind the eye.
int ProjectToView(DocumentWindow* window, const Vec3& p, int* x, int* y);

// XOR redraws around moved or selected points.
void EraseSegmentsAround(DocumentWindow* window, ControlPoint* cp);
void RedrawSegmentsAround(DocumentWindow* window, ControlPoint* cp);
void DrawSelectedPoints(DocumentWindow* window, SelectionNode* list);
void DrawPointsWithSegments(DocumentWindow* window, SelectionNode* list);
// The selection's marks in XOR under the window's own view transform; 1.
int DrawSelectionXor(DocumentWindow* window, SelectionNode* list);
// Markers (style 2) of a spline's visible points in the sibling views.
void DrawSplinePointMarkers(DocumentWindow* window, ControlPoint* first);
// Markers of a spline's visible points: style 2 when selected, else 4.
void DrawSplinePoints(DocumentWindow* window, ControlPoint* first);

// The curve from cp to its next point plotted into a frame buffer, under the drawing
// transform (model to view).
void PlotFramePiece(FrameBuffer* frame, const ViewGeometry& view, const Transform& drawing, const ControlPoint* cp,
                    std::uint32_t colour);
