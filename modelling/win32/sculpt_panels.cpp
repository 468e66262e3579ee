// The Sculpture window's panels: the TopBar (view tools, the view, group, decal and
// material lists), the Tools panel (the modelling tools) and the Info panel (position,
// scale and rotation fields with their axis switches, the point number, alpha, gamma and
// magnitude, the segment list); their filling from the window's state, and the fields the
// selection shows.
#include <cstdio>
#include <string>

#include "character/figure.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/util/messages.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/control_fit.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/window.h"
#include "foundation/windows/window_registry.h"
#include "model/patch/color_map.h"
#include "model/patch/decal.h"
#include "model/segment/edit_state.h"
#include "modelling/sculpt_groups.h"
#include "modelling/win32/panel_fill.h"
#include "modelling/win32/segment_lists.h"
#include "modelling/win32/sculpture_window.h"
#include "resources/resource_ids.h"

namespace {

constexpr std::uint16_t kTool = kToolButton;
constexpr std::uint32_t kDropList = CBS_DROPDOWNLIST | WS_VSCROLL | kStyleTabStop;

ControlDescriptor Button(int id, int x, int y, int w, int h, std::uint16_t flags = kTool) {
    return {nullptr, GetDrawButtonClassName(), static_cast<std::uint16_t>(id), 0, flags,
            static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(w),
            static_cast<std::int16_t>(h), static_cast<std::uint16_t>(id + kLabelOffset), kStyleCheck};
}
ControlDescriptor Field(int id, int x, int y, int w) {
    return {nullptr, "EDIT", static_cast<std::uint16_t>(id), 0, 0, static_cast<std::int16_t>(x),
            static_cast<std::int16_t>(y), static_cast<std::int16_t>(w), 18, kNoCaption, kStyleTabStop};
}
ControlDescriptor Label(int text, int x, int y, int w) {
    return {nullptr, "STATIC", 0xFFFF, 0, 0, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
            static_cast<std::int16_t>(w), 16, static_cast<std::uint16_t>(text), 0};
}
ControlDescriptor Combo(int id, int x, int w) {
    return {nullptr, "COMBOBOX", static_cast<std::uint16_t>(id), 0, 0, static_cast<std::int16_t>(x), 3,
            static_cast<std::int16_t>(w), 200, kNoCaption, kDropList};
}

// The TopBar: Zoom, Move, Turn, the view list, Quick, Insert, the group list with its two
// buttons, the decal list and the material list.
ControlDescriptor* TopBarControls() {
    static ControlDescriptor list[12];
    int x = 4;
    auto next = [&](int w) {
        const int at = x;
        x += w + 3;
        return at;
    };
    int i = 0;
    list[i++] = Button(kCmdToolZoom, next(44), 3, 44, 22);
    list[i++] = Button(kCmdToolMove, next(44), 3, 44, 22);
    list[i++] = Button(kCmdToolTurn, next(50), 3, 50, 22);
    list[i++] = Combo(kSculptViewList, next(96), 96);
    list[i++] = Button(kCmdToolQuick, next(44), 3, 44, 22);
    list[i++] = Button(kCmdToolInsert, next(48), 3, 48, 22, 0);
    list[i++] = Combo(kSculptGroupList, next(110), 110);
    list[i++] = Button(kCmdAddGroup, next(44), 3, 44, 22, 0);
    list[i++] = Button(kCmdRemoveGroup, next(44), 3, 44, 22, 0);
    list[i++] = Combo(kSculptDecalList, next(100), 100);
    list[i++] = Combo(kSculptMaterialList, next(100), 100);
    list[i++] = {nullptr, GetDrawButtonClassName(), 10011, 0, kWidthFromRight, 0, 0, 0, 2, kNoCaption, kStyleSunken};
    return LinkControls(list);
}

// The Tools panel: two columns of tool buttons.
constexpr int kToolButtons[] = {kCmdToolEdit,   kCmdToolAdd,     kCmdToolBreak,   kCmdToolPeak,     kCmdToolSmooth,
                                kCmdToolGroup,  kCmdToolHide,    kCmdToolPivot,   kCmdToolNormals,  kCmdToolExtrude,
                                kCmdToolLathe,  kCmdToolColor,   kCmdToolGlue,    kCmdToolSizeDecal, kCmdToolScale,
                                kCmdToolRotate, kCmdToolText,    kCmdToolAlpha,   kCmdToolGamma,    kCmdToolMagnitude};
constexpr int kToolsWidth = 124, kToolsHeight = 10 * 24 + 4;

ControlDescriptor* ToolsControls() {
    static ControlDescriptor list[sizeof kToolButtons / sizeof kToolButtons[0]];
    for (std::size_t i = 0; i < sizeof kToolButtons / sizeof kToolButtons[0]; ++i)
        list[i] = Button(kToolButtons[i], 4 + static_cast<int>(i % 2) * 59, 4 + static_cast<int>(i / 2) * 24, 57, 22);
    return LinkControls(list);
}

// The Info panel: three rows of X, Y, Z fields under their label and axis switches, the
// point number with its two stepping buttons, alpha, gamma and magnitude, the segments.
constexpr int kInfoWidth = 204, kInfoHeight = 236;

ControlDescriptor* InfoControls() {
    static ControlDescriptor list[40];
    int i = 0;
    const int groupLabel[3] = {kLabelPosition, kLabelScale, kLabelRotation};
    const int lockFirst[3] = {kCmdLockMoveX, kCmdLockScaleX, kCmdLockRotateX};
    const int fieldFirst[3] = {kSculptPositionX, kSculptScaleX, kSculptRotateX};
    for (int row = 0; row < 3; ++row) {
        const int y = 4 + row * 44;
        list[i++] = Label(groupLabel[row], 4, y + 2, 64);
        for (int k = 0; k < 3; ++k) {
            // The three switches share the labels X, Y, Z of the move switches.
            ControlDescriptor b = Button(lockFirst[row] + k, 72 + k * 44, y, 40, 18, 0);
            b.caption = static_cast<std::uint16_t>(kCmdLockMoveX + k + kLabelOffset);
            list[i++] = b;
            list[i++] = Field(fieldFirst[row] + k, 4 + k * 66, y + 20, 62);
        }
    }
    int y = 4 + 3 * 44;
    list[i++] = Label(kLabelPointNumber, 4, y + 2, 60);
    list[i++] = Field(kSculptPointNumber, 70, y, 70);
    list[i++] = Button(kCmdPrevAttached, 146, y, 24, 18, 0);
    list[i++] = Button(kCmdNextAttached, 174, y, 24, 18, 0);
    y += 24;
    const int settingLabel[3] = {kLabelAlpha, kLabelGamma, kLabelMagnitude};
    for (int k = 0; k < 3; ++k) {
        list[i++] = Label(settingLabel[k], 4 + k * 66, y, 62);
        list[i++] = Field(kSculptAlphaField + k, 4 + k * 66, y + 16, 62);
    }
    y += 40;
    list[i++] = Label(kLabelSegment, 4, y + 4, 60);
    list[i++] = {nullptr, "COMBOBOX", static_cast<std::uint16_t>(kSculptSegmentList), 0, 0, 70,
                 static_cast<std::int16_t>(y), 128, 120, kNoCaption, kDropList};
    return LinkControls(list, i);
}

PanelSpec SculptPanel(FramePanel panel, SculptureWindow* window) {
    if (panel == kToolsPanel)
        return TogglePanelSpec(ToolsControls(), kToolsWidth, kToolsHeight, kMsgHideToolsPanel,
                               kMsgShowToolsPanel, kCmdToolsPanel, [window] { window->FillToolsPanel(); });
    return TogglePanelSpec(InfoControls(), kInfoWidth, kInfoHeight, kMsgHideInfoPanel, kMsgShowInfoPanel,
                           kCmdInfoPanel, [window] { window->FillInfoPanel(); });
}

// A panel opened for the first time goes to the right of the screen, where it leaves the
// views free, the Tools panel at the top and the Info panel below it.
void PlaceFirstTime(FramePanel panel) {
    PlaceNewPanelAtRight(panel, panel == kToolsPanel ? kToolsWidth : kInfoWidth, panel == kToolsPanel ? 60 : 340);
}

HWND Panel(FramePanel panel) { return GetPanelWindow(panel); }

// True when the open panel (or the TopBar) is the Sculpture window's: another kind's may
// still be open while the windows swap, whichever of them hears of it first.
bool Owns(HWND hwnd, ControlDescriptor* controls) { return PanelShowsControls(hwnd, controls); }
bool OwnsPanel(FramePanel panel) {
    return Owns(Panel(panel), panel == kToolsPanel ? ToolsControls() : InfoControls());
}

}  // namespace

