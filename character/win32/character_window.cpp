// The Character window: creation, caption, the view, the mouse and the keys, its state in
// choreography files and snapshots.
#include "character/win32/character_window.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "character/figure_edit.h"
#include "character/figure_file.h"
#include "character/pose.h"
#include "character/win32/scene_figures.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/global_settings.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window_registry.h"
#include "resources/material_ids.h"

namespace {

// Set while the mouse drags in a Character window (bit of the input state).
constexpr std::uint32_t kInputDragging = 0x10;

// Both tests read the application's input state word, not the keyboard, so they are only as
// current as that word.
bool CtrlHeld() { return (GetInputStateWord() & kInputCtrl) != 0; }
bool ShiftHeld() { return (GetInputStateWord() & kInputShift) != 0; }

}  // namespace

// The accelerator table is loaded by the first window constructed; the static keeps its handle,
// and later windows share it.
CharacterWindow::CharacterWindow() {
    SetKind(kKindCharacter);
    SetMenuName("MenuCharact");
    static const HACCEL keys = LoadAcceleratorsA(GetInstance(), "CharactAccel");
    SetOwnAccelerators(keys);
}

// A null figure or failed guides ends creation before any child window exists. The caption has to
// come last, since UpdateCharacterCaption does nothing while hwnd_ is null.
int CharacterWindow::Create(Figure* figure, int x, int y, int width, int height, int show) {
    figure_ = figure;
    if (!figure || !InitFigureViewGuides(figure)) return 0;
    // The current segment is kept in the figure's guides, not in the window. A further window on
    // the same figure therefore keeps the segment already chosen, and only a figure without one
    // starts at its root.
    if (!figure->viewGuides->currentSegment) figure->viewGuides->currentSegment = figure->rootSegment;
    RefreshFigureView();
    if (!CreateFigureChild(kKindCharacter, GetCharactClassName(), x, y, width, height, show)) return 0;
    UpdateCharacterCaption();
    return 1;
}

std::vector<CharacterWindow*> CharacterWindowsOf(const Figure* figure) {
    std::vector<CharacterWindow*> out;
    // The downcast has no runtime check: it relies on kKindCharacter, which the constructor sets,
    // marking CharacterWindow objects.
    for (FigureWindow* w : FigureWindowsOf(figure, kKindCharacter)) out.push_back(static_cast<CharacterWindow*>(w));
    return out;
}

namespace {
// The result pointer is optional. When given, it receives 0 on success, 107 when the object or the
// figure's guides cannot be had, and 106 when the window itself cannot be made.
CharacterWindow* NewCharacterWindow(Figure* figure, int x, int y, int width, int height, int show, int* result) {
    auto* window = new (std::nothrow) CharacterWindow;
    if (!window) {
        if (result) *result = 107;
        return nullptr;
    }
    // Until the registry takes the object it is ours to free.
    if (!figure || !InitFigureViewGuides(figure)) {
        // Create makes the same check, but here it has not run yet, so this function still owns
        // the object and must delete it.
        delete window;
        if (result) *result = 107;
        return nullptr;
    }
    // No delete follows a failed Create: its declaration says the object is then gone, so the
    // pointer must not be used again.
    if (!window->Create(figure, x, y, width, height, show)) {
        if (result) *result = 106;
        return nullptr;
    }
    if (result) *result = 0;
    return window;
}
}  // namespace

int OpenCharacterWindow(Figure* figure) {
    // Only a maximized active child passes its state on; with any other state, minimized included,
    // the new window opens normal.
    const int show = GetActiveChildShowState() == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    int result = 0;
    CharacterWindow* window =
        NewCharacterWindow(figure, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, show, &result);
    if (!window) return result;
    window->ZoomFigureToFit();
    InvalidateRect(window->Handle(), nullptr, FALSE);
    return 0;
}

// The failure code is dropped by passing null for it, so callers learn only whether a window came
// back.
CharacterWindow* OpenCharacterViewWindow(Figure* figure, int view) {
    CharacterWindow* window =
        NewCharacterWindow(figure, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, SW_SHOWNORMAL, nullptr);
    if (window) window->SetFigureViewPoint(view);
    return window;
}

