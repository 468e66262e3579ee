/*
 * Describes the controls of the Direction window's top bar and Tools panel, fills them from the
 * current state and handles the view list and number fields. Each control list is built on first
 * use and then kept, and the same list serves to create a bar and to recognise it later. The fill
 * functions carry state from the window, the scene and the shared tool mode into the controls; the
 * two command handlers carry the user's choice back. Fills do nothing while another window's
 * controls are showing.
 */
#include "choreography/win32/direction_bars.h"

#include <iterator>
#include <vector>

#include "choreography/choreography.h"
#include "choreography/direction_settings.h"
#include "choreography/dynamics.h"
#include "choreography/win32/direction_commands.h"
#include "choreography/win32/direction_panels.h"
#include "choreography/win32/direction_window.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/dlg_message.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/panel_controls.h"
#include "foundation/windows/window_registry.h"
#include "resources/channel_ids.h"
#include "resources/direction_ids.h"
#include "resources/resource_ids.h"

namespace {

constexpr int kFirstViewName = 308;  // "Front" .. "Light", one per view point
// Bounds the name strings (308 to 316), the keypad table and the list selection alike, so a new
// view point needs an entry in each.
constexpr int kViewNames = 9;

// Built once into static storage, because the linked controls must outlive the call; later calls
// return the same head. The eight controls added here leave at most 12 of the 20 slots for the
// shared head.
ControlDescriptor* TopBarControls() {
    static ControlDescriptor list[20];
    static ControlDescriptor* head = nullptr;
    if (head) return head;
    std::size_t i = AddViewTopBarHead(
        list, {IDC_DIRECTION_ZOOM, IDC_DIRECTION_MOVE, IDC_DIRECTION_TURN, IDC_DIRECTION_VIEW_LIST, 220});
    // Neighbours in a group are 2 units apart and groups 8: Preview ends at 368 + 46 = 414 and
    // Render starts at 416, while the movie button ends at 510 and the range fields start at 518.
    list[i++] = PanelTool(IDC_DIRECTION_PREVIEW, 368, 4, 46, 22);
    list[i++] = PanelTool(IDC_DIRECTION_RENDER, 416, 4, 48, 22);
    list[i++] = PanelPush(CMD_DIRECTION_PLAY_MOVIE, 466, 4, 44, 22);
    list[i++] = PanelField(IDC_DIRECTION_RENDER_START, 518, 5, 40);
    list[i++] = PanelField(IDC_DIRECTION_RENDER_END, 560, 5, 40);
    list[i++] = PanelPush(CMD_DIRECTION_PREVIOUS_FRAME, 608, 4, 24, 22);
    list[i++] = PanelField(IDC_DIRECTION_FRAME, 634, 5, 46);
    list[i++] = PanelPush(CMD_DIRECTION_NEXT_FRAME, 682, 4, 24, 22);
    head = LinkPanelControls(list, i);
    return head;
}

// The Tools panel: Edit and Add, Peak and Smooth, Fix and Hide, the figure's window and the
// channels in two columns; below a gap the camera, light and figure in three columns, their
// targets beneath them.
constexpr int kToolsWidth = 2 * 48 + 6, kToolsHeight = 4 * 28 + 2 * 25 + 20;
ControlDescriptor* ToolsControls() {
    static ControlDescriptor list[16];
    static ControlDescriptor* head = nullptr;
    if (head) return head;
    const PanelGridButton pairs[] = {
        {IDC_DIRECTION_EDIT, kGridTool},        {IDC_DIRECTION_ADD, kGridTool},
        {IDC_DIRECTION_PEAK, kGridPush},        {IDC_DIRECTION_SMOOTH, kGridPush},
        {IDC_DIRECTION_FIX, kGridPush},         {IDC_DIRECTION_HIDE, kGridSwitch},
        {IDC_DIRECTION_EDIT_FIGURE, kGridPush}, {CMD_DIRECTION_CHANNEL, kGridPush}};
    const PanelGridButton objects[] = {
        {IDC_DIRECTION_CAMERA, kGridPush},       {CMD_DIRECTION_LIGHT, kGridPush},
        {CMD_DIRECTION_FIGURE, kGridPush},       {IDC_DIRECTION_CAMERA_TARGET, kGridPush},
        {IDC_DIRECTION_LIGHT_TARGET, kGridPush}, {IDC_DIRECTION_FIGURE_TARGET, kGridPush}};
    std::size_t i = AddPanelButtonGrid(list, pairs, std::size(pairs), {3, 4, 48, 28, 47, 27, 3, 6});
    // The second grid starts at 4 + 4 * 28 + 12 = 128, below the four rows of pairs and a gap of
    // 12. Its three columns of 32 span the same 96 as the two columns of 48 above.
    i += AddPanelButtonGrid(list + i, objects, std::size(objects),
                            {3, 4 + 4 * 28 + 12, 32, 25, 31, 24, 0, 0, 3});
    head = LinkPanelControls(list, i);
    return head;
}

void SetButton(HWND panel, int id, bool on) {
    if (on) {
        CheckDlgButtonOn(panel, id);
    } else {
        CheckDlgButtonOff(panel, id);
    }
}

// The keypad digit that shows a view point (the inverse of the window's keypad table).
int KeypadDigitOfView(int view) {
    // Indexed by view number, which is also the position in the view list: entry 0 gives digit 2,
    // entry 4 gives 5. A view outside the table gives -1.
    constexpr int kDigits[kViewNames] = {2, 8, 4, 6, 5, 0, 7, 1, 3};
    return view >= 0 && view < kViewNames ? kDigits[view] : -1;
}

// Acts only on a changed selection; other notifications, and calls that carry no message, are
// ignored.
void ViewListCommand(const DirectionCommand& c) {
    if (!c.message || c.message->NotifyCode() != CBN_SELCHANGE) return;
    HWND bar = DirectionTopBar();
    const int index = bar ? ComboBoxGetCurSel(bar, IDC_DIRECTION_VIEW_LIST) : -1;
    // The index has been read by now, so focus can leave the list; otherwise later keystrokes
    // would keep going to the combo box.
    SetFocus(GetFrameWindow());
    if (index < 0) return;
    c.window->SwitchView(KeypadDigitOfView(index));
    // A view the window cannot show leaves the list on the one it shows.
    FillDirectionTopBar(c.window);
}

// Serves all three number fields, told apart by the command's id. A field that yields no value
// changes nothing.
void FrameFieldCommand(const DirectionCommand& c) {
    if (!c.message || !c.message->IsEditValueChanged()) return;
    HWND bar = DirectionTopBar();
    float value = 0;
    if (!bar || !GetEditBoxValue(bar, c.id, &value)) return;
    Choreography& scene = GetChoreography();
    if (c.id == IDC_DIRECTION_FRAME) {
        // StepFrame takes a distance, not a target: with frame 10 current, typing 25 steps by 15.
        // The refill then shows the frame the window really reached.
        c.window->StepFrame(value - c.window->GetCurrentFrame());
        FillDirectionTopBar(c.window);
        return;
    }
    // The render range keeps whole frames from 1 on, its end not before its start.
    const float frame = value < 1.0f ? 1.0f : float(int(value));
    // The field just edited wins when it is the start: with a range of 1 to 30, a start of 50
    // moves the end to 50 too. An end of 10 typed against a start of 20 is raised to 20 instead.
    if (c.id == IDC_DIRECTION_RENDER_START) {
        scene.renderStart = frame;
        if (scene.renderEnd < frame) scene.renderEnd = frame;
    } else {
        scene.renderEnd = frame < scene.renderStart ? scene.renderStart : frame;
    }
    // Only the range edits reach this point; stepping the frame has returned earlier and does not
    // mark the scene here.
    MarkChoreographyChanged(&scene);
}

}  // namespace

