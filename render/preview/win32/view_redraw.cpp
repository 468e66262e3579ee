#include "render/preview/win32/view_redraw.h"

#include <memory>

#include "choreography/choreography.h"
#include "choreography/render_settings.h"
#include "foundation/frame/program_settings.h"
#include "model/patch/board_patch_list.h"
#include "foundation/gassist/graphics_assist.h"
#include "foundation/util/messages.h"
#include "foundation/util/user_seam.h"
#include "foundation/views/edit_window.h"
#include "foundation/windows/input_state.h"
#include "imaging/abort_poll.h"
#include "modelling/board_drawing.h"
#include "render/preview/preview_session.h"
#include "render/preview/ray_preview.h"
#include "render/frame_driver.h"
#include "render/render_errors.h"
#include "render/shading.h"
#include "resources/resource_ids.h"

namespace {

constexpr int kCantUpdatePreview = 54;
constexpr COLORREF kSafeFramePen = 0xFF00FF;
constexpr int kTvSafe = 0x04, kTitleSafe = 0x02;

// The plug-in draws the preview's polygons when it serves the window with polygons.
class AssistPolygons : public PolygonAssist {
public:
    explicit AssistPolygons(GaContext context) : context_(context) {}
    void DrawPolygon(const Vec3 corners[4], const Vec3 normals[4]) override {
        const Vec3* const v[4] = {&corners[0], &corners[1], &corners[2], &corners[3]};
        const Vec3* const n[4] = {&normals[0], &normals[1], &normals[2], &normals[3]};
        GraphicsAssistDrawPolygon(context_, v, n);
    }
    void SetMaterial(const SurfaceAttrValues& surface) override { GraphicsAssistSetMaterial(context_, &surface); }
    void PushColour(const float bgr[3]) override { GraphicsAssistPushMaterial(context_, bgr); }
    void PopMaterial() override { GraphicsAssistPopMaterial(context_); }

private:
    GaContext context_;
};

// Quick-locked redraws under way (QuickLockedRedraw).
int g_quickLocked = 0;

// --- Memory refused to shaded drawings --------------------------------------------------------
// A shortage lasts from a shaded drawing the system refused memory until one is drawn again.
// The user hears of it once: a paint or a quick-locked redraw comes back with every uncovering
// and every step of a drag, a box's closing too, so it tells nothing itself and the box comes
// once the paint or the drag is over; a drawing the user asked for (a Preview or Render click,
// Render Frames) says it at once, as ever.

// The shortage has been told (or is about to be).
bool g_shortageTold = false;
// The box waiting for the paint or the drag to end, and what it says.
UINT_PTR g_tellTimer = 0;
int g_tellCode = 0;
constexpr UINT kTellTick = 20;  // ms between looks at whether the box may come

// The box of a refusal: the frame buffer's "Low Memory" (code 0) or the renderer's message.
void ShowRefusal(int code) {
    if (code == 0)
        MessageBoxRes(IDS_LOW_MEMORY, 7);
    else
        ShowRenderError(code);
}

void ForgetWaitingBox() {
    if (g_tellTimer) KillTimer(nullptr, g_tellTimer);
    g_tellTimer = 0;
}

void CALLBACK TellWhenFree(HWND, UINT, UINT_PTR, DWORD) {
    // Not inside a paint, a drag or a drawing that serves paints meanwhile: looked at again
    // at the next tick.
    if (IsViewPaintUnderWay() || IsTraceInputHeld() || GetCapture()) return;
    ForgetWaitingBox();
    ShowRefusal(g_tellCode);
}

bool SameView(const ViewGeometry& a, const ViewGeometry& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom &&
           a.viewNumber == b.viewNumber && a.panX == b.panX && a.panY == b.panY && a.scale == b.scale &&
           a.perspective == b.perspective && a.aspect == b.aspect;
}

bool SameTransform(const Transform& a, const Transform& b) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (a.m[r][c] != b.m[r][c]) return false;
    return a.t.x == b.t.x && a.t.y == b.t.y && a.t.z == b.t.z;
}

// A paint of a view whose shaded drawing was refused memory, the view, its turn and its frame
// unchanged since: it shows what the window has (the lines, drawn by the caller) instead of
// asking again. A change of view, a model change, a new shade request (none of them a paint)
// tries again.
bool PaintOfRefusedView(ViewWindow* window) {
    ViewWindow::RefusedShading& r = window->ShadingRefused();
    if (!window->Painting()) {
        r.set = false;
        return false;
    }
    return r.set && SameView(r.view, window->View()) && SameTransform(r.transform, window->OwnViewTransform()) &&
           r.frame == window->GetCurrentFrame();
}

