// The photo preview traced by several threads is the picture one thread traces, pixel for
// pixel: a wavy sheet of patches under a checker projection map, with a glass ball over it
// that throws its shadow through itself, lit by a sun and a bulb, in a parallel and a
// perspective view, in each anti-aliasing mode. Escape stops the threads at once and keeps
// the rows finished before it, also one taken just as a trace thread is refused memory; memory
// refused to the calling thread ends every thread before the trace returns.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/util/memory_pool.h"
#include "imaging/abort_poll.h"
#include "imaging/image_cache.h"
#include "materials/attribute.h"
#include "materials/material_list.h"
#include "model/segment/projection_map_record.h"
#include "model/segment/segment.h"
#include "render/preview/ray_preview.h"
#include "render/preview/tests/photo_fixtures.h"
#include "render/preview/tests/process_threads.h"
#include "render/render_scene.h"
#include "render/shading.h"
#include "testing/escape_meets_refusal.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

constexpr int kThreads = 8;

// An 8 x 8 checker of red and white as a 24-bit Targa file (bottom-up, blue first).
void WriteChecker(const std::string& path) {
    std::vector<unsigned char> bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 24, 0};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool white = ((x / 2) + (y / 2)) % 2 == 0;
            bytes.insert(bytes.end(), {static_cast<unsigned char>(white ? 255 : 40),
                                       static_cast<unsigned char>(white ? 255 : 40), 255});
        }
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The scene: the wavy sheet of n x n places (facing +z), the checker laid over it, and a
// glass ball of radius 10 floating in front of it.
struct PhotoScene {
    TempDir dir;
    preview_test::WavySheet wavy;
    Segment& sheet = wavy.segment;
    Segment ball;
    ProjectionMap checker;

    explicit PhotoScene(int n) : wavy(n) {
        WriteChecker(dir.File("checker.tga"));
        checker.image = String(dir.File("checker.tga").c_str());
        checker.xRepeat = checker.yRepeat = 3;
        sheet.projectionMaps = &checker;

        BasicAttribute* glass = BasicAttribute::CreatePlain(String("glass"));
        glass->values.flags = kSurfColor | kSurfTransparency | kSurfRefraction;
        glass->values.green = 0.8f;
        glass->values.blue = 0.3f;
        for (float& t : glass->values.transparency) t = 0.6f;
        glass->values.refraction = 1.2f;
        glass->flags = 0;
        ball.attributes = AcquireMaterial(glass);
    }
    ~PhotoScene() {
        sheet.projectionMaps = nullptr;
        FreeAttrRefList(&ball.attributes);
        ClearMaterialList();
        PurgeImageCache();
    }

    // The picture of the view with the given threads; the scan loop's code in *code, and in
    // *ended when the trace returned.
    std::vector<std::uint32_t> Trace(const ViewGeometry& view, const Transform& sceneToView, int antiAlias,
                                     int threads, int* code = nullptr,
                                     std::chrono::steady_clock::time_point* ended = nullptr) {
        RayPreviewScene scene;
        scene.SetThreads(threads);
        EXPECT_EQ(0, scene.AddSegment(&sheet, Transform()));
        Transform over;
        over.t = Vec3(8, 6, 20);
        EXPECT_EQ(0, scene.AddPrimitive(&ball, over, true));
        Light sun, bulb;
        sun.type = kLightSun;
        sun.direction = Vec3(0.35f, 0.45f, 0.8f).Normalized();
        sun.colour = Vec3(0.6f, 0.6f, 0.55f);
        bulb.type = kLightBulb;
        bulb.position = Vec3(-50, 40, 60);
        bulb.intensity = 5000;
        bulb.colour = Vec3(0.5f, 0.5f, 0.6f);
        sun.next = &bulb;
        RenderContext shading;
        shading.lights = &sun;
        shading.ambient = 0.15f;
        shading.background = Vec3(0.1f, 0.2f, 0.3f);
        PreviewCanvas canvas;
        const int result = scene.Trace(view, sceneToView, shading, true, true, antiAlias, &canvas);
        if (ended) *ended = std::chrono::steady_clock::now();
        if (code)
            *code = result;
        else
            EXPECT_EQ(0, result);
        std::vector<std::uint32_t> pixels;
        for (int y = canvas.Top(); y <= canvas.Bottom(); ++y)
            for (int x = canvas.Left(); x <= canvas.Right(); ++x) pixels.push_back(canvas.Pixel(x, y));
        return pixels;
    }
};

struct ViewCase {
    const char* name;
    float perspective;
};

