// The dynamics run over the scene the renderer poses: the spray fixture's dome figure,
// 300 units up, dropped onto the ground.
#include "staging/dynamics_scene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "choreography/choreography_file.h"
#include "choreography/dynamics.h"
#include "choreography/scene_evaluation.h"
#include "choreography/tests/scene_helpers.h"
#include "imaging/image_cache.h"
#include "materials/material_list.h"
#include "model/channel/channel_eval.h"
#include "model/io/model_import.h"
#include "model/segment/segment.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

const std::string kData = std::string(KX_TEST_DATA) + "/blobby/";

// The spray scene, opened from a copy of its files.
void OpenSpray(const TempDir& dir, Choreography* c) {
    for (const char* f : {"spray.cho", "spray.fig", "dome.seg"})
        std::filesystem::copy_file(kData + f, dir.File(f));
    ASSERT_EQ(OpenChoreography(String(dir.File("spray.cho").c_str()), c), 1);
}

TEST(SceneDynamics, ADroppedFigureFallsAndComesToRestOnTheGround) {
    TempDir dir;
    RecordingSeam seam;
    Choreography c;
    OpenSpray(dir, &c);
    c.viscosity = 0;
    c.reduceDynamics = 0;
    FigureNode* figure = c.figures;
    ASSERT_NE(figure, nullptr);
    DynamicsBlock* d = CreateDynamics(figure);
    SetDynamicsMass(d, 1000);
    d->bounce = 0.2f;  // 1386 units a second at the ground, 277 up, then too slow to bounce
    d->restingVelocity = 125;
    d->flags = 0;
    AddFrameRange(d, -1, c.length);
    DynamicsReport report;
    ASSERT_EQ(RunSceneDynamics(&c, &report), 0);
    EXPECT_EQ(report.reachedFrame, 30.0f);
    ASSERT_NE(d->motion, nullptr);
    // Free fall until the dome's rim (y = 0 in the figure) meets the ground at frame 14.
    const float g = 3200;
    for (int frame = 1; frame <= 13; ++frame) {
        const float t = (frame - 1) / 30.0f;
        EXPECT_NEAR(GetChannelValue(d->motion, kMotionY, float(frame)), 300 - 0.5f * g * t * t, 0.05f) << frame;
    }
    // At rest at the end, on the ground, neither turned nor moved aside.
    for (float frame : {28.0f, 30.0f}) {
        EXPECT_NEAR(GetChannelValue(d->motion, kMotionY, frame), 0.0f, 0.05f) << frame;
        EXPECT_NEAR(GetChannelValue(d->motion, kMotionX, frame), 0.0f, 0.05f);
        EXPECT_NEAR(GetChannelValue(d->motion, kMotionAngle, frame), 0.0f, 0.05f);
    }
    // The choreography places the figure by its motion now.
    Transform t;
    Vec3 scale;
    ComputeFigurePlacement(&c, figure, 30, &t, &scale);
    EXPECT_NEAR(t.t.y, 0.0f, 0.05f);
    FreeChoreographyObjects(&c);
    ClearMaterialList();
    FreeAllImages();
    ClearModelRecords();
}

