// The Sculpture window: an MDI child in which one segment's splines and control points are
// drawn in one view (front, back, left, right, top, bottom or bird's eye), picked, moved,
// added, deleted, broken and extruded, with undo and redo, and saved. Any number of windows
// may show one segment; they share its model, its edit state and its undo record, and a
// change made in one is redrawn in all of them.
#pragma once

#include <functional>
#include <string>

#include "model/segment/segment.h"
#include "modelling/decal_placement.h"
#include "modelling/model_commands.h"
#include "modelling/patch_pick.h"
#include "modelling/point_settings.h"
#include "modelling/polygon_select.h"
#include "modelling/sculpt_edit.h"
#include "modelling/win32/sculpt_ids.h"
#include "modelling/transform_tools.h"
#include "modelling/sculpt_view_state.h"
#include "modelling/win32/spline_edit_window.h"
#include "resources/resource_ids.h"

// Command ids of "MenuSculpt" and of the Sculpture tools.
enum : int {
    kCmdSculptPreferences = 1100,
    kCmdSculptUndo = 1110,
    kCmdSculptRedo = 1111,
    kCmdSculptCut = 1112,
    kCmdSculptDelete = 1118,
    kCmdDeselectAll = 1134,
    kCmdSelectAll = 1136,
    kCmdRevertSegment = 1146,
    kCmdSaveSegment = 1148,
    kCmdSaveSegmentAs = 1149,
    kCmdImportSegment = 1150,
    kCmdExportSegment = 1152,
    kCmdNewSculptWindow = 1170,
    kCmdCloseSculptWindow = 1172,
    kCmdQuadView = CMD_QUAD_VIEW,
    kCmdTwinView = CMD_TWIN_VIEW,
    kCmdToolZoom = 10211,
    kCmdToolMove = 10212,
    kCmdToolTurn = 10213,
    kSculptViewList = 10214,
    kCmdToolEdit = 10251,
    kCmdToolAdd = 10252,
    kCmdToolBreak = 10253,
    kCmdToolPeak = 10254,
    kCmdToolSmooth = 10255,
    kCmdToolGroup = 10256,
    kCmdToolHide = 10257,
    kCmdToolExtrude = 10260,
    kCmdToolInsert = 10266,
    // The frame's own: open a segment file, or start a new segment, in a Sculpture window.
    kCmdOpenSegment = 1180,
    kCmdNewSegment = 1181
};

// String ids of the window's messages and caption.
enum : int {
    kMsgSegmentLowMemory = 3,  // "Low Memory"
    kMsgCantOpenSegmentWindow = 45,
    kMsgSculptureCaption = 305,
    kMsgRevertSegment = 254,   // "Segment: ["
    kMsgAbandonChanges = 585,  // "] has Changed.\nAbandon Changes?"
    kMsgImportModelTitle = 40,
    kMsgImportFilter = 383,
    kMsgOpenSegmentTitle = 1180,
    kMsgSegmentFilter = 1182
};

class SculptureWindow : public SplineEditWindow {
public:
    SculptureWindow();

    // The segment's edits, shared by every window on it; Edit > Undo and Redo are 1110 and 1111.
    UndoStack* GetUndoStack() override;
    int GetUndoMenuId() override;
    int GetRedoMenuId() override;

