// Blobby objects over frames, from the spray fixture: a figure whose dome segment wears a
// Blobby material (written by the test with the values it needs), on the stage scene.
#include "staging/blobby_advance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "choreography/choreography_file.h"
#include "imaging/image_cache.h"
#include "materials/material_file.h"
#include "materials/material_list.h"
#include "materials/parameters.h"
#include "materials/procedural_attributes.h"
#include "model/io/model_import.h"
#include "model/segment/segment.h"
#include "render/blobby.h"
#include "staging/posed_scene.h"
#include "render/render_scene.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

const std::string kData = std::string(KX_TEST_DATA) + "/blobby/";

struct Spray {
    float lifespan = 0, rate = 60, speed = 30, size = 4;
    unsigned char switches = 0;
};

class BlobbyFrames : public ::testing::Test {
protected:
    TempDir dir;
    RecordingSeam seam;
    Choreography c;

    void Open(const Spray& spray) {
        for (const char* f : {"spray.cho", "spray.fig", "spray.att", "dome.seg"})
            std::filesystem::copy_file(kData + f, dir.File(f), std::filesystem::copy_options::overwrite_existing);
        Attribute* node = CreateAttribute(kAttrBlobby);
        ASSERT_NE(node, nullptr);
        const float values[12] = {spray.lifespan, spray.rate, spray.speed, 0, -100, 0, 0, 0, spray.size, 0, 100, 40};
        for (int i = 0; i < 12; ++i) ASSERT_TRUE(SetParameterKey(node->parameters, i, 1, values[i]));
        static_cast<BlobbyAttribute*>(node)->switches = spray.switches;
        node->name = dir.File("spray.mat").c_str();
        ASSERT_EQ(WriteMaterialFile(node), 1);
        delete node;
        ASSERT_EQ(OpenChoreography(String(dir.File("spray.cho").c_str()), &c), 1);
        c.blobbyFrame = -1;  // as a Direction window opens it
    }
    void TearDown() override {
        FreeChoreographyObjects(&c);
        ClearMaterialList();
        FreeAllImages();
        ClearModelRecords();
        EXPECT_EQ(GetBlobbyList(), nullptr);  // the objects went with their materials
    }

    static std::vector<float> Blobs() {
        std::vector<float> all;
        for (BlobbyObject* o = GetBlobbyList(); o; o = o->nextObject)
            for (BlobPiece* b = o->firstBlob; b; b = b->nextBlob)
                all.insert(all.end(), {b->centre.x, b->centre.y, b->centre.z, b->velocity.y, b->radius});
        return all;
    }
};

TEST_F(BlobbyFrames, AFrameShowsTheSameBlobsHoweverItIsReached) {
    Open(Spray{});
    std::vector<std::vector<float>> stepByStep;
    {
        PosedScene scene;
        for (int frame = 1; frame <= 8; ++frame) {
            ASSERT_EQ(UpdateBlobbyObjectsAtFrame(&c, &scene, float(frame), false), 0);
            stepByStep.push_back(Blobs());
        }
        ASSERT_EQ(CountBlobbyObjects(), 1);
        // Back to an earlier frame: cleared and run again from the start.
        ASSERT_EQ(UpdateBlobbyObjectsAtFrame(&c, &scene, 4, false), 0);
        EXPECT_EQ(Blobs(), stepByStep[3]);
        // Straight to a later one.
        ASSERT_EQ(UpdateBlobbyObjectsAtFrame(&c, &scene, 8, false), 0);
        EXPECT_EQ(Blobs(), stepByStep[7]);
    }
    // Another posing of the scene (a new render run) from the start, jumping to frame 8.
    PosedScene again;
    ASSERT_EQ(UpdateBlobbyObjectsAtFrame(&c, &again, 8, true), 0);
    EXPECT_EQ(Blobs(), stepByStep[7]);
    EXPECT_FALSE(stepByStep[7].empty());
}

