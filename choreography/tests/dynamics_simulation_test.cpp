#include "choreography/dynamics_simulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "choreography/tests/scene_helpers.h"
#include "model/channel/channel_eval.h"

namespace {

// Figures as boxes: each stands at a place (moving at a constant velocity, if given) and is
// posed there, or by its motion keys where they place it, as the real scene would.
class BoxWorld : public DynamicsWorld {
public:
    struct Box {
        Vec3 position, half, velocity;
    };
    Choreography* c = nullptr;
    std::map<const FigureNode*, Box> boxes;
    float posed = 0;
    int poses = 0;
    int stopAfterFrames = -1;  // Escape once this many frames are done
    int framesDone = 0;

    int PoseAt(float frame) override {
        posed = frame;
        ++poses;
        return 0;
    }
    bool ShapeOf(FigureNode* figure, BodyShape* shape) override {
        auto it = boxes.find(figure);
        if (it == boxes.end()) return false;
        const Box& b = it->second;
        Transform t;
        if (!DynamicsPlacement(figure->dynamics, posed, &t)) t.t = b.position + b.velocity * ((posed - 1) / 30.0f);
        shape->placement = t;
        shape->points.clear();
        for (int i = 0; i < 8; ++i) {
            Vec3 p((i & 1) ? b.half.x : -b.half.x, (i & 2) ? b.half.y : -b.half.y, (i & 4) ? b.half.z : -b.half.z);
            TransformPoint(t, &p);
            shape->points.push_back(p);
        }
        return true;
    }
    bool StopRequested() override { return stopAfterFrames >= 0 && framesDone >= stopAfterFrames; }
    void FrameDone(float) override { ++framesDone; }
};

struct Watch {
    std::vector<float> frames;
    std::vector<std::vector<DynamicsBodyState>> states;
    static void Record(void* self, float frame, const std::vector<DynamicsBodyState>& bodies) {
        auto* w = static_cast<Watch*>(self);
        w->frames.push_back(frame);
        w->states.push_back(bodies);
    }
};

class Dynamics : public ::testing::Test {
protected:
    Choreography c;
    SceneGuard guard{&c};
    BoxWorld world;
    Watch watch;

    void SetUp() override {
        world.c = &c;
        c.viscosity = 0;
        c.reduceDynamics = 0;
        c.timeSamples = 4;
        c.frameRate = 30;
        c.length = 30;
        SetDynamicsObserver(&Watch::Record, &watch);
    }
    void TearDown() override { SetDynamicsObserver(nullptr, nullptr); }

