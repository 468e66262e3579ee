/*
 * Turns the Direction window's WM_COMMAND ids and key presses into actions by looking them up in
 * two tables, each built once on first use. RunDirectionCommand finds the id's row, packs the
 * window, the message and the modifier state into a DirectionCommand and calls the handler.
 * RunDirectionKey takes the first row that fits the key and modifiers, then either calls an action
 * directly or posts a command id. Handlers mostly forward to the window, the scene or the frame
 * and redraw afterwards. Both entry points finish by refreshing the menu, whose graying is worked
 * out from the same command table.
 */
#include "choreography/win32/direction_commands.h"
#include "choreography/win32/direction_mouse.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "choreography/choreography.h"
#include "choreography/choreography_views.h"
#include "choreography/dynamics.h"
#include "choreography/path_selection.h"
#include "choreography/win32/choreography_commands.h"
#include "choreography/win32/direction_bars.h"
#include "choreography/win32/direction_prefs_dialog.h"
#include "choreography/win32/direction_window.h"
#include "choreography/win32/dynamics_dialog.h"
#include "choreography/win32/export_command.h"
#include "choreography/win32/script_dialog.h"
#include "editors/channel/win32/channel_prefs_dialog.h"
#include "editors/channel/win32/channel_window.h"
#include "foundation/frame/file_dialogs.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/frame/render_services.h"
#include "foundation/frame/settings_dialogs.h"
#include "foundation/frame/view_dialogs.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window_registry.h"
#include "imaging/win32/movie_player.h"
#include "imaging/win32/movie_window.h"
#include "foundation/frame/program_settings.h"
#include "foundation/frame/settings_words.h"
#include "foundation/views/snapshots.h"
#include "staging/win32/render_frames.h"
#include "resources/channel_ids.h"
#include "resources/character_ids.h"
#include "resources/direction_ids.h"
#include "resources/dynamics_ids.h"
#include "resources/material_ids.h"
#include "resources/resource_ids.h"

