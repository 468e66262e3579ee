// The jet fixture, as the Dynamics journey uses it: an emitter figure whose tiny patch wears
// a Blobby material (a blob a frame, sent along +x at 1500 units a second, living just under
// five frames, 5 units in radius) 100 units up, and a ball (a dome) dropped from 300 onto the
// ground beside the blobs' line. Its frames rendered to Targa hold as many separate blobs as
// the rate and the lifespan give; the ball's simulated motion ends on the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "choreography/choreography_file.h"
#include "choreography/scene_evaluation.h"
#include "imaging/image_cache.h"
#include "materials/material_list.h"
#include "model/channel/channel_eval.h"
#include "model/segment/segment.h"
#include "render/blobby.h"
#include "staging/dynamics_scene.h"
#include "staging/posed_scene.h"
#include "render/tests/picture_spots.h"
#include "render/tests/targa_file.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

const std::string kJet = std::string(KX_TEST_DATA) + "/jet/";

TEST(JetScene, FramesHoldTheBlobsOfTheirFrameAndTheBallRestsOnTheGround) {
    TempDir dir;
    RecordingSeam seam;
    for (const char* f : {"jet.cho", "ball.fig", "dome.seg", "emitter.fig", "emitter.att", "jet.seg", "jet.mat"})
        std::filesystem::copy_file(kJet + f, dir.File(f));
    Choreography c;
    ASSERT_EQ(OpenChoreography(String(dir.File("jet.cho").c_str()), &c), 1);
    c.renderMode = 8;
    FigureNode* ball = c.figures;
    DynamicsBlock* d = CreateDynamics(ball);
    SetDynamicsMass(d, 576000);
    d->bounce = 0.5f;
    d->restingVelocity = 125;
    AddFrameRange(d, -1, c.length);
    ASSERT_EQ(RunSceneDynamics(&c), 0);
    EXPECT_NEAR(GetChannelValue(d->motion, kMotionY, 30), 0.0f, 0.5f);
    {
        PosedScene scene;
        for (int frame = 1; frame <= 8; ++frame) {
            ASSERT_EQ(RenderChoreographyFrame(&scene, &c, float(frame), frame, kFrameNumbered, dir.File("temp"), nullptr),
                      0);
            EXPECT_EQ(CountAllBlobs(), std::min(frame - 1, 5)) << frame;
        }
    }
    for (int frame = 1; frame <= 8; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "frames/jet%04d.tga", frame);
        Image picture = ReadTargaFile(dir.File(name));
        ASSERT_EQ(picture.width, 320);
        // A blob a frame, each living five frames; each apart from the others (the ball, to
        // the right, is still above the picture).
        EXPECT_EQ(CountSpots(picture, picture.width), std::min(frame - 1, 5)) << frame;
    }
    FreeChoreographyObjects(&c);
    ClearMaterialList();
    FreeAllImages();
    ClearModelRecords();
}

}  // namespace
