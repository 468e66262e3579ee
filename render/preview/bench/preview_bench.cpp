// Time per frame of the shaded preview for a figure of 2,000 bicubic patches (and the ground
// it stands on) at 640 x 480 in a parallel view, at detail 2, 4 and 6 and adaptive, with
// anti-aliasing NONE, LOW and BLUR, with and without the shadow maps of its two Spot
// lights; beside it, in the same run, the same model through the OpenGL graphics-assist
// plug-in (the Windows build, under Wine with a display) and ray traced. One thread; then
// the photo preview (the view ray traced) of a sheet of 2,025 patches with shadows on one
// thread and on every core.
//
//   kx_preview_bench [--quick | --benchmark_min_time=SECONDS]
//   (--quick: 0.2 s a row; by default each row is timed for at least a second)
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "render/frame_driver.h"
#include "render/preview/polygon_shading.h"
#include "render/preview/preview_session.h"
#include "render/preview/ray_preview.h"
#include "render/preview/shaded_patches.h"
#include "render/preview/shadow_maps.h"
#include "render/preview/tests/photo_fixtures.h"
#include "render/preview/tests/preview_fixtures.h"
#include "render/preview/view_passes.h"
#include "render/scan_loops.h"
#include "render/shading.h"

#if defined(_WIN32)
#include "foundation/gassist/gas_table.h"
#include "foundation/windows/win32.h"
#include "materials/attribute.h"
#endif

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr float kScale = 2.2f;  // pixels a unit: the figure about 420 pixels tall
double g_minSeconds = 1.0;

double Seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Milliseconds a frame: frames are drawn until g_minSeconds have passed (at least three).
double MillisecondsPerFrame(const std::function<void()>& frame) {
    frame();  // warm up
    int frames = 0;
    const double start = Seconds();
    double now = start;
    while (frames < 3 || now - start < g_minSeconds) {
        frame();
        ++frames;
        now = Seconds();
    }
    return (now - start) * 1000.0 / frames;
}

struct Model {
    std::vector<PatchFixture> figure = preview_test::FigurePatches();
    std::vector<PatchFixture> ground = {PatchFixture::Quad(Vec3(-150, -100, 150), Vec3(150, -100, 150),
                                                           Vec3(150, -100, -150), Vec3(-150, -100, -150))};
    Transform view;  // turned 30 degrees about y and tilted down 15
    Light spots[2];

    Model() {
        MakeTransformXZY(&view, Vec3(), Vec3(15, 0, 30));
        const Vec3 positions[2] = {Vec3(150, 260, 200), Vec3(-200, 220, 120)};
        for (int i = 0; i < 2; ++i) {
            Light& l = spots[i];
            l.type = kLightSpot;
            l.position = positions[i];
            l.direction = (positions[i] - Vec3(0, -20, 0)).Normalized();
            l.beamRadius = 170;
            l.intensity = 1e9f;
            l.colour = Vec3(0.6f, 0.6f, 0.6f);
        }
        spots[0].next = &spots[1];
    }
    int Patches() const { return static_cast<int>(figure.size() + ground.size()); }
    template <class F>
    int ForEachPatch(F f) {
        for (PatchFixture& p : figure)
            if (!f(p.patch)) return 0;
        for (PatchFixture& p : ground)
            if (!f(p.patch)) return 0;
        return 1;
    }
};

const char* AntiAliasName(int aa) {
    return aa == kPreviewAntiAliasLow ? "LOW" : aa == kPreviewAntiAliasBlur ? "BLUR" : "NONE";
}
std::string DetailName(int detail) {
    return detail < 0 ? std::string("adaptive") : std::to_string(detail);
}

void Row(const char* what, const std::string& detail, const char* aa, const char* shadows, double ms,
         const char* note = "") {
    std::printf("%-10s %-9s %-5s %-9s %10.2f %8.1f %s\n", what, detail.c_str(), aa, shadows, ms, 1000.0 / ms, note);
    std::fflush(stdout);
}

// With KX_BENCH_PICTURES set, the pictures of detail 4 without anti-aliasing are written
// there as PPM files (preview_shadows0.ppm, preview_shadows1.ppm).
void WritePicture(const PreviewCanvas& canvas, int shadows) {
    const char* dir = std::getenv("KX_BENCH_PICTURES");
    if (!dir) return;
    const std::string name = std::string(dir) + "/preview_shadows" + std::to_string(shadows) + ".ppm";
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P6\n%d %d\n255\n", canvas.Width(), canvas.Height());
    for (int y = 0; y < canvas.Height(); ++y)
        for (int x = 0; x < canvas.Width(); ++x) {
            const std::uint32_t p = canvas.Pixel(x, y);
            const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                          static_cast<unsigned char>(p)};
            std::fwrite(rgb, 1, 3, f);
        }
    std::fclose(f);
}