// A save asks to simulate only while a scene with dynamics changed after its last full
// run: Cancel stops the save, No saves the keys as they are, Yes simulates first; a run
// stopped with Escape leaves the dynamics out of date and says so in the status line.
TEST(SceneDynamics, ASaveOffersTheSimulationWhileTheDynamicsAreOutOfDate) {
    TempDir dir;
    RecordingSeam seam;
    Choreography c;
    OpenSpray(dir, &c);
    EXPECT_TRUE(c.dynamicsUpToDate);
    MarkChoreographyChanged(&c);  // no figure has dynamics: nothing goes out of date
    EXPECT_TRUE(c.changed);
    EXPECT_TRUE(c.dynamicsUpToDate);
    EXPECT_EQ(OfferDynamicsBeforeSave(&c), 1);
    EXPECT_TRUE(seam.boxes.empty());

    DynamicsBlock* d = CreateDynamics(c.figures);
    SetDynamicsMass(d, 1000);
    EXPECT_FALSE(ChoreographyHasDynamics(&c));  // a block without ranges simulates nothing
    AddFrameRange(d, -1, c.length);
    EXPECT_TRUE(ChoreographyHasDynamics(&c));
    MarkChoreographyChanged(&c);
    EXPECT_FALSE(c.dynamicsUpToDate);
    const struct {
        short answer;
        int save;
        bool simulated;
    } cases[] = {{-1, 0, false}, {0, 1, false}, {1, 1, true}};
    for (const auto& k : cases) {
        seam.boxAnswers = {k.answer};
        const std::size_t asked = seam.boxes.size();
        EXPECT_EQ(OfferDynamicsBeforeSave(&c), k.save) << k.answer;
        ASSERT_EQ(seam.boxes.size(), asked + 1);
        EXPECT_EQ(seam.boxes.back().textId, 580);
        EXPECT_EQ(seam.boxes.back().text, "Dynamics for this Chor are not Up to Date,\n\nDo You Want To Run Simulation?");
        EXPECT_EQ(seam.boxes.back().kind, 4);
        EXPECT_EQ(d->motion != nullptr, k.simulated) << k.answer;
        EXPECT_EQ(c.dynamicsUpToDate, k.simulated) << k.answer;
    }
    EXPECT_EQ(OfferDynamicsBeforeSave(&c), 1);
    EXPECT_EQ(seam.boxes.size(), 3u);
    // The Yes run said how far it was, frame by frame, and cleared the line at its end.
    ASSERT_GE(seam.progress.size(), 2u);
    EXPECT_EQ(seam.progress[seam.progress.size() - 2], "Dynamics: Frame 30 of 30");
    EXPECT_EQ(seam.progress.back(), "");

    MarkChoreographyChanged(&c);
    seam.abort = true;
    EXPECT_EQ(SimulateSceneDynamics(&c), 110);
    EXPECT_FALSE(c.dynamicsUpToDate);
    ASSERT_FALSE(seam.progress.empty());
    EXPECT_EQ(seam.progress.back().rfind("Dynamics Stopped at Frame ", 0), 0u) << seam.progress.back();
    FreeChoreographyObjects(&c);
    ClearMaterialList();
    FreeAllImages();
    ClearModelRecords();
}

}  // namespace

namespace {

// The drop fixture of the Dynamics dialog's tests: a dome (an open shell 120 wide and 40
// high) dropped onto the same dome at the origin. Shells of one shape meet nowhere as one
// comes down over the other: it nests over the post with its rim on the ground, where a
// test of their boxes held it on the post's top (40). The post is given no block.
TEST(SceneDynamics, ADomeDroppedOntoTheSameDomeNestsOverIt) {
    const std::string data = std::string(KX_TEST_DATA) + "/../../../choreography/win32/tests/data/";
    TempDir dir;
    RecordingSeam seam;
    for (const char* f : {"drop.cho", "ball.fig", "post.fig", "dome.seg"})
        std::filesystem::copy_file(data + f, dir.File(f));
    Choreography c;
    ASSERT_EQ(OpenChoreography(String(dir.File("drop.cho").c_str()), &c), 1);
    c.viscosity = 0;
    c.reduceDynamics = 0;
    DynamicsBlock* d = CreateDynamics(c.figures);
    SetDynamicsMass(d, 576000);
    d->bounce = 0.2f;
    d->restingVelocity = 125;
    d->flags = 0;
    AddFrameRange(d, -1, c.length);
    for (const bool surfaces : {true, false}) {
        SCOPED_TRACE(surfaces ? "surfaces" : "boxes");
        PosedSceneWorld world(&c);
        world.UseSurfaces(surfaces);
        ASSERT_EQ(RunDynamics(&c, &world), 0);
        EXPECT_NEAR(GetChannelValue(d->motion, kMotionY, 30), surfaces ? 0.0f : 40.0f, 0.05f);
        EXPECT_NEAR(GetChannelValue(d->motion, kMotionX, 30), 0.0f, 0.05f);
    }
    EXPECT_EQ(c.figures->next->dynamics, nullptr);
    FreeChoreographyObjects(&c);
    ClearMaterialList();
    FreeAllImages();
    ClearModelRecords();
}

// The bowl scene: a bowl lathed (six cross sections) from a profile that rises from its
// floor on the axis at y = 10 through (50, 14) and (85, 40) to its rim, 100 out at y = 80,
// standing at the origin; a ball of radius 20 (a half circle lathed) 150 units up on its
// path, with a range from frame 1 to the end of the 60-frame scene.
class BowlScene : public ::testing::Test {
protected:
    TempDir dir;
    RecordingSeam seam;
    Choreography c;
    FigureNode* bowl = nullptr;
    FigureNode* ball = nullptr;

