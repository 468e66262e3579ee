#include "staging/win32/render_frames.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "choreography/choreography.h"
#include "choreography/choreography_views.h"
#include "choreography/win32/direction_window.h"
#include "foundation/frame/program_settings.h"
#include "foundation/frame/render_services.h"
#include "foundation/gassist/graphics_assist.h"
#include "foundation/util/error_log.h"
#include "foundation/util/file_io.h"
#include "foundation/util/large_block.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/program_folder.h"
#include "foundation/util/stored_path.h"
#include "foundation/util/user_seam.h"
#include "foundation/views/view_window.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/memory_bitmap.h"
#include "foundation/windows/resource_text.h"
#include "imaging/abort_poll.h"
#include "imaging/numbered_name.h"
#include "imaging/targa.h"
#include "imaging/win32/abort_poll_win32.h"
#include "imaging/win32/movie_writer.h"
#include "imaging/win32/movie_player.h"
#include "imaging/win32/movie_window.h"
#include "materials/attribute.h"
#include "staging/posed_scene.h"
#include "staging/posed_preview.h"
#include "staging/render_output.h"
#include "render/render_errors.h"
#include "staging/sequence_export.h"
#include "render/preview/view_backdrop.h"
#include "render/preview/view_render_mode.h"
#include "render/preview/win32/view_redraw.h"
#include "render/render_flags.h"
#include "render/win32/render_window.h"
#include "resources/resource_ids.h"
#include "staging/win32/render_settings_dialog.h"

namespace {

constexpr int kOutputSelection = 10;
constexpr int kStopped = 110;
constexpr int kExclamationBox = 7;
constexpr int kCantSaveFile = 234;
// The Direction window's wireframe frames: the figures' lines in white (0xRRGGBB).
constexpr std::uint32_t kWirePen = 0xFFFFFF;

// The coverage byte of each pixel of a frame (rows from the top): a large array, one a
// picture, kept for the whole run.
using Coverage = std::vector<std::uint8_t, LargeBlockAllocator<std::uint8_t>>;

// Sizes a frame's coverage; false when the system refuses it the memory (the frame is not
// written).
bool SizeCoverage(Coverage* coverage, std::size_t pixels) {
    try {
        coverage->resize(pixels);
        return true;
    } catch (...) {
        if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
        return false;
    }
}

// The shaded preview's picture as the run's picture (rows from the top, blue, green, red)
// and its coverage. A picture of the canvas's size (every run's) is copied a row at a time.
// False when the system refuses the coverage memory.
bool CopyCanvasToDib(const PreviewCanvas& canvas, Dib* picture, Coverage* coverage) {
    const int cw = canvas.Width(), ch = canvas.Height();
    if (!SizeCoverage(coverage, static_cast<std::size_t>(cw) * ch)) return false;
    const std::uint32_t* pixels = canvas.Pixels();
    for (std::size_t i = 0; i < coverage->size(); ++i) (*coverage)[i] = static_cast<std::uint8_t>(pixels[i] >> 24);
    if (cw == DibWidth(picture) && ch == DibHeight(picture)) {
        // The storage is bottom-up: it starts with the bottom row.
        canvas.CopyTo24(DibRowFromTop(picture, ch - 1), DibStride(picture), true, nullptr);
        return true;
    }
    const int w = std::min(cw, DibWidth(picture)), h = std::min(ch, DibHeight(picture));
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = DibRowFromTop(picture, y);
        const std::uint32_t* from = pixels + static_cast<std::size_t>(y) * cw;
        for (int x = 0; x < w; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(from[x]);
            row[3 * x + 1] = static_cast<std::uint8_t>(from[x] >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(from[x] >> 16);
        }
    }
    return true;
}

struct FreeDibDeleter {
    void operator()(Dib* dib) const { FreeDib(dib); }
};

bool IsRenderingWindow(const ViewWindow* w) {
    const std::uint16_t k = w->Kind();
    return k == kKindDirection || k == kKindSkeletal || k == kKindMuscle || k == kKindSpine;
}

bool IsMovieFormat(int format) {
    return format == kFormatAvi || format == kFormatQt || format == kFormatPict;
}

// The folder of the temporary pictures: the program's (its "Temp:" project or NETWORK
// TempPath), else the system's; never the current folder.
std::string TempFolder() {
    std::string temp = GetTempDirectory().Text();
    if (!temp.empty()) return temp;
    SystemTempFolder(&temp);
    return temp.empty() ? std::string(".") : temp;
}

// The output name may still begin with a logical drive no project names yet (the settings'
// "Anim:preview.avi" on a first start): the user is asked once for that drive's folder,
// which is kept as a project, and the name is used resolved from then on. False when the
// user names no folder.
bool ResolveOutputName(std::string* output) {
    const String stored(output->c_str());
    if (!IsOnUnknownLogicalDrive(stored)) return true;
    String drive, directory;
    if (!ResolveLogicalDriveParts(stored, &drive, &directory)) return false;
    String resolved;
    if (!ResolveFilePath(stored, &resolved) || resolved.Length() == 0) return false;
    *output = resolved.Text();
    return true;
}

int RunSequence(ViewWindow* window, SequenceKind kind) {
    if (!window || window->Kind() != kKindDirection) {
        MessageBoxRes(SequenceWrongWindowMessage(kind), 0, GetFrameWindow());
        return 1;
    }
    Choreography& c = GetChoreography();
    const float saved = window->GetCurrentFrame();
    // The busy cursor for the run's lifetime (the spells inside it, such as each frame's
    // posing, leave it alone); the normal one comes back on every way out.
    BusyScope busy;
    int result = ExportFrameSequence(
        kind, &c, window->GetRenderStartFrame(), window->GetRenderEndFrame(), c.frameStep,
        [](const std::string& caption, int percent) { ShowRenderMeter(caption, percent); });
    window->SetCurrentFrame(saved);
    window->Redraw(1);
    return result;
}

}  // namespace