    // A box figure with a block simulated from frame 1 to the end, at rest at the start.
    FigureNode* Body(const char* name, Vec3 at, Vec3 half, float mass, float bounce = 0.5f, float resting = 0) {
        FigureNode* f = AddFigure(&c.figures, name);
        world.boxes[f] = {at, half, Vec3()};
        DynamicsBlock* d = CreateDynamics(f);
        SetDynamicsMass(d, mass);
        d->bounce = bounce;
        d->restingVelocity = resting;
        d->flags = 0;  // the typed velocity: none
        AddFrameRange(d, -1, c.length);
        return f;
    }
    FigureNode* Obstacle(const char* name, Vec3 at, Vec3 half) {
        FigureNode* f = AddFigure(&c.figures, name);
        world.boxes[f] = {at, half, Vec3()};
        return f;
    }
    static float Key(FigureNode* f, short channel, float frame) {
        return GetChannelValue(f->dynamics->motion, channel, frame);
    }
};

constexpr float kG = 32.0f * 100.0f;  // units per second^2 at GravityStrength 100

TEST_F(Dynamics, FreeFallFollowsTheClosedFormWithAndWithoutDrag) {
    struct Case {
        const char* name;
        float viscosity;  // as the user types it
        float mass;
        int rate;  // the scene's own frame rate keys the motion, whatever the settings say
    } cases[] = {{"no drag", 0, 1, 30}, {"drag", 0.1f, 0.05f, 30}, {"25 frames a second", 0, 1, 25}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FreeChoreographyObjects(&c);
        world.boxes.clear();
        c.viscosity = k.viscosity * 1e8f;
        c.frameRate = static_cast<std::int16_t>(k.rate);
        c.secondsPerFrame = 1.0f / float(k.rate);
        FigureNode* ball = Body("ball.fig", Vec3(0, 3000, 0), Vec3(10, 10, 10), k.mass);
        ASSERT_EQ(RunDynamics(&c, &world), 0);
        ASSERT_NE(ball->dynamics->motion, nullptr);
        EXPECT_EQ(ball->dynamics->motion->kind, kKindDynamics);
        EXPECT_STREQ(ball->dynamics->motion->name.Text(), "ball.fig");
        const double rate = k.viscosity * (1.0 / k.mass);  // drag per unit of velocity
        for (int frame = 1; frame <= 30; ++frame) {
            const double t = (frame - 1) / double(k.rate);
            const double drop = rate > 0 ? kG / rate * t - kG / (rate * rate) * (1 - std::exp(-rate * t)) : 0.5 * kG * t * t;
            // Within 0.05 units (a float's rounding over 116 sub-steps at heights of 3000).
            EXPECT_NEAR(Key(ball, kMotionY, float(frame)), 3000 - drop, 0.05) << frame;
            EXPECT_EQ(Key(ball, kMotionX, float(frame)), 0.0f);
            EXPECT_EQ(Key(ball, kMotionAngle, float(frame)), 0.0f);
        }
    }
}

TEST_F(Dynamics, ABounceOffTheGroundKeepsTheBounceFactor) {
    c.length = 40;
    FigureNode* box = Body("box.fig", Vec3(0, 110, 0), Vec3(10, 10, 10), 1, 0.5f);
    ASSERT_EQ(RunDynamics(&c, &world), 0);
    // Ballistic between bounces: v^2 + 2 g h stays (h the height of the box's bottom), the
    // square of the speed at the ground. 800 before the first bounce, 400 after it.
    std::vector<double> speeds;
    for (std::size_t i = 0; i < watch.frames.size(); ++i) {
        const DynamicsBodyState& s = watch.states[i][0];
        const double h = s.centre.y - 10;
        speeds.push_back(std::sqrt(double(s.velocity.y) * s.velocity.y + 2 * kG * h));
        EXPECT_GE(h, -0.01) << watch.frames[i];  // never in the ground
        EXPECT_NEAR(s.angularVelocity.y, 0, 1e-3);  // a flat landing does not spin
    }
    ASSERT_GT(speeds.size(), 10u);
    EXPECT_NEAR(speeds.front(), 800, 0.5);
    bool bounced = false;
    for (double v : speeds) {
        if (v < 700) {
            EXPECT_NEAR(v, 400, 4) << "the bounce keeps half the speed";
            bounced = true;
            break;
        }
    }
    EXPECT_TRUE(bounced);
    (void)box;
}

TEST_F(Dynamics, ASlowBodyComesToRestOnTheGroundAndAnImmovableOneStaysPut) {
    c.length = 60;
    FigureNode* box = Body("box.fig", Vec3(0, 60, 0), Vec3(10, 20, 10), 1, 0.5f, 125);
    // An immovable body in the air, with a body dropped onto it.
    FigureNode* shelf = Body("shelf.fig", Vec3(100, 200, 0), Vec3(30, 5, 30), 0);
    FigureNode* cube = Body("cube.fig", Vec3(100, 300, 0), Vec3(5, 5, 5), 1, 0.3f, 125);
    ASSERT_EQ(RunDynamics(&c, &world), 0);
    EXPECT_NEAR(Key(box, kMotionY, 60), 20.0f, 0.01f);  // its bottom on the ground
    EXPECT_NEAR(watch.states.back()[0].velocity.y, 0.0f, 1e-3f);
    for (float frame : {1.0f, 10.0f, 30.0f, 60.0f}) {
        EXPECT_EQ(Key(shelf, kMotionY, frame), 200.0f) << frame;
        EXPECT_EQ(Key(shelf, kMotionX, frame), 100.0f) << frame;
    }
    // The cube rests on the shelf's top (205) and not in it.
    EXPECT_NEAR(Key(cube, kMotionY, 60), 210.0f, 0.05f);
}

TEST_F(Dynamics, EscapeKeepsTheKeysMadeSoFarAndGivesNoFigureABlock) {
    c.length = 30;
    FigureNode* ball = Body("ball.fig", Vec3(0, 3000, 0), Vec3(10, 10, 10), 1);
    FigureNode* floor = Obstacle("floor.fig", Vec3(0, 0, 0), Vec3(500, 0, 500));
    world.stopAfterFrames = 5;
    DynamicsReport report;
    EXPECT_EQ(RunDynamics(&c, &world, &report), 110);
    EXPECT_EQ(report.reachedFrame, 6.0f);  // frames 2 to 6
    EXPECT_EQ(floor->dynamics, nullptr);
    ASSERT_NE(ball->dynamics->motion, nullptr);
    const ControlPoint* last = ball->dynamics->motion->channels[kMotionY].first;
    while (last->next) last = last->next;
    EXPECT_EQ(last->vectors[0] + 1, 6.0f);
    EXPECT_NEAR(last->vectors[1], 3000 - 0.5 * kG * (5 / 30.0) * (5 / 30.0), 0.05);
}

TEST_F(Dynamics, TwoRunsGiveTheSameKeysAndNoSamplesStillAdvance) {
    c.length = 45;
    FigureNode* a = Body("a.fig", Vec3(0, 200, 0), Vec3(10, 10, 10), 1, 0.6f);
    FigureNode* b = Body("b.fig", Vec3(8, 260, 3), Vec3(10, 5, 10), 2, 0.6f);
    b->dynamics->flags = 0;
    b->dynamics->spinAxis = Vec3(1, 0, 1);
    b->dynamics->spinSpeed = 200;
    Obstacle("ramp.fig", Vec3(0, 50, 0), Vec3(100, 20, 100));
    auto keys = [&] {
        std::vector<float> all;
        for (FigureNode* f : {a, b})
            for (int i = 0; i < kMotionChannels; ++i)
                for (const ControlPoint* k = f->dynamics->motion->channels[i].first; k; k = k->next)
                    all.insert(all.end(), {k->vectors[0], k->vectors[1]});
        return all;
    };
    ASSERT_EQ(RunDynamics(&c, &world), 0);
    const std::vector<float> first = keys();
    ASSERT_EQ(RunDynamics(&c, &world), 0);
    EXPECT_EQ(keys(), first);
    EXPECT_GT(first.size(), 2u * 7 * 40);

    // Time samples 0 would never advance the clock: it counts as one.
    c.timeSamples = 0;
    DynamicsReport report;
    ASSERT_EQ(RunDynamics(&c, &world, &report), 0);
    EXPECT_EQ(report.reachedFrame, 45.0f);
}

TEST_F(Dynamics, NoRangesNoSteps) {
    FigureNode* f = AddFigure(&c.figures, "still.fig");
    world.boxes[f] = {Vec3(0, 100, 0), Vec3(1, 1, 1), Vec3()};
    CreateDynamics(f);
    ASSERT_EQ(RunDynamics(&c, &world), 0);
    EXPECT_EQ(world.poses, 0);
    EXPECT_EQ(f->dynamics->motion, nullptr);
}

TEST_F(Dynamics, KeyReductionKeepsTheCurveWithinItsTolerance) {
    c.reduceDynamics = 5;
    FigureNode* ball = Body("ball.fig", Vec3(0, 3000, 0), Vec3(10, 10, 10), 1);
    ASSERT_EQ(RunDynamics(&c, &world), 0);
    int keys = 0;
    for (const ControlPoint* k = ball->dynamics->motion->channels[kMotionY].first; k; k = k->next) ++keys;
    EXPECT_LT(keys, 30);
    for (int frame = 1; frame <= 30; ++frame) {
        const double t = (frame - 1) / 30.0;
        EXPECT_NEAR(Key(ball, kMotionY, float(frame)), 3000 - 0.5 * kG * t * t, 5.5) << frame;
    }
}

}  // namespace