namespace {

constexpr int kMsgOpenAnimation = 219;        // "Open Animation"
constexpr int kMsgAnimationFilter = 394;      // "Animation Files (avi)|*.avi|..."
constexpr int kExclamationBox = 7;

using C = const DirectionCommand&;

void CheckButtonOnPanels(int id);
// Declared ahead of the panel helpers at the end of this namespace because Preview and Render need
// it: their settings and quick-lock branches select no tool, so the button that was pressed has to
// be released by hand.
void UncheckDirectionButton(int id);

// --- Tools --------------------------------------------------------------------------------

struct ToolRow {
    // Not unique in the table: the Add button has two rows. A search by button stops at the first
    // of them, so the plain Add mode has to stay above the permanent one.
    int button;
    // Unique in the table, and the key SelectDirectionTool searches by, since the button alone
    // can't tell Add from permanent Add.
    int mode;
    const char* cursor;  // null: the normal cursor
    std::uint16_t kind;  // the windows the cursor goes on (0 every view window)
};
// Read in two ways: Tool goes from a button to its mode, and SelectDirectionTool goes from a mode
// to its cursor and window kind. A new tool mode needs a row here, or it gets the normal cursor on
// every view window.
const ToolRow kTools[] = {
    {IDC_DIRECTION_ZOOM, kDirectionToolZoom, "ZOOM", 0},
    {IDC_DIRECTION_MOVE, kDirectionToolMove, "MOVE", 0},
    {IDC_DIRECTION_TURN, kDirectionToolTurn, "TURN", 0},
    {IDC_DIRECTION_PREVIEW, kDirectionToolPreview, "QUICK", 0},
    {IDC_DIRECTION_RENDER, kDirectionToolRender, "RENDER", kKindDirection},
    {IDC_DIRECTION_EDIT, kDirectionToolEdit, nullptr, 0},
    {IDC_DIRECTION_ADD, kDirectionToolAdd, "ADD", kKindDirection},
    {IDC_DIRECTION_ADD, kDirectionToolAddPermanent, "ADD", kKindDirection},
    {10790, kDirectionToolAlpha, "BIAS", kKindDirection},
    {10791, kDirectionToolGamma, "BIAS", kKindDirection},
    {10792, kDirectionToolMagnitude, "BIAS", kKindDirection},
};

// Serves the Zoom, Move and Turn buttons, which need nothing beyond a table lookup. Buttons with a
// second use of their own, such as Add, Preview and Render, have separate handlers. Shift or the
// right button changes only Zoom here; Move and Turn ignore it.
void Tool(C c) {
    // The Zoom button's other use fits the view to the paths (the camera view its camera).
    if (c.id == IDC_DIRECTION_ZOOM && c.alternative) {
        c.window->ZoomToFitPaths();
        c.window->Redraw(0);
        return;
    }
    // The first row of the button (Add's alternative is its own command below).
    for (const ToolRow& t : kTools)
        if (t.button == c.id) {
            SelectDirectionTool(t.button, t.mode);
            return;
        }
}

void Edit(C) { SelectDirectionTool(IDC_DIRECTION_EDIT, kDirectionToolEdit); }

// Add has two modes behind one button: a plain press takes kDirectionToolAdd, while Shift or the
// right button takes kDirectionToolAddPermanent. Both go through SelectDirectionTool with the same
// button id, so the panel looks the same and only the mode differs.
void Add(C c) {
    Choreography& scene = GetChoreography();
    if (!c.alternative) {
        SelectDirectionTool(IDC_DIRECTION_ADD, kDirectionToolAdd);
        return;
    }
    // The permanent Add tool starts a path of its own: nothing is current any more.
    DropJustAddedPoint(&scene);
    GetPathEditState().currentPoint = nullptr;
    SelectDirectionTool(IDC_DIRECTION_ADD, kDirectionToolAddPermanent);
    c.window->SetWindowFlags(c.window->WindowFlags() | 0x1);
}

void Preview(C c) {
    // Ctrl is tested before the alternative use, so Ctrl and Shift together flip quick lock and
    // don't open the settings.
    if (c.ctrl) {
        // Ctrl flips quick lock: every redraw is then a preview.
        QuickRenderFlags ^= kQuickLock;
        c.window->RedrawAll(0);
        UncheckDirectionButton(IDC_DIRECTION_PREVIEW);
        return;
    }
    if (c.alternative) {
        DialogBoxRes(GetFrameWindow(), QuickRenderSettingsDlgProc, "DlgQuickRenderSettings");
        // The dialog selects no tool, so the button goes back to showing the mode: it stays
        // checked only if Preview was already the current tool.
        if (GetToolMode() != kDirectionToolPreview) UncheckDirectionButton(IDC_DIRECTION_PREVIEW);
        return;
    }
    SelectDirectionTool(IDC_DIRECTION_PREVIEW, kDirectionToolPreview);
}

void Render(C c) {
    if (c.alternative) {
        UncheckDirectionButton(IDC_DIRECTION_RENDER);
        ShowRenderSettings();
        return;
    }
    SelectDirectionTool(IDC_DIRECTION_RENDER, kDirectionToolRender);
}

// --- File ---------------------------------------------------------------------------------

void New(C) { NewChoreographyCommand(); }
void Open(C) { AskOpenChoreography(); }
void Save(C) { SaveChoreographyCommand(); }
void SaveAs(C) { SaveChoreographyAsCommand(); }
void Import(C c) {
    // Only a result of 1 redraws; after any other result the views are left as they are.
    if (ImportChoreographyCommand() == 1) c.window->RedrawAll(0);
}
void Export(C c) {
    // The export poses the scene afresh: the views show it again.
    ExportChoreographyCommand(c.window->GetCurrentFrame());
    c.window->RedrawAll(0);
}
void DirectionPreferences(C) { OpenDirectionPrefs(GetFrameWindow()); }
void ChannelPreferences(C) { OpenChannelPreferences(GetFrameWindow()); }
// Shared by the commands the frame carries out itself. The id is passed on unchanged, so adding
// another such command takes only a table row.
void Frame(C c) { RunFrameCommand(c.id); }
void Exit(C) {
    if (IsHelpMode()) EndHelpMode();
    RunFrameCommand(CMD_EXIT);
}

void PlayMovie(C) {
    std::string path, extension = "avi";
    // A false return ends the command before anything is played; path is used only after the
    // dialog has succeeded.
    if (!OpenFileDialog(GetFrameWindow(), kMsgOpenAnimation, kMsgAnimationFilter, &path, &extension, "ANM")) return;
    PlayMovieOrSayWhyNot(path, GetFrameWindow());
}

// --- Edit ---------------------------------------------------------------------------------

void Undo(C c) { c.window->RestoreUndoState(); }
void Delete(C c) { c.window->DeleteSelectedPoints(); }
void ComplementPoint(C c) {
    if (ComplementCurrentPoint(&GetChoreography())) c.window->RedrawAll(0);
}
void ComplementSpline(C c) {
    // One handler for three ids. Only CMD_DIRECTION_COMPLEMENT_ALL passes true;
    // CMD_DIRECTION_COMPLEMENT_SPLINE and CMD_DIRECTION_GROUP_CONNECTED both pass false and so do
    // exactly the same thing. The views are redrawn only when the call reports a change.
    if (ComplementPathPoints(&GetChoreography(), c.id == CMD_DIRECTION_COMPLEMENT_ALL)) c.window->RedrawAll(0);
}
void DeselectAll(C c) {
    if (DeselectAllPathPoints(&GetChoreography())) c.window->RedrawAll(0);
}
void SelectAll(C c) {
    SelectAllPathPoints(&GetChoreography());
    c.window->RedrawAll(0);
}
void Hide(C c) {
    if (ToggleHideUnselected(&GetChoreography())) c.window->RedrawAll(0);
}
void Peak(C c) { c.window->PeakSelection(); }
void Smooth(C c) { c.window->SmoothSelection(); }
void Dynamics(C c) {
    // The simulated motion moves figures: the views show the scene again.
    if (OpenDynamicsDialog(GetFrameWindow(), &GetChoreography(), c.window->GetCurrentFrame())) c.window->RedrawAll(0);
}
void ViewSettings(C c) { RunViewSettings(c.window); }
// The seven rotoscopes of the scene's views (none when it has no records), to tell whether
// Template List changed one.
std::vector<Rotoscope> SceneRotoscopes() {
    std::vector<Rotoscope> out;
    if (const ChoreographyViews* v = GetChoreography().views) {
        out.assign(v->rotoscopes.begin(), v->rotoscopes.end());
        out.push_back(v->cameraRotoscope);
    }
    return out;
}

// Compares index by index up to the longer list and lets a default Rotoscope stand in for a
// missing entry. For example, with no records before and seven after, seven comparisons against
// the default are made; if the dialog left all seven at their defaults, the lists count as the
// same and the scene isn't marked modified.
bool SameRotoscopes(const std::vector<Rotoscope>& a, const std::vector<Rotoscope>& b) {
    // A scene without records has empty ones.
    const Rotoscope empty;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const Rotoscope& x = i < a.size() ? a[i] : empty;
        const Rotoscope& y = i < b.size() ? b[i] : empty;
        if (x.picture != y.picture || x.scale != y.scale || x.mode != y.mode ||
            !std::equal(std::begin(x.placement), std::end(x.placement), std::begin(y.placement)) ||
            !std::equal(std::begin(x.frames), std::end(x.frames), std::begin(y.frames)))
            return false;
    }
    return true;
}