    // --- Window operations ---
    void OnMouseDown() override;
    void OnMouseMove() override;
    void OnMouseUp() override;
    void OnKey(int virtualKey) override;
    void OnCommand(DlgMessage* message) override;
    // Asks to save a changed segment when this is its last window; 0 keeps the window.
    int CanClose() override;
    void ReleaseData() override;
    // The Info panel's segment list: this window, and every other window on its segment,
    // show another segment of the same figure. False (nothing changed) for a segment of no
    // figure or another, or one whose model cannot be read.
    bool SwitchToSegment(Segment* chosen);
    void OnMdiActivate(bool activated, Window* activatedObject, Window* deactivatedObject) override;
    void GetToolHint(std::string* hint) override;
    void SetModified(int flag) override;
    // The window's lines in a choreography file (segment indices from the segment finder
    // installed with SetSculptSegmentIndexer, else -1 and 0).
    void WriteWindowState(std::FILE* file) override;
    // The state of this window as it is written.
    SculptViewState ViewState() const;
    // Takes the view fields of a saved state (view point, pan, zoom, angles, view zooms).
    void ApplyViewState(const SculptViewState& state);
    // Records the state an edit of this kind changes, as an unnamed command (see RecordEdit).
    int SaveUndoState(int kind) override;
    // A snapshot keeps the segment's file, the view, pan, zooms and turn angles.
    void SaveWindowState(SnapshotRecord* record) override;
    void ApplySnapshot(const SnapshotRecord& record);
    void RestoreUndoState() override;
    // The view list of the TopBar shows the view, and the caption names it.
    void SetView(int view) override;
    // --- Panels: the TopBar, the Tools panel and the Info panel (sculpt_panels.cpp) ---
    void CreatePanels() override;
    void RefreshPanels() override;
    void DestroyPanels() override;
    void FillTopBar() override;
    void FillToolsPanel() override;
    void FillInfoPanel() override;
    // The position fields show a position (zeros for null).
    void ShowSelection(const float* position) override;
    // Alpha, gamma and magnitude of the current point, its number, Peak and Smooth.
    void RefreshSelectionInfo() override;
    // The position fields show the current point's position (zeros without one).
    void ShowCurrentPosition();
    void ShowControlPointNumber(long number);
    void ShowSetting(int which, float value);
    // Presses button 10251 and runs Edit Mode.
    void ExitEditMode();
    // The Preview tool's band: the part of the view inside it drawn as a quick render.
    void RedrawRegion() override;

