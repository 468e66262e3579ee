// A Fast frame of a choreography shaded on several threads is written as the same Targa
// file as on one thread: the stage's frame (the dome's material and checker projection map,
// the sphere primitive's material, two bulbs) in every anti-aliasing mode. With pool requests
// failing while the stage's frame is posed and shaded or ray traced, it is that picture still,
// or the frame says memory ran out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "choreography/choreography_file.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/pool_faults.h"
#include "imaging/image_cache.h"
#include "imaging/targa.h"
#include "materials/material_list.h"
#include "model/segment/segment.h"
#include "render/frame_driver.h"
#include "render/preview/preview_session.h"
#include "render/preview/view_passes.h"
#include "render/render_scene.h"
#include "staging/posed_preview.h"
#include "staging/posed_scene.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

constexpr int kThreads = 8;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The canvas as a 24-bit Targa file, as Render Frames writes a Fast frame; its bytes.
std::string TargaBytes(const PreviewCanvas& canvas, const std::string& path) {
    const int w = canvas.Width(), h = canvas.Height();
    const int file = TgaCreateFile(path, w, h, 24, false);
    EXPECT_GE(file, 0);
    if (file < 0) return "";
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = canvas.Pixel(canvas.Left() + x, canvas.Top() + y);
            for (int k = 0; k < 3; ++k) row[4 * x + k] = static_cast<std::uint8_t>(p >> (8 * k));
            row[4 * x + 3] = 255;
        }
        EXPECT_EQ(1, TgaWriteRow(file, w, 24, row.data()));
    }
    EXPECT_NE(0, TgaClose(file, nullptr, 1.0f, 24, 0, kTgaStraightAlpha));
    return ReadFile(path);
}

// Pixels whose colours are not the background's nor each other's: the picture is a scene,
// not an empty frame.
int Colours(const PreviewCanvas& canvas) {
    std::vector<std::uint32_t> seen;
    for (int y = canvas.Top(); y <= canvas.Bottom(); ++y)
        for (int x = canvas.Left(); x <= canvas.Right(); ++x) {
            const std::uint32_t p = canvas.Pixel(x, y) & 0xFFFFFFu;
            if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
        }
    return static_cast<int>(seen.size());
}

TEST(FastFrameThreads, TheStageFrameWritesTheSameTargaBytesWhateverTheThreadCount) {
    TempDir dir;
    RecordingSeam seam;
    const std::string stage = std::string(KX_TEST_DATA) + "/stage/";
    for (const char* f : {"stage.cho", "stage.fig", "stage.att", "dome.seg", "checker.tga"})
        std::filesystem::copy_file(stage + f, dir.File(f));
    Choreography c;
    ASSERT_EQ(1, OpenChoreography(String(dir.File("stage.cho").c_str()), &c));
    const int w = 200, h = 150;
    {
        PosedScene scene;
        PreviewSession session;
        session.SetPixelsThatPay(0);  // a small frame shared out all the same
        for (int antiAlias : {kPreviewAntiAliasNone, kPreviewAntiAliasLow, kPreviewAntiAliasBlur}) {
            SCOPED_TRACE("anti-aliasing " + std::to_string(antiAlias));
            c.antiAlias = static_cast<std::uint8_t>(antiAlias << 4);
            std::string bytes[2];
            for (int i = 0; i < 2; ++i) {
                c.renderThreads = static_cast<std::int16_t>(i == 0 ? 1 : kThreads);
                ASSERT_EQ(0, DrawChoreographyFrameShaded(&scene, &c, 2, w, h, 4, 1, &session));
                EXPECT_EQ(session.Threads(), c.renderThreads);
                bytes[i] = TargaBytes(session.Canvas(), dir.File("frame" + std::to_string(i) + ".tga"));
            }
            ASSERT_GT(bytes[0].size(), static_cast<std::size_t>(w * h * 3));
            EXPECT_TRUE(bytes[0] == bytes[1]);
            EXPECT_GT(Colours(session.Canvas()), 100);
        }
    }
    FreeChoreographyObjects(&c);
    ClearMaterialList();
    FreeAllImages();
    ClearModelRecords();
}

// One way of making the stage's frame (its code), and the bytes of the picture it made.
struct FrameMaker {
    std::function<int(Choreography* c, PosedScene* scene)> make;
    std::function<std::string(Choreography* c)> picture;
    bool retraces = false;
};

