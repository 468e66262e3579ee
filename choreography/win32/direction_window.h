// The Direction window: the open choreography on screen at the window's frame (its views
// drawn by the program), the choreography's file commands, and the receiver of the
// DIRECTION settings.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "choreography/path_editing.h"
#include "foundation/views/edit_window.h"
#include "render/preview/view_backdrop.h"
#include "render/preview/view_render_mode.h"

struct OverlayLines;
struct WindowStateText;
struct Path;
struct FigureNode;
struct PixelShape;
class PreviewSession;
struct RenderContext;

class DirectionWindow : public EditWindow {
public:
    DirectionWindow();

    // Reads section DIRECTION into the program's Direction settings.
    void LoadDirectionSettings();

    // Draws the scene at the window's frame into the view: the grid, the camera's view
    // pyramid, the paths and their points, the posed figures, the targets, the lights with
    // their beams and the fog circle, as the Direction settings switch them.
    int Redraw(int mode) override;
    // Clears the open choreography's changed state, so closing does not ask again.
    void ClearChoreographyChanged();

    // The command's row of the Direction command table (direction_commands.h); the frame
    // runs the ids without one.
    void OnCommand(DlgMessage* message) override;
    // The last Direction window asks to save a changed choreography; 0 keeps it open.
    int CanClose() override;
    // Closes the window when CanClose allows; when the last one goes after No was answered,
    // the scene's unsaved action changes go with it.
    void OnClose() override;
    // "DIRECTION: [<view>] <choreography name>".
    void SetDirectionTitle();
    // The key's row of the Direction key table (direction_commands.h).
    void OnKey(int virtualKey) override;
    // Single undo of the path points' edits, shared by every Direction window.
    void RestoreUndoState() override;
    int SaveUndoState(int kind) override;
    // The selected path points peaked or smoothed (undoable).
    void PeakSelection() override;
    void SmoothSelection() override;
    // Delete: the selected points leave their paths (a path's last point takes the path,
    // unless something rides on it: "This Path Is Occupied").
    void DeleteSelectedPoints();
    // The arrow keys: the selection moves by one pixel of the view (undoable).
    void NudgeSelection(float dx, float dy);
    // Y: the dynamics simulated as they are set, without the dialog.
    void SimulateDynamics();
    // Opens or closes the Tools, Info or Attributes panel of a panel command.
    void TogglePanelCommand(int id);
    // The window's flags word: bit 0 set by the permanent Add tool.
    std::uint32_t WindowFlags() const { return windowFlags_; }
    void SetWindowFlags(std::uint32_t flags) { windowFlags_ = flags; }
    void OnMdiActivate(bool activated, Window* activatedObject, Window* deactivatedObject) override;
    void ReleaseData() override;
    bool UsesGraphicsAssist() override { return true; }
    void GetToolHint(std::string* hint) override;
    // An edit in a Channel window changed the choreography.
    void SetModified(int flag) override;
    // Channel windows opened from a Direction window belong to every Direction window: they
    // show the one choreography.
    int OwnsChannelWindow(Window*) override { return 1; }

    // The choreography's frame on show (never below 1) and its render range.
    float GetCurrentFrame() override;
    void SetCurrentFrame(float frame) override;
    float GetRenderStartFrame() override;
    float GetRenderEndFrame() override;

    // The window's state as a snapshot keeps it: the base's, with every view point's zoom,
    // the view angles and the global view vector.
    void SaveWindowState(SnapshotRecord* record) override;
    // The kind line and the twelve lines a choreography file keeps of the window.
    void WriteWindowState(std::FILE* file) override;
    // The zooms and angles of a snapshot record or a saved window state taken back.
    void TakeViewState(const SnapshotRecord& record);
    // Light (F5): a light on the current path; the alternative (Shift+F5) removes the
    // current light after asking, never the only one.
    void LightCommand(bool alternative);
    // Figure (F6): Add Character To Path, a figure of the project (or one browsed for) on
    // the current path, heading along it; the alternative (Shift+F6) removes the current
    // figure after asking.
    void FigureCommand(bool alternative);

    // Camera (F4) or Camera Target (F7): the camera or its target rides the current path (a
    // new one when there is none, or when the user asks for one for an occupied path).
    void CameraCommand(bool target, bool alternative);
    // Light Target (F8): the current light aims at a target on the path; the alternative
    // (Shift+F8) takes the target away after asking.
    void LightTargetCommand(bool alternative);
    // Figure Target (F9): the current figure tracks a target on the path; the alternative
    // (Shift+F9) takes the target away after asking.
    void FigureTargetCommand(bool alternative);
    // Edit Figure (F2): a Character window on the current figure.
    void EditFigureCommand();

