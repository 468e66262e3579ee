// ViewWindow: a document window with a 3D view: the drawing rectangle inside the ruler
// strips, guide markers dropped from the rulers, the rubber band, and the view-level
// operations that the frame, the panels, the renderer and the dialogs call on whichever
// view is active. Base behaviour is neutral; each kind overrides what it has.
#pragma once

#include <cstdio>
#include <string>

#include "foundation/views/document_window.h"
#include "foundation/views/guide_markers.h"
#include "foundation/views/pick_grid.h"
#include "foundation/views/view_template.h"
#include "foundation/views/snapshots.h"

// Width of the ruler strips along the top and left edges.
constexpr int kRulerStrip = 5;

class ViewWindow : public DocumentWindow {
public:
    ViewWindow();

    // Palette, then Redraw(0) unless the renderer owns the view (tool modes 19 and 20).
    void OnPaint() override;
    // Drawing rectangle inside the ruler strips, then the graphics-assist viewport.
    void OnSize() override;
    // Closes the MDI child when CanClose allows it.
    void OnClose() override;
    // Ctrl+1 ... Ctrl+9 recall the window-layout snapshots; other keys as every window.
    void OnKeyDown(int virtualKey) override;
    // Also takes the other view's size.
    void CopyViewFrom(DocumentWindow* other) override;

    // --- View operations (neutral base behaviour) ---
    // The template record of the current view, or null when the view has none.
    virtual Rotoscope* GetRotoscope();
    // Loads the current view's template picture (its first frame); 0 when it cannot be read.
    virtual int LoadTemplate();
    // Drops the current view's template.
    virtual void ClearTemplate();
    // Roll, tilt and swivel of the view, in degrees.
    virtual Vec3 GetViewAngles();
    // The marker list of a view number, or null when it has none.
    virtual GuideMarker** GetMarkerList(int view);
    // Reads the "DlgViewSettings" fields into the view at OK; anglesChanged: the user typed
    // new angles.
    virtual void ApplyViewSettings(HWND dialog, int anglesChanged);
    virtual int PreferencesDialog(DlgMessage* message);
    virtual void FillTopBar();
    virtual void FillToolsPanel();
    virtual void FillInfoPanel();
    virtual void FillAttributesPanel();
    virtual void RefreshPreview();
    // The cell grid over the view rectangle: made before a drawing that writes cells,
    // freed with the window's data.
    virtual void AllocCellGrid();
    virtual void FreeCellGrid();
    // What a drawing writes per pixel: its depth and the identifier of the object drawn
    // there, the nearest (greatest depth) kept; 1 when stored.
    int WriteCell(int x, int y, float depth, int id) override;
    // The depth written at a pixel (-100000000 where nothing was, 100000000 outside).
    float GetViewDepth(int x, int y) const { return cells_.DepthAt(x, y); }
    const PickGrid& Cells() const { return cells_; }
    // Kept in its place among the operations; nothing calls it.
    virtual int ReservedOperation();
    virtual void EnterRenderMode();
    virtual float GetRenderStartFrame();
    virtual float GetRenderEndFrame();
    virtual int BuildRenderScene();
    // The ambient light the graphics-assist plug-in is given at the start of a shaded frame:
    // the scene's at the window's frame; 0 for views lit by the default light.
    virtual float SceneAmbient();
    virtual void CreatePanels();
    virtual void RefreshPanels();
    virtual void DestroyPanels();
    virtual void WriteWindowState(std::FILE* file);
    // Fills a snapshot record: the base keeps the placement, view number, pan, scale,
    // perspective, aspect, eye distance and current frame; each kind adds its own.
    virtual void SaveWindowState(SnapshotRecord* record);
    // Mean view depth of what the view shows (0 when nothing).
    virtual float GetSceneDepth();
    virtual void* GetAction();
    // The global Bird's-Eye perspective, applied to this window when it shows view 6: on,
    // the eye distance (-600 the first time) becomes the viewing distance and the scene is
    // set that far in front of the eye; off, the view is parallel again. The window redraws
    // when asked.
    virtual void ApplyBirdsEyePerspective(bool on);
    virtual void RestoreUndoState();
    virtual int SaveUndoState(int kind);
    virtual void PeakSelection();
    virtual void SmoothSelection();
    // Redraws the part of the view inside the rubber band (view rectangle set to it).
    virtual void RedrawRegion();
    // Caption of the status meter (the app installs the meter; see SetViewStatusHook).
    virtual void ShowStatusText(const std::string& text);

    // Redraw(0) here (or nothing when skip is given), Redraw(1) on every other view, then
    // this window's own view transform current again.
    void RedrawAllViews(Window* skip);
    // View rectangle := client rectangle; 1.
    int ComputeViewRect();
    // View rectangle := client rectangle less the ruler strips while markers show.
    void ResetViewRect();
    // The bird's-eye view's eye distance (0 until first needed) and the depth offset that
    // puts the scene in front of the eye.
    float EyeDistance() const { return eyeDistance_; }
    float EyeDepth() const { return eyeDepth_; }