// --- Panels -------------------------------------------------------------------------------

void SculptureWindow::CreatePanels() {
    CreateTopBar(TopBarControls(), [this] { FillTopBar(); });
    for (FramePanel p : {kToolsPanel, kInfoPanel}) {
        // A panel of the window that was active goes first.
        if (Panel(p) && !OwnsPanel(p)) CloseFramePanel(p);
        if (!GetPanelFlag(p)) continue;
        PlaceFirstTime(p);
        CreateFramePanel(p, SculptPanel(p, this));
    }
    UpdateRevertItem();
    UpdateShapeCommands();
}

void SculptureWindow::RefreshPanels() {
    FillTopBar();
    FillToolsPanel();
    FillInfoPanel();
    UpdateRevertItem();
}

void SculptureWindow::DestroyPanels() {
    for (FramePanel p : {kToolsPanel, kInfoPanel}) {
        if (!OwnsPanel(p)) continue;
        SetPanelFlag(p, 1);
        CloseFramePanel(p);
    }
    if (Owns(GetTopBar(), TopBarControls())) CloseTopBar();
}

void SculptureWindow::TogglePanel(int id) {
    const FramePanel panel = id == kCmdToolsPanel ? kToolsPanel : kInfoPanel;
    if (!Panel(panel)) PlaceFirstTime(panel);
    ToggleFramePanel(panel, SculptPanel(panel, this));
    SetPanelFlag(panel, Panel(panel) ? 1 : 0);
    UpdateShapeCommands();
}

