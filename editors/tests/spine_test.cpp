// Spines: evaluation and bending, the spine file and spine frames.
#include "editors/spine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "editors/posed_deformation.h"
#include "editors/spine_file.h"
#include "editors/motion_files.h"
#include "editors/spine_frame.h"
#include "editors/tests/motion_fixtures.h"
#include "character/pose.h"
#include "foundation/util/messages.h"
#include "model/channel/channel_set.h"
#include "model/spline/control_point.h"
#include "model/spline/spline_list.h"

namespace {

class SpineTest : public MotionTest {
protected:

    void Define(MotionSegment& s) { ASSERT_EQ(MakeSpine(&s.motion, *s.segment.ModelSplines(), 1), 1); }
    SpinePoint* Point(MotionSegment& s, int i) {
        SpinePoint* p = s.motion.spinePoints;
        while (p && i-- > 0) p = p->next;
        return p;
    }
    void Pose(MotionSegment& s, float frame) {
        s.ResetPose();
        EvaluateSpine(s.motion.spinePoints, frame);
        ApplySpineToModel(&s.motion);
    }
    int WriteOf(MotionSegment& s, const std::string& path) {
        return WriteSpineFile(String(path.c_str()), 1, s.motion.spinePoints, 30, s.segment.boundsMin,
                              s.segment.boundsMax);
    }
    void KeySome() {
        ASSERT_EQ(SetSpineKey(4, Point(arm, 1), 10, 200, &arm.motion, action.get()), 1);
        ASSERT_EQ(SetSpineKey(8, Point(arm, 0), 5, 30, &arm.motion, action.get()), 1);
        ASSERT_EQ(SetSpineKey(0, Point(arm, 0), 5, 2.5f, &arm.motion, action.get()), 1);
    }
};

TEST_F(SpineTest, BendingFollowsTheNearestJoint) {
    Define(arm);
    ASSERT_NE(Point(arm, 2), nullptr);
    EXPECT_EQ(Point(arm, 3), nullptr);
    // Point 4 (10, 5, 0) is nearest joint 1; point 5 sits on joint 1.
    EXPECT_EQ(arm.Posed(4)->spinePoint, Point(arm, 1));
    Pose(arm, 1);  // no keys: nothing moves
    for (unsigned n = 1; n <= 5; ++n)
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(arm.Posed(n)->vectors[i], arm.Base(n)->vectors[i]) << n;
    // Y-Scale 200 on the middle joint doubles y offsets from it and from later joints.
    ASSERT_EQ(SetSpineKey(4, Point(arm, 1), 1, 200, &arm.motion, action.get()), 1);
    Pose(arm, 1);
    EXPECT_FLOAT_EQ(arm.Posed(4)->vectors[1], 10);
    EXPECT_FLOAT_EQ(arm.Posed(3)->vectors[0], 20);
    // Z-Rotate 90 on the first joint swings the arm from +X to +Y.
    ASSERT_EQ(SetSpineKey(8, Point(arm, 0), 1, 90, &arm.motion, action.get()), 1);
    Pose(arm, 1);
    EXPECT_NEAR(arm.Posed(3)->vectors[0], 0, 1e-4);
    EXPECT_NEAR(arm.Posed(3)->vectors[1], 20, 1e-4);
    EXPECT_TRUE(arm.motion.deformed);
    EXPECT_EQ(GetSpineKeysLastFrame(&arm.motion), 1);
    EXPECT_EQ(SpineHasKeys(arm.motion.spinePoints), 1);
    EXPECT_EQ(NextSpineKeyFrame(&arm.motion, 1), 0);
    ASSERT_EQ(SetSpineKey(0, Point(arm, 2), 12, 1, &arm.motion, action.get()), 1);
    ASSERT_EQ(SetSpineKey(0, Point(arm, 0), 7, 1, &arm.motion, action.get()), 1);
    EXPECT_EQ(NextSpineKeyFrame(&arm.motion, 1), 7);
    EXPECT_EQ(NextSpineKeyFrame(&arm.motion, 7), 12);
    EXPECT_EQ(PrevSpineKeyFrame(&arm.motion, 12), 7);
    EXPECT_EQ(GetSpineKeysLastFrame(&arm.motion), 12);
    EXPECT_EQ(PrevSpineKeyFrame(nullptr, 12), 32000);
}

TEST_F(SpineTest, NearestJointRules) {
    SpinePoint a, b;
    a.rest = Vec3(0, 0, 0);
    b.rest = Vec3(2, 0, 0);
    a.next = &b;
    EXPECT_EQ(FindNearestSpinePoint(1, 0, 0, &a), &a);  // equal distance: the earlier one
    EXPECT_EQ(FindNearestSpinePoint(1.5f, 0, 0, &a), &b);
    EXPECT_EQ(FindNearestSpinePoint(0, 10000, 0, &a), nullptr);
    EXPECT_EQ(FindNearestSpinePoint(0, 9999, 0, &a), &a);
    EXPECT_EQ(FindNearestSpinePoint(0, 0, 0, nullptr), nullptr);
}

TEST_F(SpineTest, FileWritesReadsAndWritesAgainByteForByte) {
    Define(arm);
    KeySome();
    const std::string first = dir.File("spine/arm.spi"), second = dir.File("again.spi");
    ASSERT_EQ(WriteOf(arm, first), 1);
    EXPECT_EQ(ReadFileBytes(first).rfind("SPIN 2 0 1 0 0 0\n0\n30\n20.615528\n1\n2\n9 14 2\n", 0), 0u);
    MotionSegment fresh(dir.File("arm.seg"));
    FreeSegmentSpine(&arm.motion);
    FreeSpineDefinitions();
    ASSERT_EQ(ReadSpineFile(String(first.c_str()), &fresh.motion, action.get()), 1);
    ASSERT_EQ(WriteOf(fresh, second), 1);
    EXPECT_EQ(ReadFileBytes(first), ReadFileBytes(second));
    EXPECT_EQ(fresh.motion.spineSpline, *fresh.segment.ModelSplines());
    EXPECT_EQ(
        Point(fresh, 0)->holder && *Point(fresh, 0)->holder ? (*Point(fresh, 0)->holder)->defaults[3] : 0,
        100);
    // The same action and segment again: the cache answers, the file is not needed.
    std::remove(first.c_str());
    MotionSegment twin(dir.File("elsewhere/ARM.seg"));
    ASSERT_EQ(ReadSpineFile(String(first.c_str()), &twin.motion, action.get()), 1);
    EXPECT_EQ(Point(twin, 1)->holder, Point(fresh, 1)->holder);
    MotionSegment forearm(dir.File("forearm.seg"));
    EXPECT_EQ(ReadSpineFile(String(first.c_str()), &forearm.motion, action.get()), 0);
    // Removing the entry while both use it keeps their keys alive until they let go.
    Pose(fresh, 10);
    RemoveSpineSegmentEntry(action->path, "arm.seg");
    EXPECT_EQ(FindSpineSegmentEntry(GetSpineCache(), "arm.seg"), nullptr);
    Pose(twin, 10);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(twin.Posed(4)->vectors[i], fresh.Posed(4)->vectors[i]);
    EXPECT_NE(twin.Posed(4)->vectors[1], 5);
    FreeSegmentSpine(&twin.motion);
    FreeSegmentSpine(&fresh.motion);
    EXPECT_TRUE(seam.BoxIds().empty());
    // The model-size line of a one-place model.
    MotionSegment dot(dir.File("dot.seg"), 0.0f);
    Define(dot);
    ASSERT_EQ(WriteOf(dot, dir.File("dot.spi")), 1);
    EXPECT_NE(ReadFileBytes(dir.File("dot.spi")).find("\n1.000000\n"), std::string::npos);
}

TEST_F(SpineTest, OlderFileTurnsRotationsAndZ) {
    ASSERT_EQ(ReadSpineFile(String(Data("old_rotate.spi").c_str()), &arm.motion, action.get()), 1);
    ASSERT_NE(Point(arm, 1), nullptr);
    EXPECT_EQ(*Point(arm, 0)->holder, nullptr);
    const ChannelSet* set = *Point(arm, 1)->holder;
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(Point(arm, 2)->holder, nullptr);  // the file ended before it
    using Keys = std::vector<std::pair<float, float>>;
    EXPECT_EQ(KeysOf(set, 2), (Keys{{1, -4}}));
    EXPECT_EQ(KeysOf(set, 8), (Keys{{1, -30}}));
    EXPECT_EQ(KeysOf(set, 7), Keys{});
    EXPECT_EQ(set->defaults, GetSpineDefaults());
}

TEST_F(SpineTest, NewerOrBrokenFilesLeaveTheSpineAndCacheAsTheyWere) {
    Define(arm);
    KeySome();
    const std::string good = dir.File("good.spi");
    ASSERT_EQ(WriteOf(arm, good), 1);
    const std::string text = ReadFileBytes(good);
    std::vector<BadFileCase> cases = BadHeaderCases("SPIN", 2, "0\n30\n20\n1\n0\n");
    cases.insert(cases.end(), {
        {"no first point", "SPIN 2 0 1 0 0 0\n0\n30\n20\n", false},
        {"bad size", "SPIN 2 0 1 0 0 0\n0\n30\nbig\n1\n", false},
    });
    MotionSegment other(dir.File("leg.seg"));
    Define(other);
    SpinePoint* before = other.motion.spinePoints;
    for (const BadFileCase& c : cases) {
        seam.boxes.clear();
        const std::string path = dir.File("case.spi");
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        EXPECT_EQ(ReadSpineFile(String(path.c_str()), &other.motion, action.get()), 0) << c.what;
        // Refused, saying why and naming it, never read as a segment without keys.
        ExpectRefusedSayingWhy(seam.boxes, c, path);
        EXPECT_EQ(FindSpineSegmentEntry(GetSpineCache(), "leg.seg"), nullptr) << c.what;
        EXPECT_EQ(GetSpineCache()->segments->next, nullptr) << c.what;
        if (c.newer) {
            EXPECT_EQ(other.motion.spinePoints, before);
        }
    }
    // A first point that starts no spline of this model binds nothing.
    MotionSegment foot(dir.File("foot.seg"));
    ASSERT_TRUE(WriteFileBytes(dir.File("far.spi"), "SPIN 2 0 1 0 0 0\n0\n30\n20\n77\n0\n"));
    EXPECT_EQ(ReadSpineFile(String(dir.File("far.spi").c_str()), &foot.motion, action.get()), 0);
    EXPECT_EQ(foot.motion.spinePoints, nullptr);
    EXPECT_EQ(FindSpineSegmentEntry(GetSpineCache(), "foot.seg"), nullptr);
    // A file cut short inside a record is refused, naming it: never read as a spine whose
    // last points have no keys (a save would write it so).
    const std::string cut = text.substr(0, text.find("9 14 2") + 10);
    ASSERT_TRUE(WriteFileBytes(dir.File("cut.spi"), cut));
    MotionSegment leg(dir.File("leg2.seg"));
    seam.boxes.clear();
    EXPECT_EQ(ReadSpineFile(String(dir.File("cut.spi").c_str()), &leg.motion, action.get()), 0);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13541, dir.File("cut.spi").c_str()).Text());
    EXPECT_EQ(FindSpineSegmentEntry(GetSpineCache(), "leg2.seg"), nullptr);
}

