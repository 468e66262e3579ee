// EditWindow: the view window of an editing kind (Sculpture, Muscle and Spine through the
// spline-edit base; Character and Skeletal through the figure base). It keeps what those
// views share: the nine view points with each one's remembered pan and zoom, the bird's eye
// angles and the view rotation built from them, the view settings read from
// "DlgViewSettings", the fit of a view-space box into the view, the turn about the point the
// view looks at, the view list of the TopBar, the three operations every editing kind fills
// for its panels, the view tools (Zoom, Move, Turn, each one drag), the template picture
// behind the view, the guide markers dragged out of the ruler strips, and the twin and quad
// arrangements of the windows on one document.
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/math/transform.h"
#include "foundation/math/view_limits.h"
#include "foundation/math/vec3.h"
#include "foundation/views/view_window.h"

// View points: 0 Front, 1 Back, 2 Left, 3 Right, 4 Top, 5 Bottom, 6 Bird's Eye, 7 Camera,
// 8 Light (their names are strings 308-316).
constexpr int kBirdsEyeView = 6;
constexpr int kViewPointCount = 9;
// The view tools' modes. While the Turn tool is the mode a change of view point keeps pan and
// zoom.
constexpr int kToolModeMove = 14;
constexpr int kToolModeTurn = 25;
// The Preview tool: a quick render of the view, or of a band's part of it.
constexpr int kToolModeQuickRender = 20;
constexpr int kToolModeZoom = 26;
// String ids of the messages every editing kind shows.
enum : int {
    kMsgNothingToPaste = 257,
    kMsgNoAxisEnabled = 259,
    kMsgNoTwinView = 521,  // "Unable To Open TwinView."
    kMsgNoQuadView = 522,  // "Unable To Open QuadView."
    kMsgTutorialFile = 548
};
// The margin a fitted view leaves around what it shows (1 / 1.1).
constexpr float kFitMargin = 0.9090909090909091f;

// The view rotation of a view point: the fixed views look along the model's axes, the bird's
// eye view from `turn` (degrees, as MakeTransformXZY takes them).
Vec3 FixedViewAngles(int view, const Vec3& turn);

// Whether the bird's eye view is seen in perspective (the program's global setting; the
// program installs where it is read).
using BirdsEyePerspectiveQuery = bool (*)();
void SetBirdsEyePerspectiveQuery(BirdsEyePerspectiveQuery query);
bool BirdsEyePerspectiveOn();

// Window > Close All of every window kind: every view window closes (each asking about its
// changes) but one Direction window (the one asking, when it is one), which is then shown
// maximized.
void CloseAllButDirectionWindow(Window* asking = nullptr);

class EditWindow : public ViewWindow {
public:
    EditWindow();

    // --- What each editing kind fills ---
    // Shows a position (x, y, z) in the kind's position fields; null shows zeros.
    virtual void ShowSelection(const float* position);
    // The view list of the TopBar shows view `view` (base: selects it in ViewComboId()).
    virtual void SetView(int view);
    // Refreshes the panel fields that describe the current selection.
    virtual void RefreshSelectionInfo();

    // Reads "DlgViewSettings" (roll 101, tilt 102, swivel 103, zoom in percent 104, pan x 105
    // and y 106) into the view: angles clamped to -180..180, zoom and pan kept within the
    // view's range (view_limits.h); a field left as the dialog showed it keeps the view's own
    // value. With `anglesChanged` the window turns to the bird's eye view at those angles.
    void ApplyViewSettings(HWND dialog, int anglesChanged) override;
    // Roll, tilt and swivel of the current view point, as "DlgViewSettings" shows them.
    Vec3 GetViewAngles() override;