void PreviewRows(Model& model, double* goalMs) {
    PreviewCanvas canvas;
    canvas.SetRect(0, 0, kWidth - 1, kHeight - 1);
    PreviewRenderer r;
    SetViewRect(&r.view, 0, 0, kWidth - 1, kHeight - 1);
    r.view.scale = kScale;
    r.viewTransform = model.view;
    r.canvas = &canvas;
    PreviewSurface surface;
    for (int shadows = 0; shadows < 2; ++shadows) {
        for (int detail : {2, 4, 6, static_cast<int>(kAdaptiveDetail)}) {
            for (int aa : {kPreviewAntiAliasNone, kPreviewAntiAliasLow, kPreviewAntiAliasBlur}) {
                ShadedPatchTarget target;
                target.renderer = &r;
                target.detail = static_cast<std::int16_t>(detail);
                target.tolerance = 1;
                r.renderFlags = kPreviewDecals | (shadows ? static_cast<std::uint32_t>(kPreviewShadows) : 0u);
                auto frame = [&] {
                    if (shadows) {
                        auto draw = [&](const ShadedPatchTarget& t, const Transform& lightView) {
                            return model.ForEachPatch([&](Patch& p) {
                                return DrawShadedPatches(t, PieceOfPatch(p, lightView), kLeafShadowMap, nullptr);
                            });
                        };
                        BuildShadowMaps(model.spots, model.view, draw, target.detail, target.tolerance);
                    }
                    r.SetLights(model.spots, &model.view);
                    DrawViewPasses(canvas, aa, [&](float dx, float dy, float) {
                        r.view.panX = dx / kScale;
                        r.view.panY = dy / kScale;
                        r.BeginView();
                        int number = 0;
                        return model.ForEachPatch([&](Patch& p) {
                            surface.patchNumber = ++number;
                            return DrawShadedPatches(target, PieceOfPatch(p, model.view), kLeafShade, &surface);
                        });
                    });
                };
                const double ms = MillisecondsPerFrame(frame);
                char note[96];
                std::snprintf(note, sizeof note, "%lld pieces, %lld pixels a pass", r.piecesDrawn, r.pixelsShaded);
                Row("preview", DetailName(detail), AntiAliasName(aa), shadows ? "2 maps" : "none", ms, note);
                if (detail == 4 && aa == kPreviewAntiAliasNone) {
                    WritePicture(canvas, shadows);
                    if (!shadows) *goalMs = ms;
                }
            }
        }
    }
}

// The same drawing through a preview session, its pieces shaded on one thread as they come
// and, kept by the session, on every core: the share of a frame the threads take over is
// the pixels' shading; the subdivision and the shadow maps stay on the calling thread.
void SessionRows(Model& model) {
    const int cores = DefaultRenderThreads();
    PreviewSession session;
    ViewGeometry view;
    SetViewRect(&view, 0, 0, kWidth - 1, kHeight - 1);
    view.scale = kScale;
    session.SetView(view, model.view);
    session.Renderer().renderFlags = kPreviewDecals;
    for (int shadows = 0; shadows < 2; ++shadows)
        for (int detail : {2, 4, 6, static_cast<int>(kAdaptiveDetail)})
            for (int aa : {kPreviewAntiAliasNone, kPreviewAntiAliasLow}) {
                session.SetDetail(static_cast<std::int16_t>(detail), 1);
                double oneMs = 0;
                for (int threads : {1, cores}) {
                    session.SetThreads(threads);
                    auto drawScene = [&] {
                        const ShadedPatchTarget& t = session.Target();
                        int number = 0;
                        return model.ForEachPatch([&](Patch& p) {
                            PreviewSurface surface;
                            surface.patchNumber = ++number;
                            return DrawShadedPatches(t, PieceOfPatch(p, session.ToView()), session.Leaf(),
                                                     session.Leaf() == kLeafShade ? &surface : nullptr);
                        });
                    };
                    const double ms = MillisecondsPerFrame(
                        [&] { session.Draw(drawScene, model.spots, true, shadows != 0, aa); });
                    if (threads == 1) oneMs = ms;
                    char what[32], note[64];
                    std::snprintf(what, sizeof what, "session %d", threads);
                    std::snprintf(note, sizeof note, "%.2fx one thread's speed", oneMs / ms);
                    Row(what, DetailName(detail), AntiAliasName(aa), shadows ? "2 maps" : "none", ms, note);
                    if (cores == 1) break;
                }
            }
}