int ExportDxfFrames(ViewWindow* window) {
    return RunSequence(window, kSequenceDxf);
}
int ExportQtmFrames(ViewWindow* window) {
    return RunSequence(window, kSequenceQtm);
}
int ExportMotFrames(ViewWindow* window) {
    return RunSequence(window, kSequenceMot);
}

namespace {

// Copies the lines a window drew into its render-run picture (a memory bitmap of the
// picture's size) into the frame; the coverage is 255 wherever a pixel is not the black the
// windows clear their views to. False as CopyCanvasToDib's.
bool CopyLinesPicture(const MemoryBitmap& drawn, Dib* picture, Coverage* coverage) {
    GdiFlush();
    const int width = drawn.Width(), height = drawn.Height();
    if (!SizeCoverage(coverage, static_cast<std::size_t>(width) * height)) return false;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = DibRowFromTop(picture, y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = drawn.Pixel(x, y);
            row[3 * x] = static_cast<std::uint8_t>(p);
            row[3 * x + 1] = static_cast<std::uint8_t>(p >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(p >> 16);
            (*coverage)[static_cast<std::size_t>(y) * width + x] = p ? 255 : 0;
        }
    }
    return true;
}

// A run's frames drawn through the graphics-assist plug-in: a context of the plug-in's own
// for the run's picture, made on the off-screen bitmap; for the board, which shows what it
// draws on the screen, on the render window (sized to the picture), whose pixels are then
// read back into the bitmap. No context (the plug-in off, or a trace) leaves the drawing to
// the program.
class PlugInTarget {
public:
    PlugInTarget(bool use, const MemoryBitmap& offscreen, HWND renderWindow, int width, int height)
        : window_(renderWindow), width_(width), height_(height) {
        if (!use || !offscreen.Dc() || !GraphicsAssistBound()) return;
        board_ = GraphicsAssistGetDriverType() == GA_TYPE_BOARD;
        if (board_) {
            if (!renderWindow || !(windowDc_ = GetDC(renderWindow))) return;
            dc_ = windowDc_;
        } else {
            dc_ = offscreen.Dc();
        }
        // A plug-in that cannot make the context is unbound: the program draws the frames.
        context_ = GraphicsAssistCreateContext(dc_, renderWindow, GetGraphicsAssistDetail());
        if (context_) GraphicsAssistSetViewport(dc_, context_, 0, 0, width, height);
    }
    ~PlugInTarget() { Release(); }
    // The context goes back to the plug-in and the window's context to the window (before the
    // render window closes).
    void Release() {
        if (context_ && GraphicsAssistBound()) GraphicsAssistDeleteContext(context_);
        context_ = nullptr;
        if (windowDc_) ReleaseDC(window_, windowDc_);
        windowDc_ = nullptr;
    }
    PlugInTarget(const PlugInTarget&) = delete;
    PlugInTarget& operator=(const PlugInTarget&) = delete;