    // Switches the view number: the current pan (whole units) and zoom are kept for the old
    // view and the new view's own come back, unless the Turn tool is active (then the pan
    // and zoom go along into the new view).
    void SetCurrentView(int view);
    // The angles of a view point (degrees, X, Z, Y order): base FixedViewAngles.
    virtual Vec3 ViewPointAngles(int view) const { return FixedViewAngles(view, turnAngles_); }
    // The view rotation (and its transpose) for the current view number and turn angles; in
    // the bird's eye view with perspective on, the eye depth puts the scene before the eye.
    void ComputeViewOrientation();
    // Pan and zoom so that the view-space box lies in the middle of the view with a margin:
    // the box's wider side, measured against the view's own proportions, fills the view. In
    // perspective the box is measured at its near and far depths. A box without extent
    // only centres the view (the zoom stays); an empty box (min above max) changes nothing.
    void FitViewToBox(const Vec3& min, const Vec3& max);
    // Turns the view to `angles` about the view-space point (-pan x, -pan y, *depth), which
    // stays where it is on the screen; *depth becomes that point's new depth.
    void TurnViewAbout(const Vec3& angles, float* depth);

    // Zooms so that the window rectangle between the two corners fills the view, its middle
    // on the view's centre; false (the view unchanged) for an area without width or height.
    bool ZoomToArea(int x0, int y0, int x1, int y1);

    // Twin and quad views: this window takes views[0] and new windows on its document (made
    // by `open` with a view point) the others; every other view window closes (a Direction
    // window that is the only one of its kind stays, minimized); the windows are tiled. False
    // when one of the new windows could not be made (as many as could be are kept).
    bool ArrangeLayout(const int* views, int count, const std::function<EditWindow*(int view)>& open);
    // Marks the window as one of a layout being made (kept when the others close).
    void SetLayoutMark(bool on);

    const Vec3& TurnAngles() const { return turnAngles_; }
    void SetTurnAngles(const Vec3& angles) { turnAngles_ = angles; }
    const Vec3& SavedTurnAngles() const { return savedTurnAngles_; }
    const Transform& InverseView() const { return inverseView_; }
    // The remembered zoom of a view point (0-8).
    float ViewScaleOf(int view) const { return viewScales_[view]; }
    float ViewOffsetXOf(int view) const { return viewOffsetsX_[view]; }
    float ViewOffsetYOf(int view) const { return viewOffsetsY_[view]; }
    // Set for every view point but the bird's eye; cleared when the user turns the view.
    bool FixedView() const { return fixedView_; }
    // 1 after the program drew a shaded picture into the view; every view change clears it.
    std::uint32_t PictureMark() const { return pictureMark_; }
    void SetPictureMark(std::uint32_t mark) { pictureMark_ = mark; }

    // --- The window's place in saved states ---
    // Puts back the ten numbers of a saved placement (see SavedPlacement). A minimized or
    // maximized position saved as "none" (-1, -1) keeps the system's; where the system
    // reports a value of its own for such a position, the state is written with the saved
    // value again while the system's stands.
    void PutBackPlacement(const std::int32_t* placement);
    // The ten numbers of the window's placement as a state writes them (flags, show
    // command, minimized and maximized positions, normal rectangle); false without a window.
    bool SavedPlacement(std::int32_t* placement) const;

protected:
    // The TopBar's view list control (0: the kind has none).
    virtual int ViewComboId() const { return 0; }
    // Switches the window to a view point and redraws it (ArrangeLayout).
    virtual void SetViewPoint(int view);
    // The window shows a document (markers and templates have somewhere to live).
    virtual bool HasDocument() const { return true; }
    // A guide marker was added, moved or removed: its document has changed.
    virtual void MarkersChanged() {}
    // After a zoom the kind's edit tool comes back (base: nothing).
    virtual void BackToEditMode() {}