TEST(PhotoThreads, TheSamePictureWhateverTheThreadCount) {
    RecordingSeam seam;
    PhotoScene s(9);
    const ViewCase views[] = {{"parallel", 0}, {"perspective", -160}};
    for (const ViewCase& c : views) {
        ViewGeometry view;
        SetViewRect(&view, 0, 0, 95, 71);
        view.scale = c.perspective != 0 ? 1.0f : 0.8f;
        view.perspective = c.perspective;
        Transform sceneToView;  // tilted back and turned a little
        MakeTransformXZY(&sceneToView, Vec3(0, 0, c.perspective != 0 ? -150.0f : 0.0f), Vec3(-30, 0, 15));
        for (int antiAlias : {0, 1, 2, 3}) {
            SCOPED_TRACE(std::string(c.name) + " anti-aliasing " + std::to_string(antiAlias));
            const std::vector<std::uint32_t> one = s.Trace(view, sceneToView, antiAlias, 1);
            const std::vector<std::uint32_t> many = s.Trace(view, sceneToView, antiAlias, kThreads);
            ASSERT_EQ(one.size(), 96u * 72u);
            EXPECT_TRUE(one == many);
#if defined(__linux__)
            // The trace went to the kept render threads, not the calling thread alone.
            EXPECT_GT(preview_test::ThreadsOfProcess(), kThreads);
#endif
            // The picture holds the sheet's checker (red and white squares, shaded), the
            // ball's green and the background.
            int reddish = 0, whitish = 0, greenish = 0;
            for (std::uint32_t p : one) {
                const int b = p & 0xFF, g = (p >> 8) & 0xFF, r = (p >> 16) & 0xFF;
                reddish += r > 2 * g && r > 2 * b && r > 60;
                whitish += r > 90 && g > 90 && b > 90 && std::abs(r - b) < 40;
                greenish += g > r + 30 && g > b;
            }
            EXPECT_GT(reddish, 200);
            EXPECT_GT(whitish, 200);
            EXPECT_GT(greenish, 50);
        }
    }
}

// Asks for Escape once `after` has passed from its first poll, and notes when it first said
// so.
class EscapeAfter : public RecordingSeam {
public:
    using Clock = std::chrono::steady_clock;
    explicit EscapeAfter(Clock::duration after) : after_(after) {}
    bool AbortRequested() override {
        const Clock::time_point now = Clock::now();
        if (!started_) started_ = true, first_ = now;
        if (now - first_ < after_) return false;
        if (!stopped_) stopped_ = true, stoppedAt = now;
        return true;
    }
    Clock::time_point stoppedAt;

private:
    Clock::duration after_;
    Clock::time_point first_;
    bool started_ = false, stopped_ = false;
};

// Escape during the trace ends every thread within 0.2 s; what was traced before it stays in
// the canvas as one thread traced it, and the rest is left empty.
TEST(PhotoThreads, EscapeStopsEveryThreadAndKeepsWhatWasTraced) {
    PhotoScene s(17);
    ViewGeometry view;
    SetViewRect(&view, 0, 0, 239, 179);
    view.scale = 2.0f;
    Transform sceneToView;
    MakeTransformXZY(&sceneToView, Vec3(), Vec3(-30, 0, 15));
    std::vector<std::uint32_t> whole;
    EscapeAfter::Clock::duration alone;
    {
        RecordingSeam seam;
        const EscapeAfter::Clock::time_point start = EscapeAfter::Clock::now();
        whole = s.Trace(view, sceneToView, 2, 1);
        alone = EscapeAfter::Clock::now() - start;
    }
    {
        // The render threads are made by the first trace that shares its rows out (under Wine
        // that alone can take longer than the twentieth below): made here, before the clock.
        RecordingSeam seam;
        s.Trace(view, sceneToView, 2, kThreads);
    }
    // Escape a twentieth of one thread's time into the trace: a part of the picture done
    // however fast this build and machine trace.
    EscapeAfter seam(alone / 20);
    int code = 0;
    EscapeAfter::Clock::time_point ended;
    const std::vector<std::uint32_t> stopped = s.Trace(view, sceneToView, 2, kThreads, &code, &ended);
    EXPECT_EQ(110, code);
#if !defined(__SANITIZE_THREAD__)
    // ThreadSanitizer slows every step several times over: it checks the threads, not the wait.
    EXPECT_LT(std::chrono::duration<double>(ended - seam.stoppedAt).count(), 0.2);
#endif
    ASSERT_EQ(stopped.size(), whole.size());
    int kept = 0, empty = 0, wrong = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (stopped[i] == 0)
            ++empty;
        else if (stopped[i] == whole[i])
            ++kept;
        else
            ++wrong;
    }
    EXPECT_GT(kept, 240);
    EXPECT_GT(empty, 240);
    EXPECT_EQ(0, wrong);
}