// The frame's top bar may belong to another kind of window, so having a handle is not enough;
// callers take null as a reason to do nothing.
HWND DirectionTopBar() {
    HWND bar = GetTopBar();
    return PanelShowsControls(bar, TopBarControls()) ? bar : nullptr;
}

HWND DirectionToolsPanel() {
    HWND panel = GetPanelWindow(kToolsPanel);
    return PanelShowsControls(panel, ToolsControls()) ? panel : nullptr;
}

// The fill callback keeps the bare window pointer, so the window has to stay alive for as long as
// the bar can call it.
void CreateDirectionTopBar(DirectionWindow* window) {
    CreateTopBar(TopBarControls(), [window] { FillDirectionTopBar(window); });
}

void CloseDirectionTopBar() {
    if (DirectionTopBar()) CloseTopBar();
}

void DirectionToolsPanelSpec(DirectionWindow*, PanelSpec* spec) {
    spec->controls = ToolsControls();
    spec->width = kToolsWidth;
    spec->height = kToolsHeight;
    // Needs no window, unlike the top bar's fill: the panel shows only scene flags and the tool
    // mode.
    spec->fill = [] { FillDirectionToolsPanel(); };
}

void PlaceDirectionToolsPanel() { PlaceNewPanelAtRight(kToolsPanel, kToolsWidth, 40); }