    GaContext Context() const { return context_; }
    // Where the render view draws: the off-screen bitmap, or the render window for the board.
    HDC Dc(const MemoryBitmap& offscreen) const { return context_ ? dc_ : offscreen.Dc(); }
    // The frame as drawn, in the off-screen bitmap.
    void TakePicture(const MemoryBitmap& offscreen) const {
        if (context_ && board_) BitBlt(offscreen.Dc(), 0, 0, width_, height_, windowDc_, 0, 0, SRCCOPY);
    }

private:
    HWND window_;
    int width_, height_;
    bool board_ = false;
    HDC windowDc_ = nullptr, dc_ = nullptr;
    GaContext context_ = nullptr;
};

// A wireframe frame's lines drawn by the plug-in, in the picture's pixels (the plug-in told
// to take them as they are: its 3D lines cannot follow the program's perspective).
class PlugInInk : public WireframeInk {
public:
    void Line(int x0, int y0, int x1, int y1, std::uint32_t) override {
        GraphicsAssistDrawLine(Vec3(float(x0), float(y0), 0), Vec3(float(x1), float(y1), 0));
    }
    void Point(int x, int y, std::uint32_t) override { GraphicsAssistDrawPoint(Vec3(float(x), float(y), 0)); }
};

// The frame as the Direction window's view shows the scene (the render view being its
// view): its transform at the frame, the picture's size, and the view's rotoscope where the
// window shows it; `framed` is the camera frame inside the picture.
SceneView DirectionFrameView(DirectionWindow* window, Choreography* c, const ViewGeometry* band,
                             const CameraFrame& framed) {
    const ViewGeometry& picture = window->View();
    const bool camera = picture.viewNumber == kCameraView;
    SceneView view = SceneViewOfWindow(picture, window->OwnViewTransform(), camera);
    // With the alpha buffer no picture stands behind the frame.
    if (c->renderOptions & kOutputAlphaBuffer) return view;
    view.rotoscope = c->views ? window->GetRotoscope() : nullptr;
    if (!view.rotoscope) return view;
    if (camera) {
        // The camera's picture fills the camera frame: the picture's own, or where the
        // window's frame lies in the band.
        const CameraFrame& f = band ? window->CameraFrameRect() : framed;
        const int dx = band ? band->left : 0, dy = band ? band->top : 0;
        view.rotoscopePlace = TemplatePlacement{int(f.left) - dx, int(f.top) - dy, int(f.width), int(f.height)};
    } else if (const Image* shown = RotoscopePicture(*view.rotoscope, window->GetCurrentFrame())) {
        view.rotoscopePlace = PlaceTemplate(*view.rotoscope, shown->width, shown->height, picture.scale,
                                            picture.panX, picture.panY, picture.centerX, picture.centerY);
    }
    return view;
}

// A wireframe frame of the Direction window's scene drawn by the plug-in: its frame begun,
// every line handed over in the picture's pixels, its frame ended (which puts the picture
// where the render view draws). Lines are not lit: the plug-in draws them at full light in
// the pen's colour. 0 or the posing's code.
int DrawWireframeThroughPlugIn(DirectionWindow* window, PosedScene* scene, Choreography* c, float frame,
                               const SceneView& view) {
    GaViewBlock* block = window->AssistView();
    GraphicsAssistBeginFrame(block, c, 1.0f, GlobalLightDirection);
    SurfaceAttrValues pen;
    pen.red = float((kWirePen >> 16) & 0xFF) / 255.0f;
    pen.green = float((kWirePen >> 8) & 0xFF) / 255.0f;
    pen.blue = float(kWirePen & 0xFF) / 255.0f;
    pen.ambiance[0] = pen.ambiance[1] = pen.ambiance[2] = 1.0f;
    GraphicsAssistSetMaterial(window->AssistContext(), &pen);
    const Transform pixels;
    GraphicsAssistSetTransform(block, &pixels, 0, GetGraphicsAssistDetail(), GetGraphicsAssistTolerance());
    PlugInInk ink;
    const int code = DrawChoreographyFrameWireframe(scene, c, frame, view, kWirePen, &ink);
    GraphicsAssistEndFrame(kToolModeRender, block, c, nullptr, 0, nullptr);
    return code;
}

// A Targa frame written on a thread of its own while the run draws the next frame: one
// write in hand at a time, each waited for before the next begins, so the frames are
// written in their order and a failed write stops the run at the following frame. The
// thread lives as long as the run (under Wine a thread costs more to start than a small
// frame's write).
class FrameWriteInHand {
public:
    ~FrameWriteInHand() {
        if (!thread_.joinable()) return;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    // The picture and the output's coverage stay untouched until Wait returns.
    void Start(const RenderedFrameOutput& out, Dib* picture) {
        Wait();
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { Serve(); });
            } catch (const std::system_error&) {
                result_ = Write(out, picture);  // no thread to be had: written here
                return;
            } catch (...) {
                if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
                result_ = Write(out, picture);  // nor the memory to start one
                return;
            }
        }
        {
            const std::lock_guard<std::mutex> hold(lock_);
            out_ = out;
            picture_ = picture;
            pending_ = true;
        }
        changed_.notify_all();
    }
    // Waits for the write in hand: 1 when it was written (or there was none), else 0.
    int Wait() {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [this] { return !pending_; });
        return result_;
    }