void TemplateList(C c) {
    // The views' rotoscopes are kept in the scene's file: a change to one is a change to save.
    const std::vector<Rotoscope> before = SceneRotoscopes();
    RunTemplateSettings(c.window);
    if (!SameRotoscopes(before, SceneRotoscopes())) c.window->SetModified(1);
}

// --- Windows ------------------------------------------------------------------------------

void Panel(C c) { c.window->TogglePanelCommand(c.id); }
void NewWindow(C) { OpenDirectionView(); }
void Close(C c) { c.window->OnClose(); }
void CloseAll(C c) { CloseAllButDirectionWindow(c.window); }
void Tile(C) { TileChildrenHorizontally(); }
void TileVertically(C) { TileChildrenVertically(); }
void Cascade(C) { CascadeChildren(); }
void ArrangeIcons(C) { ArrangeChildIcons(); }
void HelpContents(C) {
    // The message appears only when the help finder reports that it could not open the help file.
    if (!ShowHelpFinder(IDS_HELP_FILE)) MessageBoxRes(IDS_HELP_NOT_FOUND, 0);
}
void HelpMode(C) { BeginHelpMode(); }

// --- Scene --------------------------------------------------------------------------------

void Light(C c) { c.window->LightCommand(c.alternative); }
void LightTarget(C c) { c.window->LightTargetCommand(c.alternative); }
void FigureTarget(C c) { c.window->FigureTargetCommand(c.alternative); }
// Both camera buttons arrive here; the first argument is true for the target button and false for
// the camera itself.
void Camera(C c) { c.window->CameraCommand(c.id == IDC_DIRECTION_CAMERA_TARGET, c.alternative); }
void EditFigure(C c) { c.window->EditFigureCommand(); }
void Figure(C c) { c.window->FigureCommand(c.alternative); }
void Channel(C c) { OpenDirectionChannelWindow(c.window); }
// Handles four ids: the first and last frame are absolute jumps that set the frame and redraw, and
// the other two move by one frame through the window's own StepFrame. Anything other than
// CMD_DIRECTION_NEXT_FRAME that reaches the last line steps backwards, so a new id needs its own
// branch above it.
void StepFrame(C c) {
    if (c.id == IDC_DIRECTION_FIRST_FRAME) {
        c.window->SetCurrentFrame(1.0f);
        c.window->RedrawAll(0);
        return;
    }
    if (c.id == IDC_DIRECTION_LAST_FRAME) {
        // Frames count from 1, so the last frame never falls below that: a length of 120 goes to
        // frame 120, and a length of 0 stays on frame 1.
        c.window->SetCurrentFrame(std::max(1.0f, float(GetChoreography().length)));
        c.window->RedrawAll(0);
        return;
    }
    c.window->StepFrame(c.id == CMD_DIRECTION_NEXT_FRAME ? 1.0f : -1.0f);
}
void RenderFramesCommand(C c) { RenderFrames(c.window); }
void RenderSettings(C) { ShowRenderSettings(); }

// --- When menu items can do something ------------------------------------------------------

bool CanUndo() {
    const PathEditState& s = GetPathEditState();
    return (s.undoKind == kPathUndoPoints && s.selection) || (s.undoKind == kPathUndoAdd && s.currentPoint);
}
bool HasSelection() { return GetPathEditState().selection != nullptr; }
bool HasCurrentPoint() { return GetPathEditState().currentPoint != nullptr; }
// False both when no path is current and when the current path has no spline yet.
bool CurrentPathHasPoints() {
    const Path* p = GetChoreography().currentPath;
    return p && p->spline;
}
// Looks through every path of the scene and not just the current one, because Select All is useful
// even when no path is current.
bool AnyPathPoints() {
    for (const Path* p = GetChoreography().paths; p; p = p->next)
        if (p->spline) return true;
    return false;
}
// Walks the window registry and counts the entries that have a window object, use graphics assist
// and have a live handle. With iconicOnly set, only the minimized ones among them count.
int ViewWindowCount(bool iconicOnly) {
    int n = 0;
    for (WindowNode* node = *WindowListHead(); node; node = node->next)
        if (node->window && node->window->UsesGraphicsAssist() && node->window->Handle() &&
            (!iconicOnly || IsIconic(node->window->Handle())))
            ++n;
    return n;
}
// Needs at least two counted windows, so Close All stays grayed while a single view window is
// open.
bool OtherWindows() { return ViewWindowCount(false) > 1; }
bool IconicWindows() { return ViewWindowCount(true) > 0; }

