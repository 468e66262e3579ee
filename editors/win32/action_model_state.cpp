// The Muscle and Spine windows' state in choreography files and the windows made again from
// it when the scene opens; more windows of a kind opened on a view point (Twin and Quad View).
#include <new>
#include <vector>

#include "character/figure.h"
#include "character/win32/scene_figures.h"
#include "choreography/choreography.h"
#include "editors/muscle_view_state.h"
#include "editors/win32/action_model_window.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/util/code_page.h"
#include "foundation/util/messages.h"
#include "foundation/util/text_string.h"
#include "foundation/views/snapshots.h"
#include "foundation/windows/app_handles.h"
#include "skeletal/action.h"
#include "skeletal/win32/skeletal_scene.h"
#include "skeletal/win32/skeletal_window.h"

namespace {

SceneOpenedHook g_earlierSceneOpened = nullptr;

ActionModelWindow* MakeWindowAt(int kind, Figure* figure, Segment* segment, Action* action, float frame,
                                int x, int y, int width, int height, int show) {
    ActionModelWindow* window = MakeActionModelWindow(kind);
    if (!window) return nullptr;
    if (!window->BindSegment(figure, segment, action, frame)) {
        delete window;
        return nullptr;
    }
    if (!window->CreateChild(x, y, width, height, show)) return nullptr;
    return window;
}

// The Muscle and Spine windows the open scene's file describes, on its figures, segments
// and actions.
void RestoreActionModelStates() {
    const std::vector<WindowStateText> states = GetChoreography().windowStates;
    for (const WindowStateText& text : states) {
        if (!IsActionModelKind(text.kind) || !ActionModelKindRegistered(text.kind)) continue;
        MuscleViewState state;
        if (!ReadMuscleViewState(text.lines, &state)) continue;
        Figure* figure = SceneFigure(state.view.figureIndex);
        Segment* segment = figure ? FindSegmentByIndex(figure, state.view.segmentIndex) : nullptr;
        Action* action = figure ? SceneActionByIndex(figure, state.actionIndex) : nullptr;
        if (segment && action) RestoreActionModelWindow(text.kind, state, figure, segment, action);
    }
}

void SceneOpenedWithActionModelWindows() {
    // Installed again above hooks that lead back to it, it still runs once.
    static bool running = false;
    if (running) return;
    running = true;
    if (g_earlierSceneOpened) g_earlierSceneOpened();
    RestoreActionModelStates();
    running = false;
}

}  // namespace

MuscleViewState ActionModelWindow::ViewState() const {
    MuscleViewState state;
    state.view = SplineViewState();
    Figure* figure = GetFigure();
    state.view.figureIndex = std::int16_t(figure ? SceneFigureIndex(figure) : -1);
    state.view.segmentIndex = std::int16_t(figure ? GetSegmentIndex(figure, segment_) : 0);
    state.actionIndex = std::int16_t(figure ? SceneActionIndex(figure, GetActionRecord()) : 0);
    state.frame = Frame();
    return state;
}

void ActionModelWindow::WriteWindowState(std::FILE* file) {
    // A segment of no figure of the scene cannot be found again: no state.
    const MuscleViewState state = ViewState();
    if (state.view.figureIndex >= 0) WriteMuscleViewState(file, state, Kind());
}

ActionModelWindow* RestoreActionModelWindow(int kind, const MuscleViewState& state, Figure* figure,
                                            Segment* segment, Action* action) {
    const std::int32_t* p = state.view.placement;
    ActionModelWindow* window = MakeWindowAt(kind, figure, segment, action, state.frame, p[6], p[7],
                                             p[8] - p[6] + 1, p[9] - p[7] + 1, int(p[1]));
    if (!window) return nullptr;
    window->PutBackPlacement(p);
    window->ApplySplineViewState(state.view);
    if (ActionEditState* shared = window->ActionState()) shared->SetFrame(state.frame);
    window->MarkDirty();
    window->UpdateCaption();
    InvalidateRect(window->Handle(), nullptr, FALSE);
    return window;
}

void ActionModelWindow::SaveWindowState(SnapshotRecord* record) {
    ViewWindow::SaveWindowState(record);
    const MuscleViewState state = ViewState();
    record->figureIndex = state.view.figureIndex;
    record->segmentIndex = state.view.segmentIndex;
    record->actionIndex = state.actionIndex;
    if (const Figure* figure = GetFigure()) record->figureName = figure->path.FileName().Text();
    if (segment_) record->segmentName = String(segment_->name.c_str()).FileName().Text();
    if (const Action* a = GetActionRecord()) record->actionName = a->path.FileName().Text();
    for (int i = 0; i < 9; ++i) record->zooms[i] = state.view.viewScales[i];
    record->zooms[view_.viewNumber] = view_.scale;
    for (int i = 0; i < 3; ++i) {
        record->userAngles[i] = state.view.turnAngles[i];
        record->birdsEyeAngles[i] = state.view.savedTurnAngles[i];
    }
}

