// The ray-trace frame driver: the primary rays of its camera, the files of a numbered
// frame (picture, shadow ratio, depth) read back by the project's reader and ImageMagick,
// the temporary images, and its failure codes.
#include "render/frame_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "imaging/image.h"
#include "imaging/image_source.h"
#include "imaging/targa.h"
#include "render_fixtures.h"
#include "targa_file.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

TEST(FrameTracer, PrimaryRaysOfPerspectiveAndParallelViews) {
    RenderContext rc;
    // A view turned a quarter about y: view -z looks along world -x.
    Transform view;
    MakeTransformXZY(&view, Vec3(), Vec3(0, 0, -90));
    Transform back;
    TransposeTransform(view, &back);
    // The view's origin straight before the eye, and one moved sideways and up as well (a
    // view whose eye is not on the scene's axis, as the camera's is).
    const Vec3 moves[] = {Vec3(0, 0, -50), Vec3(12, -7, -50), Vec3(-30, 40, 0)};
    for (const Vec3& move : moves) {
        SCOPED_TRACE(testing::Message() << move.x << "," << move.y << "," << move.z);
        FrameCamera cam;
        cam.view = view;
        cam.view.t = move;
        cam.cameraView = false;
        cam.projectionDepth = -100;
        cam.pixelAspect = 2;
        FrameTracer tracer(&rc, cam);
        // The eye is where the view puts its origin: the view's move taken back into the world.
        Vec3 eye = VectorNegate(move);
        TransformPoint(back, &eye);
        struct Case {
            float x, y;
        } cases[] = {{0, 0}, {30, -20}, {-7, 11}};
        for (const Case& c : cases) {
            Vec3 o, d;
            tracer.PrimaryRay(c.x, c.y, &o, &d);
            // An independent pinhole: the ray through (x, y / aspect, depth) of the view, in the world.
            Vec3 want(c.x, c.y / 2, -100);
            TransformPoint(back, &want);
            want.Normalize();
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(d[k], want[k], 1e-5) << c.x << "," << c.y;
                EXPECT_NEAR(o[k], eye[k], 1e-4);
            }
        }
        // A parallel view: every ray along -z of the view, from 100000 units before the
        // view's plane, through the point the pixel shows.
        cam.projectionDepth = 0;
        cam.zoom = 4;
        FrameTracer parallel(&rc, cam);
        Vec3 o, d;
        parallel.PrimaryRay(8, -4, &o, &d);
        Vec3 wantD(0, 0, -1), wantO(2 - move.x, -1 - move.y, 100000);
        TransformPoint(back, &wantD);
        TransformPoint(back, &wantO);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(d[k], wantD[k], 1e-5);
            EXPECT_NEAR(o[k], wantO[k], 1e-1);
        }
        // The camera view starts every ray at the eye.
        cam.cameraView = true;
        cam.eye = Vec3(1, 2, 3);
        cam.projectionDepth = -10;
        FrameTracer camera(&rc, cam);
        camera.PrimaryRay(5, 5, &o, &d);
        EXPECT_EQ(o, Vec3(1, 2, 3));
    }
}