private:
    // A frame that memory runs out for is not written, as one the disk refuses.
    static int Write(const RenderedFrameOutput& out, Dib* picture) {
        try {
            return WriteRenderedFrame(out, picture);
        } catch (...) {
            if (RefusalBeingHandled() == MemoryRefusal::kNone) throw;
            return 0;
        }
    }
    void Serve() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            changed_.wait(hold, [this] { return pending_ || quit_; });
            if (!pending_) return;
            hold.unlock();
            const int written = Write(out_, picture_);
            hold.lock();
            result_ = written;
            pending_ = false;
            changed_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::thread thread_;
    RenderedFrameOutput out_;
    Dib* picture_ = nullptr;
    bool pending_ = false, quit_ = false;
    int result_ = 1;
};

// The end of a run: the caller's view draws into its own window again, the plug-in's context
// goes back, the window's frame comes back and the render window closes. It comes on every
// way out of the run: memory refused to a step of the loop (a caption, the meter's text, a
// frame's name) leaves it by an exception, which the window that gave the command tells as
// Low Memory, and the view must not go on drawing into the run's picture, which goes with the
// run, nor the render window stay open over the disabled windows. Each step is taken whatever
// memory an earlier one was refused (a window's frame marks): the first refusal goes on once
// all are done, from Now; on the way out of an exception it is dropped, the exception in
// flight telling the user already.
class RenderRunEnd {
public:
    RenderRunEnd(ViewWindow* caller, PlugInTarget* plugIn, float frame)
        : caller_(caller), plugIn_(plugIn), frame_(frame) {}
    ~RenderRunEnd() {
        if (!done_) Steps();
    }
    RenderRunEnd(const RenderRunEnd&) = delete;
    RenderRunEnd& operator=(const RenderRunEnd&) = delete;
    void Now() {
        if (done_) return;
        if (std::exception_ptr refused = Steps()) std::rethrow_exception(refused);
    }

private:
    std::exception_ptr Steps() {
        done_ = true;
        EveryStep step;
        step([this] { caller_->EndRenderView(); });
        step([this] { plugIn_->Release(); });
        step([this] { caller_->SetCurrentFrame(frame_); });
        step([this] { caller_->MarkDirty(); });
        step([] { CloseRenderWindow(); });
        return step.Refused();
    }

    ViewWindow* caller_;
    PlugInTarget* plugIn_;
    float frame_;
    bool done_ = false;
};

}  // namespace

