// SplineEditWindow: the base of the windows that edit one segment's spline-patch model in a
// 3D view (the Sculpture window; the Muscle and Spine windows through their action-model
// base). It holds what those kinds do alike: the view points with their remembered pan and
// zoom, the depth of the visible model for the bird's eye perspective, zoom to fit, the
// model view drawing (grid, splines, point boxes), the shared view tools (Turn, Zoom, Move
// and the area selection band), and Peak and Smooth on the selection. The
// modelling options and the grid spacing are program-wide (section SCULPTURE).
#pragma once

#include <cstdint>

#include "foundation/views/edit_window.h"
#include "foundation/windows/window_registry.h"
#include "model/segment/edit_state.h"
#include "model/segment/segment.h"
#include "modelling/sculpt_view_state.h"

// Tool modes of the modelling windows' mouse.
enum : int {
    kToolTemporaryAdd = 1,
    kToolPermanentAdd = 2,
    kToolGroup = 6,
    kToolEdit = 11,
    kToolMove = 14,
    kToolPivot = 18,
    kToolTurn = kToolModeTurn,
    kToolZoom = 26,
    kToolGroupPolygon = 36
};

// Names of the edits in the Undo and Redo menu items (string ids).
enum : int {
    kMsgUndoAdd = 750,
    kMsgUndoMove = 772,
    kMsgUndoDelete = 773,
    kMsgUndoBreak = 774,
    kMsgUndoExtrude = 775,
    kMsgUndoInsert = 776,
    kMsgUndoJoin = 778,
    kMsgUndoPeak = 779,
    kMsgUndoSmooth = 780,
    kMsgUndoCut = 786
};

// A segment whose model was changed elsewhere (a figure window, a restored window state):
// its edit copy is rebuilt before it is next drawn (segment flag; edit-state flag).
constexpr std::uint16_t kSegmentPendingUpdate = 0x02;
constexpr std::uint32_t kEditStatePendingUpdate = 0x40;

class SplineEditWindow;
// Where the renderer takes over a spline-edit window's model for a shaded or rendered view:
// called by BuildRenderScene once the edit copy is up to date; 1 to go on drawing, 0 to
// stop. Without a hook there is nothing more to prepare.
using SplineRenderHook = int (*)(SplineEditWindow* window, Segment* segment);
void SetSplineRenderHook(SplineRenderHook hook);

class SplineEditWindow : public EditWindow {
public:
    SplineEditWindow();

    // The segment whose model the window shows (not owned).
    Segment* Document() const { return segment_; }

    // --- Window operations the kinds share ---
    // Draws the grid, the splines and the point boxes into the frame buffer, then copies it
    // to the window.
    int Redraw(int mode) override;
    // True for a window of the same kind on the same segment.
    int IsSameDocument(DocumentWindow* other) override;
    // Redraw(mode) here, Redraw(0) on every other window of the kind on the segment.
    void RedrawAll(int mode) override;
    void PeakSelection() override;
    void SmoothSelection() override;
    float GetSceneDepth() override;
    void ApplyBirdsEyePerspective(bool on) override;
    // Views 0-5: the segment's stored markers; the camera view: the program-wide list.
    GuideMarker** GetMarkerList(int view) override;
    // Views 0-5: the segment's templates; the camera view: the program-wide one.
    Rotoscope* GetRotoscope() override;
    // Forced, or while the segment carries a pending-update mark: the marks are cleared and
    // the edit copy rebuilt from the model. Then the view rotation is computed again. 1
    // when the edit copy was rebuilt.
    int UpdateModel(Window* window, int force) override;
    // Before a shaded or rendered view: the edit copy takes the model's point states, the
    // curves are brought up to date and the render hook prepares the scene (1 go on, 0 stop).
    // A flattened segment goes to the hook unrolled, as the view shows it.
    int BuildRenderScene() override;
    // Where the render hook places the segment's working splines in the scene: nowhere but
    // where they are, except while a flattened segment is shaded (its unrolled points are in
    // the view's frame, and the view's turn is taken back off them).
    Transform ShadingPlacement() const;