// A point set that is not a spine point's nine channels, or whose keys lie off the frames,
// leaves its point without keys; the spine still evaluates, counts its frames and saves
// its frame.
TEST_F(SpineTest, DamagedPointSetsLeaveTheirPointWithoutKeys) {
    const std::string ten = ReadFileBytes(Data("ten_channels.spi"));
    std::string far = ten;
    far.replace(far.find("10 14 2"), 7, "9 14 2");
    far.replace(far.find("0 4\n"), 4, "4e9 4\n");
    far.replace(far.rfind("1\n0\n"), 4, "");  // nine channels
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {{"ten channels", ten}, {"a key far past the last frame", far}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MotionRegistries fresh;
        MotionSegment leg(dir.File("leg.seg"));
        ASSERT_TRUE(WriteFileBytes(dir.File("case.spi"), c.bytes));
        ASSERT_EQ(ReadSpineFile(String(dir.File("case.spi").c_str()), &leg.motion, action.get()), 1);
        ASSERT_NE(Point(leg, 0), nullptr);
        EXPECT_EQ(*Point(leg, 0)->holder, nullptr);
        EXPECT_EQ(GetSpineKeysLastFrame(&leg.motion), 1);
        Pose(leg, 5);
        EXPECT_EQ(WriteSpineFrame("pose.spf", &leg.motion, 5), 1);
    }
}