    // Caption "SCULPTURE: [<view>] <segment name>".
    void SetSculptTitle();
    // The caption of every Sculpture window on the segment (after it was saved under a new
    // name or read again).
    void UpdateSculptTitles();
    // Twin View: this window turns to the top view and a new one on the segment shows the
    // front; Quad View: this window the right view, new ones the bird's eye, front and top.
    // Every other view window closes (a lone Direction window is minimized instead), the
    // windows are tiled and fitted to the model. "Unable To Open TwinView." (QuadView) when a
    // window could not be made.
    void CreateTwinView();
    void CreateQuadView();
    // Second stage of creation (also for a window rebuilt from saved state): 1 or 0.
    int CreateSculptChild(Segment* segment, int x, int y, int width, int height, int showCommand);

protected:
    int ViewComboId() const override;
    // Pushes a command that puts back what an edit of `kind` is about to change, named by
    // string `nameId`; a structural edit while structural undo is off empties the history
    // instead. 0 when memory ran out (the edit must not go ahead), else 1.
    int RecordEdit(int kind, int nameId) override;
    bool DragRunning() const override { return dragging_ || SplineEditWindow::DragRunning(); }
    int EditToolButton() const override { return kCmdToolEdit; }

private:
    // This window takes views[0], new windows on the segment the others; false when one of
    // them could not be made.
    bool ArrangeViews(const int* views, int count);
    // --- Commands (sculpt_commands.cpp, sculpt_edit_commands.cpp, sculpt_tool_commands.cpp) ---
    // The table of commands, after the rules every command goes through.
    void RunCommand(int id, int code);
    bool RefusedWhileFlattened(int id, int code) const;
    // Sets a tool button (and unchecks the others), the cursor of every Sculpture window
    // and the tool mode.
    void EnterMode(int buttonId, const char* cursor, int mode);
    void CutSelection();
    // Copies the selection to the paste buffer: 0, or the message shown (72, 52).
    int CopySelection();
    void DeleteSelection();
    void FlipSelection(int axis);
    void RunSelectionCommand(int id);
    void ClearCommand(int id);
    void RevertCommand();
    void DocumentCommand(int id);
    void ExportSelectedCommand();
    void ListCommand(int id);
    void ReturnKey();
    void ArrowKey(int key);
    // --- Shape makers and decal modes (sculpt_shape_commands.cpp) ---
    // The Flatten Segment item names what it does next for this window's segment.
    void UpdateShapeCommands();
    // Lathe (left) or its settings (right), text from a font, flattened view on and off,
    // the Decal List, glue decal mode and size decal mode.
    void LatheCommand();
    void TextCommand();
    void FlattenCommand();
    void DecalListCommand();
    void GlueModeCommand();
    void SizeDecalCommand();
    // The decal modes (8 glue, 23 size) under the mouse and the keys.
    void DecalDown(int mode);
    void DecalMove(int mode);
    void DecalUp(int mode);
    bool DecalKey(int key);
    // The Decal List over the frame, refilling the TopBar's decal list afterwards.
    void RunDecalList();
    // The current decal's sprite built for this window: false (message 82) when it cannot be.
    bool LoadDecalSprite();
    // The glue mask at the decal's size on screen: false (message 85) when it cannot be made.
    bool MakeGlueMask();
    // The sprite drawn with its middle at the mouse (plus the arrow keys' nudge), and where
    // its top left lies.
    void DrawDecalAtMouse();
    void DecalCorner(const Decal& decal, int* x, int* y) const;
    // Model points into this view for picking patches: offsets from the view's middle and
    // the depth toward the viewer.
    PickProjection PatchProjection() const;
    // Glues the current decal where the sprite lies onto the patches the view shows there.
    void GlueDecalAtMouse();
    // The Decal List's Glue To Selected: the decal stretched over the patches whose corners
    // are selected, as this view shows them; the number glued, -1 when it could not be.
    int GlueToSelectedPatches(Decal* decal);
    GlueView CurrentGlueView() const;
    void ShowDecalStatus();
    // The sprite's bitmaps and the glue mask go; decal mode builds them again.
    void ReleaseDecalSprite();
    void ToolButtonCommand(int id);
    void FieldCommand(int id);
    void GroupListCommand();
    void ShowPointNormals(bool flip);
    void ExtrudeCommand();
    void TransformModeCommand(int id);
    void BiasCommand(int id);
    void TogglePanel(int id);
    void RedrawSelectionMoved();
    // --- Mouse modes (sculpt_mouse.cpp, sculpt_tool_drags.cpp) ---
    void ModeDown(int mode);
    void ModeMove(int mode);
    void ModeUp(int mode);
    void PickPointDown();
    void PasteDown();
    void ExtrudeDown();
    void ExtrudeAlongDown();
    void LassoDown();
    void LassoMove();
    // The COG tool (mode 34): the point picked becomes the model's origin at the release.
    void OriginToolBegin();
    void OriginToolDrag();
    void OriginToolEnd();
    void DrawLassoLine(int x0, int y0, int x1, int y1);
    // Drags of the selection (edit, add, paste, extrude): the view-plane step from the
    // last mouse position, with the axis switches and snapping applied.
    void DragSelectionTo();
    // Return and the right button in Edit mode: the point dragged drops onto the point
    // under it (close, join, attach, hook).
    void PickAndEdit();
    // The view position of a pixel at a view depth (perspective taken into account).
    Vec3 MouseToView(int x, int y, float depth) const;
    ViewAxes CurrentViewAxes() const;
    // The model position a click adds a point at: the depth of the current point (or of
    // the default depth), the grid while snapping, back into model space.
    Vec3 AddPosition(float depth) const;

    // Drops what the windows on the segment shared once no window shows it.
    static void LetGoOfSegment(Segment* segment);
    // Takes `command` off the stack again when it is still the latest (the edit did nothing).
    void DropEdit(UndoCommand* command);
    // Empties the history (the model was replaced as a whole).
    void ForgetEdits();
    // File > Revert is grayed while the segment has no changes or no file to read again.
    void UpdateRevertItem();
    void RedoState();
    void BeginPointDrag();
    // Add modes: a point at the mouse, which the user then drags on (mode 1 or 2).
    void AddPoint(int mode);
    // Drops the dragged current point onto the nearest other point (close, join, attach).
    void AttachDraggedPoint();
    // The picker's click: the Material window shows the segment and the patch's material.
    void PickPatchMaterial();
    // Draws the view (or the band's part of it) as the Preview tool's quick render: the
    // shaded preview, or the ray tracer when the preview settings say Photo.
    void DrawQuickRender() override;