// A small scene seen in parallel views: a ball of radius 0.5 resting on a flat patch 4 units
// wide, lit by a sun with shadows. Each pixel traced by the frame camera is what the same
// ray gives when traced from a point ten units before the scene: a hit computed 100000
// units down the ray is resolved to about a hundredth of a unit only, and the picture shows
// speckles in the ball's shadow and where the ball meets the floor. The distance reported is
// still the one from 100000 units before the view's plane (the depth image keeps it).
TEST(FrameTracer, ParallelViewsOfASmallSceneShowNoSpeckles) {
    PatchFixture floor = PatchFixture::Flat(Vec3(-2, -2, 0), 4);
    TestScene scene;
    SceneSegment* floorSegment = scene.AddPatches({&floor.patch});
    floorSegment->material.blue = floorSegment->material.green = floorSegment->material.red = 0.8f;
    SceneSegment* ball = scene.AddSphere(Vec3(0.3f, 0.2f, 0.5f), 0.5f);
    ball->material.red = 1;
    ASSERT_EQ(BuildRenderScene(scene.figure, nullptr, nullptr), 0);
    Light sun;
    sun.type = kLightSun;
    sun.direction = Vec3(0.6f, 0.3f, 1).Normalized();
    sun.colour = Vec3(1, 1, 1);
    RenderContext rc;
    rc.lights = &sun;
    rc.ambient = 0.2f;
    rc.renderFlags = kRenderShadows;

    const struct View {
        const char* name;
        Vec3 turn, move;
        float zoom;
    } views[] = {
        {"from above", Vec3(), Vec3(), 16},
        {"tilted and turned", Vec3(-55, 0, 25), Vec3(0, 0, -20), 16},
        // The view's plane lies below the floor: the scene is behind it and still seen.
        {"plane below the scene", Vec3(), Vec3(0.5f, -0.5f, 40), 16},
        {"close up on the contact", Vec3(-80, 0, 10), Vec3(-0.3f, -0.2f, 0), 96},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        FrameCamera cam;
        MakeTransformXZY(&cam.view, Vec3(), v.turn);
        cam.view.t = v.move;
        cam.cameraView = false;
        cam.projectionDepth = 0;
        cam.zoom = v.zoom;
        FrameTracer tracer(&rc, cam);
        Transform back;
        TransposeTransform(cam.view, &back);
        int hits = 0, speckles = 0;
        for (int y = -40; y < 40; ++y)
            for (int x = -40; x < 40; ++x) {
                Vec3 colour, ratio;
                float transmission = 1;
                const float d = tracer.TracePixel(float(x), float(y), &colour, &ratio, &transmission);
                // The same line traced from ten units before the scene.
                Vec3 o(x / v.zoom - v.move.x, y / v.zoom - v.move.y, 10), dir(0, 0, -1);
                TransformPoint(back, &o);
                TransformPoint(back, &dir);
                Vec3 want, unshadowed;
                float t = 1;
                RayHit hit;
                const float near = TraceRay(&rc, 0, 1, o, dir, &want, 1, &unshadowed, &t, &hit, 0);
                ASSERT_EQ(d >= kFarDistance, near >= kFarDistance) << x << "," << y;
                if (near >= kFarDistance) continue;
                ++hits;
                EXPECT_NEAR(d, near + (100000 - 10), 0.05f) << x << "," << y;
                bool apart = false;
                for (int k = 0; k < 3; ++k) apart |= std::fabs(colour[k] - std::min(want[k], 1.0f)) > 2 / 255.0f;
                speckles += apart;
            }
        EXPECT_GT(hits, 1000);
        EXPECT_EQ(speckles, 0);
        // A corner of the floor, away from the ball, lies 100000 units less its turned
        // height down its ray.
        Vec3 corner(-1.9f, -1.9f, 0), colour, ratio;
        TransformPoint(cam.view, &corner);
        float transmission = 1;
        const float d = tracer.TracePixel(corner.x * v.zoom, corner.y * v.zoom, &colour, &ratio, &transmission);
        EXPECT_NEAR(d, 100000 - (corner.z - v.move.z), 0.05f);
    }
}

TEST(FrameFiles, NumberedNames) {
    FrameFileNames n = NumberedFrameFiles("C:\\anim\\walk0000.tga", 12);
    EXPECT_EQ(n.picture, "C:\\anim\\walk0012.tga");
    EXPECT_EQ(n.shadow, "C:\\anim\\walk0012.sha");
    EXPECT_EQ(n.depth, "C:\\anim\\walk0012.dep");
}

// A sphere in front of a lit floor seen by a camera at the origin looking down -z.
class FrameRender : public ::testing::Test {
protected:
    LitFloorAndBall lit;
    RenderContext& rc = lit.rc;
    FrameCamera& camera = lit.camera;
    TempDir dir;
    FrameRequest request;

    void SetUp() override {
        ASSERT_EQ(lit.Build(), 0);
        request.tempDirectory = dir.File("temp");
        request.outputName = dir.File("out\\walk0000.tga");
        request.x0 = -16;
        request.y0 = -11;
        request.x1 = 16;  // 33 pixels: an odd width
        request.y1 = 12;
        request.frame = 12;
    }

    std::string Slash(std::string p) {
        for (char& c : p)
            if (c == '\\') c = '/';
        return p;
    }
};

