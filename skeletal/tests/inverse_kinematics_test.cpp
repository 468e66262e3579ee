// Inverse kinematics: the integrator on known equations, the forces of one bone, chains
// reaching reachable and unreachable targets, keying the solved pose, joint limits.
#include <gtest/gtest.h>

#include <cmath>

#include "model/channel/channel_eval.h"
#include "model/segment/segment.h"
#include "skeletal/action.h"
#include "skeletal/forward_kinematics.h"
#include "skeletal/ik_integrator.h"
#include "skeletal/inverse_kinematics.h"
#include "skeletal/skeletal_channels.h"
#include "skeletal/tests/skeletal_fixtures.h"
#include "testing/recording_seam.h"

namespace {

float Distance(const Vec3& a, const Vec3& b) {
    const Vec3 d = a - b;
    return float(std::sqrt(DotProduct(d, d)));
}

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST(IKIntegrator, OneStepOfExponentialDecayIsFifthOrderAccurate) {
    DerivativeFn decay = [](float, float* y, float* d) { d[0] = -y[0]; };
    float y[1] = {1}, dydx[1] = {-1}, error[1];
    float time = 0, done = 0, next = 0;
    ASSERT_EQ(IntegrateAdaptiveRK(y, dydx, 1, &time, 0.1f, 3.0f, error, &done, &next, decay), 1);
    EXPECT_NEAR(y[0], std::exp(-0.1), 1e-6);
    EXPECT_FLOAT_EQ(time, 0.1f);
    EXPECT_FLOAT_EQ(done, 0.1f);
    EXPECT_FLOAT_EQ(next, 0.5f);  // a tiny error grows the next step fivefold
    EXPECT_LT(std::fabs(error[0]), 1e-6);
    // A step to try above 200 starts again at 0.03.
    y[0] = 1;
    time = 0;
    ASSERT_EQ(IntegrateAdaptiveRK(y, dydx, 1, &time, 250.0f, 3.0f, error, &done, &next, decay), 1);
    EXPECT_FLOAT_EQ(done, 0.03f);
}

TEST(IKIntegrator, AnOscillatorKeepsItsEnergyAndABadStepChangesNothing) {
    DerivativeFn spring = [](float, float* y, float* d) {
        d[0] = y[1];
        d[1] = -y[0];
    };
    float y[2] = {1, 0}, dydx[2], error[2];
    float time = 0, done = 0, step = 0.05f;
    for (int i = 0; i < 400; ++i) {
        spring(time, y, dydx);
        ASSERT_EQ(IntegrateAdaptiveRK(y, dydx, 2, &time, step, 1e-6f, error, &done, &step, spring), 1);
    }
    EXPECT_GT(time, 10.0f);
    EXPECT_NEAR(y[0] * y[0] + y[1] * y[1], 1.0f, 1e-2);
    EXPECT_NEAR(y[0], std::cos(time), 1e-2);

    DerivativeFn broken = [](float, float*, float* d) { d[0] = std::nanf(""); };
    float z[1] = {2}, dz[1] = {0};
    float t = 1, stepDone = -1, stepNext = -1;
    EXPECT_EQ(IntegrateAdaptiveRK(z, dz, 1, &t, 0.1f, 3.0f, error, &stepDone, &stepNext, broken), 0);
    EXPECT_EQ(z[0], 2.0f);
    EXPECT_EQ(t, 1.0f);
    EXPECT_EQ(stepDone, -1.0f);
    EXPECT_EQ(stepNext, -1.0f);
}

// One bone: a fixed pivot at the origin and a free end.
struct OneBone {
    OneBone() {
        pivot.flags = HANDLE_CHAIN_TOP;
        link.start = &pivot;
        link.end = &end;
        link.restLength = 10;
        link.stiffness = 10;
        link.damping = 0;
        SetIKChain(&state, &link);
        state.constraintCount = 1;
    }
    ~OneBone() { SetIKChain(nullptr, nullptr); }
    IKState state;
    Handle pivot, end;
    HandleLink link;
};

TEST(IKForces, BoneSpringsPullTowardTheRestLength) {
    const struct Case {
        Vec3 endPosition, endVelocity;
        float damping;
        Vec3 force;
    } cases[] = {
        {{0, -12, 0}, {}, 0, {0, 20, 0}},             // stretched by 2: pulled back with 2 x 10
        {{0, -8, 0}, {}, 0, {0, -20, 0}},             // squeezed: pushed out
        {{0, -12, 0}, {0, -1, 0}, 10, {0, 11.2f, 0}}, // damping and spring agree: spring halved, plus drag
        {{0, -12, 0}, {0, 1, 0}, 10, {0, 8.8f, 0}},   // they disagree: summed (20 - 10), plus drag
        {{0, 0, 0}, {1, 0, 0}, 10, {-1.2f, 0, 0}},    // coincident handles: drag only
    };
    for (const Case& c : cases) {
        OneBone b;
        b.link.damping = c.damping;
        b.end.position = c.endPosition;
        b.end.velocity = c.endVelocity;
        ComputeSpringForces(&b.state);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(b.end.force[i], c.force[i], 1e-4) << i;
        EXPECT_EQ(b.pivot.force, Vec3());  // the pivot is fixed
    }
    // Coincident handles give no constraint direction either, so nothing turns to NaN.
    OneBone b;
    Vec3 s, e;
    ConstraintJacobian(&b.link, &s, &e);
    EXPECT_EQ(s, Vec3());
    EXPECT_EQ(ConstraintValue(&b.link), 0.0f);
    ConstraintJacobianRate(&b.link, &s, &e);
    EXPECT_TRUE(Finite(s));
}

class ChainTest : public ::testing::Test {
protected:
    ChainTest() : hero(dir) {
        EXPECT_EQ(InitSkeletalEditState(&state, hero.figure, 1), 1);
        knee = hero.thigh->handleLink->end;
    }
    ~ChainTest() override {
        FreeSkeletalEditState(&state);
        ClearFigureActionState(hero.figure);
        FreeActionLinkList();
    }
    // Drags the knee (locked, so the chain is hip and thigh) toward target.
    void Drag(const Vec3& target, int steps) {
        knee->flags |= HANDLE_CURRENT | HANDLE_LOCKED;
        state.current = knee;
        state.dragLink.end = knee;
        state.target.position = target;
        state.dragging = 1;
        state.step = 0.03f;
        for (int i = 0; i < steps; ++i) ASSERT_EQ(SolveIKStep(&state), 1);
    }
    TempDir dir;
    RecordingSeam seam;
    HeroFigure hero;
    IKState state;
    Handle* knee = nullptr;
};

TEST_F(ChainTest, ATwoBoneChainReachesAReachableTargetAndKeysIt) {
    EXPECT_EQ(CountChainHandles(&state), 0);
    knee->flags |= HANDLE_CURRENT | HANDLE_LOCKED;
    state.current = knee;
    EXPECT_EQ(CountChainHandles(&state), 3);  // pivot, hip end, knee
    const Vec3 pivot = hero.hip->handleLink->start->position;
    const Vec3 target(12, 18, 0);  // 17 from the pivot: within the 20 of two bones
    Drag(target, 600);
    EXPECT_LT(Distance(knee->position, target), 0.5f);
    EXPECT_EQ(hero.hip->handleLink->start->position, pivot);
    for (HandleLink* l : {hero.hip->handleLink, hero.thigh->handleLink})
        EXPECT_NEAR(Distance(l->start->position, l->end->position), 10, 0.25);
    const Vec3 foot = hero.shin->handleLink->end->position;  // beyond the locked knee: untouched
    EXPECT_EQ(foot, Vec3(0, 0, 0));

    // Keyed and posed again, the bones point where the solver put them.
    const Vec3 hipEnd = hero.hip->handleLink->end->position, solvedKnee = knee->position;
    Vec3 inherited;
    Segment* parent = hero.thigh;
    ASSERT_EQ(StoreIKPose(&state, hero.figure, 6, &hero.action, false, &inherited, &parent), 1);
    EXPECT_EQ(parent, nullptr);  // the chain starts at the root
    EXPECT_EQ(inherited, UnitVector);
    EXPECT_EQ(KeysOf(hero.thigh, SKEL_X_ORIENT).size(), 2u);
    ComputeSkeletonPose(&state, hero.figure, 6, POSE_PLAIN);
    // Within what the solver leaves of the bone lengths.
    EXPECT_LT(Distance(hero.hip->handleLink->end->position, hipEnd), 0.3);
    EXPECT_LT(Distance(knee->position, solvedKnee), 0.5);
    EXPECT_EQ(SkeletalChannelsOf(hero.arm), nullptr);  // outside the chain: no keys
}

TEST_F(ChainTest, AnUnreachableTargetLeavesTheChainStretchedTowardItAndFinite) {
    const Vec3 target(100, 30, 0);
    Drag(target, 600);
    const Vec3 pivot = hero.hip->handleLink->start->position;
    for (Handle* h = state.handles; h; h = h->next) EXPECT_TRUE(Finite(h->position));
    for (HandleLink* l : {hero.hip->handleLink, hero.thigh->handleLink})
        EXPECT_NEAR(Distance(l->start->position, l->end->position), 10, 1.0);
    EXPECT_GT(knee->position.x, 15.0f);  // reaching out toward the target
    EXPECT_LT(Distance(knee->position, pivot), 21.0f);
    EXPECT_EQ(StoreIKPose(&state, hero.figure, 3, &hero.action, true, nullptr, nullptr), 1);
    for (int c = SKEL_X_ORIENT; c <= SKEL_Z_ORIENT; ++c)
        for (auto& k : KeysOf(hero.thigh, c)) EXPECT_TRUE(std::isfinite(k.second));
}

TEST_F(ChainTest, RelaxationRestoresBoneLengthsWithoutTheMouseSpring) {
    knee->flags |= HANDLE_CURRENT;
    state.current = knee;  // unlocked: the chain runs down to the foot
    state.dragLink.end = knee;
    EXPECT_EQ(CountChainHandles(&state), 4);
    EXPECT_EQ(SolveIK(&state), 1);  // already at rest: one step
    EXPECT_EQ(state.dragLink.end, nullptr);
    knee->position = knee->position + Vec3(3, 2, 0);
    const int steps = SolveIK(&state);
    EXPECT_GE(steps, 1);
    EXPECT_LE(steps, 50);
    EXPECT_LE(IKResidual(&state), 5.0f * 3);
    for (HandleLink* l : {hero.hip->handleLink, hero.thigh->handleLink, hero.shin->handleLink})
        EXPECT_NEAR(Distance(l->start->position, l->end->position), 10, 0.75);
    EXPECT_EQ(hero.hip->handleLink->start->position, Vec3(0, 30, 0));
    ClearHandleOffsets(&state);
    for (Handle* h = state.handles; h; h = h->next) EXPECT_EQ(h->velocity, Vec3());
    EXPECT_EQ(state.time, 0.0f);
    state.current = nullptr;
    EXPECT_EQ(SolveIKStep(&state), 0);
}

TEST_F(ChainTest, StoringAnUnmovedPoseKeepsItsDirections) {
    const float rest[2] = {0, 0};
    ASSERT_EQ(SetSegmentOrientKeys(hero.thigh, 1, 60, 30, rest, &hero.action), 1);
    ComputeSkeletonPose(&state, hero.figure, 1, POSE_PLAIN);
    state.current = hero.shin->handleLink->end;
    ASSERT_EQ(StoreIKPose(&state, hero.figure, 1, &hero.action, false, nullptr, nullptr), 1);
    const Vec3 expected = DirectionFromAngles(30, 60);
    ChannelSet* set = SkeletalChannelsOf(hero.thigh);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(GetChannelValue(set, short(SKEL_X_ORIENT + i), 1), expected[i], 1e-2);
    EXPECT_NEAR(GetChannelValue(SkeletalChannelsOf(hero.hip), SKEL_Y_ORIENT, 1), -100, 1e-3);
    EXPECT_NEAR(GetChannelValue(SkeletalChannelsOf(hero.shin), SKEL_Y_ORIENT, 1), -100, 1e-3);
}

TEST_F(ChainTest, AnAnchoredHandKeepsItsPlaceAndTheArmAimsAtIt) {
    Handle* hand = hero.arm->handleLink->end;
    EXPECT_EQ(HasAnchoredChains(hero.hip), 0);
    ToggleHandleAnchor(&state, hand);
    EXPECT_EQ(HasAnchoredChains(hero.hip), 1);
    EXPECT_EQ(HasAnchoredChains(hero.arm), 0);  // the chain below the top, not the top itself
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_X_TRANSLATE, hero.hip, 2, 3, 0, &hero.action), 1);
    Handle* current = knee;
    state.current = current;
    ApplyAnchoredHandles(&state, hero.figure, hero.hip, 2, &hero.action, 1, false);
    EXPECT_EQ(state.current, current);
    EXPECT_EQ(hand->position, Vec3(5, 20, 0));
    EXPECT_EQ(hero.arm->handleLink->start->position, Vec3(8, 30, 0));
    // The keyed arm points from its moved pivot at the hand.
    ChannelSet* set = SkeletalChannelsOf(hero.arm);
    ASSERT_NE(set, nullptr);
    Vec3 keyed(GetChannelValue(set, SKEL_X_ORIENT, 2), GetChannelValue(set, SKEL_Y_ORIENT, 2),
               GetChannelValue(set, SKEL_Z_ORIENT, 2));
    const Vec3 wanted = Vec3(-3, -10, 0) * float(100 / std::sqrt(109.0));
    EXPECT_LT(Distance(keyed, wanted), 1e-2);
}