// The figure is let go, not freed, as other windows may still show it. Methods that can run
// afterwards test figure_ for null. The active child handle is cleared only when it is this
// window's own, so another active window keeps its place.
void CharacterWindow::ReleaseData() {
    if (GetActiveChildHwnd() == hwnd_) SetActiveChildHwnd(nullptr);
    figure_ = nullptr;
}

// --- Caption and view ----------------------------------------------------------------------------

std::string CharacterWindow::CaptionNaming(const String& path) const {
    std::string view;
    GetViewName(&view, view_.viewNumber);
    const String caption = ResString(IDS_CHAR_CAPTION), base = path.BaseName();
    // (A text the pools refused comes back empty.)
    if (caption.IsEmpty() || (base.IsEmpty() && !path.IsEmpty())) return std::string();
    return std::string(caption.Text()) + ": [" + view + "] " + base.Text();
}

void CharacterWindow::UpdateCharacterCaption() {
    if (!hwnd_ || !figure_) return;
    SetTitle(CaptionNaming(figure_->path));
    ShowViewInTopBar();
}

void CharacterWindow::UpdateCharacterCaptions() {
    for (CharacterWindow* w : CharacterWindowsOf(figure_)) w->UpdateCharacterCaption();
}

void CharacterWindow::SetView(int view) {
    // The base class goes first because the caption is built from view_.viewNumber, which must
    // already hold the new view.
    EditWindow::SetView(view);
    UpdateCharacterCaption();
}

void CharacterWindow::GetToolHint(std::string* hint) {
    static const int kHinted[] = {9, 11, 12, 14, 17, 18, 20, 21, 22, 25, 26, 27, 28, 29, 30};
    ToolModeHint(hint, kHinted, std::size(kHinted));
}

// --- Tools ---------------------------------------------------------------------------------------

void CharacterWindow::SelectTool(int buttonId, int mode, const char* cursor, bool segmentTool) {
    SelectFigureTool(buttonId, mode, cursor, segmentTool);
    // Refreshed after the mode has changed, so that the panel's buttons agree with the new tool.
    RefreshConstraintsPanel();
}

void CharacterWindow::SelectEditTool() { SelectTool(IDC_CHAR_EDIT, kFigureToolEdit, "WakeUp", false); }

// --- Mouse ---------------------------------------------------------------------------------------

void CharacterWindow::OnMouseDown() {
    // The flag goes up before the ruler or a tool sees the click, so the early returns below also
    // leave it set; OnMouseUp takes it down.
    SetInputStateWord(GetInputStateWord() | kInputDragging);
    // View 7 never offers the press to the rulers; elsewhere a press they take does not reach the
    // tools.
    if (view_.viewNumber != 7 && RulerMouseDown()) return;
    const int mode = GetToolMode();
    switch (mode) {
        case kFigureToolEdit:
        case kFigureToolPaste: {
            Segment* parent = nullptr;
            Segment* picked = HitTestSegments(mouseX_, mouseY_, &parent);
            if (mode == kFigureToolPaste) {
                PlacePaste(picked);
                return;
            }
            // A click that hits nothing leaves the current segment as it was, and a click on the
            // current segment does not select it again.
            if (picked && picked != CurrentSegment()) SelectSegment(picked);
            break;
        }
        case kFigureToolTranslate:
        case kFigureToolCog:
        case kFigureToolRotate:
        case kFigureToolScale:
        case kFigureToolMinLatitude:
        case kFigureToolMaxLatitude:
        case kFigureToolMinLongitude:
        case kFigureToolMaxLongitude:
            SegmentToolDown();
            break;
        case kFigureToolPreview: PreviewToolDown(); break;
        default:
            ViewToolDown();
            break;
    }
}

void CharacterWindow::OnMouseMove() {
    // The rulers get each move first, even when no button drag is under way; the tools need the
    // dragging flag.
    if (RulerMouseMove()) return;
    if (!(GetInputStateWord() & kInputDragging)) return;
    // The handlers are tried in turn until one reports that it took the move, and the view tool
    // gets what is left.
    if (!SegmentToolMove() && !PreviewToolMove()) ViewToolMove();
}