void SculptureWindow::FillTopBar() {
    HWND bar = GetTopBar();
    if (!bar || !segment_) return;
    FillViewNameList(bar, kSculptViewList, ViewNumber());
    // Groups, in list order; none chosen until the user chooses one.
    ComboBoxResetContent(bar, kSculptGroupList);
    for (const std::string& name : GroupNames(segment_)) ComboBoxAddString(bar, kSculptGroupList, name);
    ComboBoxSetCurSel(bar, kSculptGroupList, -1);
    // Decals and materials: their names, the current one chosen (the first when none is).
    ComboBoxResetContent(bar, kSculptDecalList);
    EditState* state = segment_->editState;
    if (!segment_->surfaceMap) {
        ComboBoxAddString(bar, kSculptDecalList, ResString(kMsgNoDecals).Text());
        ComboBoxSetCurSel(bar, kSculptDecalList, 0);
    } else {
        int index = 0, chosen = 0;
        for (Decal* d = segment_->surfaceMap; d; d = d->next, ++index) {
            ComboBoxAddString(bar, kSculptDecalList, String(d->imagePath.c_str()).BaseName().Text());
            if (state && state->currentDecal == d) chosen = index;
        }
        if (state && !state->currentDecal) state->currentDecal = segment_->surfaceMap;
        ComboBoxSetCurSel(bar, kSculptDecalList, chosen);
    }
    ComboBoxResetContent(bar, kSculptMaterialList);
    if (!segment_->colorMap) {
        ComboBoxAddString(bar, kSculptMaterialList, ResString(kMsgNoMaterials).Text());
        ComboBoxSetCurSel(bar, kSculptMaterialList, 0);
    } else {
        int index = 0, chosen = 0;
        for (ColorMapNode* c = segment_->colorMap; c; c = c->next, ++index) {
            ComboBoxAddString(bar, kSculptMaterialList, c->name);
            if (state && state->currentColor == c) chosen = index;
        }
        if (state && !state->currentColor) state->currentColor = segment_->colorMap;
        ComboBoxSetCurSel(bar, kSculptMaterialList, chosen);
    }
    // Names wider than the lists (long decal names; the Japanese texts in the system font)
    // are shown whole in a smaller size.
    FitComboItems(FindDlgControl(bar, kSculptDecalList));
    FitComboItems(FindDlgControl(bar, kSculptMaterialList));
    // The view tools show the mode they stand for.
    SetPanelButton(bar, kCmdToolZoom, GetToolMode() == kToolZoom);
    SetPanelButton(bar, kCmdToolMove, GetToolMode() == kToolMove);
    SetPanelButton(bar, kCmdToolTurn, GetToolMode() == kToolTurn);
    SetPanelButton(bar, kCmdToolQuick, GetToolMode() == kToolQuick);
}

