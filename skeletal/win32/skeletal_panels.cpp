// The Skeletal window's panels: the TopBar (choreography files, the view tools, the view
// list, Preview and Render, the mode buttons, the render range and the frame controls), the
// Tools panel (Edit, Anchor, Translate, Lock, Scale, Rotate, Mark Stride, Mark Wheel, the
// segment and its channels) and the Info panel (the segment list, draw modes, visibility,
// the position, scale and rotation fields with their axis switches, the action's length);
// their filling from the current segment and frame.
#include <cstdio>
#include <iterator>
#include <string>

#include "character/figure_tools.h"
#include "character/win32/figure_panels.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/panel_controls.h"
#include "foundation/windows/window_registry.h"
#include "modelling/win32/panel_fill.h"
#include "modelling/win32/segment_lists.h"
#include "resources/resource_ids.h"
#include "skeletal/action.h"
#include "skeletal/win32/skeletal_window.h"

namespace {

constexpr int kToolMarkWheel = 4;
constexpr int kToolMarkStride = 24;

ControlDescriptor* TopBarControls() {
    static ControlDescriptor list[24];
    static ControlDescriptor* head = nullptr;
    if (head) return head;
    std::size_t i =
        AddViewTopBarHead(list, {IDC_SKEL_ZOOM, IDC_SKEL_MOVE, IDC_SKEL_TURN, IDC_SKEL_VIEW_LIST});
    list[i++] = PanelTool(IDC_SKEL_PREVIEW, 368, 4, 46, 22);
    list[i++] = PanelTool(IDC_SKEL_RENDER, 416, 4, 48, 22);
    list[i++] = PanelPush(IDC_SKEL_PLAY_MOVIE, 466, 4, 44, 22);
    list[i++] = PanelTool(IDC_SKEL_MODE_SKELETAL, 516, 4, 38, 22);
    list[i++] = PanelPush(IDC_SKEL_MODE_MUSCLE, 556, 4, 38, 22);
    list[i++] = PanelPush(IDC_SKEL_MODE_SPINE, 596, 4, 38, 22);
    list[i++] = PanelField(IDC_SKEL_RENDER_START, 640, 5, 40);
    list[i++] = PanelField(IDC_SKEL_RENDER_END, 682, 5, 40);
    list[i++] = PanelPush(IDC_SKEL_PREV_KEY, 728, 4, 28, 22);
    list[i++] = PanelPush(IDC_SKEL_PREV_FRAME, 758, 4, 24, 22);
    list[i++] = PanelField(IDC_SKEL_FRAME, 784, 5, 46);
    list[i++] = PanelPush(IDC_SKEL_NEXT_FRAME, 832, 4, 24, 22);
    list[i++] = PanelPush(IDC_SKEL_NEXT_KEY, 858, 4, 28, 22);
    head = LinkPanelControls(list, i);
    return head;
}

// The Tools panel: two columns of buttons, wide enough for their labels.
constexpr int kToolsWidth = 2 * 48 + 6, kToolsHeight = 5 * 28 + 16;
ControlDescriptor* ToolsControls() {
    static ControlDescriptor list[12];
    static ControlDescriptor* head = nullptr;
    if (head) return head;
    const PanelGridButton buttons[] = {{IDC_SKEL_EDIT, kGridTool},         {IDC_SKEL_ANCHOR, kGridPush},
                                       {IDC_SKEL_TRANSLATE, kGridTool},    {IDC_SKEL_LOCK, kGridPush},
                                       {IDC_SKEL_SCALE, kGridTool},        {IDC_SKEL_ROTATE, kGridTool},
                                       {IDC_SKEL_MARK_STRIDE, kGridTool},  {IDC_SKEL_MARK_WHEEL, kGridTool},
                                       {IDC_SKEL_EDIT_SEGMENT, kGridPush}, {IDC_SKEL_CHANNELS, kGridPush}};
    // Edit Segment and the channels below a gap, as the panel groups them.
    const std::size_t i = AddPanelButtonGrid(list, buttons, std::size(buttons), {3, 4, 48, 28, 47, 27, 4, 8});
    head = LinkPanelControls(list, i);
    return head;
}

constexpr FigureInfoIds kInfoIds = {
    IDS_SKEL_SEGMENT, IDC_SKEL_SEGMENT_LIST, IDC_SKEL_CURVED, IDC_SKEL_VECTOR, IDC_SKEL_BOUND, IDC_SKEL_VISIBLE,
    {IDC_SKEL_LIMIT_MOVE_X, IDC_SKEL_LIMIT_SCALE_X, IDC_SKEL_LIMIT_LATITUDE},
    {IDC_SKEL_POSITION_X, IDC_SKEL_SCALE_X, IDC_SKEL_LATITUDE}};
constexpr int kInfoWidth = 130, kInfoHeight = 380;
ControlDescriptor* InfoControls() {
    static ControlDescriptor list[40];
    static ControlDescriptor* head = nullptr;
    if (head) return head;
    std::size_t i = AddFigureInfoHead(list, kInfoIds);
    i += AddPlacementGroups(list + i, kInfoIds, 68);
    list[i++] = PanelLabel(IDS_SKEL_FRAMES, 4, 330, 60);
    list[i++] = {nullptr, "EDIT", IDC_SKEL_ACTION_LENGTH, 0, 0, 66, 328, 56, 20, kNoCaption, WS_BORDER | ES_READONLY};
    head = LinkPanelControls(list, i);
    return head;
}

PanelSpec SkeletalPanel(FramePanel panel, SkeletalWindow* window) {
    if (panel == kToolsPanel)
        return TogglePanelSpec(ToolsControls(), kToolsWidth, kToolsHeight, IDS_HIDE_TOOLS_PANEL,
                               IDS_SHOW_TOOLS_PANEL, CMD_SKEL_TOOLS_PANEL,
                               [window] { window->FillToolsPanel(); });
    return TogglePanelSpec(InfoControls(), kInfoWidth, kInfoHeight, IDS_HIDE_INFO_PANEL, IDS_SHOW_INFO_PANEL,
                           CMD_SKEL_INFO_PANEL, [window] { window->FillInfoPanel(); });
}

void PlaceFirstTime(FramePanel panel) {
    PlaceNewPanelAtRight(panel, panel == kToolsPanel ? kToolsWidth : kInfoWidth, panel == kToolsPanel ? 40 : 280);
}

bool Owns(HWND hwnd, ControlDescriptor* controls) { return PanelShowsControls(hwnd, controls); }
HWND OwnPanel(FramePanel panel) {
    HWND hwnd = GetPanelWindow(panel);
    return Owns(hwnd, panel == kToolsPanel ? ToolsControls() : InfoControls()) ? hwnd : nullptr;
}
HWND OwnTopBar() {
    HWND bar = GetTopBar();
    return Owns(bar, TopBarControls()) ? bar : nullptr;
}

}  // namespace