TEST_F(SpineTest, FramesScaleTranslationsToTheModelSize) {
    Define(arm);
    KeySome();
    ASSERT_EQ(WriteSpineFrame("pose.spf", &arm.motion, 10), 1);
    EXPECT_EQ(ReadFileBytes(dir.File("Spine/pose.spf")),
              "SPIF 1 0 1 0 0 0\n20.6155\n2\n2.5 0 0 100 100 100 0 0 30 \n2\n0 0 0 100 200 100 0 0 0 \n0\n");
    MotionSegment big(dir.File("arm.seg"), 2.0f);  // same folder, twice the size
    Define(big);
    Action other;
    other.path = dir.File("Action/run.act").c_str();
    ASSERT_EQ(ReadSpineFrame(String("pose.spf"), &big.motion, 4, &other), 1);
    using Keys = std::vector<std::pair<float, float>>;
    const Keys moved = KeysOf(*Point(big, 0)->holder, 0);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_NEAR(moved[1].second, 5, 1e-4);  // 2.5 on a model twice the size
    EXPECT_EQ(KeysOf(*Point(big, 0)->holder, 8), (Keys{{1, 0}, {4, 30}}));
    EXPECT_EQ(KeysOf(*Point(big, 1)->holder, 4), (Keys{{1, 100}, {4, 200}}));
    EXPECT_EQ(*Point(big, 2)->holder, nullptr);  // written as "0"

    struct Case {
        const char* what;
        const char* bytes;
        int result;
        int box;
    } cases[] = {
        {"newer", "SPIF 2 0 1 0 0 0\n20\n", kFrameFileNewer, 204},
        {"other magic", "SPIX 1 0 1 0 0 0\n20\n", 0, 0},
        {"no size", "SPIF 1 0 1 0 0 0\n", 0, 0},
        {"zero size", "SPIF 1 0 1 0 0 0\n0\n2\n1 1 1 1 1 1 1 1 1 \n", 0, 0},
        {"short items", "SPIF 1 0 1 0 0 0\n20\nx\n2\n1 2 3\n", 1, 0},
    };
    for (const Case& c : cases) {
        seam.boxes.clear();
        ASSERT_TRUE(WriteFileBytes(dir.File("Spine/bad.spf"), c.bytes));  // the folder exists by now
        EXPECT_EQ(ReadSpineFrame("bad.spf", &big.motion, 7, &other), c.result) << c.what;
        EXPECT_EQ(seam.BoxIds(), c.box ? std::vector<int>{c.box} : std::vector<int>{}) << c.what;
        EXPECT_EQ(GetSpineKeysLastFrame(&big.motion), 4) << c.what;
    }
    EXPECT_EQ(WriteSpineFrame("../x.spf", &arm.motion, 1), 0);
    seam.promptAnswers = {"copy"};
    EXPECT_EQ(SaveSpineFrame(&arm.motion, 1), 1);
    EXPECT_FALSE(ReadFileBytes(dir.File("Spine/copy.spf")).empty());
}

}  // namespace

