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
