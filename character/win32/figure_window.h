// FigureWindow: the base of the windows that show a whole figure (the Character window and
// the Skeletal window). It keeps what they share: the figure and its current segment (shared
// by every window on the figure through the figure's view guides), the view reset and fit to
// the figure, switching the view point, the figure drawn segment by segment with the current
// segment in red, its subtree in magenta, pivot crosses and the current segment's axes, the
// hit test that picks a segment under the mouse, the placement tools of the segments
// (Translate, Rotate, Scale, COG and the limits), and the redraw of every view of the figure.
// The view tools (Zoom, Move, Turn) are the editing windows' own (EditWindow).
#pragma once

#include <functional>
#include <vector>

#include "character/character_view_state.h"
#include "character/figure.h"
#include "character/figure_tools.h"
#include "foundation/views/edit_window.h"

// Tool modes of the figure windows.
enum : int {
    kFigureToolEdit = 11,
    kFigureToolTranslate = 12,
    kFigureToolMove = 14,
    kFigureToolPaste = 17,
    kFigureToolCog = 18,
    kFigureToolPreviewArea = 19,
    kFigureToolPreview = 20,
    kFigureToolRotate = 21,
    kFigureToolScale = 22,
    kFigureToolTurn = 25,
    kFigureToolZoom = 26,
    kFigureToolMinLatitude = 27,
    kFigureToolMaxLatitude = 28,
    kFigureToolMinLongitude = 29,
    kFigureToolMaxLongitude = 30,
};

// Drawing modes of the figure walk: 1 highlights the current segment, 2 erases.
enum : int { kFigurePlain = 0, kFigureHighlight = 1, kFigureErase = 2 };

class FigureWindow;
class DocumentWindow;
// A segment of a figure drawn in a view in its draw mode, placed by `placement`: a primitive
// segment ("sphere.prm", "cone.prm") drawn as vectors or curves shows the surface the ray
// tracer traces for it, as wire lines; every other segment (and a primitive drawn as its
// box) as DrawSegmentModel draws it. Its codes (0, or 110 when the user stopped it).
int AddPrimitiveAndDraw(DocumentWindow* window, Segment* segment, const Transform& placement);
// Where a shaded drawing of the figure's segments takes over (the preview installs it): true
// when it drew the segment, so the lines are left out. Without a hook segments are lines.
using FigureSegmentDrawHook = std::function<bool(FigureWindow* window, Segment* segment, const Transform& placement)>;
void SetFigureSegmentDrawHook(FigureSegmentDrawHook hook);

class FigureWindow : public EditWindow {
public:
    FigureWindow();

    Figure* GetFigure() const { return figure_; }
    // The current segment, shared by every window on the figure (null for none).
    Segment* CurrentSegment() const;
    void SetCurrentSegment(Segment* segment);
    // The current segment picked, shown and its fields filled in every window on the figure.
    void SelectSegment(Segment* segment);

    // --- View ---
    // Every view point's zoom and pan back to 1 and 0, the default turn, the front view.
    void ResetViewCamera();
    // Pan and zoom so that every segment's pivot lies in the view with a margin; nothing
    // without segments (one pivot, or pivots in a line, only centre the view). In a camera
    // view the output picture's frame is fitted instead (FitCameraFrame).
    void ZoomFigureToFit();
    // Switches the view point (0-6, and the camera view 7 in a kind that has it) with each
    // view's own pan and zoom.
    void SetFigureViewPoint(int view);
    // A choice in the window's view list (on `topBar`) or segment list (on `infoPanel`): the
    // view point or the segment it names, the keys back to the frame. False for any other
    // control (a list's other notices are taken and ignored).
    bool ChooseFromLists(int id, int code, int viewList, HWND topBar, int segmentList, HWND infoPanel);
    // The view rotation again, and the figure posed as the window shows it.
    void RefreshFigureView();
    // Redraw(0) here and in every window of the kind on the same figure.
    void RepaintFigureViews();

    // --- Shaded views (figure_preview.cpp) ---
    // The posed figure's shown segments drawn into the active preview session, or handed to
    // the ray tracer gathering a photo preview. 1, or 0 when the drawing stopped.
    int BuildRenderScene() override;
    // With quick lock on, the view drawn by the fast preview instead of lines: true when drawn.
    bool DrawQuickLocked();
    // The view (or the part of it a band chose) drawn as the Preview tool's quick render,
    // or the Material window's preview run in it when one is armed.
    void DrawQuickRender() override;
    // The quick render's picture itself.
    void DrawQuickRenderPicture();
    // In the Preview tool the band's part of the view is previewed, else drawn again.
    void RedrawRegion() override;
    // The Preview button (Q): right, the preview settings; with Ctrl, quick lock turned over
    // and every view of the figure drawn again; else the Preview tool.
    void PreviewButton(int buttonId, bool right, bool ctrl);

