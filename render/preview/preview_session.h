// One shaded drawing of a view: the preview's picture and renderer, the subdivision its
// patches get, and what becomes of the pieces (shaded into the picture, or drawn into a
// light's depth map while the shadow maps are built). While a window draws, its session is
// the active one, so the window's own frame drawing (posing its document, drawing each
// segment) reaches it without knowing how the picture is made.
#pragma once

#include <functional>

#include "foundation/math/transform.h"
#include "foundation/math/view_transform.h"
#include "render/light.h"
#include "render/preview/polygon_shading.h"
#include "render/preview/preview_canvas.h"
#include "render/preview/shaded_patches.h"
#include "render/render_errors.h"

// Pixels a drawing shades at least before its pieces are shared out among threads: under
// Wine a Fast frame of the stage scene at 400 x 300 was drawn no faster on eight threads; a
// figure of 2,000 patches at 640 x 480 (115,000 pixels a pass) 1.4 to 4.8 times as fast.
constexpr long long kPreviewPixelsThatPay = 100000;

// The renderer's code for a drawing the system refused memory (its picture, the sums of its
// passes, the lists of its pieces, the threads that shade them): one of the render memory
// codes, told as "Low Memory".
constexpr int kPreviewNoMemory = kRenderRowMemory;

class PreviewSession {
public:
    PreviewSession();
    PreviewSession(const PreviewSession&) = delete;
    PreviewSession& operator=(const PreviewSession&) = delete;

    // The window's view: its geometry (the picture is its frame rectangle) and the transform
    // from the scene into it. False when the rectangle is empty, or when the system refuses
    // the picture's memory (RefusedMemory).
    bool SetView(const ViewGeometry& view, const Transform& sceneToView);
    // Subdivision of the patches (0, 2, 4, 6, or negative: until straight within 1 / tolerance).
    void SetDetail(std::int16_t detail, float tolerance);
    // Threads that shade each drawing's pieces (1: as they come, on the calling thread).
    // With more, each pass's pieces are kept as the scene drawing gives them and then shaded
    // by bands of rows on the render threads; the picture is the same. Pieces of a pixel or
    // so cost more to keep than to shade, and a drawing of few pixels gains less than waking
    // the threads costs: after such a drawing the next ones are shaded as they come again,
    // until the pieces or the pixels grow.
    void SetThreads(int threads) { threads_ = threads > 1 ? threads : 1; }
    int Threads() const { return threads_; }
    // The pixels a drawing shades at least for the next to be shared out (kPreviewPixelsThatPay
    // unless set).
    void SetPixelsThatPay(long long pixels) { pixelsThatPay_ = pixels; }

    // Draws the picture: the shadow maps of `lights` first when `shadows` is on (the scene
    // drawn once from every Spot and Klieg light), then the scene once, four times
    // anti-aliased or nine times blurred (kPreviewAntiAlias...). `drawScene` draws every
    // segment of the scene through this session and answers 0 to stop. With
    // `lightsInScene` the lights are carried into the view, else they are in it already.
    // 1, or 0 when the scene drawing stopped or the system refused the drawing memory
    // (RefusedMemory). Memory refused anywhere in the drawing (a list growing in the scene
    // drawing too) ends it here, never as an exception through the window that draws; the
    // pools' OutOfMemory goes on to the recovery point armed for it.
    int Draw(const std::function<int()>& drawScene, Light* lights, bool lightsInScene, bool shadows,
             int antiAlias);
    // True when the last SetView or Draw failed because the system refused memory: the
    // picture is not to be shown (the window keeps what it showed), and what the drawing had
    // grown has been let go.
    bool RefusedMemory() const { return refused_; }
    // Lets go of what the session keeps between drawings (the picture and the recorded
    // pieces); the next SetView and Draw make them again.
    void Release();

    // --- What the scene drawing reads ---
    // The leaf of the pieces now: kLeafShade, or kLeafShadowMap while the maps are built.
    int Leaf() const { return leaf_; }
    // Scene to the view being drawn (the light's while its map is built).
    const Transform& ToView() const { return toView_; }
    // Where the pieces go now.
    const ShadedPatchTarget& Target() const { return leaf_ == kLeafShadowMap ? shadowTarget_ : target_; }
    // The frame offset of the pass being drawn (motion blur: up to 8/18 of a frame).
    float FrameOffset() const { return frameOffset_; }
    // While on, the scene drawing hands each segment's patches to the board driver's draw
    // list (keyed by their depth under ToView()) instead of shading them: the board draws
    // the list itself at the end of the frame.
    void SetListsForBoard(bool on) { forBoard_ = on; }
    bool ListsForBoard() const { return forBoard_; }

    PreviewCanvas& Canvas() { return canvas_; }
    PreviewRenderer& Renderer() { return renderer_; }

private:
    PreviewCanvas canvas_;
    PreviewRenderer renderer_;
    ShadedPatchTarget target_, shadowTarget_;
    ViewGeometry view_;
    Transform sceneToView_, toView_;
    int leaf_ = kLeafShade;
    float frameOffset_ = 0;
    bool forBoard_ = false;
    int threads_ = 1;
    bool threadsPay_ = true;  // the last drawing was large enough to share out
    long long pixelsThatPay_ = kPreviewPixelsThatPay;
    PreviewRecording recording_;
    bool refused_ = false;

    int DrawPasses(const std::function<int()>& drawScene, Light* lights, bool lightsInScene, bool shadows,
                   int antiAlias);
    // After memory was refused: the drawing's state put back and what it grew let go.
    void Refused();
};

// The session of the drawing under way (null when none), set by ActivePreview.
PreviewSession* ActivePreviewSession();

// Makes a session the active one for its lifetime, then puts back the one before.
class ActivePreview {
public:
    explicit ActivePreview(PreviewSession* session);
    ~ActivePreview();
    ActivePreview(const ActivePreview&) = delete;
    ActivePreview& operator=(const ActivePreview&) = delete;

private:
    PreviewSession* previous_;
};