    // --- View ---
    // Switches the view point (0-6), keeping each view's own pan and zoom, and redraws.
    void SetViewPoint(int view) override;
    // Mean view depth of the visible points inside the view (0 when none).
    float GetModelViewDepth() const;
    // The view fields of a saved state (view point, pan, zoom, turn angles, the zoom of
    // every view; no figure, segment or placement), and the window taking them back (the
    // other views' pans start afresh).
    SculptViewState SplineViewState() const;
    void ApplySplineViewState(const SculptViewState& state);
    // Fits the visible model into the view; a model without points keeps the view.
    void ZoomToFit();
    // ZoomToFit in every window of the kind on the same segment.
    void ZoomSameModelViews();
    // Model position under a window pixel, in the view plane at the view depth given
    // (0: through the origin); snapped to the grid while snapping is on.
    Vec3 PixelToModel(int x, int y, float depth = 0) const;
    // View-space depth of a point in this view.
    float ViewDepth(const ControlPoint* cp) const;

    // --- The views of one model, changed together ---
    // The current point's piece of its spline (toward the next point when the edit state's
    // direction flag is set, else from the previous point) shown, or taken away before the
    // current point moves or changes, in every view of the model.
    void DrawCurrentCpMarker();
    void EraseCurrentCpMarker();
    // The same in this view only (a repaint).
    void DrawCurrentCpMarkerHere();
    // While a drag runs: a dot at each place of the model, green where a point is selected,
    // else red.
    void PlotDragDots();
    // The selected points' boxes (green) in every view of the model, or here.
    void DrawSelectedCpsInViews();
    void DrawSelectedCpsHere();
    // The curves next to the selected points in every view, before and after they move.
    void UpdateSelectedCpsInViews();
    // The spline through the point in every view (a broken spline).
    void XorDrawSplineInSculptViews(ControlPoint* point);
    // The cross marker of a picked point in every view of the model; with `erase` it goes.
    void DrawCrossInViews(const Vec3& point, bool erase);
    // A model going away takes its cross marker along.
    static void ForgetCross(const Segment* segment);

    // At an attached point the user means one of the handles of the points attached there:
    // the In tangent or the reversed Out tangent, as the view shows them, nearest to the
    // mouse (x, y in window pixels) from the point. *model and *edit (the point in the model
    // splines and in the edit copy) become the chosen point; bit 0x01 of the edit state's
    // flags says the side (set: the Out tangent).
    void PickTangentHandle(int x, int y, ControlPoint** model, ControlPoint** edit);

protected:
    // Records the state an edit of `kind` changes, named by string `nameId` (base: the
    // window's SaveUndoState). 0 when the edit must not go ahead.
    virtual int RecordEdit(int kind, int nameId);
    // The model changed: marked modified and redrawn in every view of it.
    void ModelEdited();
    // Tool mode 11 with the arrow cursor on every window of the kind; the other tool buttons
    // (the Material window's picker among them) come up, the Edit button's stays.
    void BackToEditMode() override;
    // The id of the window's Edit tool (base: none).
    virtual int EditToolButton() const { return 0; }
    // Peaks (false) or smooths (true) every selected point, with undo; "Nothing Grouped"
    // when none is.
    void SetSelectionSmoothness(bool smooth);

    // --- The modelling windows' tools beside the shared view tools: one drag each ---
    // Starts the Zoom, Move, Turn, Pivot or area-selection drag of the current tool mode;
    // false when the mode has none of these tools.
    bool ViewToolDown();
    // True while such a drag runs (the move or release was the tool's).
    bool ViewToolMove();
    bool ViewToolUp();

