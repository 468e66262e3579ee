// A frame traced by several threads is the frame one thread traces, byte for byte: the
// numbered picture, shadow-ratio and depth files of scenes with shadows (through glass
// too), reflections, transparency, a decal glued on a patch, blobs, fog, a cutter and lazily
// tessellated domes, in each anti-aliasing mode; the sink sees the same pixels, in the
// same order, the refining preview's passes too; a glued picture whose pixels were not read
// yet is read whole before the threads start; a stop keeps the rows written before it;
// memory running out at random while the threads trace never gives another picture done.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "foundation/util/memory_pool.h"
#include "foundation/util/pool_faults.h"
#include "imaging/image_cache.h"
#include "render/blobby.h"
#include "render/frame_driver.h"
#include "render/render_scene.h"
#include "render/scan_loops.h"
#include "render/shading.h"
#include "render_fixtures.h"
#include "glued_picture.h"
#include "targa_file.h"
#include "testing/temp_dir.h"
#include "testing/test_pictures.h"

namespace {

constexpr int kThreads = 8;
// The anti-aliasing mode of the refining preview: five passes, coarse to fine.
constexpr int kRefining = 3;

// Every pixel the sink is shown, in the order shown.
class ShownPixels : public RenderSink {
public:
    void PutRenderPixel(const Vec3& c, int x, int y) override {
        pixels.push_back({x, y, c.x, c.y, c.z});
    }
    int PollAbort() override { return stopAfterRows >= 0 && rowsShown >= stopAfterRows; }
    void ShowRenderProgress(int, int) override { ++rowsShown; }
    struct Pixel {
        int x, y;
        float b, g, r;
        bool operator==(const Pixel& o) const { return x == o.x && y == o.y && b == o.b && g == o.g && r == o.r; }
    };
    std::vector<Pixel> pixels;
    int rowsShown = 0;
    int stopAfterRows = -1;
};

// The scene of both tests: a floor of two domes with a picture glued on one, a box with a
// cutter through it, a mirror ball, a glass ball that casts its shadow through itself, and
// (with blobs) a blobby object of three blobs beside the figure.
class ThreadFrames : public ::testing::Test {
protected:
    PatchFixture floorA = PatchFixture::Dome(Vec3(-60, -40, -90), 60, 12);
    PatchFixture floorB = PatchFixture::Dome(Vec3(0, -40, -90), 60, -9);
    GluedPicture decal{kMapColor};
    BoxFixture body{Vec3(-30, -10, -80), Vec3(-5, 15, -60)};
    BoxFixture cutter{Vec3(-20, 0, -70), Vec3(0, 25, -50)};
    BlobbyObject blobs;  // outlives the scene, which lets it go when freed
    TestScene scene;
    RenderContext rc;
    Light sun, bulb;
    TempDir dir;

    void Build(bool withBlobs) {
        floorA.patch.mapItems = &decal.item;
        SceneSegment* floor = scene.AddPatches({&floorA.patch, &floorB.patch});
        floor->material.red = floor->material.green = floor->material.blue = 0.6f;
        SceneSegment* b = scene.AddPatches({});
        b->patches = body.Patches();
        b->material.red = 0.8f;
        b->material.green = 0.4f;
        SceneSegment* c = scene.AddPatches({});
        c->patches = cutter.Patches();
        c->flags2 = kSegCutter;
        SceneSegment* mirror = scene.AddSphere(Vec3(22, -5, -75), 10);
        mirror->material.blue = 0.7f;
        for (float& r : mirror->material.reflectivity) r = 0.5f;
        SceneSegment* glass = scene.AddSphere(Vec3(5, 18, -55), 7);
        glass->material.green = 0.8f;
        for (float& t : glass->material.transparency) t = 0.6f;
        glass->material.refraction = 1.2f;
        ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
        if (withBlobs) {
            blobs.material.red = 0.9f;
            blobs.material.blue = 0.5f;
            ASSERT_NE(blobs.AddBlob(Vec3(-35, 20, -70), 6), nullptr);
            ASSERT_NE(blobs.AddBlob(Vec3(-28, 24, -70), 5), nullptr);
            ASSERT_NE(blobs.AddBlob(Vec3(-40, 28, -72), 4), nullptr);
            ASSERT_EQ(AddBlobbyToRenderScene(&blobs), 1);
        }
        sun.type = kLightSun;
        sun.direction = Vec3(0.3f, 0.6f, 0.75f).Normalized();
        sun.colour = Vec3(0.5f, 0.55f, 0.6f);
        bulb.type = kLightBulb;
        bulb.position = Vec3(-40, 60, 10);
        bulb.intensity = 6000;
        bulb.colour = Vec3(0.7f, 0.6f, 0.5f);
        sun.next = &bulb;
        rc.lights = &sun;
        rc.ambient = 0.15f;
        rc.fogDistance = 160;
        rc.renderFlags = kRenderShadows | kRenderReflections;
        rc.background = Vec3(0.1f, 0.2f, 0.3f);
    }