// Counts the pixels the ray tracer finds something at.
class CountingSink : public RenderSink {
public:
    long long lit = 0;
    void PutRenderPixel(const Vec3& colour255, int, int) override { lit += colour255.x + colour255.y + colour255.z > 0; }
};

void RayTraceRows(Model& model) {
    TestScene scene;
    for (std::vector<PatchFixture>* part : {&model.figure, &model.ground}) {
        SceneSegment* s = scene.figure->AddSegment();
        s->name = "part.seg";
        for (PatchFixture& f : *part) s->patches.push_back(&f.patch);
        s->material.red = s->material.green = s->material.blue = kPlainMaterialGrey;
    }
    CountingSink sink;
    for (int shadows = 0; shadows < 2; ++shadows) {
        auto frame = [&] {
            BuildRenderScene(scene.figure, nullptr, nullptr);
            RenderContext rc;
            rc.lights = model.spots;
            rc.renderFlags = shadows ? static_cast<std::uint32_t>(kRenderShadows) : 0u;
            FrameCamera camera;
            camera.view = model.view;
            camera.cameraView = false;
            camera.zoom = kScale;
            FrameTracer tracer(&rc, camera);
            ScanSetup setup;
            setup.x0 = -kWidth / 2;
            setup.x1 = kWidth / 2 - 1;
            setup.y0 = -kHeight / 2;
            setup.y1 = kHeight / 2 - 1;
            setup.tracer = &tracer;
            setup.sink = &sink;
            setup.renderFlags = rc.renderFlags;
            sink.lit = 0;
            ScanPlain(setup);
            ResetRenderScene();
        };
        const double saved = g_minSeconds;
        g_minSeconds = 0;  // three frames are plenty
        const double ms = MillisecondsPerFrame(frame);
        char note[64];
        std::snprintf(note, sizeof note, "%lld pixels lit", sink.lit);
        Row("ray trace", "-", "NONE", shadows ? "rays" : "none", ms, note);
        g_minSeconds = saved;
    }
}

// The photo preview of a wavy sheet of 45 x 45 patches under two Spot lights, with shadows,
// at 640 x 480, without anti-aliasing and with the still's: on one thread and on every core.
void PhotoRows(Model& model) {
    preview_test::WavySheet sheet(46);
    RayPreviewScene scene;
    scene.AddSegment(&sheet.segment, Transform());
    ViewGeometry view;
    SetViewRect(&view, 0, 0, kWidth - 1, kHeight - 1);
    view.scale = 5.0f;  // the sheet fills the view
    Transform tilt;
    MakeTransformXZY(&tilt, Vec3(), Vec3(-30, 0, 15));
    PreviewCanvas canvas;
    const int cores = DefaultRenderThreads();
    const double saved = g_minSeconds;
    g_minSeconds = 0;  // three frames are plenty
    for (int aa : {0, 2}) {
        double oneMs = 0;
        for (int threads : {1, cores}) {
            scene.SetThreads(threads);
            const std::clock_t cpu = std::clock();
            const double start = Seconds();
            const double ms =
                MillisecondsPerFrame([&] { scene.Trace(view, tilt, model.spots, true, false, aa, &canvas); });
            // Cores kept busy: the process's CPU time over the wall time (on a loaded machine
            // the speed-up falls short of it). The Windows clock() counts wall time.
            const double busy = static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC / (Seconds() - start);
            if (threads == 1) oneMs = ms;
            char what[32], note[96];
            std::snprintf(what, sizeof what, "photo %d", threads);
#if defined(_WIN32)
            (void)busy;
            std::snprintf(note, sizeof note, "%.2fx one thread's speed", oneMs / ms);
#else
            std::snprintf(note, sizeof note, "%.2fx one thread's speed, %.1f cores busy", oneMs / ms, busy);
#endif
            Row(what, std::to_string(sheet.segment.patches.Count()), aa ? "STILL" : "NONE", "rays", ms, note);
            if (cores == 1) break;
        }
    }
    g_minSeconds = saved;
}