    // --- Guide markers of the current view ---
    GuideMarker* AddMarker(bool horizontal);
    void RemoveMarker(GuideMarker* marker);
    // Removes every marker of views 0-7.
    void ClearAllMarkers();
    // XOR line across the view: a second call erases it (mode 1 draw, 2 erase).
    void DrawMarker(const GuideMarker* marker, int mode);
    void DrawAllMarkers();
    void DrawViewRulers();
    // Mouse down in a ruler strip: Shift or the right button removes the marker under the
    // mouse; else picks it (or makes a new one) and starts dragging it.
    void BeginMarkerDrag();
    void TrackMarkerDrag();
    void EndMarkerDrag();
    void ShowMarkerPosition();
    // In the camera view: a marker's place as a pixel of the output picture (of `*size`
    // pixels across or down). False for a window that keeps no camera frame (base).
    virtual bool MarkerOutputPixel(const GuideMarker& marker, int* pixel, int* size);
    // Window form of the marker block for views 0-7.
    void WriteViewMarkers(std::FILE* file);
    int ReadViewMarkers(std::FILE* file);

    // --- Rubber band (region tools) ---
    void BeginRubberBand();
    void TrackRubberBand();
    void EndRubberBand();

    // --- The render run's view (staging/win32/render_frames.h) ---
    // A render run draws its pictures through the window it was asked from. While it does,
    // the window's view is the picture's (`picture`: its rectangle from (0, 0), centre, pan,
    // zoom, perspective), its drawing goes to `dc` (an off-screen bitmap of the picture's
    // size, or the render window), the plug-in serves it only through `context` (the run's
    // own, made for `dc`; none: the program draws everything), and neither ruler strips,
    // guide markers nor a camera frame are drawn; a repaint meanwhile draws nothing.
    // EndRenderView puts the window's own view, transform, device context, plug-in context
    // and pen back (the pens and brushes drawn with meanwhile are let go from `dc`); the
    // run's context stays the run's to delete.
    void BeginRenderView(const ViewGeometry& picture, HDC dc, GaContext context = nullptr);
    void EndRenderView();
    // The view transform and perspective of the window's current frame, as its drawing
    // computes them (in the camera view the camera at the frame), on the view as it is: the
    // render run calls it on each frame before it draws through the window. Base: the view
    // as it stands.
    virtual void ComputeRenderView();

    // The band a Selection render renders (the render rectangle): the last band drawn with
    // the Render tool while it lies in the view, else the whole view.
    ViewGeometry RenderSelection() const;
    void SetRenderSelection(int left, int top, int right, int bottom);

    // Tests and tools place the mouse.
    void SetMousePosition(int x, int y) {
        mouseX_ = static_cast<short>(x);
        mouseY_ = static_cast<short>(y);
    }

    // --- Painting ---
    // True while the window's paint (WM_PAINT: uncovered, invalidated) draws its view, as
    // against an edit, a command or a tool that draws it.
    bool Painting() const { return painting_ > 0; }
    // The view as it stood when the system refused memory to its shaded drawing (`set`), kept
    // by the shaded redraw (render/preview/win32/view_redraw.h) so that a paint of the same
    // view shows its lines instead of asking for the memory again.
    struct RefusedShading {
        bool set = false;
        ViewGeometry view;
        Transform transform;
        float frame = 0;
    };
    RefusedShading& ShadingRefused() { return refusedShading_; }

protected:
    PickGrid cells_;
    float eyeDistance_ = 0;
    float eyeDepth_ = 0;

private:
    GuideMarker** CurrentMarkerList() { return GetMarkerList(view_.viewNumber); }
    void DrawBandOutline();

    short bandAnchorX_ = 0, bandAnchorY_ = 0, bandX_ = 0, bandY_ = 0;
    int bandSavedRop_ = R2_COPYPEN;
    // What BeginRenderView put aside.
    struct SavedView {
        ViewGeometry view;
        Transform transform;
        HDC dc = nullptr;
        COLORREF pen = 0;
        GaContext context = nullptr;
    };
    SavedView saved_;
    int painting_ = 0;
    RefusedShading refusedShading_;
    // The Render tool's last band, in window pixels (none when right < left).
    int selectionLeft_ = 0, selectionTop_ = 0, selectionRight_ = -1, selectionBottom_ = -1;
};

// The marker being dragged (null when none).
GuideMarker* GetActiveMarker();
void SetActiveMarker(GuideMarker* marker);

// The list of a view number in a document's block: views 0-5 from the block, the camera
// view from the program-wide list, none for the others.
GuideMarker** DocumentMarkerList(MarkerBlock* block, int view);

// Where status texts go (the StatusBar's meter); null drops them.
using ViewStatusHook = void (*)(const std::string& text);
void SetViewStatusHook(ViewStatusHook hook);

// Every view window's drawing rectangle again, after the markers were switched on or off.
void RecomputeAllViewRects();

// The active document window's current frame; 1.0 when no document window is active.
float GetCurrentFrame();

// True while some view window's paint draws its view (ViewWindow::Painting).
bool IsViewPaintUnderWay();

// The window the renderer is drawing into (tool mode 19 leaves it without strips).
void SetRenderTargetWindow(Window* window);
Window* GetRenderTargetWindow();