// The table. Each part of the window keeps its rows in its own block, one line per id.
void Script(const DirectionCommand& c) { RunScriptCommand(c.window, c.id); }

// Builds the command table. The optional third entry of a row only decides whether its menu item
// is grayed: RunDirectionCommand never asks it. A key or button can therefore reach a handler
// whose item is gray, such as Delete with nothing selected, and the handler or what it calls has
// to cope with having nothing to do.
std::vector<DirectionCommandRow> MakeCommandRows() {
    std::vector<DirectionCommandRow> rows = {
        // File.
        {CMD_NEW_CHOREOGRAPHY, New},
        {CMD_TOPBAR_NEW, New},
        {CMD_OPEN_CHOREOGRAPHY, Open},
        {CMD_TOPBAR_OPEN, Open},
        {CMD_SAVE_CHOREOGRAPHY, Save},
        {CMD_TOPBAR_SAVE, Save},
        {CMD_SAVE_CHOREOGRAPHY_AS, SaveAs},
        {CMD_IMPORT_CHOREOGRAPHY, Import},
        {CMD_EXPORT_CHOREOGRAPHY, Export},
        {CMD_OPEN_SEGMENT, Frame},
        {CMD_NEW_SEGMENT, Frame},
        {CMD_OPEN_FIGURE, Frame},
        {CMD_DIRECTION_PREFERENCES, DirectionPreferences},
        {CMD_CHANNEL_PREFERENCES, ChannelPreferences},
        {CMD_GLOBAL_PREFERENCES, Frame},
        {CMD_EXIT, Exit},
        {CMD_DIRECTION_PLAY_MOVIE, PlayMovie},
        // Edit.
        {CMD_UNDO, Undo, CanUndo},
        {CMD_DIRECTION_DELETE, Delete, HasSelection},
        {CMD_DIRECTION_COMPLEMENT_POINT, ComplementPoint, HasCurrentPoint},
        {CMD_DIRECTION_COMPLEMENT_SPLINE, ComplementSpline, CurrentPathHasPoints},
        {CMD_DIRECTION_GROUP_CONNECTED, ComplementSpline, CurrentPathHasPoints},
        {CMD_DIRECTION_COMPLEMENT_ALL, ComplementSpline, CurrentPathHasPoints},
        {CMD_DIRECTION_DESELECT_ALL, DeselectAll, CurrentPathHasPoints},
        {CMD_DIRECTION_SELECT_ALL, SelectAll, AnyPathPoints},
        {CMD_DYNAMICS, Dynamics},
        {CMD_TEMPLATE_LIST, TemplateList},
        {CMD_VIEW_SETTINGS, ViewSettings},
        // Windows.
        {CMD_SHOW_TOOLS_PANEL, Panel},
        {CMD_HIDE_TOOLS_PANEL, Panel},
        {CMD_SHOW_INFO_PANEL, Panel},
        {CMD_HIDE_INFO_PANEL, Panel},
        {CMD_SHOW_ATTRIBUTES_PANEL, Panel},
        {CMD_HIDE_ATTRIBUTES_PANEL, Panel},
        {CMD_DIRECTION_TOOLS_PANEL, Panel},
        {CMD_DIRECTION_INFO_PANEL, Panel},
        {CMD_DIRECTION_ATTRIBUTES_PANEL, Panel},
        {CMD_MATERIAL_PANEL, Frame},
        {CMD_DIRECTION_CHANNEL, Channel},
        {CMD_DIRECTION_NEW_WINDOW, NewWindow},
        {CMD_DIRECTION_CLOSE, Close},
        {CMD_DIRECTION_CLOSE_ALL, CloseAll, OtherWindows},
        {CMD_TILE, Tile},
        {CMD_DIRECTION_TILE_VERTICALLY, TileVertically},
        {CMD_CASCADE, Cascade},
        {CMD_DIRECTION_ARRANGE_ICONS, ArrangeIcons, IconicWindows},
        {CMD_SNAPSHOT, Frame},
        // Render.
        {CMD_RENDER_FRAMES, RenderFramesCommand},
        {CMD_RENDER_SETTINGS, RenderSettings},
        // Help.
        {CMD_HELP_CONTENTS, HelpContents},
        {CMD_DIRECTION_TUTORIAL, HelpContents},
        {CMD_HELP_ON_HELP, Frame},
        {CMD_ABOUT, Frame},
        {CMD_DIRECTION_HELP_MODE, HelpMode},
        // Top bar.
        {IDC_DIRECTION_ZOOM, Tool},
        {IDC_DIRECTION_MOVE, Tool},
        {IDC_DIRECTION_TURN, Tool},
        {IDC_DIRECTION_PREVIEW, Preview},
        {IDC_DIRECTION_RENDER, Render},
        {IDC_DIRECTION_FIRST_FRAME, StepFrame},
        {CMD_DIRECTION_PREVIOUS_FRAME, StepFrame},
        {CMD_DIRECTION_NEXT_FRAME, StepFrame},
        {IDC_DIRECTION_LAST_FRAME, StepFrame},
        // Tools panel.
        {IDC_DIRECTION_EDIT, Edit},
        {IDC_DIRECTION_ADD, Add},
        {IDC_DIRECTION_PEAK, Peak},
        {IDC_DIRECTION_SMOOTH, Smooth},
        {IDC_DIRECTION_HIDE, Hide},
        {IDC_DIRECTION_EDIT_FIGURE, EditFigure},
        {IDC_DIRECTION_CAMERA, Camera},
        {IDC_DIRECTION_CAMERA_TARGET, Camera},
        {CMD_DIRECTION_LIGHT, Light},
        {IDC_DIRECTION_LIGHT_TARGET, LightTarget},
        {CMD_DIRECTION_FIGURE, Figure},
        {IDC_DIRECTION_FIGURE_TARGET, FigureTarget},
        // Mouse, paths and views (dirmouse).
        {CMD_TWIN_VIEW, TwinViewCommand},
        {CMD_QUAD_VIEW, QuadViewCommand},
        // Panel fields and property bars (dirbars).
        // Scripts and their dialogs.
        {CMD_DIRECTION_SCRIPT, Script},
        {CMD_DIRECTION_STRETCH, Script},
        {IDC_DIRECTION_FIX, Script},
    };
    // The top bar's view list and fields.
    AddDirectionBarRows(&rows);
    return rows;
}