void CharacterWindow::OnMouseUp() {
    // The capture is kept while a segment drag or other drag is running, because the handlers
    // below have yet to finish it.
    if (GetCapture() == hwnd_ && !SegmentDragRunning() && !DragRunning()) ReleaseCapture();
    if (GetToolMode() == TOOL_MATERIAL_PICKER) {
        PickMaterialAt(mouseX_, mouseY_);
    } else if (!RulerMouseUp() && !SegmentToolUp() && !PreviewToolUp()) {
        ViewToolUp();
    }
    // Every tool acts for one drag: the window goes back to the Edit tool.
    if (GetToolMode() != kFigureToolEdit) SelectEditTool();
    // Cleared only after the up handlers have run, so they still see the dragging flag set.
    SetInputStateWord(GetInputStateWord() & ~kInputDragging);
    SetCursorByName("WakeUp");
}

void CharacterWindow::MarkersChanged() {
    if (figure_) figure_->figureFlags |= kFigureChanged;
}

// --- Keys ----------------------------------------------------------------------------------------

void CharacterWindow::OnKey(int key) {
    // A key passes through three stages: the fixed keys of the switch, the keys shared by figure
    // windows, then the letter table. The first stage that takes it ends the search.
    const bool ctrl = CtrlHeld(), shift = ShiftHeld();
    switch (key) {
        case VK_BACK:
        case VK_DELETE:
        // This case ignores the modifiers, so D deletes with or without Ctrl and needs no row in
        // the letter table.
        case 'D':
            PostCommand(CMD_CHAR_DELETE);
            return;
        case VK_RETURN:
            if (GetToolMode() == kFigureToolPreview) SelectEditTool();
            return;
        case VK_ESCAPE:
        case VK_SPACE: EscapeOrSpaceKey(key, ctrl, shift); return;
        case VK_LEFT: NudgeCurrentSegment(-1, 0); return;
        case VK_RIGHT: NudgeCurrentSegment(1, 0); return;
        case VK_UP: NudgeCurrentSegment(0, 1); return;
        case VK_DOWN: NudgeCurrentSegment(0, -1); return;
        case VK_F2: PostCommand(IDC_CHAR_EDIT_SEGMENT); return;
        case VK_F3: PostCommand(IDC_CHAR_PROJECTION_MAPS); return;
        default: break;
    }
    static const int kLimitButtons[] = {IDC_CHAR_LIMIT_MOVE_X,  IDC_CHAR_LIMIT_MOVE_Y,    IDC_CHAR_LIMIT_MOVE_Z,
                                        IDC_CHAR_LIMIT_SCALE_X, IDC_CHAR_LIMIT_SCALE_Y,   IDC_CHAR_LIMIT_SCALE_Z,
                                        IDC_CHAR_LIMIT_LATITUDE, IDC_CHAR_LIMIT_ROLL, IDC_CHAR_LIMIT_LONGITUDE};
    // Asked before the letter table, so a key that both know goes to the shared handler.
    if (SharedFigureKey(key, ctrl, kLimitButtons)) return;
    // Letters: with Ctrl a menu command, else a button.
    static const struct {
        int key, ctrlCommand, button;
        bool press;  // pressed and released (a push button), else checked
    } kLetters[] = {
        {'A', CMD_CHAR_SELECT_ALL, IDC_CHAR_ADD, true}, {'B', 0, IDC_CHAR_BOUND, false},
        {'C', CMD_CHAR_COPY, IDC_CHAR_CURVED, false},   {'F', 0, IDC_CHAR_SKIN, true},
        {'G', 1968, IDC_CHAR_GHOST, true},              {'H', 1965, 0, false},
        {'I', CMD_CHAR_INFO_PANEL, IDC_CHAR_VISIBLE, false},
        {'M', CMD_CHAR_MATERIAL_PANEL, IDC_CHAR_MOVE, false},
        {'N', -1, IDC_CHAR_TRANSLATE, false},           {'P', 0, IDC_CHAR_COG, false},
        {'Q', IDC_CHAR_PREVIEW, IDC_CHAR_PREVIEW, false},              {'R', 0, IDC_CHAR_ROTATE, false},
        {'S', -1, IDC_CHAR_SCALE, false},               {'T', CMD_CHAR_TOOLS_PANEL, IDC_CHAR_TURN, false},
        {'V', CMD_CHAR_PASTE, IDC_CHAR_VECTOR, false},  {'X', CMD_CHAR_CUT, 0, false},
        {'Z', 0, IDC_CHAR_ZOOM, false},
    };
    for (const auto& l : kLetters) {
        if (key != l.key) continue;
        if (ctrl) {
            // Both 0 and -1 mean no command, yet the key is still used up: Ctrl+B posts nothing
            // and does not fall back to the Bound button.
            if (l.ctrlCommand > 0) PostCommand(l.ctrlCommand);
            return;
        }
        // Plain X has no button in its row. It toggles the hidden state directly, then marks the
        // figure changed and in need of a new pose before its views are repainted.
        if (key == 'X') {
            if (figure_) {
                ToggleSegmentHiddenCmd(figure_);
                figure_->figureFlags |= kFigureChanged | kFigureRepose;
                RepaintFigureViews();
            }
            return;
        }
        if (l.press) {
            PressPanelButton(l.button, IDC_CHAR_EDIT);
        } else if (l.button) {
            // A row with button 0 does nothing without Ctrl, as with plain H.
            PostCommand(l.button);
        }
        return;
    }
}