    // The tools' drags: rotate, scale, Bias, the lasso's polygon, and the normals shown.
    RotateDrag rotateDrag_;
    ScaleDrag scaleDrag_;
    SettingDrag settingDrag_;
    Lasso lasso_;
    int lassoX_ = 0, lassoY_ = 0;
    bool toolDrag_ = false;
    // Permanent add and the lasso wait for their first click (then they follow the mouse).
    bool pendingFirstClick_ = false;
    // A button went down in the view and has not come up yet.
    bool buttonHeld_ = false;
    // The view depth a new point gets when no point is near.
    float defaultDepth_ = 0;
    // The view-plane position the selection drag last reached, and its depth.
    float dragViewX_ = 0, dragViewY_ = 0, dragDepth_ = 0;
    bool dragFirstMove_ = false;
    // Drag of the selection: start pixel and the model offset applied so far.
    bool dragging_ = false;
    bool picking_ = false;  // the picker's button is down in this view
    // Decal modes: the arrow keys' nudge of the sprite, the size drag and its fixed middle,
    // glue mode kept after a size drag, and the glue mask.
    int decalNudgeX_ = 0, decalNudgeY_ = 0;
    bool decalDragging_ = false;
    int decalMiddleX_ = 0, decalMiddleY_ = 0;
    DecalScaleDrag decalDrag_;
    bool glueFollows_ = false;
    DecalMask glueMask_;
    bool dragMoved_ = false;
    UndoCommand* dragRecord_ = nullptr;  // the Move recorded when the drag began
    int dragStartX_ = 0, dragStartY_ = 0;
    Vec3 dragApplied_;
    bool renderBand_ = false;  // the Preview tool's band is being dragged
    bool originDrag_ = false;  // the COG tool's button is down
};

// What the board plug-in's patch list needs at start-up: the patches of the segments the
// Sculpture windows show, their colours and their baked surface maps.
void InstallSculptureAssistServices();
// The shaded views of the spline-edit windows: their segment drawn into the preview, or
// handed to the ray tracer, when a view is drawn shaded (the render hook of the windows).
void InstallSplineShading();
// A new Sculpture window on the segment at the place and show state given, its view not yet
// fitted: the window, or null with nothing left behind (*result, when given: 0, 107 no
// memory for the object, 106 the window could not be made or the model not loaded).
SculptureWindow* NewSculptureWindow(Segment* segment, int x, int y, int width, int height, int show,
                                    int* result);
// One more Sculpture window on the segment at the system's default place, marked as part of
// a layout, showing view `view`: 1, or 0 with nothing left behind.
int CreateSculptureViewOf(Segment* segment, int view);
// Opens a Sculpture window on a segment: 0, 107 no memory, 106 the window could not be
// made or the model not loaded (nothing is left behind).
int CreateSculptureWindow(Segment* segment);
// Opens a segment file in a new Sculpture window; the segment belongs to the window (and
// its siblings). 1 opened; 0 when the file does not read (its message shown, no window)
// or the window could not be made (message 45).
int OpenSegmentWindow(const std::string& path);
// A new, empty segment named "<directory>\untitled.seg" in a new Sculpture window.
int NewSegmentWindow(const std::string& path);
// The frame's Open Segment and New Segment commands (the open dialog for the first);
// false for any other id.
bool RunSculptureFrameCommand(int id);
// Before every window closes at once: offers to save each changed segment shown in a
// Sculpture window; false when one was cancelled (or its save failed).
bool SculptureWindowsMayClose();
// Reads a Sculpture window's lines (after its kind line) and opens it on the segment that
// `find` gives for the saved figure and segment indices, where it stood. Null, with nothing
// left behind, for a bad line, a segment not found, or a window that cannot be made.
SculptureWindow* RestoreSculptViewState(std::FILE* file,
                                        const std::function<Segment*(int figure, int segment)>& find);
// How the windows name their segment by figure and segment index when they are saved.
using SculptSegmentIndexer = void (*)(Segment* segment, int* figure, int* segmentIndex);
void SetSculptSegmentIndexer(SculptSegmentIndexer indexer);
// The Sculpture windows on a segment.
int CountSculptureWindows(const Segment* segment);
// Lets snapshots bring Sculpture windows back (on their segments, kept open through the
// recall or read again from their files).
void InstallSculptureSnapshots();