// A seam whose poll, the calling thread's own work while the other threads trace, is refused
// memory at its `at`-th call during a trace (with `threads`, only once they trace): the
// system's refusal is std::bad_alloc, the pools' OutOfMemory.
class RefusedTracePoll : public RecordingSeam {
public:
    enum Refusal { kSystem, kPools };
    RefusedTracePoll(int at, Refusal refusal, bool threads) : at_(at), refusal_(refusal), threads_(threads) {}
    bool AbortRequested() override {
        if (!armed || !IsTraceInputHeld() || (threads_ && !ParallelTraceRunning()) || ++count_ < at_)
            return false;
        armed = false;
        refused = true;
        if (refusal_ == kSystem) throw std::bad_alloc();
        throw OutOfMemory();
    }
    bool armed = true, refused = false;

private:
    int at_, count_ = 0;
    Refusal refusal_;
    bool threads_;
};

// Memory refused to the calling thread while the other threads trace the view, at its first
// poll and at a later one: the trace returns only once every thread has ended, says that memory
// ran out (802, or the pools' OutOfMemory on to the caller's recovery point), leaves no trace
// marked as running, and the next trace gives the whole picture.
TEST(PhotoThreads, MemoryRefusedToTheCallingThreadEndsEveryThreadFirst) {
    PhotoScene s(9);
    ViewGeometry view;
    SetViewRect(&view, 0, 0, 95, 71);
    view.scale = 0.8f;
    Transform sceneToView;
    MakeTransformXZY(&sceneToView, Vec3(), Vec3(-30, 0, 15));
    const struct {
        const char* name;
        RefusedTracePoll::Refusal refusal;
    } refusals[] = {{"the system", RefusedTracePoll::kSystem}, {"the pools", RefusedTracePoll::kPools}};
    for (int antiAlias : {0, 1, 2, 3}) {
        std::vector<std::uint32_t> whole;
        {
            RecordingSeam seam;
            whole = s.Trace(view, sceneToView, antiAlias, 1);
        }
        for (int threads : {1, kThreads}) {
            for (int at : {1, 4}) {
                for (const auto& refusal : refusals) {
                    SCOPED_TRACE("anti-aliasing " + std::to_string(antiAlias) + ", " +
                                 std::to_string(threads) + " threads, poll " + std::to_string(at) +
                                 " refused by " + refusal.name);
                    RefusedTracePoll seam(at, refusal.refusal, threads > 1);
                    int code = -1;
                    bool thrown = false;
                    {
                        OutOfMemoryGuard recovery;
                        try {
                            s.Trace(view, sceneToView, antiAlias, threads, &code);
                        } catch (const OutOfMemory&) {
                            thrown = true;
                        }
                    }
                    ASSERT_TRUE(seam.refused);
                    EXPECT_EQ(thrown, refusal.refusal == RefusedTracePoll::kPools);
                    if (!thrown) {
                        EXPECT_EQ(code, 802);
                    }
                    EXPECT_FALSE(ParallelTraceRunning());
                    EXPECT_TRUE(s.Trace(view, sceneToView, antiAlias, threads) == whole);
                }
            }
        }
    }
}

// An Escape the calling thread's poll takes just as a trace thread is refused memory (the
// sheet's material), in each anti-aliasing mode, on eight threads and on one (where the trace
// stops at the poll and nothing is refused): the trace stops (110) rather than being traced
// again alone to the end, and leaves no trace marked as running; the next trace is whole.
TEST(PhotoThreads, AnEscapeTakenAsATraceThreadIsRefusedMemoryStopsTheTrace) {
    PhotoScene s(9);
    escape_race::Race race;
    AttrRef* material = AcquireMaterial(new escape_race::RefusingMaterial(&race));
    ASSERT_NE(material, nullptr);
    s.sheet.attributes = material;
    ViewGeometry view;
    SetViewRect(&view, 0, 0, 95, 71);
    view.scale = 0.8f;
    Transform sceneToView;
    MakeTransformXZY(&sceneToView, Vec3(), Vec3(-30, 0, 15));
    for (int antiAlias : {0, 1, 2, 3}) {
        std::vector<std::uint32_t> whole;
        {
            RecordingSeam seam;
            whole = s.Trace(view, sceneToView, antiAlias, 1);
        }
        for (int threads : {1, kThreads}) {
            SCOPED_TRACE("anti-aliasing " + std::to_string(antiAlias) + ", " + std::to_string(threads) +
                         " threads");
            escape_race::EscapeAsRefused seam(&race);
            int code = -1;
            race.Arm(threads);
            s.Trace(view, sceneToView, antiAlias, threads, &code);
            race.Disarm();
            EXPECT_EQ(code, 110);
            EXPECT_TRUE(race.Answered());
            if (threads > 1) {
                EXPECT_TRUE(race.Met()) << "no thread was refused as the Escape was taken";
            }
            EXPECT_FALSE(ParallelTraceRunning());
            SetAbortWatch(0);
            EXPECT_TRUE(s.Trace(view, sceneToView, antiAlias, threads) == whole);
            EXPECT_TRUE(seam.boxes.empty());
        }
    }
    s.sheet.attributes = nullptr;
    FreeAttrRefList(&material);
}

}  // namespace