    // The numbered frame's three files with the given threads and anti-aliasing, their
    // bytes one after the other; the sink's pixels in *shown.
    std::string Frame(int threads, int antiAlias, ShownPixels* shown, int* code = nullptr) {
        FrameRequest request;
        request.tempDirectory = dir.File("temp");
        request.outputName = dir.File("out\\frame0000.tga");
        request.x0 = -48;
        request.y0 = -36;
        request.x1 = 47;
        request.y1 = 35;
        request.frame = 3;
        request.antiAlias = static_cast<std::uint8_t>(antiAlias);
        request.outputBits = kOutputShadow | kOutputDepth;
        request.background = rc.background;
        request.threads = threads;
        FrameCamera camera;
        camera.eye = Vec3();
        camera.projectionDepth = -110;
        const int result = RenderFrameRayTraced(&rc, request, camera, shown);
        if (code) *code = result;
        else EXPECT_EQ(result, 0);
        ResetRenderScene();  // the next frame tessellates anew
        if (antiAlias == kRefining) return "";  // shown only: the refining preview writes no files
        const FrameFileNames n = NumberedFrameFiles(request.outputName, 3);
        std::string bytes;
        for (const std::string* f : {&n.picture, &n.shadow, &n.depth}) {
            std::string p = *f;
            for (char& ch : p)
                if (ch == '\\') ch = '/';
            bytes += ReadFileBytes(p);
        }
        return bytes;
    }