// The stage's frame made again and again with pool requests failing: each request alone on
// two threads, then at random on 1, 2, 8 and 16 threads, many times over. Each frame is the
// frame made without failures, byte for byte, or reports that memory ran out (107, or 803
// for the scene the ray tracer builds); none is reported done with another picture.
void ExpectTheSameFrameOrOutOfMemory(Choreography* c, const FrameMaker& maker) {
    c->renderThreads = 1;
    std::string expected;
    long long requests = 0;
    {
        PosedScene scene;
        SetPoolFaults(PoolFaultMode::kCount);
        ASSERT_EQ(0, maker.make(c, &scene));
        requests = CountedPoolRequests();
        SetPoolFaults(PoolFaultMode::kOff);
        expected = maker.picture(c);
    }
    ASSERT_GT(requests, 10);
    ASSERT_FALSE(expected.empty());
    int done = 0, ranOut = 0, madeGood = 0;
    auto run = [&](PoolFaultMode mode, long long n, unsigned seed) {
        PosedScene scene;
        SetPoolFaults(mode, n, seed);
        const int code = maker.make(c, &scene);
        const long long failed = FailedOnPurpose();
        SetPoolFaults(PoolFaultMode::kOff);
        if (code == 0) {
            ++done;
            madeGood += failed > 0;
            EXPECT_TRUE(maker.picture(c) == expected);
        } else {
            ++ranOut;
            EXPECT_TRUE(code == 107 || code == 803) << code;
        }
    };
    // Each of the first requests (posing the scene, loading what it needs) failing alone on
    // two threads, then requests spread over the drawing or the trace.
    c->renderThreads = 2;
    const long long posing = std::min<long long>(requests, 48);
    std::vector<long long> alone;
    for (long long n = 1; n <= posing; ++n) alone.push_back(n);
    for (long long k = 1; k <= 12 && posing < requests; ++k) alone.push_back(posing + k * (requests - posing) / 12);
    for (long long n : alone) {
        SCOPED_TRACE("request " + std::to_string(n) + " failing");
        run(PoolFaultMode::kNth, n, 0);
    }
    for (int threads : {1, 2, 8, 16}) {
        c->renderThreads = static_cast<std::int16_t>(threads);
        for (unsigned seed = 1; seed <= 8; ++seed) {
            SCOPED_TRACE(std::to_string(threads) + " threads, seed " + std::to_string(seed));
            // From one failure in a few frames to several in each.
            run(PoolFaultMode::kRandom, seed % 2 ? 2 * requests : requests / 4 + 1, seed);
        }
    }
    EXPECT_GT(done, 0);
    EXPECT_GT(ranOut, 0);
    // The ray tracer traces a pixel that ran out of memory again whole: some frames are done
    // with requests failed on the way.
    if (maker.retraces) {
        EXPECT_GT(madeGood, 0);
    }
}

class FrameFaults : public ::testing::Test {
protected:
    void SetUp() override {
        InstallRenderMemoryRelease();  // as the program runs: the renderer's scratch goes first
        const std::string stage = std::string(KX_TEST_DATA) + "/stage/";
        for (const char* f : {"stage.cho", "stage.fig", "stage.att", "dome.seg", "checker.tga"})
            std::filesystem::copy_file(stage + f, dir.File(f));
        ASSERT_EQ(1, OpenChoreography(String(dir.File("stage.cho").c_str()), &c));
    }
    void TearDown() override {
        SetMemoryReleaseHook(nullptr);
        FreeChoreographyObjects(&c);
        ClearMaterialList();
        FreeAllImages();
        ClearModelRecords();
    }
    TempDir dir;
    RecordingSeam seam;
    Choreography c;
};

TEST_F(FrameFaults, AShadedFrameIsTheSameOrSaysMemoryRanOut) {
    PreviewSession session;
    session.SetPixelsThatPay(0);
    for (int antiAlias : {kPreviewAntiAliasNone, kPreviewAntiAliasBlur}) {
        SCOPED_TRACE("anti-aliasing " + std::to_string(antiAlias));
        c.antiAlias = static_cast<std::uint8_t>(antiAlias << 4);
        ExpectTheSameFrameOrOutOfMemory(
            &c, {[&](Choreography* scene, PosedScene* posed) {
                     return DrawChoreographyFrameShaded(posed, scene, 2, 120, 90, 4, 1, &session);
                 },
                 [&](Choreography*) { return TargaBytes(session.Canvas(), dir.File("drawn.tga")); }});
    }
}

TEST_F(FrameFaults, ARayTracedFrameIsTheSameOrSaysMemoryRanOut) {
    c.outputWidth = 80;
    c.outputHeight = 60;
    c.outputFile = dir.File("out") + "/stage.tga";
    for (int antiAlias : {0, 1}) {
        SCOPED_TRACE("anti-aliasing " + std::to_string(antiAlias));
        c.antiAlias = static_cast<std::uint8_t>(antiAlias);
        ExpectTheSameFrameOrOutOfMemory(
            &c, {[&](Choreography* scene, PosedScene* posed) {
                     return RenderChoreographyFrame(posed, scene, 2, 2, kFrameNumbered, dir.File("temp"), nullptr);
                 },
                 [&](Choreography* scene) { return ReadFile(NumberedFrameFiles(scene->outputFile, 2).picture); },
                 true});
    }
}

}  // namespace
