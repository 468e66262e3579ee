// Twin View and Quad View: the MDI client rearranged into two or four Sculpture windows on
// one segment, each with its own view point and fitted to the model; and the fit of every
// view of a model at once.
#include <vector>

#include "foundation/app/direction_window.h"
#include "foundation/util/messages.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/window_registry.h"
#include "modelling/sculpture_window.h"

namespace {

// Bit 0 of a window's state word: the window belongs to the layout being made.
constexpr std::uint16_t kLayoutBit = 0x0001;

// Closes every view window but those of the layout and a Direction window that is the only
// one of its kind (a window whose changed segment the user keeps stays open too).
void CloseOtherViews() {
    std::vector<Window*> closing;
    for (WindowNode* n = *WindowListHead(); n; n = n->next) {
        Window* w = n->window;
        if (!w || !w->UsesGraphicsAssist() || (w->State() & kLayoutBit)) continue;
        if (w->Kind() == kKindDirection && w->IsOnlyWindowOfKind()) continue;
        closing.push_back(w);
    }
    for (Window* w : closing) {
        // A window may have gone with an earlier one.
        bool alive = false;
        for (WindowNode* n = *WindowListHead(); n; n = n->next) alive = alive || n->window == w;
        if (alive) w->OnClose();
    }
}

}  // namespace

int CreateSculptureViewOf(Segment* segment, int view) {
    SculptureWindow* window =
        NewSculptureWindow(segment, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, SW_SHOWNORMAL, nullptr);
    if (!window) return 0;
    window->SetLayoutMark(true);
    window->SetViewPoint(view);
    window->UpdateUndoMenu();
    return 1;
}

void SplineEditWindow::ZoomSameModelViews() {
    ForEachSameModelView([](SplineEditWindow* w) {
        w->ZoomToFit();
        InvalidateRect(w->Handle(), nullptr, FALSE);
    });
    SetViewTransform(&viewTransform_);
}

void SculptureWindow::SetLayoutMark(bool on) {
    if (on) {
        state_ |= kLayoutBit;
    } else {
        state_ &= static_cast<std::uint16_t>(~kLayoutBit);
    }
}

bool SculptureWindow::ArrangeViews(const int* views, int count) {
    Segment* segment = segment_;
    SetLayoutMark(true);
    CloseOtherViews();
    SetViewPoint(views[0]);
    bool made = true;
    // Every window is tried, so that a failure leaves as many views as could be had.
    for (int i = 1; i < count; ++i) made = CreateSculptureViewOf(segment, views[i]) && made;
    RestoreWindow(hwnd_);
    if (DirectionWindow* direction = FindDirectionWindow()) MinimizeWindow(direction->Handle());
    TileChildrenVertically();
    std::vector<SculptureWindow*> sculpture;
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window && n->window->Kind() == kKindSculpture) sculpture.push_back(static_cast<SculptureWindow*>(n->window));
    for (SculptureWindow* w : sculpture) {
        w->SetLayoutMark(false);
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