// --- Keys ---------------------------------------------------------------------------------

void RedrawThis(DirectionWindow* w) { w->Redraw(0); }
void RedrawEvery(DirectionWindow* w) { w->RedrawAll(0); }
void Simulate(DirectionWindow* w) {
    // Y simulates the dynamics as they are set, without the dialog.
    w->SimulateDynamics();
}
// Flips one bit of the scene's displayFlags, so a second press restores it. The flags belong to
// the scene and not to the window, which is why all views are redrawn.
void ToggleLightCones(DirectionWindow* w) {
    GetChoreography().displayFlags ^= 0x80;
    w->RedrawAll(0);
}
void ToggleGrid(DirectionWindow* w) {
    GetChoreography().displayFlags ^= 0x200;
    w->RedrawAll(0);
}
// Flips each figure's hidden bit instead of setting it. In a scene with one hidden and two visible
// figures, a press shows the first and hides the other two, and a second press brings the first
// state back.
void HideEveryFigure(DirectionWindow* w) {
    struct Flip {
        // Goes along the siblings in a loop and down into attached figures by recursion, so each
        // node is flipped once; a node reached twice would end up unchanged.
        static void Tree(FigureNode* f) {
            for (; f; f = f->next) {
                f->drawMode ^= kDrawHidden;
                Tree(f->firstAttached);
            }
        }
    };
    Flip::Tree(GetChoreography().figures);
    w->RedrawAll(0);
}
// In help mode Escape only leaves help mode and the current tool stays; it takes a second press to
// return to the Edit tool.
void EscapeKey(DirectionWindow* w) {
    if (IsHelpMode()) {
        EndHelpMode();
        return;
    }
    w->PostCommand(IDC_DIRECTION_EDIT);
}
// Enter depends on the state, tried in this order: with the Render or Preview tool it goes back to
// Edit; otherwise, with the left button held, it accepts the point being dragged; otherwise it
// deselects everything. The tool test comes first, so a held button makes no difference in those
// two modes.
void EnterKey(DirectionWindow* w) {
    const int mode = GetToolMode();
    if (mode == kDirectionToolRender || mode == kDirectionToolPreview) {
        w->PostCommand(IDC_DIRECTION_EDIT);
        return;
    }
    if (GetInputStateWord() & kInputLeft)
        w->AcceptDraggedPoint();
    else
        w->PostCommand(CMD_DIRECTION_DESELECT_ALL);
}
// The key table stores plain function pointers that receive only the window, so the direction is
// built into the function as template arguments. Nudge<0, 1> is the Up key and passes 0 and 1 on
// as floats.
template <int Dx, int Dy>
void Nudge(DirectionWindow* w) {
    w->NudgeSelection(float(Dx), float(Dy));
}
// The number pad digit is the view number itself: Keypad<3> on VK_NUMPAD3 switches to view 3.
template <int View>
void Keypad(DirectionWindow* w) {
    w->SwitchView(View);
}
// Slots count from 0 while the keys count from 1, so Ctrl+1 recalls slot 0 and Ctrl+9 slot 8.
template <int Slot>
void RecallSnapshot(DirectionWindow*) {
    // The recall closes this window: it runs once the key's message is done.
    PostSnapShotRecall(Slot);
}

// Modifier rows: Ctrl and Shift as the key table names them.
constexpr std::uint8_t A = kKeyAny, Ct = kKeyCtrl, Sh = kKeyShift, CS = kKeyCtrlShift, NC = kKeyNoCtrl;