HWND SkeletalInfoPanel() { return OwnPanel(kInfoPanel); }
HWND SkeletalTopBar() { return OwnTopBar(); }

void SkeletalWindow::CreatePanels() {
    CreateTopBar(TopBarControls(), [this] { FillTopBar(); });
    for (FramePanel p : {kToolsPanel, kInfoPanel, kConstraintsPanel}) {
        if (GetPanelWindow(p) && !OwnPanel(p)) CloseFramePanel(p);
        if (p == kConstraintsPanel || !GetPanelFlag(p)) continue;
        PlaceFirstTime(p);
        CreateFramePanel(p, SkeletalPanel(p, this));
    }
    UpdateMenuItems();
}

void SkeletalWindow::UpdateMenuItems() {
    HWND frame = GetFrameWindow();
    // The Material panel (Ctrl+M as its item says) opens from here as from every window;
    // its item says whether it is shown. Capture needs its capture code.
    UpdateFloatingPanelMenus();
    const SkeletalCaptureHooks& capture = GetSkeletalCaptureHooks();
    SetMenuItemEnabledIf(frame, CMD_SKEL_CAPTURE_FRAME, capture.captureFrame != nullptr);
    SetMenuItemEnabledIf(frame, CMD_SKEL_CAPTURE_SEQUENCE, capture.captureSequence != nullptr);
    UpdateArrangeIconsItem(frame, CMD_SKEL_ARRANGE_ICONS);
    const Action* a = GetActionRecord();
    SetMenuItemEnabledIf(frame, CMD_SKEL_REVERT, a && figure_ && ActionIsUnsaved(figure_, a));
    // (An edit of a segment cut meanwhile waits until it is pasted back.)
    SetMenuItemEnabledIf(frame, CMD_SKEL_UNDO, PoseUndoApplies(undo_, figure_));
}

void SkeletalWindow::RefreshPanels() {
    UpdateMenuItems();
    FillTopBar();
    FillToolsPanel();
    FillInfoPanel();
}

void SkeletalWindow::DestroyPanels() {
    for (FramePanel p : {kToolsPanel, kInfoPanel}) {
        if (!OwnPanel(p)) continue;
        SetPanelFlag(p, 1);
        CloseFramePanel(p);
    }
    if (OwnTopBar()) CloseTopBar();
}

