// The Muscle window's state in choreography files and the windows made again from it when
// the scene opens; Muscle windows opened on a view point (Twin and Quad View).
#include <new>
#include <vector>

#include "character/figure.h"
#include "character/win32/scene_figures.h"
#include "choreography/choreography.h"
#include "editors/muscle_view_state.h"
#include "editors/win32/muscle_window.h"
#include "foundation/app/frame_commands.h"
#include "foundation/windows/app_handles.h"
#include "skeletal/win32/skeletal_scene.h"
#include "skeletal/win32/skeletal_window.h"

namespace {

// The hook that was set before this one, or null. It is kept so that installing the Muscle
// windows' hook adds to the chain and does not cut it.
SceneOpenedHook g_earlierSceneOpened = nullptr;

// Gives null when the allocation, the binding or the creation fails. Binding comes first, so the
// child window is created with its segment, action and frame already in place.
MuscleWindow* MakeWindowAt(Segment* segment, Action* action, float frame, int x, int y, int width, int height, int show) {
    auto* window = new (std::nothrow) MuscleWindow;
    if (!window) return nullptr;
    if (!window->BindSegment(segment, action, frame)) {
        delete window;
        return nullptr;
    }
    if (!window->CreateChild(x, y, width, height, show)) return nullptr;
    return window;
}

// The Muscle windows the open scene's file describes, on its figures, segments and actions.
void RestoreMuscleStates() {
    // A copy, so the loop is not disturbed if making windows changes the choreography's own list.
    const std::vector<WindowStateText> states = GetChoreography().windowStates;
    for (const WindowStateText& text : states) {
        if (text.kind != kMuscleStateKind) continue;
        MuscleViewState state;
        if (!ReadMuscleViewState(text.lines, &state)) continue;
        Figure* figure = SceneFigure(state.view.figureIndex);
        Segment* segment = figure ? FindSegmentByIndex(figure, state.view.segmentIndex) : nullptr;
        Action* action = figure ? SceneActionByIndex(figure, state.actionIndex) : nullptr;
        // A figure, segment or action that the scene does not have leaves a null here, and that
        // state is passed over while the others are still restored.
        if (segment && action) RestoreMuscleWindow(state, segment, action);
    }
}

void SceneOpenedWithMuscleWindows() {
    if (g_earlierSceneOpened) g_earlierSceneOpened();
    RestoreMuscleStates();
}

}  // namespace

MuscleViewState MuscleWindow::ViewState() const {
    MuscleViewState state;
    // The whole view part is assigned first; the indices below would be lost if it came after
    // them.
    state.view = SplineViewState();
    Figure* figure = GetFigure();
    // Without a figure the index is -1, which is what WriteWindowState tests before it writes.
    state.view.figureIndex = std::int16_t(figure ? SceneFigureIndex(figure) : -1);
    state.view.segmentIndex = std::int16_t(figure ? GetSegmentIndex(figure, segment_) : 0);
    state.actionIndex = std::int16_t(figure ? SceneActionIndex(figure, GetActionRecord()) : 0);
    state.frame = Frame();
    return state;
}

void MuscleWindow::WriteWindowState(std::FILE* file) {
    // A segment of no figure of the scene cannot be found again: no state.
    const MuscleViewState state = ViewState();
    if (state.view.figureIndex >= 0) WriteMuscleViewState(file, state);
}

MuscleWindow* RestoreMuscleWindow(const MuscleViewState& state, Segment* segment, Action* action) {
    const std::int32_t* p = state.view.placement;
    // The corners in p[6] to p[9] are inclusive, hence the 1 added: a left of 10 and a right of
    // 409 make a width of 400.
    MuscleWindow* window = MakeWindowAt(segment, action, state.frame, p[6], p[7], p[8] - p[6] + 1, p[9] - p[7] + 1,
                                      int(p[1]));
    if (!window) return nullptr;
    window->PutBackPlacement(p);
    window->ApplySplineViewState(state.view);
    if (ActionEditState* shared = window->ActionState()) shared->SetFrame(state.frame);
    window->MarkDirty();
    window->UpdateCaption();
    InvalidateRect(window->Handle(), nullptr, FALSE);
    return window;
}

MuscleWindow* OpenMuscleViewWindow(Segment* segment, Action* action, int view) {
    ActionEditState* shared = FindActionWindow(nullptr, action);
    // The new window joins the frame at which the action is already being edited, or starts at
    // frame 1 if no edit state is found.
    MuscleWindow* window = MakeWindowAt(segment, action, shared ? shared->frame : 1.0f, CW_USEDEFAULT, CW_USEDEFAULT,
                                      CW_USEDEFAULT, CW_USEDEFAULT, SW_SHOWNORMAL);
    if (!window) return nullptr;
    window->SetLayoutMark(true);
    window->ShowView(view);
    return window;
}

// Call once. A second call would store this file's own hook as the earlier one, and opening a
// scene would then call itself without end.
void InstallMuscleWindowStates() {
    g_earlierSceneOpened = GetSceneOpenedHook();
    SetSceneOpenedHook(SceneOpenedWithMuscleWindows);
}