// Rows of one key must run from the strictest modifiers to the loosest, because RunDirectionKey
// stops at the first match. For '2', the Ctrl+Shift row comes before the Ctrl row, which would
// also match with Shift held, and the kKeyAny row comes last. Put first, the kKeyAny row would
// hide the other two.
std::vector<DirectionKeyRow> MakeKeyRows() {
    return {
        {VK_BACK, A, CMD_DIRECTION_DELETE, false, nullptr},
        {VK_DELETE, A, CMD_DIRECTION_DELETE, false, nullptr},
        {'D', A, CMD_DIRECTION_DELETE, false, nullptr},
        {VK_TAB, A, CMD_DIRECTION_GROUP_CONNECTED, false, nullptr},
        {VK_RETURN, A, 0, false, EnterKey},
        {VK_ESCAPE, A, 0, false, EscapeKey},
        {VK_SPACE, Sh, 0, false, RedrawThis},
        {VK_SPACE, Ct, 0, false, RedrawThis},
        {VK_SPACE, A, 0, false, RedrawEvery},
        {VK_END, Ct, 0, false, RecallSnapshot<2>},
        {VK_END, Sh, 0, false, ToggleGrid},
        {VK_END, A, IDC_DIRECTION_LIMIT_Z, true, nullptr},
        {'3', Ct, 0, false, RecallSnapshot<2>},
        {'3', Sh, 0, false, ToggleGrid},
        {'3', A, IDC_DIRECTION_LIMIT_Z, true, nullptr},
        {'1', Ct, 0, false, RecallSnapshot<0>},
        {'1', A, IDC_DIRECTION_LIMIT_X, true, nullptr},
        {'2', CS, CMD_TWIN_VIEW, false, nullptr},
        {'2', Ct, 0, false, RecallSnapshot<1>},
        {'2', A, IDC_DIRECTION_LIMIT_Y, true, nullptr},
        {'4', CS, CMD_QUAD_VIEW, false, nullptr},
        {'4', Ct, 0, false, RecallSnapshot<3>},
        {'5', Ct, 0, false, RecallSnapshot<4>},
        {'6', Ct, 0, false, RecallSnapshot<5>},
        {'7', Ct, 0, false, RecallSnapshot<6>},
        {'8', Ct, 0, false, RecallSnapshot<7>},
        {'9', Ct, 0, false, RecallSnapshot<8>},
        {VK_RIGHT, A, 0, false, Nudge<1, 0>},
        {VK_LEFT, A, 0, false, Nudge<-1, 0>},
        {VK_UP, A, 0, false, Nudge<0, 1>},
        {VK_DOWN, A, 0, false, Nudge<0, -1>},
        {0x2B, Sh, IDC_DIRECTION_LAST_FRAME, true, nullptr},
        {0x2B, A, CMD_DIRECTION_NEXT_FRAME, true, nullptr},
        {VK_ADD, Sh, IDC_DIRECTION_LAST_FRAME, true, nullptr},
        {VK_ADD, A, CMD_DIRECTION_NEXT_FRAME, true, nullptr},
        {VK_OEM_PLUS, Sh, IDC_DIRECTION_LAST_FRAME, true, nullptr},
        {VK_OEM_PLUS, A, CMD_DIRECTION_NEXT_FRAME, true, nullptr},
        {0x5F, Sh, IDC_DIRECTION_FIRST_FRAME, true, nullptr},
        {0x5F, A, CMD_DIRECTION_PREVIOUS_FRAME, true, nullptr},
        {VK_SUBTRACT, Sh, IDC_DIRECTION_FIRST_FRAME, true, nullptr},
        {VK_SUBTRACT, A, CMD_DIRECTION_PREVIOUS_FRAME, true, nullptr},
        {VK_OEM_MINUS, Sh, IDC_DIRECTION_FIRST_FRAME, true, nullptr},
        {VK_OEM_MINUS, A, CMD_DIRECTION_PREVIOUS_FRAME, true, nullptr},
        {'A', Ct, CMD_DIRECTION_SELECT_ALL, false, nullptr},
        {'A', A, IDC_DIRECTION_ADD, true, nullptr},
        {'B', A, IDC_DIRECTION_DRAW_BOUND, true, nullptr},
        {'C', A, IDC_DIRECTION_DRAW_CURVED, true, nullptr},
        {'V', A, IDC_DIRECTION_DRAW_VECTOR, true, nullptr},
        {'I', Ct, CMD_DIRECTION_INFO_PANEL, false, nullptr},
        {'I', A, IDC_DIRECTION_DRAW_HIDE, true, nullptr},
        {'F', A, IDC_DIRECTION_FIX, true, nullptr},
        {'G', Ct, CMD_GLOBAL_PREFERENCES, false, nullptr},
        {'H', Ct, CMD_SNAPSHOT, false, nullptr},
        {'H', A, IDC_DIRECTION_HIDE, true, nullptr},
        {'J', A, 0, false, ToggleLightCones},
        {'K', A, IDC_DIRECTION_PEAK, true, nullptr},
        {'L', Ct, CMD_DIRECTION_SCRIPT, false, nullptr},
        {'M', Ct, CMD_MATERIAL_PANEL, false, nullptr},
        {'M', A, IDC_DIRECTION_MOVE, true, nullptr},
        {'O', NC, IDC_DIRECTION_SMOOTH, true, nullptr},
        {'P', Ct, CMD_DIRECTION_PREFERENCES, false, nullptr},
        {'Q', A, IDC_DIRECTION_PREVIEW, true, nullptr},
        {'R', Ct, CMD_DIRECTION_ATTRIBUTES_PANEL, false, nullptr},
        {'T', Ct, CMD_DIRECTION_TOOLS_PANEL, false, nullptr},
        {'T', A, IDC_DIRECTION_TURN, true, nullptr},
        {'U', A, CMD_UNDO, false, nullptr},
        {'X', A, 0, false, HideEveryFigure},
        {'Y', Ct, CMD_DYNAMICS, false, nullptr},
        {'Y', A, 0, false, Simulate},
        {'Z', Ct, CMD_UNDO, false, nullptr},
        {'Z', A, IDC_DIRECTION_ZOOM, true, nullptr},
        {VK_NUMPAD0, A, 0, false, Keypad<0>},
        {VK_NUMPAD1, A, 0, false, Keypad<1>},
        {VK_NUMPAD2, A, 0, false, Keypad<2>},
        {VK_NUMPAD3, A, 0, false, Keypad<3>},
        {VK_NUMPAD4, A, 0, false, Keypad<4>},
        {VK_NUMPAD5, A, 0, false, Keypad<5>},
        {VK_NUMPAD6, A, 0, false, Keypad<6>},
        {VK_NUMPAD7, A, 0, false, Keypad<7>},
        {VK_NUMPAD8, A, 0, false, Keypad<8>},
        {VK_F2, A, IDC_DIRECTION_EDIT_FIGURE, true, nullptr},
        {VK_F3, A, CMD_DIRECTION_CHANNEL, true, nullptr},
        {VK_F4, A, IDC_DIRECTION_CAMERA, true, nullptr},
        {VK_F5, A, CMD_DIRECTION_LIGHT, true, nullptr},
        {VK_F6, A, CMD_DIRECTION_FIGURE, true, nullptr},
        {VK_F7, A, IDC_DIRECTION_CAMERA_TARGET, true, nullptr},
        {VK_F8, A, IDC_DIRECTION_LIGHT_TARGET, true, nullptr},
        {VK_F9, A, IDC_DIRECTION_FIGURE_TARGET, true, nullptr},
        {0x7E, A, IDC_DIRECTION_RENDER, true, nullptr},
        {VK_OEM_3, A, IDC_DIRECTION_RENDER, true, nullptr},
        {VK_OEM_1, A, CMD_DIRECTION_COMPLEMENT_POINT, false, nullptr},
        {VK_OEM_COMMA, A, CMD_DIRECTION_COMPLEMENT_SPLINE, false, nullptr},
        {VK_OEM_PERIOD, A, CMD_DIRECTION_COMPLEMENT_ALL, false, nullptr},
        // The square brackets step through the Attributes panel's items (dirbars).
    };
}