void FillDirectionTopBar(DirectionWindow* window) {
    HWND bar = DirectionTopBar();
    if (!bar || !window) return;
    ComboBoxResetContent(bar, IDC_DIRECTION_VIEW_LIST);
    // Names are added in view number order, so that a list position can be used directly as a view
    // number, here and in ViewListCommand.
    for (int v = 0; v < kViewNames; ++v) ComboBoxAddString(bar, IDC_DIRECTION_VIEW_LIST, ResString(kFirstViewName + v).Text());
    const int view = window->View().viewNumber;
    // A selection of -1 leaves the list with nothing chosen.
    ComboBoxSetCurSel(bar, IDC_DIRECTION_VIEW_LIST, view >= 0 && view < kViewNames ? view : -1);
    const int mode = GetToolMode();
    SetButton(bar, IDC_DIRECTION_ZOOM, mode == kDirectionToolZoom);
    SetButton(bar, IDC_DIRECTION_MOVE, mode == kDirectionToolMove);
    SetButton(bar, IDC_DIRECTION_TURN, mode == kDirectionToolTurn);
    SetButton(bar, IDC_DIRECTION_PREVIEW, mode == kDirectionToolPreview);
    SetButton(bar, IDC_DIRECTION_RENDER, mode == kDirectionToolRender);
    // Fields show whole frames; the cast drops a fraction, so 12.5 appears as 12.
    SetEditBoxValue(bar, IDC_DIRECTION_RENDER_START, "%hd", short(window->GetRenderStartFrame()));
    SetEditBoxValue(bar, IDC_DIRECTION_RENDER_END, "%hd", short(window->GetRenderEndFrame()));
    SetEditBoxValue(bar, IDC_DIRECTION_FRAME, "%hd", short(window->GetCurrentFrame()));
}

void FillDirectionToolsPanel() {
    HWND panel = DirectionToolsPanel();
    if (!panel) return;
    const int mode = GetToolMode();
    SetButton(panel, IDC_DIRECTION_HIDE, (GetChoreography().displayFlags & kDirectionHideUnselected) != 0);
    SetButton(panel, IDC_DIRECTION_EDIT, mode == kDirectionToolEdit);
    // Both adding modes light the one Add button.
    SetButton(panel, IDC_DIRECTION_ADD, mode == kDirectionToolAdd || mode == kDirectionToolAddPermanent);
}

void AddDirectionBarRows(std::vector<DirectionCommandRow>* rows) {
    rows->push_back({IDC_DIRECTION_VIEW_LIST, ViewListCommand});
    for (int id : {IDC_DIRECTION_FRAME, IDC_DIRECTION_RENDER_START, IDC_DIRECTION_RENDER_END})
        rows->push_back({id, FrameFieldCommand});
}