    // --- Window operations ---
    int Redraw(int mode) override;
    // The active window shows its panels in the frame; BecameActive runs first.
    void OnMdiActivate(bool activated, Window* activatedObject, Window* deactivatedObject) override;
    // True for a window of the same kind on the same figure.
    int IsSameDocument(DocumentWindow* other) override;
    // The figure is posed again before it is next drawn.
    void MarkDirty() override;
    // 1: the figure must be written (and posed again); 0: it is written.
    void SetModified(int flag) override;
    // The mean view depth of the pivots inside the view (0 when none).
    float GetSceneDepth() override;
    // Views 0-5: the figure's templates and markers; the camera view: the program-wide ones.
    Rotoscope* GetRotoscope() override;
    GuideMarker** GetMarkerList(int view) override;
    void ApplyViewSettings(HWND dialog, int anglesChanged) override;

    // The figure the window shows; markers and templates live in its view guides.
    bool HasDocument() const override { return figure_ != nullptr; }
    // Views 0-6 through SetFigureViewPoint (twin and quad views).
    void SetViewPoint(int view) override { SetFigureViewPoint(view); }

    // --- Picking ---
    // The visible segment whose pivot lies nearest the window pixel (within the view), or
    // null; *parent gets its parent.
    Segment* HitTestSegments(int x, int y, Segment** parent);
    // The window pixel of a figure point; false behind the eye.
    bool ProjectFigurePoint(const Vec3& point, int* x, int* y) const;
    // The material picker's click at a window pixel: the patch nearest the viewer under it,
    // of any visible segment, and its segment go to the Material window; with no patch there
    // the segment whose pivot lies nearest. False when no segment is shown.
    bool PickMaterialAt(int x, int y);

    // The view and placement the window would be written with into a choreography file
    // (the figure's place in the scene, its window placement, view, zoom, pan and angles),
    // and back; the window's caption is the kind's to refresh.
    CharacterViewState FigureViewState() const;
    void ApplyFigureViewState(const CharacterViewState& state);
    // A snapshot of the window: its place, the figure's place in the scene and its file, the
    // zoom of every view point and the view angles.
    void SaveWindowState(SnapshotRecord* record) override;

protected:
    // The keys every figure window reads alike: [ and ] step through the figure's segments,
    // 1 to 9 (without Ctrl) push the window's nine axis buttons, the keypad turns the view.
    // True when the key was one of them.
    bool SharedFigureKey(int key, bool ctrl, const int (&axisButtons)[9]);
    // Esc ends help mode or goes back to the Edit tool; Space redraws every view with Shift,
    // this one with Ctrl, else the windows of the kind. True when the key was one of them.
    bool EscapeOrSpaceKey(int key, bool ctrl, bool shift);
    // What Space alone redraws: the figure's windows of the kind.
    virtual void RedrawOwnWindows() { RedrawAll(0); }
    // A tool chosen from its button; the kinds also bring their panels up to date.
    virtual void SelectTool(int buttonId, int mode, const char* cursor, bool segmentTool) {
        SelectFigureTool(buttonId, mode, cursor, segmentTool);
    }
    // The Zoom button: right, the figure fitted to the view and the Edit tool back; else the
    // Zoom tool.
    void ZoomButton(int buttonId);
    // The Translate, Scale or Rotate button (by the tool mode it stands for): the tool, when a
    // segment is current and an axis of the tool is switched on.
    void PlacementToolButton(int buttonId, int mode);
    // A tool chosen: its button pressed in the Tools panel and the TopBar, its cursor on the
    // windows of the kind (a segment tool) or on every window, its mode made the tool mode.
    void SelectFigureTool(int buttonId, int mode, const char* cursor, bool segmentTool);
    // Translate, Scale and Rotate need a current segment and an axis of theirs; else the
    // message says which is missing and the window goes back to its Edit tool (false).
    bool SegmentToolAllowed(std::uint32_t axes);
    // A key that stands for a push button: the button goes down, its command runs, and it
    // comes up again unless it chose a tool (editButton, the Edit tool's, stays as it is).
    void PressPanelButton(int id, int editButton);
    // The draw-mode buttons: style 0 the visibility button (with Ctrl every segment's
    // visibility turned over, else the current segment's or, right, its branch's), else that
    // style for the current segment or (right) its branch; the change is marked and shown.
    void DrawModeCommand(int style, bool right, bool ctrl);