    // --- The view tools: one drag each, from button down to button up ---
    // Starts the Zoom, Move or Turn drag of the current tool mode; false when the mode is no
    // view tool.
    bool ViewToolDown();
    // True while a view tool's drag runs (the move or release was the tool's).
    bool ViewToolMove();
    bool ViewToolUp();
    bool ViewToolRunning() const { return viewTool_ != kNoViewTool; }
    // True while a drag of the window's own runs (base: a view tool's).
    virtual bool DragRunning() const { return ViewToolRunning(); }
    // The current view's template when it has a picture (the Ctrl tools work on it), or null.
    Rotoscope* ShownTemplate();

    // --- The Preview tool's mouse (tool mode 20) ---
    // A left click previews the whole view (DrawQuickRender), a right (or Shift) drag the
    // part inside its band. False when the tool mode is not the Preview tool's.
    bool PreviewToolDown();
    bool PreviewToolMove();
    bool PreviewToolUp();
    // The view (or the band's part of it) drawn as the Preview tool's quick render: the
    // kinds that draw shaded views give it; the base draws nothing.
    virtual void DrawQuickRender() {}

    // --- The Render tool's mouse (tool mode 19) ---
    // A left click renders the whole view (DrawRenderedView), a right (or Shift) drag the
    // part inside its band (RedrawRegion with the view set to the band). False when the tool
    // mode is not the Render tool's.
    bool RenderToolDown();
    bool RenderToolMove();
    bool RenderToolUp();
    // The view (or the band's part of it) rendered as the render settings ask: the kinds
    // that render give it; the base draws nothing.
    virtual void DrawRenderedView() {}

    // --- Guide markers dragged out of the ruler strips ---
    // A button press in a ruler strip starts, or removes, a guide marker: true when it did.
    bool RulerMouseDown();
    // While a marker is dragged: true when the move or the release was the marker's.
    bool RulerMouseMove();
    bool RulerMouseUp();

    // --- Drawing ---
    // The current view's template picture, behind the document, into the frame buffer.
    void DrawTemplate();
    // The ruler strips and the guide markers, drawn over the view after each repaint.
    void DrawViewOverlays();

    Vec3 turnAngles_;
    Vec3 savedTurnAngles_;
    Transform inverseView_;
    float viewScales_[kViewPointCount];
    float viewOffsetsX_[kViewPointCount] = {};
    float viewOffsetsY_[kViewPointCount] = {};
    bool fixedView_ = true;
    std::uint32_t pictureMark_ = 0;

private:
    bool previewBand_ = false;  // a Preview tool band is being dragged
    bool renderBand_ = false;   // a Render tool band is being dragged
    enum : int { kNoViewTool, kZoomViewTool, kMoveViewTool, kTurnViewTool };
    struct RestoredCorner {
        std::int32_t saved = 0, reported = 0;
    };
    RestoredCorner restoredCorners_[4];
    void StartViewTool(int tool);
    // The bird's eye perspective before a turn or zoom: the eye distance (600 units the
    // first time) and the scene's depth before it.
    void PreparePerspective();
    void TurnToolDown();
    void TurnToolMove();
    void TurnToolUp();
    void ZoomToolDown();
    void ZoomToolMove();
    void ZoomToolUp();
    // The XOR outline of the zoom area (drawing it twice erases it).
    void DrawArea();
    void MoveToolDown();
    void MoveToolMove();

    // The drag of the view tool that runs (one at a time).
    int viewTool_ = kNoViewTool;
    int toolStartX_ = 0, toolStartY_ = 0;
    int toolStartX2_ = 0;  // Turn: where the mouse began to work on the third angle
    int areaX_ = 0, areaY_ = 0;
    float startScale_ = 1, startPanX_ = 0, startPanY_ = 0;
    float startTemplateScale_ = 1;
    std::int32_t startTemplateX_ = 0, startTemplateY_ = 0;
    bool area_ = false;
    int savedRop_ = R2_COPYPEN;
    float zoomUnit_ = 0, startDistance_ = 0;
    // Turn: the angles at the start, and the depth of the point the view turns about.
    Vec3 startAngles_;
    float turnDepth_ = 0;
    bool markerDrag_ = false;
};
