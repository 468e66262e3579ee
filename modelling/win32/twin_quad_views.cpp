// Twin View and Quad View: the MDI client rearranged into two or four Sculpture windows on
// one segment, each with its own view point and fitted to the model; and the fit of every
// view of a model at once.
#include <vector>

#include "foundation/frame/frame_commands.h"
#include "foundation/util/messages.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window_registry.h"
#include "modelling/win32/sculpture_window.h"

namespace {
// One more window on the segment at the system's default place, part of the layout being made.
SculptureWindow* NewSculptureViewOf(Segment* segment, int view) {
    SculptureWindow* window =
        NewSculptureWindow(segment, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, SW_SHOWNORMAL, nullptr);
    if (!window) return nullptr;
    window->SetLayoutMark(true);
    window->SetViewPoint(view);
    window->UpdateUndoMenu();
    return window;
}
}  // namespace

int CreateSculptureViewOf(Segment* segment, int view) { return NewSculptureViewOf(segment, view) ? 1 : 0; }

void SplineEditWindow::ZoomSameModelViews() {
    ForEachSameModelView([](SplineEditWindow* w) {
        w->ZoomToFit();
        InvalidateRect(w->Handle(), nullptr, FALSE);
    });
    SetViewTransform(&viewTransform_);
}

bool SculptureWindow::ArrangeViews(const int* views, int count) {
    Segment* segment = segment_;
    const bool made =
        ArrangeLayout(views, count, [segment](int view) -> EditWindow* { return NewSculptureViewOf(segment, view); });
    std::vector<SculptureWindow*> sculpture;
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window && n->window->Kind() == kKindSculpture) sculpture.push_back(static_cast<SculptureWindow*>(n->window));
    for (SculptureWindow* w : sculpture) {
        w->ZoomToFit();
        InvalidateRect(w->Handle(), nullptr, FALSE);
    }
    return made;
}

void SculptureWindow::CreateTwinView() {
    static const int kViews[] = {4, 0};  // this window Top, the new one Front
    if (!ArrangeViews(kViews, 2)) MessageBoxRes(kMsgNoTwinView, 7);
}

void SculptureWindow::CreateQuadView() {
    static const int kViews[] = {3, 6, 0, 4};  // this window Right; Bird's Eye, Front and Top
    if (!ArrangeViews(kViews, 4)) MessageBoxRes(kMsgNoQuadView, 7);
}