TEST(JointLimits, DirectionsAreBroughtInsideTheLimits) {
    const struct Case {
        float lat, lon, latMin, latMax, lonMin, lonMax, wantLat, wantLon;
    } cases[] = {
        {10, -10, -90, 90, 0, 360, 10, 350},  // negative longitude taken as its positive twin
        {100, 30, -45, 45, -90, 90, 45, 30},  // longitude inside: latitude clamped
        {30, 200, -60, 60, -90, 90, -30, 20}, // the opposite side is inside: flipped
        {20, 100, -30, 30, 10, 10, 20, 10},   // a single longitude
        {30, 190, 0, 90, 0, 45, 0, 10},       // narrow range, flipped, latitude clamped at 0
        {120, 100, 0, 90, 0, 180, 90, 100},   // otherwise clamp both
    };
    for (const Case& c : cases) {
        float lat = c.lat, lon = c.lon;
        ApplyJointLimits(&lat, &lon, c.latMin, c.latMax, c.lonMin, c.lonMax);
        EXPECT_NEAR(lat, c.wantLat, 1e-3) << c.lat << " " << c.lon;
        EXPECT_NEAR(lon, c.wantLon, 1e-3) << c.lat << " " << c.lon;
    }
    EXPECT_EQ(LongitudeOutside(50, 0, 90), 0.0f);
    EXPECT_EQ(LongitudeOutside(350, 0, 90), 10.0f);  // nearer through the wrap
    float lon = 350;
    ClampLongitude(&lon, 0, 90);
    EXPECT_NEAR(lon, 0, 1e-4);
    // Projection onto the limit edges never gives a latitude that is not a number.
    for (float la = -170; la <= 170; la += 17)
        for (float lo = -180; lo <= 360; lo += 23) {
            float a = la, o = lo;
            ApplyJointLimits(&a, &o, -20, 80, -30, 40);
            ASSERT_TRUE(std::isfinite(a) && std::isfinite(o)) << la << " " << lo;
            EXPECT_GE(a, -20.0f);
            EXPECT_LE(a, 80.0f);
        }
}

}  // namespace