// Memory the system refused the window's shaded drawing (`code`: 0 the frame buffer, else the
// renderer's code). `toldAlready`: the window's own shading said it.
void TellRefused(ViewWindow* window, int code, bool toldAlready = false) {
    ViewWindow::RefusedShading& r = window->ShadingRefused();
    r.set = true;
    r.view = window->View();
    r.transform = window->OwnViewTransform();
    r.frame = window->GetCurrentFrame();
    const bool quiet = g_quickLocked > 0 || window->Painting();
    if (!quiet || toldAlready) {
        // Asked for by the user: said now (unless said), and not again by a paint, one served
        // while the box is up too.
        ForgetWaitingBox();
        g_shortageTold = true;
        if (!toldAlready) ShowRefusal(code);
        return;
    }
    if (g_shortageTold) return;
    g_tellCode = code;
    if (!g_tellTimer) g_tellTimer = SetTimer(nullptr, 0, kTellTick, TellWhenFree);
    // Without a timer the next refusal tries again.
    g_shortageTold = g_tellTimer != 0;
}

// The window's shaded drawing was drawn: memory is there again. A box still waiting is not
// needed any more.
void ShadingDrawn(ViewWindow* window) {
    window->ShadingRefused().set = false;
    g_shortageTold = false;
    ForgetWaitingBox();
}

// One preview of a window at a time; kept between redraws so that its picture and
// depths are not made again for every frame of a turn.
PreviewSession& Session() {
    static PreviewSession session;
    return session;
}

}  // namespace

Light& DefaultViewLight() {
    static Light light;
    light.type = kLightSun;
    light.direction = GlobalLightDirection;
    light.direction.Normalize();
    light.colour = Vec3(QuickRenderLight.blue, QuickRenderLight.green, QuickRenderLight.red);
    return light;
}

ViewRenderMode CurrentViewRenderMode(int toolMode) {
    const Choreography& c = GetChoreography();
    return ViewRenderModeOf(toolMode, QuickRenderFlags, c.renderMode, c.renderFlags, c.antiAlias);
}

namespace {

// Copies the canvas into the window's frame buffer and shows it: 1, or 0 with its message.
int ShowCanvas(ViewWindow* window, const PreviewCanvas& canvas) {
    FrameBuffer& frame = window->Frame();
    const ViewGeometry& v = window->View();
    if (!frame.HasFrameBuffer() || frame.Left() != v.left || frame.Top() != v.top || frame.Right() != v.right ||
        frame.Bottom() != v.bottom) {
        frame.SetRect(v.left, v.top, v.right, v.bottom);
        if (!frame.AllocFrameBuffer()) {
            TellRefused(window, 0);
            return 0;
        }
    }
    std::uint8_t* bits = nullptr;
    frame.GetFrameBufferBits(&bits, nullptr, nullptr);
    canvas.CopyTo24(bits, frame.Stride(), true, nullptr);
    if (window->DeviceContext() && !frame.BlitFrameBuffer(window->DeviceContext())) {
        MessageBoxRes(kCantUpdatePreview, 0);
        return 0;
    }
    return 1;
}

// The photo preview: the window's scene ray traced through its view, lit by the scene's
// own lights when the window has them, else by the default light turned from the view
// into the scene.
int RayTraceView(ViewWindow* window, const ViewRenderMode& mode, const SceneLightsTrace& sceneLights) {
    RayPreviewScene scene;
    // Traced on the threads Render Frames uses.
    scene.SetThreads(RenderThreads(GetChoreography()));
    {
        ActivePreview none(nullptr);
        ActiveRayPreview active(&scene);
        if (!window->BuildRenderScene()) {
            // The window hands its scene over with a yes or no: memory that ran out for it is
            // told from the scene (a stop is not).
            if (IsRenderMemoryCode(scene.Failure()))
                TellRefused(window, scene.Failure());
            else
                ShowRenderError(scene.Failure());
            return 0;
        }
    }
    Light light;
    const Light& viewLight = DefaultViewLight();
    light.type = viewLight.type;
    light.colour = viewLight.colour;
    Transform back;
    TransposeTransform(window->OwnViewTransform(), &back);
    light.direction = viewLight.direction;
    TransformPoint(back, &light.direction);
    auto trace = [&](const RenderContext& shading) {
        return scene.Trace(window->View(), window->OwnViewTransform(), shading, mode.shadows, mode.reflections,
                           mode.rayAntiAlias, &Session().Canvas());
    };
    RenderContext viewShading;
    viewShading.lights = &light;
    int code;
    {
        // Ended on every way out: memory refused to the scene's lights or the trace goes on to
        // the window's command, and a busy spell left open would keep every later one's end
        // from showing the arrow.
        const BusyScope busy;
        code = sceneLights ? sceneLights(trace) : trace(viewShading);
    }
    if (IsRenderMemoryCode(code))
        TellRefused(window, code);
    else
        ShowRenderError(code);
    // What was traced before a stop is still shown.
    const int shown = ShowCanvas(window, Session().Canvas());
    if (code == 0 && shown) ShadingDrawn(window);
    return code == 0 ? shown : 0;
}

}  // namespace