    // The keypad's digit switches the view (its own zoom and pan come back) and retitles.
    void SwitchView(int keypadDigit);
    // The choreography's frame one step on or back (never below 1), every Direction window
    // drawn again.
    void StepFrame(float step);

    // The colour swatches of the Attributes panel.
    void OnDrawItem(DlgMessage* message) override;
    // The floating panels that belong open, and their removal.
    void CreatePanels() override;
    void DestroyPanels() override;

    // --- Shaded views (direction_shading.cpp) ---
    // The scene posed at the window's frame into the active preview session (figures,
    // primitives, blobs) or the photo preview being gathered: 1, or 0 when it stopped.
    int BuildRenderScene() override;
    // The camera's ambient (channel 10, a percentage) at the window's frame.
    float SceneAmbient() override;
    // With quick lock on, the view drawn by the fast preview instead of lines (true when drawn).
    bool DrawQuickLocked();
    // The Preview tool's quick render of the view, or of the part a band chose.
    void DrawQuickRender() override;
    // The view shaded and shown in the mode (1 when drawn); `drawingMode` as RedrawView takes
    // it. A render run's z-buffer frames through the plug-in are drawn so too.
    int RedrawShaded(const ViewRenderMode& mode, int drawingMode);
    // The Render tool's still of the view (or of the part a band chose, which a Selection
    // render then renders): the render settings' mode at the window's frame, the scene lit
    // by its own lights; in wireframe the view's lines.
    void DrawRenderedView() override;
    void RedrawRegion() override;
    // The view of the window's frame as its drawing computes it, on the view as it stands (a
    // render run's picture): the view point's turn, the camera at the frame (the eye a
    // stereo frame is rendered for) or the light; the zoom and pan stay.
    void ComputeRenderView() override;
    // The output picture's frame in the camera view, in window pixels.
    const CameraFrame& CameraFrameRect() const { return cameraFrame_.Frame(); }
    // Views 0-5: the scene's own markers; the camera view: the scene's camera markers (a
    // ".cho" keeps them all). The bird's eye and light views have none.
    GuideMarker** GetMarkerList(int view) override;
    // In the camera view a marker's place is a pixel of the output picture.
    bool MarkerOutputPixel(const GuideMarker& marker, int* pixel, int* size) override;
    // "DlgViewSettings": in the camera view the roll, tilt and swivel typed key the camera's
    // Roll, Tilt and Pan at the window's frame (the view stays the camera's); in the others
    // as every editing window reads them.
    void ApplyViewSettings(HWND dialog, int anglesChanged) override;
    // In the camera view the camera's roll, tilt and pan at the window's frame.
    Vec3 GetViewAngles() override;
    // The light view (keypad 3): from the current light (else the first) toward its aim.
    void ComputeLightView();
    // The rotoscope record of the view: the camera view's and the six fixed views' of the
    // scene (Windows > Template List...); null for the bird's eye and light views.
    Rotoscope* GetRotoscope() override;
    // The mouse by tool mode: Add and permanent Add make path points, Edit picks and drags
    // them (within the axis limits; an end dropped on the other end closes its path), the
    // bias tools bend the selected points, Move, Turn and Zoom change the view
    // (direction_mouse.cpp).
    void OnMouseDown() override;
    void OnMouseMove() override;
    void OnMouseUp() override;
    // The view and its transform as the path tools see them, the mouse where it last was.
    PathView CurrentPathView();
    // Twin View (Ctrl+Shift+2): this window Top and a new one Front; Quad View
    // (Ctrl+Shift+4): this window Right and new Camera, Front and Top views. Every other view
    // window closes; the views are tiled and fitted to the paths (direction_twin_views.cpp).
    void OpenTwinView();
    void OpenQuadView();
    // Pan and zoom so that every visible path point fits the view (the camera view keeps its
    // own).
    void ZoomToFitPaths();