void SkeletalWindow::TogglePanel(int id) {
    const FramePanel panel = id == CMD_SKEL_TOOLS_PANEL ? kToolsPanel : kInfoPanel;
    if (!GetPanelWindow(panel)) PlaceFirstTime(panel);
    ToggleFramePanel(panel, SkeletalPanel(panel, this));
    SetPanelFlag(panel, GetPanelWindow(panel) ? 1 : 0);
}

void SkeletalWindow::FillTopBar() {
    HWND bar = OwnTopBar();
    if (!bar) return;
    FillViewNameList(bar, IDC_SKEL_VIEW_LIST,
                     ViewNumber() <= kBirdsEyeView || ViewNumber() == kCameraView ? ViewNumber() : -1, true);
    const int mode = GetToolMode();
    SetPanelButton(bar, IDC_SKEL_ZOOM, mode == kFigureToolZoom);
    SetPanelButton(bar, IDC_SKEL_MOVE, mode == kFigureToolMove);
    SetPanelButton(bar, IDC_SKEL_TURN, mode == kFigureToolTurn);
    SetPanelButton(bar, IDC_SKEL_PREVIEW, mode == kFigureToolPreview);
    SetPanelButton(bar, IDC_SKEL_RENDER, mode == kFigureToolPreviewArea);
    SetPanelButton(bar, IDC_SKEL_MODE_SKELETAL, true);
    SetPanelButton(bar, IDC_SKEL_MODE_MUSCLE, false);
    SetPanelButton(bar, IDC_SKEL_MODE_SPINE, false);
    // A kind whose window is not in the program keeps its button grayed.
    EnableDlgControl(bar, IDC_SKEL_MODE_MUSCLE, GetActionModeSwitch(kKindMuscle) != nullptr);
    EnableDlgControl(bar, IDC_SKEL_MODE_SPINE, GetActionModeSwitch(kKindSpine) != nullptr);
    SetEditBoxValue(bar, IDC_SKEL_RENDER_START, "%hd", short(GetRenderStartFrame()));
    SetEditBoxValue(bar, IDC_SKEL_RENDER_END, "%hd", short(GetRenderEndFrame()));
    SetEditBoxValue(bar, IDC_SKEL_FRAME, "%hd", short(Frame()));
}

void SkeletalWindow::FillToolsPanel() {
    HWND panel = OwnPanel(kToolsPanel);
    if (!panel) return;
    const int mode = GetToolMode();
    SetPanelButton(panel, IDC_SKEL_EDIT, mode == kFigureToolEdit);
    SetPanelButton(panel, IDC_SKEL_TRANSLATE, mode == kFigureToolTranslate);
    SetPanelButton(panel, IDC_SKEL_SCALE, mode == kFigureToolScale);
    SetPanelButton(panel, IDC_SKEL_ROTATE, mode == kFigureToolRotate);
    SetPanelButton(panel, IDC_SKEL_MARK_STRIDE, mode == kToolMarkStride);
    SetPanelButton(panel, IDC_SKEL_MARK_WHEEL, mode == kToolMarkWheel);
    // The lock and anchor of the current segment's handle.
    Segment* s = CurrentSegment();
    const ::Handle* h = s && s->handleLink ? s->handleLink->end : nullptr;
    SetPanelButton(panel, IDC_SKEL_LOCK, h && (h->flags & HANDLE_LOCKED));
    SetPanelButton(panel, IDC_SKEL_ANCHOR, h && (h->flags & HANDLE_ANCHORED));
}

void SkeletalWindow::FillSegmentList() {
    HWND panel = OwnPanel(kInfoPanel);
    if (!panel) return;
    ListFigureSegments(panel, IDC_SKEL_SEGMENT_LIST, figure_, CurrentSegment());
}

void SkeletalWindow::FillInfoPanel() {
    HWND panel = OwnPanel(kInfoPanel);
    if (!panel) return;
    FillSegmentList();
    Segment* s = CurrentSegment();
    if (s) EvaluateSegmentPose(s, Frame());
    // The segment's placement as posed at the frame, its draw mode and visibility.
    ShowSegmentPlacement(panel, kInfoIds, s, &Segment::poseTranslate, &Segment::poseScale, &Segment::poseAngles);
    ShowAxisSwitches(panel, kSkeletalAxisSwitches, std::size(kSkeletalAxisSwitches));
    const Action* a = GetActionRecord();
    SetEditBoxValue(panel, IDC_SKEL_ACTION_LENGTH, "%hd", short(a && figure_ ? GetActionLength(figure_) : 1));
}

void SkeletalWindow::RefreshSelectionInfo() {
    // The panels belong to the active window: the others only redraw.
    if (GetActiveChildHwnd() != hwnd_) return;
    UpdateMenuItems();
    FillToolsPanel();
    FillInfoPanel();
}