    void SetUp() override {
        for (const char* f : {"bowl.cho", "bowl.fig", "ball.fig", "disc.fig", "bowl.seg", "ball.seg", "disc.seg"})
            std::filesystem::copy_file(std::string(KX_TEST_DATA) + "/bowl/" + f, dir.File(f));
        ASSERT_EQ(OpenChoreography(String(dir.File("bowl.cho").c_str()), &c), 1);
        c.reduceDynamics = 0;
        bowl = c.figures;
        ASSERT_NE(bowl, nullptr);
        ball = bowl->next;
        ASSERT_NE(ball, nullptr);
        DynamicsBlock* d = CreateDynamics(ball);
        SetDynamicsMass(d, 1);
        d->bounce = 0.3f;
        d->restingVelocity = 125;
        d->flags = 0;
        AddFrameRange(d, -1, c.length);
    }
    void TearDown() override {
        FreeChoreographyObjects(&c);
        ClearMaterialList();
        FreeAllImages();
        ClearModelRecords();
    }
    // Places a figure's path (of one point) at p.
    static void PlaceAt(FigureNode* f, const Vec3& p) { f->set->path->spline->SetPosition(p); }
    int Run(bool surfaces) {
        PosedSceneWorld world(&c);
        world.UseSurfaces(surfaces);
        return RunDynamics(&c, &world);
    }
    Vec3 At(FigureNode* f, float frame) const {
        ChannelSet* m = f->dynamics->motion;
        return Vec3(GetChannelValue(m, kMotionX, frame), GetChannelValue(m, kMotionY, frame),
                    GetChannelValue(m, kMotionZ, frame));
    }
};

// Dropped over the middle, the ball comes down into the bowl and rests on its floor, which
// near the axis lies between y = 10 and 11 (within 10 of it): the ball's flat pieces lie
// between 19 and 20 from its centre, so the centre rests between 28.5 and 31.5, and the
// ball (rolled a little by its bounces) stays on that part of the floor. The bowl's box
// reaches up to the rim (80): a test of boxes holds the ball with its centre at 100.
// Dropped beside the bowl, over the corner of the bowl's box (its centre 127 from the
// axis, the ball 7 clear of the rim), it falls past the rim to the ground, its centre at
// 20, where the test of boxes holds it on the rim again.
TEST_F(BowlScene, ABallDroppedIntoTheBowlRestsInsideItAndOneBesideItFallsToTheGround) {
    struct Case {
        const char* name;
        Vec3 from;
        bool surfaces;
        float low, high;  // where the centre comes to rest
        float aside;      // how far it may roll aside
    } const cases[] = {
        {"into the bowl", Vec3(0, 150, 0), true, 28.5f, 31.5f, 10},
        {"into the bowl, boxes", Vec3(0, 150, 0), false, 99.9f, 100.1f, 0.1f},
        {"beside the bowl", Vec3(90, 150, 90), true, 19.9f, 20.1f, 0.1f},
        {"beside the bowl, boxes", Vec3(90, 150, 90), false, 99.9f, 100.1f, 0.1f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PlaceAt(ball, k.from);
        ASSERT_EQ(Run(k.surfaces), 0);
        for (const float frame : {57.0f, 60.0f}) {
            const Vec3 rest = At(ball, frame);
            EXPECT_GE(rest.y, k.low) << frame;
            EXPECT_LE(rest.y, k.high) << frame;
            EXPECT_NEAR(rest.x, k.from.x, k.aside) << frame;
            EXPECT_NEAR(rest.z, k.from.z, k.aside) << frame;
        }
        // Free fall until it first meets something.
        EXPECT_NEAR(At(ball, 4).y, k.from.y - 0.5f * 3200 * (3 / 30.0f) * (3 / 30.0f), 0.5f);
    }
    EXPECT_EQ(bowl->dynamics, nullptr);
}

// What each collide-with mode lets a body meet: two balls dropped, one into the bowl (a
// figure without dynamics), one onto a disc 250 units aside (a flat disc 60 wide, 40 up,
// with a range and no mass: a dynamic figure that nothing moves), both in the mode of the
// row. A ball that may not meet what it falls onto falls through it to the ground, which
// every mode meets: its centre rests at 20. On the disc (its flat pieces 19 to 20 from its
// centre, as in the bowl) its centre rests between 59 and 60.
TEST_F(BowlScene, EachCollideModeMeetsItsFiguresAndAlwaysTheGround) {
    c.length = 40;
    FigureNode* disc = AddFigure(&c.figures, dir.File("disc.fig").c_str());
    disc->set->path = AddPath(&c, {Vec3(250, 40, 0)});
    DynamicsBlock* still = CreateDynamics(disc);
    SetDynamicsMass(still, 0);
    AddFrameRange(still, -1, c.length);
    FigureNode* other = AddFigure(&c.figures, dir.File("ball.fig").c_str());
    other->set->path = AddPath(&c, {Vec3(250, 150, 0)});
    DynamicsBlock* d = CreateDynamics(other);
    *d = *ball->dynamics;
    enum Meets { kGround, kBowl, kDisc };
    struct Row {
        const char* name;
        std::int32_t mode;
        std::vector<FigureNode*> listed;
        Meets first, second;  // what the ball over the bowl and the one over the disc rest on
    } const rows[] = {
        {"all objects", kCollideAll, {}, kBowl, kDisc},
        {"dynamic objects", kCollideDynamic, {}, kGround, kDisc},
        {"non-dynamic objects", kCollideNonDynamic, {}, kBowl, kGround},
        {"listed: the disc", kCollideListed, {disc}, kGround, kDisc},
        {"listed: the bowl", kCollideListed, {bowl}, kBowl, kGround},
        {"listed: none", kCollideListed, {}, kGround, kGround},
    };
    auto expectRest = [&](FigureNode* f, Meets on) {
        const Vec3 rest = At(f, 40);
        const float low = on == kBowl ? 28.5f : on == kDisc ? 58.9f : 19.9f;
        const float high = on == kBowl ? 31.5f : on == kDisc ? 60.1f : 20.1f;
        EXPECT_GE(rest.y, low);
        EXPECT_LE(rest.y, high);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (FigureNode* f : {ball, other}) {
            f->dynamics->collideMode = row.mode;
            f->dynamics->listed = row.listed;
        }
        ASSERT_EQ(Run(true), 0);
        {
            SCOPED_TRACE("the ball over the bowl");
            expectRest(ball, row.first);
        }
        {
            SCOPED_TRACE("the ball over the disc");
            expectRest(other, row.second);
        }
        EXPECT_EQ(At(disc, 40), Vec3(250, 40, 0)) << "nothing moves the disc";
    }
}

}  // namespace