// Moves the current segment by one pixel as seen in this window, whatever the view's direction or
// zoom. The screen step is turned into the parent's frame and added to the segment's offset, so
// the same key moves along different axes in different views.
void CharacterWindow::NudgeCurrentSegment(int dx, int dy) {
    Segment* s = CurrentSegment();
    if (!s || !figure_) return;
    PoseIfNeeded(false);
    SegmentPose pose;
    // A segment that is not found under the figure's root has no parent frame to convert with, so
    // nothing is changed.
    if (!FindSegmentPose(figure_->rootSegment, s, PoseFrame(), Animated(), &pose)) return;
    // One screen pixel in the view plane, in the parent's frame.
    Transform viewOfParent;
    MultiplyTransforms(viewTransform_, pose.parentFrame, &viewOfParent);
    Transform back;
    TransposeTransform(viewOfParent, &back);
    // The transpose undoes the rotation only. The translation is zeroed because the step is a
    // direction and must not be shifted by the parent's position.
    back.t = Vec3();
    // With scale 2 and aspect 1.25, Right gives 1 / 2 = 0.5 units in x and Up gives 1 / 2.5 = 0.4
    // in y.
    Vec3 step(float(dx) / view_.scale, float(dy) / (view_.scale * view_.aspect), 0);
    TransformPoint(back, &step);
    // Offsets are kept before the parent's scale is applied, so the step is divided by it: 0.4
    // under a parent scale of 0.5 adds 0.8. An axis scaled to zero is skipped to avoid dividing by
    // zero.
    for (int i = 0; i < 3; ++i)
        if (pose.parentScale[i] != 0.0f) s->offset[i] += step[i] / pose.parentScale[i];
    MarkSegmentChanged(figure_, s);
    RefreshSelectionInfo();
    RepaintFigureViews();
}

// --- State -----------------------------------------------------------------------------------------

CharacterViewState CharacterWindow::ViewState() const { return FigureViewState(); }

void CharacterWindow::ApplyViewState(const CharacterViewState& s) {
    ApplyFigureViewState(s);
    // The state may bring another view, which the caption names, so it is rebuilt after the state
    // is applied.
    UpdateCharacterCaption();
}

void CharacterWindow::WriteWindowState(std::FILE* file) { WriteCharacterViewState(file, ViewState()); }

CharacterWindow* RestoreCharacterWindow(const CharacterViewState& s, Figure* figure) {
    if (!figure) return nullptr;
    const std::int32_t* p = s.placement;
    // Entries 6 to 9 hold the left, top, right and bottom edges and entry 1 the show state. The
    // edges count as inclusive: 10 to 409 gives a width of 400.
    CharacterWindow* window = NewCharacterWindow(figure, p[6], p[7], p[8] - p[6] + 1, p[9] - p[7] + 1, int(p[1]), nullptr);
    if (!window) return nullptr;
    // The placement goes back before the view state, so the view is applied to a window already in
    // its saved place.
    window->PutBackPlacement(p);
    window->ApplyViewState(s);
    InvalidateRect(window->Handle(), nullptr, FALSE);
    return window;
}