void SculptureWindow::FillToolsPanel() {
    HWND panel = Panel(kToolsPanel);
    if (!panel) return;
    const int mode = GetToolMode();
    const struct {
        int id;
        bool on;
    } buttons[] = {
        {kCmdToolEdit, mode == kToolEdit},
        {kCmdToolAdd, mode == kToolTemporaryAdd || mode == kToolPermanentAdd},
        {kCmdToolHide, segment_ && IsHiding(segment_)},
        {kCmdToolScale, mode == kToolScale},
        {kCmdToolRotate, mode == kToolRotate},
        {kCmdToolExtrude, mode == kToolExtrude || mode == kToolExtrudeAlong},
        {kCmdToolPivot, mode == kToolPivot || mode == kToolCog},
        {kCmdToolGlue, mode == kToolGlue},
        {kCmdToolSizeDecal, mode == kToolSizeDecal},
        // The group tools are modes 6 and 36: the button shows them both.
        {kCmdToolGroup, mode == kToolGroup || mode == kToolGroupPolygon},
        {kCmdToolAlpha, mode == kToolAlpha},
        {kCmdToolGamma, mode == kToolGamma},
        {kCmdToolMagnitude, mode == kToolMagnitude},
    };
    for (const auto& b : buttons) SetPanelButton(panel, b.id, b.on);
}

void SculptureWindow::FillInfoPanel() {
    HWND panel = Panel(kInfoPanel);
    if (!panel) return;
    ShowCurrentPosition();
    RefreshSelectionInfo();
    for (int k = 0; k < 3; ++k) {
        ShowPanelFloat(panel, kSculptScaleX + k, 100.0f);
        ShowPanelFloat(panel, kSculptRotateX + k, 0.0f);
    }
    const int lockFirst[3] = {kCmdLockMoveX, kCmdLockScaleX, kCmdLockRotateX};
    for (int group = 0; group < 3; ++group)
        for (int k = 0; k < 3; ++k) SetPanelButton(panel, lockFirst[group] + k, (g_axisLocks >> (group * 3 + k)) & 1);
    // The segments of the window's figure, indented by their depth in its tree; a segment
    // opened on its own is the only one.
    ComboBoxResetContent(panel, kSculptSegmentList);
    if (!segment_) return;
    if (Figure* figure = segment_->owner) {
        ForEachFigureSegment(panel, figure, 0, SegmentComboId(kSculptSegmentList), AddSegmentComboEntry);
        SelectSegmentInList(panel, figure, segment_, kSculptSegmentList);
    } else {
        ComboBoxAddString(panel, kSculptSegmentList, String(segment_->name.c_str()).BaseName().Text());
        ComboBoxSetCurSel(panel, kSculptSegmentList, 0);
    }
}

void SculptureWindow::ShowSelection(const float* position) {
    HWND panel = Panel(kInfoPanel);
    for (int k = 0; k < 3; ++k) ShowPanelFloat(panel, kSculptPositionX + k, position ? position[k] : 0.0f);
}

void SculptureWindow::ShowCurrentPosition() {
    ControlPoint* cp = segment_ ? CurrentPointOf(segment_) : nullptr;
    if (!cp) {
        ShowSelection(nullptr);
        return;
    }
    const Vec3 p = cp->Position();
    const float position[3] = {p.x, p.y, p.z};
    ShowSelection(position);
}

void SculptureWindow::ShowControlPointNumber(long number) {
    if (HWND panel = Panel(kInfoPanel)) SetEditBoxValue(panel, kSculptPointNumber, "%ld", number);
}

void SculptureWindow::ShowSetting(int which, float value) {
    const int field = which == kSettingAlpha ? kSculptAlphaField
                      : which == kSettingGamma ? kSculptGammaField
                                               : kSculptMagnitudeField;
    ShowPanelFloat(Panel(kInfoPanel), field, which == kSettingMagnitude ? value * 100.0f : value);
}

void SculptureWindow::RefreshSelectionInfo() {
    ControlPoint* cp = segment_ ? CurrentPointOf(segment_) : nullptr;
    const bool forward = segment_ && segment_->editState && (segment_->editState->flags & EDIT_STEP_FORWARD);
    const PointSettings s = CurrentSideSettings(cp, forward);
    ShowSetting(kSettingAlpha, s.alpha);
    ShowSetting(kSettingGamma, s.gamma);
    ShowSetting(kSettingMagnitude, s.magnitude);
    ShowControlPointNumber(cp ? static_cast<long>(cp->number) : 0);
    // Peak or Smooth shows what the current point is.
    HWND tools = Panel(kToolsPanel);
    SetPanelButton(tools, kCmdToolPeak, cp && !(cp->flags & CP_SMOOTH));
    SetPanelButton(tools, kCmdToolSmooth, cp && (cp->flags & CP_SMOOTH));
}

void SculptureWindow::ExitEditMode() {
    SetPanelButton(Panel(kToolsPanel), kCmdToolEdit, true);
    PostCommand(kCmdToolEdit);
    SetInputStateWord(GetInputStateWord() & ~0x10u);
}