// A child hung at the end of its parent's spine rides on it as the spine bends: placed by
// the pose where the bent model puts that point, turned with the joint.
TEST_F(SpineTest, ChildrenRideOnTheirParentsBentSpine) {
    InstallFigureDeformation();
    SegmentMotion* motion = SegmentMotionOf(&arm.segment, true);
    ASSERT_TRUE(motion);
    ASSERT_EQ(MakeSpine(motion, *arm.segment.ModelSplines(), 1), 1);
    Segment hand;
    hand.offset = Vec3(20, 0, 0);
    arm.segment.firstChild = &hand;
    // Z-Rotate 90 on the first joint swings the spine from +X to +Y.
    ASSERT_EQ(SetSpineKey(8, motion->spinePoints, 1, 90, motion, action.get()), 1);
    PoseFigureAtFrame(nullptr, Transform(), Vec3(1, 1, 1), &arm.segment, 1, true);
    EXPECT_NEAR(hand.posePosition.x, 0, 1e-4);
    EXPECT_NEAR(hand.posePosition.y, 20, 1e-4);
    EXPECT_NEAR(hand.posePosition.z, 0, 1e-4);
    // The hand's frame is turned with the joint: its x axis now points along +y.
    Vec3 axis(1, 0, 0);
    Transform turn = hand.childFrame;
    turn.t = Vec3();
    TransformPoint(turn, &axis);
    EXPECT_NEAR(axis.x, 0, 1e-5);
    EXPECT_NEAR(axis.y, 1, 1e-5);
    // At rest (not animated) the spine carries nothing.
    PoseFigureAtFrame(nullptr, Transform(), Vec3(1, 1, 1), &arm.segment, 1, false);
    EXPECT_NEAR(hand.posePosition.x, 20, 1e-4);
    arm.segment.firstChild = nullptr;
    ForgetSegmentMotion(&arm.segment);
    SetMotionPosing(MotionPosing());
}