TEST_F(FrameRender, NumberedFrameWritesPictureShadowAndDepth) {
    request.outputBits = kOutputShadow | kOutputDepth;
    ASSERT_EQ(RenderFrameRayTraced(&rc, request, camera, nullptr), 0);
    EXPECT_EQ(GetRenderTempFile(), -1);
    FrameFileNames n = NumberedFrameFiles(request.outputName, 12);
    Image picture = ReadTargaFile(Slash(n.picture));
    EXPECT_EQ(picture.width, 33);
    EXPECT_EQ(picture.height, 24);
    EXPECT_EQ(picture.channels, 3);  // 24-bit without the alpha buffer
    // The developer block: aspect, aperture and projection depth, one light.
    float depth;
    std::memcpy(&depth, &picture.developerValues[2], 4);
    EXPECT_EQ(depth, -16.0f);
    ASSERT_EQ(picture.developerItems.size(), 1u);
    // The shadow image is 24-bit and the depth image 32-bit floats.
    Image shadow = ReadTargaFile(Slash(n.shadow));
    EXPECT_EQ(shadow.channels, 3);
    EXPECT_EQ(shadow.width, 33);
    Image dep = ReadTargaFile(Slash(n.depth));
    EXPECT_EQ(dep.channels, 4);
    // The headers claim alpha bits only where there are some: 24-bit pictures no attribute
    // bits (descriptor 0x20), the 32-bit depth image eight.
    const struct {
        const std::string* name;
        int depth, descriptor;
    } headers[] = {{&n.picture, 24, 0x20}, {&n.shadow, 24, 0x20}, {&n.depth, 32, 0x28}};
    for (const auto& h : headers) {
        const std::string bytes = ReadFileBytes(Slash(*h.name));
        ASSERT_GE(bytes.size(), 18u) << *h.name;
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[16]), h.depth) << *h.name;
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[17]), h.descriptor) << *h.name;
    }
    // The centre pixel's depth is the distance to the sphere's front: 16 along the axis.
    std::uint32_t px = GetImagePixel(dep, 16, 12);
    float d;
    std::uint8_t b[4] = {static_cast<std::uint8_t>(px >> 16), static_cast<std::uint8_t>(px >> 8),
                         static_cast<std::uint8_t>(px), static_cast<std::uint8_t>(px >> 24)};
    std::memcpy(&d, b, 4);
    EXPECT_NEAR(d, 16.0f, 0.05f);
    // Shadow ratios: the lit ball's centre keeps all its light (255, marks cleared).
    EXPECT_EQ(GetImagePixel(shadow, 16, 12) & 0xFEFEFE, 0xFEFEFEu);
    // The temporary images stay in the temporary folder, closed.
    EXPECT_TRUE(std::filesystem::exists(Slash(dir.File("temp/temp.tga"))));
    EXPECT_TRUE(std::filesystem::exists(Slash(dir.File("temp/shadow.tga"))));
    EXPECT_TRUE(std::filesystem::exists(Slash(dir.File("temp/depth.tga"))));
    // The temporary colour image records the last row and the frame in its header.
    std::string head = ReadFileBytes(Slash(dir.File("temp/temp.tga"))).substr(0, 18);
    EXPECT_EQ(static_cast<std::uint8_t>(head[5]), 12);  // frame
    EXPECT_EQ(static_cast<std::int8_t>(head[7]), -11);  // the last row traced: y0
    if (std::system("identify -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
    std::string cmd = "identify -format '%w %h %z' '" + Slash(n.picture) + "' > '" +
                      Slash(dir.File("id.txt")) + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "identify cannot run here";
    EXPECT_EQ(ReadFileBytes(Slash(dir.File("id.txt"))), "33 24 8");
}

TEST_F(FrameRender, AlphaBufferMakesA32BitPictureWithCoverage) {
    request.outputBits = kOutputAlphaBuffer;
    request.x1 = 15;
    ASSERT_EQ(RenderFrameRayTraced(&rc, request, camera, nullptr), 0);
    Image picture = ReadTargaFile(Slash(NumberedFrameFiles(request.outputName, 12).picture));
    EXPECT_EQ(picture.channels, 4);
    EXPECT_EQ(picture.width, 32);
    EXPECT_EQ(GetImagePixel(picture, 16, 12) >> 24, 255u);  // the ball covers the centre
    EXPECT_FALSE(std::filesystem::exists(Slash(NumberedFrameFiles(request.outputName, 12).shadow)));
}

TEST_F(FrameRender, TemporaryAndPreviewKindsWriteNoNumberedFile) {
    request.outputKind = kFrameTempOnly;
    ASSERT_EQ(RenderFrameRayTraced(&rc, request, camera, nullptr), 0);
    EXPECT_TRUE(std::filesystem::exists(Slash(dir.File("temp/temp.tga"))));
    EXPECT_FALSE(std::filesystem::exists(Slash(NumberedFrameFiles(request.outputName, 12).picture)));
    std::filesystem::remove(Slash(dir.File("temp/temp.tga")));
    request.outputKind = kFramePreview;
    ASSERT_EQ(RenderFrameRayTraced(&rc, request, camera, nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(Slash(dir.File("temp/temp.tga"))));
}

// Stops the trace at the first poll.
class StopAtOnce : public RenderSink {
public:
    int PollAbort() override { return 1; }
};

TEST_F(FrameRender, FailuresKeepWhatWasThere) {
    RecordingSeam seam;
    // A temporary folder that is a file cannot hold the images: 111.
    ASSERT_TRUE(WriteFileBytes(Slash(dir.File("blocked")), "x"));
    request.tempDirectory = dir.File("blocked");
    EXPECT_EQ(RenderFrameRayTraced(&rc, request, camera, nullptr), 111);
    // An output folder that is a file: 108, and an older picture of that frame is kept.
    request.tempDirectory = dir.File("temp");
    request.outputName = dir.File("blocked\\walk0000.tga");
    EXPECT_EQ(RenderFrameRayTraced(&rc, request, camera, nullptr), 108);
    request.outputName = dir.File("out\\walk0000.tga");
    ASSERT_EQ(RenderFrameRayTraced(&rc, request, camera, nullptr), 0);
    std::string before = ReadFileBytes(Slash(NumberedFrameFiles(request.outputName, 12).picture));
    StopAtOnce stop;
    EXPECT_EQ(RenderFrameRayTraced(&rc, request, camera, &stop), 110);
    EXPECT_EQ(ReadFileBytes(Slash(NumberedFrameFiles(request.outputName, 12).picture)), before);
}

}  // namespace
