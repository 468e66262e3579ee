// The Character window: the MDI child in which a figure (a tree of segments) is assembled,
// placed and constrained. Segments are added from the Add Segment dialog, from segment files
// or by attaching figure files, placed with the Translate, Rotate and Scale tools and the
// Info panel's fields, turned about their COG and held within their limits (the Constraints
// panel), cut, copied and pasted, skinned to their parents, and opened in Sculpture windows.
// Any number of Character windows may show one figure: they share its current segment and
// redraw together. Its state goes into choreography files.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "character/character_view_state.h"
#include "character/win32/figure_panels.h"
#include "character/win32/figure_window.h"
#include "resources/character_ids.h"

// String ids of the window's messages.
enum : int {
    kMsgCantOpenFigureWindow = 134,
    kMsgAlreadySkinned = 137,
    kMsgCantFindSkin = 140,
    kMsgCantOpenSegmentWindowText = 45,
};

// The axis switches of the Info panel (the first nine) and of the Constraints panel (the
// three COG ones), with their bits of the figure tools' axis mask.
constexpr int kInfoAxisSwitchCount = 9;
constexpr AxisSwitch kAxisSwitches[] = {
    {IDC_CHAR_LIMIT_MOVE_X, kAxisMoveX},         {IDC_CHAR_LIMIT_MOVE_Y, kAxisMoveY},
    {IDC_CHAR_LIMIT_MOVE_Z, kAxisMoveZ},         {IDC_CHAR_LIMIT_SCALE_X, kAxisScaleX},
    {IDC_CHAR_LIMIT_SCALE_Y, kAxisScaleY},       {IDC_CHAR_LIMIT_SCALE_Z, kAxisScaleZ},
    {IDC_CHAR_LIMIT_LATITUDE, kAxisLatitude},    {IDC_CHAR_LIMIT_ROLL, kAxisRoll},
    {IDC_CHAR_LIMIT_LONGITUDE, kAxisLongitude},  {IDC_CON_LIMIT_COG_LATITUDE, kAxisCogLatitude},
    {IDC_CON_LIMIT_COG_ROLL, kAxisCogRoll},      {IDC_CON_LIMIT_COG_LONGITUDE, kAxisCogLongitude}};

class CharacterWindow : public FigureWindow {
public:
    CharacterWindow();

    // Second stage of creation: the figure, its view guides (made when it has none), the MDI
    // child at the place and show state given, the caption. 0 when the window could not be
    // made (the object is then gone).
    int Create(Figure* figure, int x, int y, int width, int height, int show);

    // --- Window operations ---
    void OnMouseDown() override;
    void OnMouseMove() override;
    void OnMouseUp() override;
    void OnKey(int virtualKey) override;
    void OnCommand(DlgMessage* message) override;
    void GetToolHint(std::string* hint) override;
    void ReleaseData() override;
    void SetView(int view) override;
    // The Info panel, the segment list and the Constraints panel show the current segment.
    void RefreshSelectionInfo() override;
    void FillTopBar() override;
    // The TopBar's view list follows this window's view while the window is active.
    void ShowViewInTopBar();
    void FillToolsPanel() override;
    void FillInfoPanel() override;
    void CreatePanels() override;
    void RefreshPanels() override;
    void DestroyPanels() override;
    // The window's lines in a choreography file.
    void WriteWindowState(std::FILE* file) override;
    CharacterViewState ViewState() const;
    void ApplyViewState(const CharacterViewState& state);

    // "CHARACTER: [<view>] <figure name>", here and in every window on the figure.
    void UpdateCharacterCaption();
    void UpdateCharacterCaptions();
    // The caption this window would have for its figure saved as `path` (empty when memory was
    // refused to it).
    std::string CaptionNaming(const String& path) const;
    // The Constraints panel's fields and buttons.
    void RefreshConstraintsPanel();
    // The menu items that have no work now are grayed (Arrange Icons, Revert, Material panel).
    void UpdateMenuItems();

protected:
    int ViewComboId() const override { return IDC_CHAR_VIEW_LIST; }
    void ShowSegmentValues() override { RefreshSelectionInfo(); }
    // The guide markers are kept in the figure's file.
    void MarkersChanged() override;
    void BackToEditMode() override { SelectEditTool(); }

private:
    // The command table (menu, buttons, fields); right is the right-button-or-Shift form.
    void RunCommand(int id, int notification);
    // Tool modes: a tool button chosen, its cursor on every window of the kind.
    void SelectTool(int buttonId, int mode, const char* cursor, bool segmentTool) override;
    void SelectEditTool();
    void ApplyField(int id);
    void ToggleAxis(std::uint32_t bit, int buttonId);
    void ToggleOption(int id);
    void TogglePanel(int id);
    void NudgeCurrentSegment(int dx, int dy);
    void FillSegmentList();

    // Commands (character_commands.cpp).
    void DeleteSegmentCommand();
    void CutCommand();
    void CopyCommand();
    void PasteCommand();
    void FindSkinCommand();
    void RemoveSkinCommand();
    void AddSegmentCommand();
    void GhostCommand();
    void EditSegmentCommand();
    void ProjectionMapsCommand();
    void SaveAsCommand();
    void RevertCommand();
    void NewWindowCommand();
    void ArrangeViews(const int* views, int count, int failureMessage, int failureKind);
    // Paste: the click that places the buffer's segment.
    void PlacePaste(Segment* picked);
};

// Opens a Character window on the figure at the default place (maximized when the active
// window is), fitted to the figure: 0, 107 no memory, 106 the window could not be made.
int OpenCharacterWindow(Figure* figure);
// One more Character window on the figure in the normal show state, showing view `view`; the
// window, or null.
CharacterWindow* OpenCharacterViewWindow(Figure* figure, int view);
// A Character window from its saved state on the figure: null when it cannot be made.
CharacterWindow* RestoreCharacterWindow(const CharacterViewState& state, Figure* figure);
// The Character windows on a figure.
std::vector<CharacterWindow*> CharacterWindowsOf(const Figure* figure);