ViewWindow* RestoreActionModelSnapshot(const SnapshotRecord& record) {
    if (!ActionModelKindRegistered(record.kind)) return nullptr;
    // The figure, segment and action at the record's places must still be the ones it showed
    // (their file names compared as the file system compares them).
    auto same = [](const String& path, const std::string& name) {
        return SameFileName(path.FileNamePart(), name.c_str());
    };
    Figure* figure = SceneFigure(record.figureIndex);
    if (!figure || !same(figure->path, record.figureName)) return nullptr;
    Segment* segment = FindSegmentByIndex(figure, record.segmentIndex);
    if (!segment || !same(String(segment->name.c_str()), record.segmentName)) return nullptr;
    Action* action = SceneActionByIndex(figure, record.actionIndex);
    if (!action || !same(action->path, record.actionName)) return nullptr;
    CreationPlace at = RecordCreationPlace(record);
    // A record without a rectangle: a window of the usual size at the top left.
    if (at.width == CW_USEDEFAULT) at = CreationPlace{0, 0, 480, 360, SW_SHOWNORMAL};
    MuscleViewState state;
    SculptViewState& s = state.view;
    state.actionIndex = record.actionIndex;
    state.frame = record.currentFrame < 1.0f ? 1.0f : record.currentFrame;
    s.figureIndex = record.figureIndex;
    s.segmentIndex = record.segmentIndex;
    s.viewNumber = std::int16_t(record.viewNumber >= 0 && record.viewNumber <= 6 ? record.viewNumber : 0);
    s.offsetX = record.viewFloats[0];
    s.offsetY = record.viewFloats[1];
    s.scale = record.viewFloats[2] > 0 ? record.viewFloats[2] : 1.0f;
    s.focusDistance = record.viewFloats[3];
    s.aspect = record.viewFloats[4] > 0 ? record.viewFloats[4] : 1.0f;
    for (int i = 0; i < 3; ++i) {
        s.turnAngles[i] = record.userAngles[i];
        s.savedTurnAngles[i] = record.birdsEyeAngles[i];
    }
    for (int i = 0; i < 9; ++i) s.viewScales[i] = record.zooms[i] > 0 ? record.zooms[i] : 1.0f;
    // The state's normal rectangle counts its right and bottom pixels in.
    s.placement[1] = at.show;
    s.placement[6] = at.x;
    s.placement[7] = at.y;
    s.placement[8] = at.x + at.width - 1;
    s.placement[9] = at.y + at.height - 1;
    ActionModelWindow* window = RestoreActionModelWindow(record.kind, state, figure, segment, action);
    if (window) ApplyRecordPlacement(window->Handle(), record);
    return window;
}

ActionModelWindow* OpenActionModelViewWindow(int kind, Figure* figure, Segment* segment, Action* action,
                                             int view) {
    ActionEditState* shared = FindActionWindow(nullptr, action);
    ActionModelWindow* window =
        MakeWindowAt(kind, figure, segment, action, shared ? shared->frame : 1.0f, CW_USEDEFAULT,
                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, SW_SHOWNORMAL);
    if (!window) return nullptr;
    window->SetLayoutMark(true);
    window->ShowView(view);
    return window;
}

void ActionModelWindow::ArrangeViews(const int* views, int count, int failureMessage) {
    Figure* figure = GetFigure();
    Segment* segment = segment_;
    Action* action = GetActionRecord();
    const int kind = Kind();
    if (!figure || !segment || !action) return;
    const bool made = ArrangeLayout(views, count, [kind, figure, segment, action](int view) -> EditWindow* {
        return OpenActionModelViewWindow(kind, figure, segment, action, view);
    });
    std::vector<ActionModelWindow*> windows;
    ForEachActionModelWindow(action, [&](ActionModelWindow* w) { windows.push_back(w); });
    for (ActionModelWindow* w : windows) {
        w->ZoomToFit();
        InvalidateRect(w->Handle(), nullptr, FALSE);
    }
    if (!made) MessageBoxRes(failureMessage, 7);
}

void InstallActionModelWindowStates() {
    // Once at the head of the hooks for both kinds (it restores every registered kind); when
    // a window kind installed since put its own hook there without the earlier ones (the
    // Character window's does), installing again takes the head again.
    if (GetSceneOpenedHook() == SceneOpenedWithActionModelWindows) return;
    g_earlierSceneOpened = GetSceneOpenedHook();
    SetSceneOpenedHook(SceneOpenedWithActionModelWindows);
}