QuickLockedRedraw::QuickLockedRedraw() { ++g_quickLocked; }
QuickLockedRedraw::~QuickLockedRedraw() { --g_quickLocked; }

const PreviewCanvas& LastViewPicture() { return Session().Canvas(); }

void ReleaseViewPreview() {
    Session().Release();
}

void SetViewPreviewPixelsThatPay(long long pixels) {
    Session().SetPixelsThatPay(pixels);
}

int ListViewForBoard(const void* view, int drawingMode, const Transform& viewTransform, bool changed,
                     const std::function<int()>& listScene) {
    if (!changed && BoardRedrawsKeptList(BoardDrawsPatches(), drawingMode, view)) {
        if (drawingMode == kToolModeTurn) TurnBoardList(viewTransform);
        return 1;
    }
    BeginBoardPatchList(view);
    const int listed = listScene();
    SortBoardPatchList();
    return listed;
}

bool PlugInShadesView(ViewWindow* window) {
    if (!window || !window->AssistContext()) return false;
    // The board driver draws the view's patches itself; another plug-in draws the polygons
    // when it serves this window with them.
    if (GraphicsAssistGetDriverType() == GA_TYPE_BOARD) return AssistServes(window, GA_USE | GA_USE_PATCHES);
    return AssistServes(window, GA_USE | GA_USE_POLYGONS);
}

int QuickLockDrawingMode(ViewWindow* window) {
    return window && window->Handle() && GetCapture() == window->Handle() ? GetToolMode() : kToolModePreview;
}

int RedrawView(ViewWindow* window, const ViewRenderMode& mode, int drawingMode) {
    return RedrawView(window, mode, drawingMode, nullptr);
}

int RedrawView(ViewWindow* window, const ViewRenderMode& mode, int drawingMode,
               const std::function<int(PreviewSession*)>& shadeScene) {
    return RedrawView(window, mode, drawingMode, shadeScene, nullptr);
}

