// Renders a 320 x 240 frame of a few spheres over patches with two lights (shadows on)
// and reports the rays traced per second (camera, shadow and secondary rays). Arguments:
// the scan (0 one sample a pixel, 3 the refining preview's five passes) and the threads
// (0: one a core).
#include <benchmark/benchmark.h>

#include <vector>

#include "render/pinhole_camera.h"
#include "render/render_scene.h"
#include "render/scan_loops.h"
#include "render/tests/render_fixtures.h"

// Builds one fixed scene and its render structures before the timed loop, so the measured time
// covers only tracing and the per-frame reset. Each iteration traces the whole frame through the
// shared camera and context, and its ray count is added to a total that becomes a rate. No sink is
// set.
static void BM_RenderFrame320x240(benchmark::State& state) {
    std::vector<PatchFixture> patches;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            patches.push_back(PatchFixture::Dome(Vec3(-40 + i * 20.0f, -40 + j * 20.0f, -60), 20, 6));
    TestScene scene;
    SceneSegment* floor = scene.AddPatches({});
    // Pointers are taken only once the vector is full: a later push_back could reallocate it and
    // leave them dangling.
    for (PatchFixture& p : patches) floor->patches.push_back(&p.patch);
    floor->material.blue = floor->material.green = floor->material.red = 0.6f;
    for (int k = 0; k < 5; ++k) {
        // Height alternates with k: k = 0 gives (-20, -4, -45), k = 1 gives (-10, 4, -43).
        SceneSegment* s = scene.AddSphere(Vec3(-20 + k * 10.0f, (k % 2) * 8.0f - 4, -45 + k * 2.0f), 4);
        s->material.blue = 0.2f * k;
        s->material.green = 0.5f;
        s->material.red = 1 - 0.2f * k;
        for (float& r : s->material.reflectivity) r = 0.3f;
    }
    BuildRenderScene(scene.figure, nullptr, nullptr);
    RenderContext rc;
    Light sun, bulb;
    sun.type = kLightSun;
    sun.direction = Vec3(0.3f, 0.5f, 1).Normalized();
    sun.colour = Vec3(0.7f, 0.7f, 0.7f);
    bulb.type = kLightBulb;
    bulb.position = Vec3(10, 30, 0);
    bulb.intensity = 5000;
    bulb.colour = Vec3(0.5f, 0.5f, 0.5f);
    sun.next = &bulb;
    rc.lights = &sun;
    rc.ambient = 0.2f;
    rc.renderFlags = kRenderShadows | kRenderReflections;
    PinholeCamera camera(&rc, Vec3(), 300);
    ScanSetup s;
    // Both ends are inclusive: -160 to 159 is 320 columns, -120 to 119 is 240 rows.
    s.x0 = -160, s.x1 = 159, s.y0 = -120, s.y1 = 119;
    s.tracer = &camera;
    s.threads = state.range(1) > 0 ? static_cast<int>(state.range(1)) : DefaultRenderThreads();
    state.counters["threads"] = s.threads;
    long long rays = 0;
    for (auto _ : state) {
        // Zeroed per frame, since the sum below would otherwise count earlier frames again.
        rc.raysTraced = 0;
        if (state.range(0) == 3)
            ScanRefine(s);
        else
            ScanPlain(s);
        ResetRenderScene();
        rays += rc.raysTraced;
    }
    state.counters["rays/s"] = benchmark::Counter(static_cast<double>(rays), benchmark::Counter::kIsRate);
    state.counters["samples/frame"] = 320 * 240;
    FreeRenderScene();
}
// With UseRealTime the rate divides by wall time, so multi-threaded runs compare fairly with
// single-threaded ones.
BENCHMARK(BM_RenderFrame320x240)
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({3, 1})
    ->Args({3, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
