// The model view of the spline-edit windows, drawn by the program into the window's frame
// buffer: the grid, the curves of the splines and the point boxes.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/app/program_settings.h"
#include "foundation/math/view_transform.h"
#include "foundation/views/view_lines.h"
#include "model/spline/spline_draw.h"
#include "model/spline/spline_list.h"
#include "modelling/spline_edit_window.h"

namespace {

constexpr COLORREF kSplineColour = 0xFFFFFF;
// COLORREF holds red in its low byte, so 0x0000FF is red and not blue.
constexpr COLORREF kPointColour = 0x0000FF;     // red
constexpr COLORREF kSelectedColour = 0x00FF00;  // green
constexpr COLORREF kGridColour = 0x808080;
constexpr unsigned kGridOption = 0x01;

}  // namespace

// Sets the ring of a 3 x 3 square and leaves the middle pixel alone, so a curve through the point
// stays visible there.
void SplineEditWindow::PlotBox(int x, int y, COLORREF colour) {
    for (int i = -1; i <= 1; ++i) {
        frame_.SetFrameBufferPixel(x + i, y - 1, colour);
        frame_.SetFrameBufferPixel(x + i, y + 1, colour);
    }
    frame_.SetFrameBufferPixel(x - 1, y, colour);
    frame_.SetFrameBufferPixel(x + 1, y, colour);
}

// Walks from end to end in whole pixels with an integer error term, both ends included. From (0,0)
// to (3,1) err starts at 3 - 1 = 2 and the pixels are (0,0), (1,0), (2,1), (3,1).
void SplineEditWindow::PlotLine(int x0, int y0, int x1, int y1, COLORREF colour) {
    // Lines far outside the view are cut to the view first, so the walk stays short.
    if (!ClipLineToRect(&x0, &y0, &x1, &y1, view_.left, view_.right, view_.top, view_.bottom)) return;
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (int guard = 0; guard < 100000; ++guard) {
        frame_.SetFrameBufferPixel(x0, y0, colour);
        if (x0 == x1 && y0 == y1) break;
        // Both tests use the error from before this step; testing the updated err instead would
        // change which diagonal steps are taken.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void SplineEditWindow::DrawGrid() {
    const SculptureSettings& settings = GetSculptureSettings();
    // Never in the bird's eye view, and never so fine that it hides the model.
    if (!(settings.flags & kGridOption) || view_.viewNumber == kBirdsEyeView) return;
    // A spacing of zero or less becomes 1, so the divisions by g below stay defined.
    const float g = static_cast<float>(std::max<int>(settings.gridSpacing, 1));
    // Lines must be more than 5 pixels apart: spacing 10 at scale 0.5 gives exactly 5 and draws
    // nothing. A zero scale stops here too, before it can be a divisor.
    if (!(g * view_.scale > 5.0f)) return;
    const float ys = view_.scale * view_.aspect;
    // Lines where a view-plane coordinate is a whole number of spacings.
    const long firstX =
        static_cast<long>(std::floor(((view_.left - view_.centerX) / view_.scale - view_.panX) / g));
    // Rounding down can start one line left of the view, hence the check against view_.left. With
    // left 0, centre 105, scale 2, no pan and spacing 10, k starts at -6 (x = -15, skipped) and
    // the next line falls at x = 5.
    for (long k = firstX;; ++k) {
        const int x = view_.centerX + static_cast<int>(std::trunc((k * g + view_.panX) * view_.scale));
        if (x > view_.right) break;
        if (x >= view_.left) PlotLine(x, view_.top, x, view_.bottom, kGridColour);
    }
    // View-plane y grows upwards while window rows grow downwards, so this starts from the bottom
    // edge and y falls as k rises until it passes the top.
    const long firstY = static_cast<long>(std::floor(((view_.centerY - view_.bottom) / ys - view_.panY) / g));
    for (long k = firstY;; ++k) {
        const int y = view_.centerY - static_cast<int>(std::trunc((k * g + view_.panY) * ys));
        if (y < view_.top) break;
        if (y <= view_.bottom) PlotLine(view_.left, y, view_.right, y, kGridColour);
    }
}

int SplineEditWindow::Redraw(int) {
    if (!hwnd_) return 0;
    if (DrawThroughAssist()) {
        DrawViewOverlays();
        return 1;
    }
    // The view's edges are inclusive, hence the + 1. A buffer of another size is allocated anew,
    // and a failed allocation ends the redraw with 0.
    if (!frame_.HasFrameBuffer() || frame_.Width() != view_.right - view_.left + 1 ||
        frame_.Height() != view_.bottom - view_.top + 1) {
        frame_.SetRect(view_.left, view_.top, view_.right, view_.bottom);
        if (!frame_.AllocFrameBuffer()) return 0;
    }
    // Later steps paint over earlier ones: the template and the grid must come before the curves,
    // and the curves before the boxes.
    frame_.ClearFrameBuffer();
    DrawTemplate();
    DrawGrid();
    // Must come before the splines, because the curve pieces and the point boxes both go through
    // viewTransform_.
    SetViewTransform(&viewTransform_);
    if (segment_) {
        for (SplineNode* node = segment_->workingSplines; node; node = node->next) {
            for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp)) {
                ControlPoint* next = cp->next;
                // The curve runs from cp to its next point, so a last point starts none, and one
                // hidden end is enough to drop the curve.
                if (!next || (cp->flags & CP_HIDDEN) || (next->flags & CP_HIDDEN)) continue;
                Vec3 pieces[kSegmentPieces + 1];
                SegmentPiecePoints(viewTransform_, cp, pieces);
                int px = 0, py = 0;
                bool havePrevious = ProjectViewPoint(view_, pieces[0], &px, &py);
                for (int i = 1; i <= kSegmentPieces; ++i) {
                    int x = 0, y = 0;
                    const bool shown = ProjectViewPoint(view_, pieces[i], &x, &y);
                    // A piece needs both its ends projected. A point that cannot be shown leaves a
                    // gap, and the curve resumes once two neighbouring points project again.
                    if (shown && havePrevious) PlotLine(px, py, x, y, kSplineColour);
                    px = x;
                    py = y;
                    havePrevious = shown;
                }
            }
        }
        // Point boxes last, so that the curves never hide them.
        ForEachListPoint(segment_->workingSplines, [&](ControlPoint* cp) {
            if (cp->flags & CP_HIDDEN) return;
            // A copy is transformed, so the control point keeps its model position.
            Vec3 p = cp->Position();
            TransformPoint(viewTransform_, &p);
            int x, y;
            if (ProjectViewPoint(view_, p, &x, &y))
                PlotBox(x, y, (cp->flags & CP_SELECTED) ? kSelectedColour : kPointColour);
        });
    }
    // Without a device context the picture stays in the frame buffer, and the call still answers
    // 1.
    if (dc_) {
        frame_.BlitFrameBuffer(dc_);
        DrawViewOverlays();
    }
    return 1;
}