int RenderFrames(ViewWindow* caller) {
    if (!caller || !IsRenderingWindow(caller)) return 0;
    Choreography& c = GetChoreography();
    switch (c.renderFormat) {
        case kFormatDxf:
            return ExportDxfFrames(caller);
        case kFormatQtm:
            return ExportQtmFrames(caller);
        case kFormatMot:
            return ExportMotFrames(caller);
        default:
            break;
    }
    // Without an output name there is nowhere to put the frames.
    if (c.outputFile.empty() || !ResolveOutputName(&c.outputFile)) {
        MessageBoxRes(kCantSaveFile, 0, GetFrameWindow());
        return 0;
    }
    // Asked before the render window opens: the run writes only where the user agreed.
    const RenderOutputScope output(c, String(TempFolder().c_str()));
    if (!output.Approved()) return 0;
    // A movie's name is held to what the disk keeps before a frame is rendered (a box says
    // why not): cut short there, two names would be one file.
    if (IsMovieFormat(c.renderFormat) && !MovieNameHolds(HostPath(String(c.outputFile.c_str())).Text())) return 0;
    // The program's own movie windows read nothing while a movie is written (the one rendered
    // over may be showing there), and show each movie again as it stands once it is: made
    // before the run's end below, so they take their movies back after the movie was kept.
    std::optional<MovieWindowsLetGo> moviesLetGo;
    if (IsMovieFormat(c.renderFormat)) moviesLetGo.emplace();
    // The render view: the caller's view at the picture's size (the output size, or under
    // the selection preset the band the Render tool drew, else the whole view).
    const bool selection = c.sizePreset == kOutputSelection;
    const ViewGeometry band = caller->RenderSelection();
    caller->ComputeRenderView();
    const RenderViewPlan plan =
        PlanRenderView(caller->View(), c.outputWidth, c.outputHeight, c.pixelAspect, selection ? &band : nullptr,
                       GetToolMode() == kToolModeRender);
    const int width = plan.width, height = plan.height;
    const float saved = caller->GetCurrentFrame();
    const RenderRange range =
        MakeRenderRange(caller->GetRenderStartFrame(), caller->GetRenderEndFrame(), c.frameStep);
    const bool movie = IsMovieFormat(c.renderFormat);
    const bool targa = c.renderFormat == kFormatTga;
    const Vec3 background = PosedScene::BackgroundAt(&c, range.first);
    auto* direction = caller->Kind() == kKindDirection ? static_cast<DirectionWindow*>(caller) : nullptr;

    // The busy cursor for the run's lifetime (the spells inside it, such as each frame's
    // posing, leave it alone); the normal one comes back on every way out.
    BusyScope busy;
    bool failed = false;
    int framesDone = 0;
    // The z-buffer mode draws the frames with the shaded preview, the wireframe mode as
    // lines; both pictures are made here and written below. The ray tracer writes its own
    // Targa files for the Direction window; the other windows' traces come back as pictures.
    const ViewRenderMode mode = CurrentViewRenderMode(kToolModeRender);
    const bool shaded = mode.zBuffer;
    const bool wire = mode.WireFrame();
    if (!OpenRenderWindow(c.outputFile, width, height, static_cast<int>(background.z * 255),
                          static_cast<int>(background.y * 255), static_cast<int>(background.x * 255))) {
        failed = true;
    }
    MemoryBitmap offscreen(width, height);
    // With the plug-in on, the wireframe and z-buffer frames are drawn through it. Made before
    // the render view: a plug-in that fails is unbound, and every view lets go of its context.
    PlugInTarget plugIn((GetGraphicsAssistFlags() & GA_USE) && !mode.rayTrace && !failed, offscreen,
                        GetRenderWindow(), width, height);
    caller->BeginRenderView(plan.view, plugIn.Dc(offscreen), plugIn.Context());
    // Made before the loop's block, so the frame write in hand has ended before the run does.
    RenderRunEnd end(caller, &plugIn, saved);
    // The plug-in draws the shaded frame's patches or polygons, or the wireframe's lines.
    const bool plugInShades = shaded && PlugInShadesView(caller);
    const bool plugInLines = wire && plugIn.Context() && (GetGraphicsAssistFlags() & GA_USE_3DLINES) &&
                             GraphicsAssistGetDriverType() != GA_TYPE_BOARD;
    {
        // The Escape that stops the frames is kept for the run's own polls, and forgotten as
        // the frames end, before the run's end shows a box (a stopped movie's) over views that
        // may draw again meanwhile.
        const RenderRunPolls runPolls;
        PosedScene scene;
        PreviewSession preview;
        const std::string temp = TempFolder();
        // Two pictures (and their pixels' coverage) take turns, one drawn while the other's
        // frame is written. Fresh memory for each frame's picture would cost more than the copy
        // into it (the pages are new to the process).
        Coverage coverages[2];
        std::unique_ptr<Dib, FreeDibDeleter> framePictures[2];
        FrameWriteInHand writing;
        // How long the frame before took: the status bar names a frame's saving only where
        // frames come slowly enough for it to be read (and for the first).
        using Clock = std::chrono::steady_clock;
        Clock::duration lastFrameTime = Clock::duration::max();
        Clock::time_point frameStart;
        for (int i = 0; !failed && i < range.Count(); ++i) {
            const Clock::time_point now = Clock::now();
            if (i > 0) lastFrameTime = now - frameStart;
            frameStart = now;
            if (PollAbortNow()) break;
            const float frame = range.FrameAt(i);
            const int number = range.NumberAt(i);
            caller->SetCurrentFrame(frame);
            caller->MarkDirty();
            caller->ComputeRenderView();
            // A traced frame names itself; quick frames a few times a second.
            const bool firstOrLast = i == 0 || i + 1 == range.Count();
            if (mode.rayTrace || RenderCaptionDue(firstOrLast))
                SetRenderCaption(GetRenderWindow(), targa, number, c.outputFile);
            if (!mode.rayTrace && RenderMeterDue(firstOrLast))
                ShowRenderMeter(ResourceText(IDS_RENDERING), static_cast<int>((i + 1) * 100.0 / range.Count()));
            // Where the picture comes from: the preview's canvas, the window's own lines, or
            // the ray tracer's temporary image.
            const PreviewCanvas* canvas = nullptr;
            bool lines = false;
            if (direction && plugInShades) {
                // The posed figures' meshes handed to the plug-in, as the window's shaded view does.
                if (!direction->RedrawShaded(mode, kToolModeRender)) break;
                plugIn.TakePicture(offscreen);
                lines = true;
            } else if (direction) {
                const SceneView view = DirectionFrameView(direction, &c, selection ? &band : nullptr, plan.frame);
                RenderWindowSink sink(view.left, view.top);
                int code;
                if (plugInLines)
                    code = DrawWireframeThroughPlugIn(direction, &scene, &c, frame, view);
                else if (shaded)
                    code = DrawChoreographyFrameShaded(&scene, &c, frame, view, GetGraphicsAssistDetail(),
                                                       GetGraphicsAssistTolerance(), &preview);
                else if (wire)
                    code = DrawChoreographyFrameWireframe(&scene, &c, frame, view, kWirePen, &preview.Canvas());
                else
                    code = RenderChoreographyFrame(&scene, &c, frame, number, movie ? kFrameTempOnly : kFrameNumbered,
                                                   temp, view, &sink);
                if (code == kStopped) break;
                if (code != 0) {
                    ShowRenderError(code);
                    break;
                }
                // The ray tracer has written the numbered Targa file.
                if (!movie && !shaded && !wire) {
                    ++framesDone;
                    continue;
                }
                if (plugInLines) {
                    plugIn.TakePicture(offscreen);
                    lines = true;
                } else if (shaded || wire) {
                    canvas = &preview.Canvas();
                }
            } else if (wire || plugInShades) {
                // The window draws itself as it shows itself (through the plug-in when it
                // serves the view), into the picture.
                if (wire ? !caller->Redraw(1) : !RedrawView(caller, mode, kToolModeRender)) break;
                plugIn.TakePicture(offscreen);
                lines = true;
            } else {
                // Shaded or traced through the window's view as its Preview tool does, with
                // the render settings.
                if (!RedrawView(caller, mode, kToolModeRender)) break;
                canvas = &LastViewPicture();
            }
            ++framesDone;
            std::unique_ptr<Dib, FreeDibDeleter>& framePicture = framePictures[i & 1];
            Coverage& coverage = coverages[i & 1];
            if (!framePicture) framePicture.reset(NewDib24(width, height));
            Dib* picture = framePicture.get();
            if (!picture) {
                failed = true;
                break;
            }
            // A frame whose picture cannot be read back is not written as garbage.
            if (canvas || lines) {
                if (canvas ? !CopyCanvasToDib(*canvas, picture, &coverage)
                           : !CopyLinesPicture(offscreen, picture, &coverage)) {
                    ShowRenderError(kPreviewNoMemory);
                    --framesDone;  // the frame is not written
                    break;
                }
            } else if (LoadTempImageIntoDib(picture, temp) != 0) {
                failed = true;
                break;
            }
            if (c.renderFlags & kRenderFrameNumber) {
                HDC dc = GetDC(GetRenderWindow());
                DrawFrameLabel(dc, picture, FrameLabelText(true, number, c.outputFile));
                ReleaseDC(GetRenderWindow(), dc);
            }
            ShowRenderPicture(picture);
            // The frame before is written first, whichever way this one goes.
            if (!writing.Wait()) {
                failed = true;
                break;
            }
            const bool sayingSave = lastFrameTime >= std::chrono::milliseconds(100);
            // The status text goes on every way out of the write: memory refused to it (a
            // name, the file's record) leaves the run by an exception.
            std::optional<ProgressTextScope> saying;
            if (sayingSave) saying.emplace(ResourceText(IDS_SAVING_RENDERED_FRAME));
            RenderedFrameOutput out;
            out.name = c.outputFile;
            out.format = c.renderFormat;
            out.number = number;
            out.index = i;
            out.count = range.Count();
            out.frameRate = c.frameRate;
            out.alphaBuffer = (c.renderOptions & kOutputAlphaBuffer) != 0;
            out.background = background;
            out.pixelAspect = c.pixelAspect;
            // What was drawn is covered; the rest is the background (alpha 0).
            const bool sized = coverage.size() == static_cast<std::size_t>(width) * height;
            out.coverage = (canvas || lines) && sized ? coverage.data() : nullptr;
            // A quick run's Targa frame is written while the next is drawn; a movie's frames
            // go to the one movie file in turn, and a slow run's frame is written under its
            // status text.
            if (targa && !sayingSave) {
                writing.Start(out, picture);
                continue;
            }
            const int written = WriteRenderedFrame(out, picture);
            saying.reset();
            if (!written) {
                failed = true;
                break;
            }
        }
        // The last frame's write ends before the run does (and before its picture goes).
        if (!writing.Wait()) failed = true;
    }
    end.Now();
    if (failed) MessageBoxRes(IDS_TROUBLE_RENDERING, kExclamationBox, GetFrameWindow());
    caller->RedrawAllViews(nullptr);
    return !failed && framesDone > 0 ? 1 : 0;
}

int RenderFramesAndPlay(ViewWindow* caller) {
    const int rendered = RenderFrames(caller);
    const Choreography& c = GetChoreography();
    // The picture formats (Targa, PICT) and the exports leave nothing to play.
    if (!rendered || (c.renderFormat != kFormatAvi && c.renderFormat != kFormatQt)) return rendered;
    // The movie the run left: under the output name, or, stopped beside an older movie, the
    // shorter one its frames were kept in (the box named it). Frames a stopped run could not
    // keep leave nothing to play: the box said they are lost, and the older movie at the
    // output name is not the one rendered.
    const std::string movie = MovieLeft();
    if (movie.empty()) return rendered;
    PlayMovieOrSayWhyNot(movie, GetFrameWindow());
    return rendered;
}

void InstallRenderRun() {
    RenderServices services;
    services.renderFrames = RenderFrames;
    services.renderFramesAndPlay = RenderFramesAndPlay;
    services.showSettings = [] { DialogBoxRes(GetFrameWindow(), RenderSettingsDlgProc, "DlgRenderSettings"); };
    SetRenderServices(services);
}