    // True while a drag of the window's own runs (base: a view tool's, the pivot's, the band's).
    bool DragRunning() const override { return tool_ != kNoTool || ViewToolRunning(); }
    // The pivot's axes shown again in every view of the model.
    void DrawPivotInViews();
    bool HasDocument() const override { return segment_ != nullptr; }
    // Markers are kept with the segment.
    void MarkersChanged() override;

    // --- Drawing ---
    // While quick lock is on the view is drawn shaded by the preview, whatever the tool:
    // true when it was.
    bool DrawQuickLocked();
    // The Preview tool's quick render of the view (or of its band's part): the shaded
    // preview, or the ray tracer when the preview settings say Photo.
    void DrawQuickRender() override;
    // Brings the edit copy up to date before it is drawn shaded or rendered (base: the
    // copy takes the model's point states).
    virtual void PrepareEditCopy();
    // While graphics assist serves the view, the bound plug-in draws it: its patches
    // (through GaDrawPatch, or the board patch list for the board plug-in), its spline
    // segments, lines and points, between GaBeginFrame and GaEndFrame. False when the
    // program draws the view itself.
    bool DrawThroughAssist();
    void PlotLine(int x0, int y0, int x1, int y1, COLORREF colour);
    // The piece of the spline from cp to its next point.
    void PlotPiece(ControlPoint* cp, COLORREF colour);
    // Pixel of a model point in this view; false behind the eye.
    bool ProjectModelPoint(const Vec3& model, int* x, int* y) const;
    // The curves (none touching a hidden point), the current point's piece and the boxes. 0
    // when the user stopped the drawing (Escape or a click), the view partly drawn.
    int DrawModelSplines();
    // While the segment is shown flattened: its splines unrolled around the view's vertical
    // axis, with dots and boxes on the places (green where selected); the working splines
    // are put back afterwards. 0 when the user stopped the drawing.
    bool ShowsFlattened() const;
    int DrawFlattenedSplines();
    // The pivot's axes while the pivot or the centre of gravity is being placed.
    void DrawPivotAxes();
    void DrawCrossHere();
    // Redraw(0) in every window of the kind on the model; this window's transform current.
    void RedrawSameModelViews();
    template <typename Fn>
    void ForEachSameModelView(Fn fn);
    void PlotBox(int x, int y, COLORREF colour);
    // Grey lines a grid spacing apart while the grid is shown, unless closer than 5 pixels.
    void DrawGrid();

    Segment* segment_ = nullptr;

    // While it lives, the working splines of a flattened segment hold their unrolled
    // positions, with curves, for a shaded or plug-in drawing; then they are put back.
    class FlattenedDrawing {
    public:
        explicit FlattenedDrawing(SplineEditWindow* window);
        ~FlattenedDrawing();
        FlattenedDrawing(const FlattenedDrawing&) = delete;
        FlattenedDrawing& operator=(const FlattenedDrawing&) = delete;

    private:
        SplineEditWindow* window_;
    };

private:
    Transform shadingPlacement_;
    enum : int { kNoTool, kPivotTool, kBandTool };
    void StartTool(int tool);
    void PivotToolDown();
    void PivotToolMove();
    void RubberBandToolDown();
    void RubberBandToolMove();
    void RubberBandToolUp();
    void DrawBand();

    // The drag of the pivot or the band (one at a time; the view tools keep their own).
    int tool_ = kNoTool;
    int toolStartX_ = 0, toolStartY_ = 0;
    float pivotDepth_ = 0;
    int bandX_ = 0, bandY_ = 0;
    // The current point's marker was taken away and is not drawn until shown again.
    bool markerHidden_ = false;
};

template <typename Fn>
void SplineEditWindow::ForEachSameModelView(Fn fn) {
    for (WindowNode* n = *WindowListHead(); n; n = n->next)
        if (n->window && n->window->Kind() == Kind() && IsSameDocument(static_cast<DocumentWindow*>(n->window)))
            fn(static_cast<SplineEditWindow*>(n->window));
}