int RedrawView(ViewWindow* window, const ViewRenderMode& mode, int drawingMode,
               const std::function<int(PreviewSession*)>& shadeScene, const SceneLightsTrace& sceneLights) {
    if (!window || !window->Handle()) return 0;
    if (!mode.zBuffer && !mode.rayTrace) return 0;
    if (PaintOfRefusedView(window)) {
        // The picture the window has, under the lines its caller draws (quick lock).
        if (window->DeviceContext() && window->Frame().HasFrameBuffer())
            window->Frame().BlitFrameBuffer(window->DeviceContext());
        return 0;
    }
    // The views share one preview session: a view painted while this one is drawn (its polls
    // serve paints) shows the picture it has rather than drawing into the session in use.
    const TraceInputHold hold;
    if (!mode.zBuffer) return RayTraceView(window, mode, sceneLights);
    PreviewSession& session = Session();
    if (!session.SetView(window->View(), window->OwnViewTransform())) {
        // The view keeps the picture it showed.
        if (session.RefusedMemory()) TellRefused(window, kPreviewNoMemory);
        return 0;
    }
    session.SetDetail(GetGraphicsAssistDetail(), GetGraphicsAssistTolerance());
    // The pieces of each pass are shaded on the render threads, as a photo preview is traced.
    session.SetThreads(RenderThreads(GetChoreography()));
    PreviewRenderer& r = session.Renderer();
    r.renderFlags = (mode.unlit ? kPreviewUnlit : 0u) | (mode.decals ? kPreviewDecals : 0u);
    r.frame = window->GetCurrentFrame();
    r.cameraView = window->ViewNumber() == 7;

    const bool assist = PlugInShadesView(window);
    const bool board = assist && GraphicsAssistGetDriverType() == GA_TYPE_BOARD;
    std::unique_ptr<AssistPolygons> polygons;
    if (assist) {
        // The plug-in draws over the whole window, whatever the last drawing clipped.
        window->SetClipRect(nullptr);
        window->SetViewTransform(&window->OwnViewTransform());
        GraphicsAssistBeginFrame(window->AssistView(), &GetChoreography(), window->SceneAmbient(),
                                 GlobalLightDirection);
    }
    if (assist && !board) {
        polygons = std::make_unique<AssistPolygons>(window->AssistContext());
        r.assist = polygons.get();
    } else {
        r.assist = nullptr;
    }
    // Views without a scene of their own are lit by the default light, kept in view space.
    auto drawScene = [&] {
        ActivePreview active(&session);
        return window->BuildRenderScene();
    };
    int drawn = 1;
    const bool ownShading = shadeScene && !assist;
    bool shadingRefused = false;  // a request of the window's own shading, in the posing too
    if (board) {
        drawn = ListViewForBoard(window, drawingMode, window->OwnViewTransform(), false, [&] {
            session.SetListsForBoard(true);
            const int listed = session.Draw(drawScene, &DefaultViewLight(), false, false, 0);
            session.SetListsForBoard(false);
            return listed;
        });
    } else if (ownShading) {
        const FrameMemoryWatch watch;
        drawn = shadeScene(&session);
        shadingRefused = !drawn && watch.Failed();
    } else {
        drawn = session.Draw(drawScene, &DefaultViewLight(), false, false, assist ? 0 : mode.zAntiAlias);
    }
    // Memory the system refused the drawing is told once: here, or by the window's own
    // shading when it was not quick-locked (quick lock leaves it to here).
    // The view keeps the picture it showed.
    const bool refused = !drawn && (session.RefusedMemory() || shadingRefused);
    const bool toldByShading = ownShading && g_quickLocked == 0;
    if (assist) {
        GraphicsAssistEndFrame(static_cast<std::uint16_t>(drawingMode), window->AssistView(), &GetChoreography(),
                               GetBoardPatchList(), GetBoardPatchCount(), EvaluatePatchForBoard);
        r.assist = nullptr;
        if (refused) TellRefused(window, kPreviewNoMemory);
        if (drawn) ShadingDrawn(window);
        return drawn;
    }
    if (!drawn) {
        if (refused) TellRefused(window, kPreviewNoMemory, toldByShading);
        return 0;
    }
    const int shown = ShowCanvas(window, session.Canvas());
    if (shown) ShadingDrawn(window);
    return shown;
}

void DrawSafeFrames(Window* window, int left, int top, int width, int height, int flags) {
    RECT client{0, 0, 0, 0};
    if (window->Handle()) GetClientRect(window->Handle(), &client);
    // A view zoomed far into the picture puts its frames thousands of views away: the system
    // is handed no shape larger than this (it would work out every pixel of a rounded corner
    // millions of pixels across).
    constexpr int kLargest = 32767;
    const COLORREF previous = window->SelectNullPen();
    window->SetPen(kSafeFramePen);
    window->SelectHollowBrush();
    for (const SafeFrameRect& r : SafeFrameRects(left, top, width, height, (flags & kTvSafe) != 0,
                                                 (flags & kTitleSafe) != 0)) {
        const bool large = r.right - r.left > kLargest || r.bottom - r.top > kLargest;
        if (r.corner == 0 && large) {
            // The outline's sides as far as the window shows them: held a pixel outside it, a
            // side beyond the window stays beyond it.
            auto hold = [](int v, int low, int high) { return v < low - 1 ? low - 1 : v > high + 1 ? high + 1 : v; };
            window->DrawRectangle(hold(r.left, 0, client.right), hold(r.top, 0, client.bottom),
                                  hold(r.right, 0, client.right), hold(r.bottom, 0, client.bottom));
        } else if (r.corner == 0) {
            window->DrawRectangle(r.left, r.top, r.right, r.bottom);
        } else if (!large) {
            window->DrawRoundRect(r.left, r.top, r.right, r.bottom, r.corner, r.corner);
        }
    }
    window->SetPen(previous);
}