TEST_F(BlobbyFrames, CountsFollowTheRateAndTheLifespan) {
    // 60 blobs a second are 2 a frame; lifespan 0: none dies.
    Open(Spray{});
    {
        PosedScene scene;
        for (int frame = 1; frame <= 6; ++frame) {
            ASSERT_EQ(UpdateBlobbyObjectsAtFrame(&c, &scene, float(frame), false), 0);
            EXPECT_EQ(CountAllBlobs(), 2 * (frame - 1)) << frame;
        }
    }
    FreeChoreographyObjects(&c);
    ClearMaterialList();
    ClearModelRecords();
    // 45 a second (1.5 a frame) living just under three frames: each step's first blob is
    // gone three steps later, its second (born half a step later) four steps later.
    Open(Spray{0.099f, 45, 30, 4, 0});
    PosedScene other;
    std::vector<int> counts;
    for (int frame = 1; frame <= 8; ++frame) {
        ASSERT_EQ(UpdateBlobbyObjectsAtFrame(&c, &other, float(frame), false), 0);
        counts.push_back(CountAllBlobs());
    }
    EXPECT_EQ(counts, (std::vector<int>{0, 1, 3, 4, 5, 5, 5, 5}));
}

TEST_F(BlobbyFrames, TheRenderedSceneHoldsTheBlobs) {
    Open(Spray{0, 60, 0, 6, 0});  // speed 0: the blobs stay a radius above the dome
    PosedScene scene;
    ASSERT_EQ(UpdateBlobbyObjectsAtFrame(&c, &scene, 3, false), 0);
    ASSERT_EQ(scene.PoseAtFrame(&c, 3), 0);
    BindBlobbyEmitters(&scene);
    ASSERT_EQ(AddBlobbiesToScene(), 1);
    BlobbyObject* object = GetBlobbyList();
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->firstBlob, nullptr);
    const Vec3 centre = object->firstBlob->centre;
    RayContext ctx;
    RayHit hit;
    const Vec3 from = centre + Vec3(0, 500, 0);
    ASSERT_EQ(IntersectRenderScene(&ctx, from, Vec3(0, -1, 0), &hit, 1e8f), 1);
    ASSERT_NE(hit.primitive, nullptr);
    EXPECT_EQ(hit.primitive->GetKind(), kKindBlobPiece);
    EXPECT_EQ(hit.sceneObject, object);
    EXPECT_LT(hit.point.y, centre.y + 6.0f);
    EXPECT_GT(hit.point.y, centre.y);
    RemoveBlobbiesFromScene();
    // Freeing the scene never frees an object still in it.
    ASSERT_EQ(AddBlobbiesToScene(), 1);
    FreeRenderScene();
    EXPECT_EQ(GetBlobbyList(), object);
    EXPECT_NE(object->firstBlob, nullptr);
}

TEST_F(BlobbyFrames, BlobsAreDrawnAsCirclesAndTheDrawingCanBeBrokenOff) {
    Open(Spray{});
    PosedScene scene;
    ASSERT_EQ(UpdateBlobbyObjectsAtFrame(&c, &scene, 3, false), 0);
    struct Recorder : BlobDrawer {
        std::vector<std::pair<Vec3, float>> circles;
        int points = 0, lines = 0;
        void Circle(const Vec3& centre, float radius) override { circles.push_back({centre, radius}); }
        void Point(const Vec3&) override { ++points; }
        void Line(const Vec3&, const Vec3&) override { ++lines; }
    } recorder;
    EXPECT_EQ(DrawBlobbyObjects(recorder), 4);
    ASSERT_EQ(recorder.circles.size(), 4u);
    EXPECT_EQ(recorder.circles[0].first, GetBlobbyList()->firstBlob->centre);
    EXPECT_EQ(recorder.circles[0].second, 4.0f);
    EXPECT_EQ(recorder.points + recorder.lines, 0);
    seam.abort = true;
    Recorder none;
    EXPECT_EQ(DrawBlobbyObjects(none), 0);
}

}  // namespace
