// The flattened view of a segment: instead of its splines, the window draws them unrolled
// around the view's vertical axis (flatten.h), then puts the working splines back, so that
// picking and every other user of the working splines still meets the model as it is.
#include <vector>

#include "imaging/abort_poll.h"
#include "model/segment/edit_state.h"
#include "model/spline/cubic_segment.h"
#include "model/spline/spline_list.h"
#include "modelling/flatten.h"
#include "modelling/win32/spline_edit_window.h"

namespace {

constexpr COLORREF kDotSelected = 0x00FF00;
constexpr COLORREF kDotUnselected = 0x0000FF;
constexpr COLORREF kFlatSplineColour = 0xFFFFFF;

// True when cp or a member below it in its attach chain is selected.
bool ChainHasSelected(const ControlPoint* cp) {
    int guard = 0;
    for (; cp && guard < 100000; cp = cp->attachNext, ++guard)
        if (cp->flags & CP_SELECTED) return true;
    return false;
}

}  // namespace

bool SplineEditWindow::ShowsFlattened() const {
    return segment_ && segment_->editState && (segment_->editState->flags & EDIT_FLATTENED);
}

int SplineEditWindow::DrawFlattenedSplines() {
    if (!segment_) return 1;
    UnrollWorkingSplines(segment_, viewTransform_);
    // The unrolled positions are in the view's own frame already: they are drawn unturned.
    const Transform turn = viewTransform_;
    viewTransform_ = Transform();
    viewTransform_.t = turn.t;
    int result = 1;
    auto dot = [&](const ControlPoint* cp, COLORREF colour) {
        int x, y;
        if (ProjectModelPoint(cp->Position(), &x, &y)) frame_.SetFrameBufferPixel(x, y, colour);
    };
    if (segment_->editState)
        for (SelectionNode* n = segment_->editState->selection; n; n = n->next)
            if (n->partner && !(n->partner->flags & CP_HIDDEN)) dot(n->partner, kDotSelected);
    ForEachListPoint(segment_->workingSplines, [&](ControlPoint* cp) {
        if (!cp->attachPrev && !(cp->flags & CP_HIDDEN) && !ChainHasSelected(cp)) dot(cp, kDotUnselected);
    });
    // Tangents follow the unrolled neighbours; the user may stop a long drawing.
    std::vector<ControlPoint*> points;
    ForEachListPoint(segment_->workingSplines, [&](ControlPoint* cp) { points.push_back(cp); });
    for (ControlPoint* cp : points) {
        if (PollAbort()) {
            result = 0;
            break;
        }
        ComputeTangents(cp);
    }
    for (SplineNode* node = segment_->workingSplines; result && node; node = node->next) {
        for (ControlPoint* cp = node->first; cp; cp = SplineWalkNext(cp)) {
            if (PollAbort()) {
                result = 0;
                break;
            }
            ControlPoint* next = cp->next;
            if (!next || (cp->flags & CP_HIDDEN) || (next->flags & CP_HIDDEN)) continue;
            PlotPiece(cp, kFlatSplineColour);
        }
    }
    if (result) {
        ForEachListPoint(segment_->workingSplines, [&](ControlPoint* cp) {
            if (cp->attachPrev || (cp->flags & CP_HIDDEN)) return;
            int x, y;
            if (ProjectModelPoint(cp->Position(), &x, &y))
                PlotBox(x, y, ChainHasSelected(cp) ? kDotSelected : kDotUnselected);
        });
    }
    viewTransform_ = turn;
    RestoreUnrolledSplines(segment_);
    return result;
}