    // The scene's Bottom view is turned half round as well: the ground from below with its
    // z running down the screen as in the Top view (and x from right to left); the others
    // as every view's.
    Vec3 ViewPointAngles(int view) const override;
    // The mean view depth of the path points in view: the Turn tool turns about it.
    float GetSceneDepth() override;
    // Switches the view point (the camera view too), retitles and redraws.
    void SetViewPoint(int view) override;
    // Enter while the left button is held: the point being dragged (or just added) stays
    // where it is now; the drag ends and undo no longer takes it back.
    void AcceptDraggedPoint();

protected:
    bool DragRunning() const override { return ViewToolRunning() || pointDrag_ || biasDrag_.active; }
    void BackToEditMode() override;
    // A guide marker added, moved or removed changes the scene (it is saved with it).
    void MarkersChanged() override;

private:
    void EditMouseDown();
    void BeginPointDrag();
    void DragPoints();
    void EndPointDrag();
    // Every Direction window drawn again (they show one scene).
    void RedrawDirectionViews();
    // The camera view: from the camera on its path toward its target, the output frame
    // sized in the view when the view or the output changed size (the zoom back to the
    // frame's own), else following the window's zoom.
    void ComputeCameraView();
    // The camera's transform and lens at the window's frame, the zoom untouched.
    void ComputeCameraTransform();
    // Over the camera view: the output picture's frame and its safe areas.
    void DrawCameraFrame();
    // The scene shaded into the session as a z-buffer frame shades it, by the mode's
    // switches: 1, or 0 when it could not be posed or the drawing stopped.
    int ShadeView(PreviewSession* session, const ViewRenderMode& mode);
    // The photo preview's trace lit by the scene's own lights, ambient, fog and background
    // at the window's frame: the trace's code, or the posing's.
    int TraceWithSceneLights(const std::function<int(const RenderContext&)>& trace);
    // The view's rotoscope picture at the frame and where it lies: over the output frame in
    // the camera view, at the template's place in the others.
    RenderBackground ViewBackdrop(float frame);
    // Behind the view's lines: its rotoscope picture.
    void DrawViewBackdrop();
    bool ArrangeDirectionViews(const int* views, int count);

    bool buttonDown_ = false;
    bool quickLocked_ = false;  // quick lock is drawing the view
    bool picking_ = false;  // the Material window's picker was pressed in this view
    bool pointDrag_ = false;
    bool pointMoved_ = false;
    float dragDepth_ = 0, lastDragX_ = 0, lastDragY_ = 0;
    BiasDrag biasDrag_;
    // The output picture's frame in the camera view.
    KeptCameraFrame cameraFrame_;

    // The path for a new object (see ChoosePathForObject); null when none.
    Path* PathForNewObject();
    // The figure Add Character To Path reads into the scene; null when none.
    // The figure chosen for Add Character, added to the scene; `made` tells a new, empty
    // figure from one read from its file.
    FigureNode* ChooseCharacter(bool* made);
    void DrawPaths();
    int DrawFigures();
    void PlotLines(const OverlayLines& lines);
    void PlotIcon(const Vec3& world, const PixelShape& shape);

    std::uint32_t windowFlags_ = 0;
};

// Closes the document windows and opens a Direction window on the choreography at
// `path` ("" for a new one): 0 done (or the user kept the old one), 106 the window could
// not be made, 107 no memory, 109 the file could not be loaded (its message shown, and
// the old choreography and its windows left as they were).
int OpenDirectionWindow(const std::string& path);
// New Window: another Direction window on the choreography (maximized when the active
// window is): 0, 106 the window could not be made, 107 no memory.
int OpenDirectionView();
// Every Direction window is drawn again at its next paint: they show one scene.
void InvalidateDirectionViews();
// The first open Direction window, or null.
DirectionWindow* FindDirectionWindow();
// Another Direction window on the open choreography, where a snapshot record put it; null
// when it could not be made.
ViewWindow* RestoreDirectionWindow(const SnapshotRecord& record);
// Lets snapshots bring Direction windows back.
void InstallDirectionSnapshots();
// A key of section DIRECTION of KX3D.ini (the default text when it is missing).
std::string DirectionProfileValue(const char* key, const char* defaultValue);
// "DlgPathOccupied": 1 assign anyway, 2 a new path, 0 cancelled.
int AskPathOccupied();
// The Direction windows' states as a choreography file keeps them (a count, then each
// window's kind line and twelve lines); false when the stream failed.
bool WriteDirectionWindowStates(std::FILE* file);
// A saved Direction window state as a snapshot record; false when its lines do not read.
bool DirectionStateRecord(const WindowStateText& state, SnapshotRecord* record);
// Lets snapshots bring Direction windows back and gives the frame the Direction window's
// services (settings at start-up, the window opened at start, the choreography commands
// while none is open).
void InstallDirectionWindow();