#if defined(_WIN32)
LRESULT CALLBACK BenchWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProcA(w, m, wp, lp);
}

// The OpenGL plug-in draws the same patches into a 640 x 480 window, as the Sculpture view
// has it draw them: its own projection, one directional light, each patch by evaluators
// (fixed detail) or as a NURBS surface (adaptive).
void OpenGlRows(Model& model) {
    HMODULE module = LoadLibraryA("opengl.gas");
    const auto* table = module ? reinterpret_cast<const GaFunctionTable*>(GetProcAddress(module, kGaTableSymbol))
                               : nullptr;
    if (!table || table->init() != 1) {
        std::printf("%-10s (opengl.gas not found beside the program)\n", "opengl");
        return;
    }
    WNDCLASSA wc{};
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = BenchWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KxPreviewBench";
    RegisterClassA(&wc);
    RECT rect{0, 0, kWidth, kHeight};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowExA(0, wc.lpszClassName, "bench", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                  0, 0, rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    ShowWindow(window, SW_SHOW);
    HDC dc = GetDC(window);
    GaContext context = table->createContext(dc, window, 4);
    if (!context) {
        std::printf("%-10s (no OpenGL for the window: run under Xvfb with the X11 driver)\n", "opengl");
    } else {
        table->setViewport(dc, context, 0, 0, kWidth, kHeight);
        GaViewBlock view{};
        view.deviceContext = dc;
        view.right = kWidth - 1;
        view.bottom = kHeight - 1;
        ViewGeometry g;
        SetViewRect(&g, 0, 0, kWidth - 1, kHeight - 1);
        view.originX = g.centerX;
        view.originY = g.centerY;
        view.scale = kScale;
        view.aspect = 1;
        view.viewTransform = model.view;
        view.context = context;
        SurfaceAttrValues grey;
        grey.red = grey.green = grey.blue = kPlainMaterialGrey;
        for (int detail : {2, 4, 6, static_cast<int>(kAdaptiveDetail)}) {
            auto frame = [&] {
                table->setTransform(&view, &model.view, 1, detail, 1.0f);
                const GaVec3 light{0, 0, -1};
                table->beginFrame(&view, nullptr, 0.2f, &light);
                table->setMaterial(context, &grey);
                model.ForEachPatch([&](Patch& p) {
                    const PatchBoundary b = PatchBoundaryOf(p);
                    GaVec3 block[12];
                    for (int i = 0; i < 4; ++i) {
                        block[i] = GaVec3{b.p[i].x, b.p[i].y, b.p[i].z};
                        block[4 + i] = GaVec3{b.s[i].x, b.s[i].y, b.s[i].z};
                        block[8 + i] = GaVec3{b.e[i].x, b.e[i].y, b.e[i].z};
                    }
                    table->drawPatch(&p, block, detail);
                    return 1;
                });
                table->endFrame(0, &view, nullptr, nullptr, 0, nullptr);
            };
            Row("opengl", DetailName(detail), "NONE", "none", MillisecondsPerFrame(frame));
        }
        table->deleteContext(context);
    }
    table->shutdown();
    ReleaseDC(window, dc);
    DestroyWindow(window);
    FreeLibrary(module);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const char* minTime = "--benchmark_min_time=";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) g_minSeconds = 0.2;
        if (std::strncmp(argv[i], minTime, std::strlen(minTime)) == 0)
            g_minSeconds = std::atof(argv[i] + std::strlen(minTime));
    }
    Model model;
    std::printf("== %d patches (a figure of %d and its ground) at %d x %d, parallel view, one thread\n",
                model.Patches(), static_cast<int>(model.figure.size()), kWidth, kHeight);
    std::printf("%-10s %-9s %-5s %-9s %10s %8s\n", "drawing", "detail", "AA", "shadows", "ms/frame", "fps");
    double goalMs = 0;
    PreviewRows(model, &goalMs);
    SessionRows(model);
#if defined(_WIN32)
    OpenGlRows(model);
#endif
    RayTraceRows(model);
    PhotoRows(model);
    const double fps = goalMs > 0 ? 1000.0 / goalMs : 0;
    std::printf("goal: the preview at detail 4 without anti-aliasing at 25 frames a second or more: %.1f (%s)\n", fps,
                fps >= 25 ? "met" : "MISSED");
    return 0;
}