    void ExpectSameFrames() {
        for (int antiAlias : {0, 1, 2, kRefining}) {
            SCOPED_TRACE(antiAlias);
            ShownPixels one, many;
            const std::string alone = Frame(1, antiAlias, &one);
            const std::string shared = Frame(kThreads, antiAlias, &many);
            if (antiAlias != kRefining) {
                ASSERT_GT(alone.size(), 96u * 72u * 3u);
            }
            ASSERT_GE(one.pixels.size(), 96u * 72u);
            EXPECT_TRUE(alone == shared);
            EXPECT_TRUE(one.pixels == many.pixels);
            EXPECT_EQ(one.rowsShown, many.rowsShown);
        }
    }
};

// The surface index answers the queries; the domes are tessellated by whichever thread's
// ray reaches them first.
TEST_F(ThreadFrames, TheSameBytesWhateverTheThreadCount) {
    Build(false);
    ExpectSameFrames();
}

// The glued picture as a scene's surface-map file leaves it: its record of the image cache
// read by its header alone, its pixels read at the first sample (the first frame after a
// scene is opened, or opened again). A frame on several threads reads them before the threads
// start, so none changes the picture under another, and gives the one thread's bytes.
TEST_F(ThreadFrames, AGluedPictureReadByItsHeaderIsReadWholeBeforeTheThreadsStart) {
    const std::string file = dir.File("glued.tga");
    ASSERT_TRUE(WriteFileBytes(file, TestTarga(2, 2, [](int x, int y) {
                                   return TestRgb{std::uint8_t(40 + 160 * x), std::uint8_t(40 + 160 * y), 90};
                               })));
    Image* picture = GetImage(file, 0, kLoadHeaderOnly | kLoadKeyColor);
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(picture->rows.empty());
    decal.decal.image = picture;
    Build(false);
    ShownPixels many, one;
    const std::string shared = Frame(kThreads, 0, &many);
    EXPECT_TRUE(HasAllRows(*picture));
    ForgetImageFiles();  // as when the scene is let go: the pixels are read again
    const std::string alone = Frame(1, 0, &one);
    EXPECT_TRUE(alone == shared);
    EXPECT_TRUE(one.pixels == many.pixels);
    decal.decal.image = &decal.picture;
    FreeAllImages();
}

// Blobs and the cutter: every query walks the scene tree.
TEST_F(ThreadFrames, TheSameBytesWithBlobsAndACutter) {
    Build(true);
    ExpectSameFrames();
}

// A stop (Escape) ends every thread; the rows written before it stay in the picture as one
// thread traced them. The refining preview's rows are those of its passes, coarse to fine.
TEST_F(ThreadFrames, AStopKeepsTheRowsWrittenBeforeIt) {
    Build(false);
    for (int antiAlias : {0, kRefining}) {
        SCOPED_TRACE(antiAlias);
        ShownPixels whole;
        Frame(1, antiAlias, &whole);
        ShownPixels stopped;
        stopped.stopAfterRows = 20;
        int code = 0;
        Frame(kThreads, antiAlias, &stopped, &code);
        EXPECT_EQ(code, 110);
        ASSERT_GE(stopped.rowsShown, 20);
        ASSERT_LT(stopped.rowsShown, whole.rowsShown);
        ASSERT_GE(stopped.pixels.size(), 20u * 96u);
        ASSERT_LT(stopped.pixels.size(), whole.pixels.size());
        // The shown pixels are the first ones of the whole frame.
        EXPECT_TRUE(std::equal(stopped.pixels.begin(), stopped.pixels.end(), whole.pixels.begin()));
    }
}

// Pool requests failing at random while 1, 2, 8 and 16 threads trace, many times over:
// every frame is the frame traced without failures, byte for byte, or reports that memory
// ran out (107). A frame reported done with another picture would be saved as the frame.
TEST_F(ThreadFrames, MemoryRunningOutGivesTheSameFrameOrSaysSo) {
    Build(true);
    InstallRenderMemoryRelease();  // as the program runs: the renderer's scratch goes first
    for (int antiAlias : {0, 1, 2}) {
        SCOPED_TRACE(antiAlias);
        ShownPixels whole;
        SetPoolFaults(PoolFaultMode::kCount);
        const std::string expected = Frame(1, antiAlias, &whole);
        const long long requests = CountedPoolRequests();
        SetPoolFaults(PoolFaultMode::kOff);
        ASSERT_GT(requests, 50);
        int done = 0, ranOut = 0;
        for (int threads : {1, 2, 8, 16}) {
            for (unsigned seed = 1; seed <= 8; ++seed) {
                SCOPED_TRACE(std::to_string(threads) + " threads, seed " + std::to_string(seed));
                // From a few failures a frame to a great many.
                SetPoolFaults(PoolFaultMode::kRandom, seed % 3 == 0 ? 4 : requests / (seed % 3 == 1 ? 2 : 12), seed);
                ShownPixels shown;
                int code = -1;
                const std::string bytes = Frame(threads, antiAlias, &shown, &code);
                SetPoolFaults(PoolFaultMode::kOff);
                if (code == 0) {
                    ++done;
                    EXPECT_TRUE(bytes == expected);
                    EXPECT_TRUE(shown.pixels == whole.pixels);
                } else {
                    ++ranOut;
                    EXPECT_EQ(code, 107);
                }
            }
        }
        // Both outcomes were met.
        EXPECT_GT(done, 0);
        EXPECT_GT(ranOut, 0);
    }
    SetMemoryReleaseHook(nullptr);
}

}  // namespace
