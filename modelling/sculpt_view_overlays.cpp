// What the Sculpture view shows over and under the model: the ruler strips along its top
// and left edges with the segment's guide markers, which the user drops from the rulers,
// drags and removes.
#include "modelling/sculpture_window.h"

#include "foundation/windows/input_state.h"
#include "model/segment/edit_state.h"

GuideMarker** SculptureWindow::GetMarkerList(int view) {
    return DocumentMarkerList(segment_ && segment_->editState ? &segment_->editState->markers : nullptr, view);
}

void SculptureWindow::DrawViewOverlays() {
    DrawViewRulers();
    DrawAllMarkers();
}

bool SculptureWindow::RulerMouseDown() {
    if (!segment_ || !ShowMarkersOn() || dragging_ || viewDrag_) return false;
    if (mouseY_ > kRulerStrip && mouseX_ >= kRulerStrip) return false;
    const int before = CountMarkers(GetMarkerList(view_.viewNumber) ? *GetMarkerList(view_.viewNumber) : nullptr);
    BeginMarkerDrag();
    if (GetActiveMarker()) {
        markerDrag_ = true;
        SetCapture(hwnd_);
    }
    GuideMarker** list = GetMarkerList(view_.viewNumber);
    // Markers are stored with the segment: a new, moved or removed one is a change to save.
    if (markerDrag_ || CountMarkers(list ? *list : nullptr) != before) segment_->flags |= SEG_MODEL_CHANGED;
    return true;
}

bool SculptureWindow::RulerMouseMove() {
    if (!markerDrag_) return false;
    if (GetActiveMarker()) TrackMarkerDrag();
    return true;
}

bool SculptureWindow::RulerMouseUp() {
    if (!markerDrag_) return false;
    markerDrag_ = false;
    EndMarkerDrag();
    if (GetCapture() == hwnd_) ReleaseCapture();
    // The other windows on the segment show the marker where it was dropped.
    RedrawAll(0);
    return true;
}