    // The window's MDI child of the kind, made the active one, drawing in yellow. False when it
    // could not be made: the registry has then deleted this object, which must not be touched.
    bool CreateFigureChild(int kind, const char* className, int x, int y, int width, int height, int show);
    // What a kind does when its window becomes the active one, before the panels switch.
    virtual void BecameActive() {}
    // The hint of the current tool mode (string 400 + mode) when it is one of `hinted`, else a
    // blank.
    static void ToolModeHint(std::string* hint, const int* hinted, std::size_t count);

    // Skeletal windows pose the figure animated at their frame; the base shows it at rest.
    virtual bool Animated() const { return false; }
    // The kinds that see the figure through the scene's camera (view 7; keypad 1 and the
    // view list's eighth line); the base has no camera view.
    virtual bool HasCameraView() const { return false; }
    // What lies under the figure: the base draws the ground's two axes.
    virtual void DrawGround() { DrawGroundAxes(); }
    // A view that fits something other than the figure (the camera view fits the output
    // picture's frame) fits it here: true when it did (base: none).
    virtual bool FitCameraFrame() { return false; }
    virtual float PoseFrame() const { return 1.0f; }
    // The figure posed again (bounds and skin joints up to date) when it asks for it.
    void PoseIfNeeded(bool force);

    // --- The placement tools: one drag each, on the current segment ---
    // Starts the tool of the current mode; false when the mode has none (or no segment).
    bool SegmentToolDown();
    bool SegmentToolMove();
    bool SegmentToolUp();
    bool SegmentDragRunning() const { return segmentTool_ != 0; }
    bool DragRunning() const override { return SegmentDragRunning() || ViewToolRunning(); }
    // After a tool changed the current segment: the Info and Constraints fields follow.
    virtual void ShowSegmentValues() {}

    // --- Drawing ---
    // The ground's two axes through the origin, in grey.
    void DrawGroundAxes();
    // What of the tree is drawn: the segments' models, the pivot marks and the current
    // segment's axes, or both.
    enum : int { kTreeModels = 1, kTreeMarks = 2, kTreeAll = kTreeModels | kTreeMarks };
    // The tree from `first` in the mode; the current segment's subtree in magenta and its
    // model in red (mode 1), or all in black (mode 2).
    void DrawFigureTree(Segment* first, int mode, int parts = kTreeAll);
    // With the board driver drawing patches: the posed figure's patches, where the pose puts
    // them, go into the board's draw list in place of what it held.
    void ListPatchesForBoard();
    void DrawSegmentPivotMark(const Segment* segment, int mode);
    void DrawSegmentAxes(const Segment* segment, const Transform& parentFrame, int mode);
    // A line between two figure points, always drawn by the program (over a plug-in's picture).
    void DrawFigureLine(const Vec3& a, const Vec3& b);

    Figure* figure_ = nullptr;

private:
    void DrawSegmentBranch(Segment* first, const Transform& parentFrame, int mode, bool inSubtree, int parts);

    int segmentTool_ = 0;
    FigureDrag drag_;
    float translateDepth_ = 0;  // the dragged segment's view depth
};

// Pre-order over a posed tree (through attached roots), each segment with its parent.
template <typename Fn>
void ForEachPosedSegment(Segment* first, Segment* parent, Fn fn) {
    for (Segment* s = first; s; s = s->nextSibling) {
        fn(s, parent);
        ForEachPosedSegment(PosedChildren(s), s, fn);
    }
}

// The figure windows (Character, Skeletal) showing a figure, of the given kind (0: either).
std::vector<FigureWindow*> FigureWindowsOf(const Figure* figure, int kind = 0);

// The pivots of a posed tree (through attached roots) that a window shows strictly inside
// its view and in front of the eye: CountSegmentsInView adds one for each and its view
// depth to the sums, which ResetViewSegmentSum clears.
void ResetViewSegmentSum();
void CountSegmentsInView(FigureWindow* window, Segment* first);
int GetViewSegmentCount();
float GetViewSegmentDepthSum();