// Ctrl outranks Shift: kKeyCtrl ignores Shift, but kKeyShift demands that Ctrl is up. With both
// held, '3' therefore recalls a snapshot and doesn't toggle the grid. Any value without a case of
// its own, kKeyAny included, matches every state.
bool Matches(std::uint8_t modifiers, std::uint32_t state) {
    const bool ctrl = (state & kInputCtrl) != 0, shift = (state & kInputShift) != 0;
    switch (modifiers) {
        case kKeyCtrl: return ctrl;
        case kKeyShift: return shift && !ctrl;
        case kKeyCtrlShift: return ctrl && shift;
        case kKeyNoCtrl: return !ctrl;
        default: return true;
    }
}

// The panels that hold the window's buttons.
template <typename Fn>
void ForButtonOnPanels(int id, Fn fn) {
    for (HWND panel : {GetTopBar(), GetPanelWindow(kToolsPanel), GetPanelWindow(kInfoPanel),
                       GetPanelWindow(kAttributesPanel)})
        if (panel && GetDlgItem(panel, id)) fn(panel);
}
void CheckButtonOnPanels(int id) {
    ForButtonOnPanels(id, [id](HWND panel) { CheckDlgButtonOn(panel, id); });
}
void UncheckDirectionButton(int id) {
    ForButtonOnPanels(id, [id](HWND panel) { CheckDlgButtonOff(panel, id); });
}

}  // namespace

// The table is built on the first call and is const afterwards, so references and row pointers
// taken from it stay valid for the rest of the program.
const std::vector<DirectionCommandRow>& DirectionCommandRows() {
    static const std::vector<DirectionCommandRow> rows = MakeCommandRows();
    return rows;
}

const std::vector<DirectionKeyRow>& DirectionKeyRows() {
    static const std::vector<DirectionKeyRow> rows = MakeKeyRows();
    return rows;
}

namespace {
// Runs through the whole table without stopping at a hit, so if an id ever had two rows, the later
// one would win. Returns null for an unknown id; the pointer refers to the static table and is not
// the caller's to free.
const DirectionCommandRow* FindRow(int id) {
    const DirectionCommandRow* found = nullptr;
    for (const DirectionCommandRow& row : DirectionCommandRows())
        if (row.id == id) found = &row;
    return found;
}
}  // namespace

