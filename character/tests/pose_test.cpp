// Pose arithmetic: segment transforms of posed figures against matrices computed here
// independently, in double precision, from the placement values.
#include "character/pose.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "character/figure.h"
#include "character/tests/figure_fixtures.h"
#include "model/channel/channel_set.h"

namespace {

using M = std::array<std::array<double, 3>, 3>;
struct Frame {
    M r;
    std::array<double, 3> t;
};

const double kPi = 3.14159265358979323846;

// Row by column, so Mul(a, b) applies b first to a column vector. The sums need r to start at
// zero, which the empty braces ensure.
M Mul(const M& a, const M& b) {
    M r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}
// Serves as the inverse below, which holds for pure rotations such as the COG matrix but not for
// one that contains a scale.
M Transposed(const M& a) {
    M r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = a[j][i];
    return r;
}
std::array<double, 3> Apply(const M& a, std::array<double, 3> v) {
    std::array<double, 3> r{};
    for (int i = 0; i < 3; ++i) r[i] = a[i][0] * v[0] + a[i][1] * v[1] + a[i][2] * v[2];
    return r;
}
M Diag(Vec3 s) {
    return M{{{s.x, 0, 0}, {0, s.y, 0}, {0, 0, s.z}}};
}
M RotX(double deg) {
    double c = std::cos(deg * kPi / 180), s = std::sin(deg * kPi / 180);
    return M{{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}
M RotY(double deg) {
    double c = std::cos(deg * kPi / 180), s = std::sin(deg * kPi / 180);
    return M{{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}
M RotZ(double deg) {
    double c = std::cos(deg * kPi / 180), s = std::sin(deg * kPi / 180);
    return M{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}
// Orientation (latitude, longitude, roll): turn about y, tilt about x, roll about y.
M Orient(Vec3 d) {
    // The last turn is roll minus longitude, so at latitude 0 only the roll remains: (0, 90, 0) is
    // no turn and (0, 90, 90) is a quarter turn about y.
    return Mul(Mul(RotY(d.y), RotX(d.x)), RotY(d.z - d.y));
}
// The second angle turns about z and the third about y, unlike Orient. Poses from channels that do
// not hold a direction are built this way.
M Euler(Vec3 d) {
    return Mul(Mul(RotX(d.x), RotZ(d.y)), RotY(d.z));
}

void ExpectTransform(const Transform& got, const M& r, std::array<double, 3> t) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(got.m[i][j], r[i][j], 2e-4) << i << "," << j;
        EXPECT_NEAR(got.t[i], t[i], 2e-3) << i;
    }
}

// The model transform W and position of every segment of a chain root -> child ->
// grandchild, computed here, given each segment's pose rotation and translation.
struct ChainPose {
    std::vector<M> w;
    std::vector<std::array<double, 3>> p;
};
// Walks from the root down with a frame, an origin and an accumulated scale. The frame holds
// rotations only; scale travels separately in parentScale, so an uneven parent scale does not skew
// a turned child. The three pose lists need one entry per segment of the chain.
ChainPose ExpectedChain(const std::vector<Segment*>& chain, const std::vector<M>& poseRotation,
                        const std::vector<Vec3>& poseTranslate, const std::vector<Vec3>& poseScale) {
    ChainPose out;
    M frame = Diag(Vec3(1, 1, 1));
    std::array<double, 3> origin{0, 0, 0};
    Vec3 parentScale(1, 1, 1);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        Segment* s = chain[i];
        M c = Orient(s->cogRotation);
        // The animated translation is added to the offset before the parent's accumulated scale is
        // applied, so the scale stretches both.
        Vec3 local = VectorMultiply(poseTranslate[i] + s->offset, parentScale);
        std::array<double, 3> p = Apply(frame, {local.x, local.y, local.z});
        for (int k = 0; k < 3; ++k) p[k] += origin[k];
        Vec3 scale = VectorMultiply(VectorMultiply(poseScale[i], parentScale), s->scale);
        M base = Mul(frame, c);
        // The scale acts along the COG's axes and the transposed matrix turns back out of them.
        // With no pose rotation and unit scale the two COG matrices cancel and only the parent's
        // frame is left.
        out.w.push_back(Mul(Mul(Mul(base, poseRotation[i]), Diag(scale)), Transposed(c)));
        out.p.push_back(p);
        // The COG turn is not undone for the children: their offsets are read in the turned axes.
        frame = Mul(base, poseRotation[i]);
        origin = p;
        parentScale = scale;
    }
    return out;
}

struct ChainFixture {
    ChainFixture() {
        root = MakeSegment("root.seg", Vec3(1, 2, 3));
        child = MakeSegment("child.seg", Vec3(-4, 5, 0.5f));
        grandchild = MakeSegment("hand.seg", Vec3(0, -6, 2));
        AppendChildSegment(root, child);
        AppendChildSegment(child, grandchild);
    }
    // Deleting from the root frees the child and grandchild too, so a test must not delete them
    // itself.
    ~ChainFixture() { DeleteSegmentTree(root); }
    std::vector<Segment*> Chain() const { return {root, child, grandchild}; }
    Segment *root, *child, *grandchild;
};

struct ChannelHolder {
    explicit ChannelHolder(std::uint8_t kind) {
        // Values for channels without a key. Channels 3 to 5 are scales in percent and rest at
        // 100; a default of 0 there would shrink the segment to nothing.
        static const float defaults[10] = {0, 0, 0, 100, 100, 100, 0, 0, 0, 0};
        set = NewChannelSet(String("pose"), 10, kind, defaults);
    }
    ~ChannelHolder() { FreeChannelSet(&set, ChannelPoolFree); }
    ChannelSet* set;
};

TEST(Pose, RestPoseMatchesIndependentMatrices) {
    struct Case {
        const char* what;
        std::function<void(ChainFixture&)> setup;
    };
    std::vector<Case> cases = {
        {"identity placement", [](ChainFixture&) {}},
        {"orientations",
         [](ChainFixture& c) {
             c.root->orientation = Vec3(30, 60, 10);
             c.child->orientation = Vec3(-20, 15, 95);
             c.grandchild->orientation = Vec3(170, -45, 5);
         }},
        {"scales",
         [](ChainFixture& c) {
             c.root->scale = Vec3(1, 3, 1);
             c.child->scale = Vec3(2, 1, 1);
             c.grandchild->scale = Vec3(0.5f, 0.25f, 4);
             c.child->orientation = Vec3(40, 0, 0);
         }},
        {"COG rotations",
         [](ChainFixture& c) {
             c.root->cogRotation = Vec3(20, 30, 40);
             c.child->cogRotation = Vec3(0, 90, 0);
             c.child->orientation = Vec3(10, 20, 30);
             c.grandchild->scale = Vec3(2, 2, 2);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ChainFixture c;
        k.setup(c);
        // The setups write only the COG angles, so the matrix is brought in line with them before
        // posing. The expected chain is computed from the angles alone.
        for (Segment* s : c.Chain()) MakeTransformYXY(&s->cogTransform, ZeroVector, s->cogRotation);
        PoseFigureAtFrame(nullptr, Transform(), UnitVector, c.root, 1, false);
        std::vector<M> rotations;
        for (Segment* s : c.Chain()) rotations.push_back(Orient(s->orientation));
        ChainPose want = ExpectedChain(c.Chain(), rotations, {Vec3(), Vec3(), Vec3()},
                                       {UnitVector, UnitVector, UnitVector});
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            ExpectTransform(c.Chain()[i]->modelTransform, want.w[i], want.p[i]);
            // poseScale holds only the animated part, so it stays at one even in the case where
            // the segments have scales of their own.
            EXPECT_EQ(c.Chain()[i]->poseScale, UnitVector);
        }
    }
}

TEST(Pose, ChildScaleCombinesWithParentScale) {
    ChainFixture c;
    c.root->scale = Vec3(1, 3, 1);
    c.child->scale = Vec3(2, 1, 1);
    PoseFigureAtFrame(nullptr, Transform(), UnitVector, c.root, 1, false);
    // An unrotated child's model transform is its accumulated scale: (2, 3, 1).
    ExpectTransform(c.child->modelTransform, Diag(Vec3(2, 3, 1)), {1 - 4, 2 + 15, 3 + 0.5});
}

TEST(Pose, ChannelsAnimateTheSegment) {
    struct Case {
        const char* what;
        std::uint8_t kind;
        std::vector<std::pair<int, float>> keys;  // channel, value (keyed at frame 5)
        Vec3 orientation;
        Vec3 wantAngles;
        bool direction;  // the rotation is built from (latitude, longitude, roll) like a rest pose
        Vec3 wantTranslate, wantScale;
    };
    // Kind 1 keys angles, with channel 7 for the third and 8 for the second. Kind 16 keys a
    // direction in channels 6 to 8, measured from -y: (0, 0, -1) is latitude 90 and (-1, 0, 0)
    // adds longitude 90. Channel 9 is the roll; without a key the segment's own roll stays, 5 in
    // the first direction case.
    std::vector<Case> cases = {
        {"no keys keep the orientation",
         1,
         {},
         Vec3(10, 20, 30),
         Vec3(10, 20, 30),
         false,
         Vec3(),
         UnitVector},
        {"channel 6 alone changes the first angle",
         1,
         {{6, 45}},
         Vec3(10, 20, 30),
         Vec3(45, 20, 30),
         false,
         Vec3(),
         UnitVector},
        {"channels 7 and 8 give the third and second",
         1,
         {{7, -15}, {8, 70}},
         Vec3(10, 20, 30),
         Vec3(10, 70, -15),
         false,
         Vec3(),
         UnitVector},
        {"translation and percent scales",
         1,
         {{0, 3}, {1, -2}, {2, 1}, {3, 50}, {4, 200}, {5, 100}},
         Vec3(),
         Vec3(),
         false,
         Vec3(6, -4, 2),
         Vec3(0.5f, 2, 1)},
        {"direction straight down",
         16,
         {{6, 0}, {7, -1}, {8, 0}},
         Vec3(5, 5, 5),
         Vec3(0, 0, 5),
         true,
         Vec3(),
         UnitVector},
        {"direction along -z with a roll",
         16,
         {{6, 0}, {7, 0}, {8, -1}, {9, 25}},
         Vec3(),
         Vec3(90, 0, 25),
         true,
         Vec3(),
         UnitVector},
        {"direction along -x",
         16,
         {{6, -1}, {7, 0}, {8, 0}},
         Vec3(),
         Vec3(90, 90, 0),
         true,
         Vec3(),
         UnitVector},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ChainFixture c;
        ChannelHolder channels(k.kind);
        ASSERT_TRUE(channels.set);
        for (auto [channel, value] : k.keys)
            ASSERT_EQ(SetChannelKey(channels.set, short(channel), 5, value), 1);
        c.child->skeletalChannels = channels.set;
        c.child->orientation = k.orientation;
        // The keys above are set at this same frame, so frame 0 finds them only if it is replaced
        // by the default frame.
        c.child->actionDefaultFrame = 5;
        Figure owner;
        // Multiplies the animated translation only: keys of (3, -2, 1) arrive as (6, -4, 2), while
        // angles and scales are unaffected.
        owner.actionScale = 2;
        c.child->owner = &owner;
        // Frame 0 stands for the action's default frame.
        PoseFigureAtFrame(nullptr, Transform(), UnitVector, c.root, -0.0f, true);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(c.child->poseAngles[i], k.wantAngles[i], 1e-3) << i;
            EXPECT_NEAR(c.child->poseTranslate[i], k.wantTranslate[i], 1e-5) << i;
            EXPECT_NEAR(c.child->poseScale[i], k.wantScale[i], 1e-5) << i;
        }
        M rotation = k.direction ? Orient(k.wantAngles) : Euler(k.wantAngles);
        // Only the child is animated. The grandchild's expected place still changes, since it
        // inherits the child's frame and scale.
        ChainPose want =
            ExpectedChain(c.Chain(), {Orient(Vec3()), rotation, Orient(Vec3())},
                          {Vec3(), k.wantTranslate, Vec3()}, {UnitVector, k.wantScale, UnitVector});
        for (std::size_t i = 1; i < 3; ++i) {
            SCOPED_TRACE(i);
            ExpectTransform(c.Chain()[i]->modelTransform, want.w[i], want.p[i]);
        }
        // The figure is declared after the chain and is destroyed before it, so the pointer is
        // cleared here rather than left dangling while the chain is deleted.
        c.child->owner = nullptr;
    }
}

TEST(Pose, FindSegmentPoseGivesTheParentFrame) {
    ChainFixture c;
    c.root->orientation = Vec3(30, 0, 0);
    c.root->scale = Vec3(2, 2, 2);
    SegmentPose pose;
    ASSERT_TRUE(FindSegmentPose(c.root, c.grandchild, 1, false, &pose));
    EXPECT_EQ(pose.parent, c.child);
    // The parent's accumulated scale: the root's (2, 2, 2) times the child's own scale of one.
    EXPECT_EQ(pose.parentScale, Vec3(2, 2, 2));
    EXPECT_NEAR(pose.position.x, c.grandchild->posePosition.x, 1e-5);
    // A null target matches no segment in the tree, so the search must report failure.
    EXPECT_FALSE(FindSegmentPose(c.root, nullptr, 1, false, &pose));
}

TEST(Pose, LimitsClampLatitudeAndLongitude) {
    Segment s;
    // The limits list longitude first, -90 to 90, then latitude, 10 to 170, while the vectors
    // below have latitude in x and longitude in y.
    s.limits[0] = -90, s.limits[1] = 90, s.limits[2] = 10, s.limits[3] = 170;
    struct Case {
        Vec3 in, out;
    };
    // The roll of 400 must pass through unchanged, as it has no limit. In the second case both
    // angles are out of range and are clamped separately.
    for (Case k : {Case{Vec3(0, 0, 400), Vec3(10, 0, 400)}, Case{Vec3(200, -100, 1), Vec3(170, -90, 1)},
                   Case{Vec3(45, 120, 0), Vec3(45, 90, 0)}}) {
        Vec3 v = k.in;
        ClampToSegmentLimits(&s, &v);
        EXPECT_EQ(v, k.out);
    }
}

}  // namespace