bool HasDirectionCommand(int id) { return FindRow(id) != nullptr; }

// The window isn't touched again once the handler has returned, because commands such as Close may
// have destroyed it. Keep any work that needs the window inside the handler.
bool RunDirectionCommand(DirectionWindow* window, DlgMessage* message) {
    const int id = message->CommandId();
    const DirectionCommandRow* row = FindRow(id);
    DirectionCommandHandler handler = row ? row->handler : nullptr;
    // Stays true unless the lambda finds no handler, so a command that help mode explained counts
    // as run, even when its id has no row.
    bool ran = true;
    RunButtonCommand(message->NotifyCode(), [&] {
        // The help mode command itself is never explained, so its handler still runs while help
        // mode is on.
        if (id != CMD_DIRECTION_HELP_MODE && ExplainCommandInHelpMode(id, message->NotifyCode())) return;
        if (!handler) {
            ran = false;
            return;
        }
        // Read inside the lambda because RunButtonCommand makes a right click count as the right
        // button only while the command runs; read earlier, the state would miss it and
        // alternative would be false.
        const std::uint32_t state = GetInputStateWord();
        const DirectionCommand command{window, message, id, (state & (kInputRight | kInputShift)) != 0,
                                       (state & kInputCtrl) != 0};
        handler(command);
    });
    // The command may have closed every window but the frame: the menu is the frame's.
    UpdateDirectionMenuItems();
    return ran;
}

// A key whose rows all fail the modifier test is reported as not handled, just like an unknown
// key. 'O' has only a kKeyNoCtrl row, for example, so Ctrl+O returns false.
bool RunDirectionKey(DirectionWindow* window, int key) {
    const std::uint32_t state = GetInputStateWord();
    for (const DirectionKeyRow& row : DirectionKeyRows()) {
        if (row.key != key || !Matches(row.modifiers, state)) continue;
        if (row.action) {
            row.action(window);
        } else {
            // A click on the button would have checked it already, so a key that stands for the
            // button does it here before the command is posted.
            if (row.button) CheckButtonOnPanels(row.command);
            // The row passes on no modifiers; RunDirectionCommand reads them again when the
            // command arrives. That is how Shift+A, which matches the kKeyAny row of 'A', can
            // still select the permanent Add tool.
            window->PostCommand(row.command);
        }
        UpdateDirectionMenuItems();
        return true;
    }
    return false;
}

namespace {
// Visits every item, going down into submenus, and sets its state from the command table. An item
// without a row is grayed. One whose row has an enabled function is grayed or enabled by its
// answer. One whose row has none is left as it is, so this function never lifts a gray state that
// something else gave it.
void GrayItems(HMENU menu) {
    // The Win32 call gives -1 on failure, in which case the loop simply doesn't run.
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            GrayItems(sub);
            continue;
        }
        const UINT id = GetMenuItemID(menu, i);
        // Separators have id 0, and UINT(-1) is what GetMenuItemID gives for an item without an id
        // of its own. Movie window commands are skipped so that the missing row here doesn't gray
        // them.
        if (id == 0 || id == UINT(-1) || IsMovieWindowCommand(int(id))) continue;
        const DirectionCommandRow* row = FindRow(int(id));
        if (!row || (row->enabled && !row->enabled()))
            EnableMenuItem(menu, id, MF_BYCOMMAND | MF_GRAYED);
        else if (row->enabled)
            EnableMenuItem(menu, id, MF_BYCOMMAND | MF_ENABLED);
    }
}
}  // namespace

void UpdateDirectionMenuItems() {
    // Only while a Direction window is in front: the menu is then "MenuDirect".
    Window* active = GetActiveChildWindow();
    // Another kind of child window brings its own menu, and its items would nearly all be grayed
    // for want of a row here.
    if (!active || active->Kind() != kKindDirection) return;
    if (HMENU menu = GetMenu(GetFrameWindow())) GrayItems(menu);
}

// Button and mode are separate arguments because one button can stand for several modes. The
// cursor and the window kind come from the mode: kDirectionToolAddPermanent finds the second Add
// row and puts "ADD" on Direction windows only. A mode without a row keeps kind 0 and a null
// cursor, which means the normal cursor on every view window.
void SelectDirectionTool(int buttonId, int mode) {
    const char* cursor = nullptr;
    std::uint16_t kind = 0;
    for (const ToolRow& t : kTools)
        if (t.mode == mode) {
            cursor = t.cursor;
            kind = t.kind;
        }
    SelectToolButton(buttonId);
    CheckButtonOnPanels(buttonId);
    // The Edit tool has the normal cursor on every window.
    SetWindowsCursor(kind, cursor ? cursor : "WakeUp");
    SetToolMode(mode);
}

// Only the listed modes have a hint: mode 25 gives 425, while mode 4 isn't listed and gives 0. A
// new tool mode needs an entry here as well as its string.
int DirectionToolHintId(int mode) {
    static const int kModes[] = {1, 2, 3, 5, 9, 10, 11, 14, 19, 20, 25, 26};
    for (int m : kModes)
        if (m == mode) return 400 + mode;
    return 0;
}
