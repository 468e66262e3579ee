// Muscle edits turned into keys: points of the posed copy moved and tangents bent at frame
// 10, saved as the segment's muscle file and compared with golden files written by hand.
#include "editors/muscle_edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "editors/muscle_file.h"
#include "editors/muscle_frame.h"
#include "editors/muscle_view_state.h"
#include "editors/tests/motion_fixtures.h"
#include "foundation/util/file_io.h"
#include "model/channel/channel_set.h"
#include "model/spline/control_point.h"
#include "model/spline/spline_list.h"

namespace {

using Keys = std::vector<std::pair<float, float>>;

struct Edit {
    const char* name;
    const char* golden;  // editors/tests/data/edits/<golden>
    std::function<void(MotionSegment& arm, SelectionNode** selection, Action* action)> run;
};

class MuscleEditTest : public MotionTest {
protected:
    ~MuscleEditTest() override { ClearSelection(&selection); }
    void Select(unsigned number) { AddToSelection(&selection, arm.Base(number), arm.Posed(number)); }
    SelectionNode* selection = nullptr;
};

TEST_F(MuscleEditTest, MovedPointsAndBentTangentsAtFrameTenSaveAsTheGoldenFiles) {
    const Edit edits[] = {
        {"a point moved on every axis", "moved.mus",
         [](MotionSegment& arm, SelectionNode** s, Action* a) {
             arm.Posed(3)->SetPosition(arm.Posed(3)->Position() + Vec3(2, -1.5f, 4));
             ASSERT_EQ(KeySelectedTranslations(&arm.motion, *s, 0x7, 10, a), 1);
         }},
        {"a point moved with the X axis switched off", "moved_no_x.mus",
         [](MotionSegment& arm, SelectionNode** s, Action* a) {
             arm.Posed(3)->SetPosition(arm.Posed(3)->Position() + Vec3(2, -1.5f, 4));
             ASSERT_EQ(KeySelectedTranslations(&arm.motion, *s, 0x6, 10, a), 1);
         }},
        {"an out tangent bent by 30 degrees and its magnitude typed as 0", "bent.mus",
         [](MotionSegment& arm, SelectionNode** s, Action* a) {
             const short alpha = BiasChannelOf(BiasSetting::kAlpha, arm.Base(3), false);
             const short magnitude = BiasChannelOf(BiasSetting::kMagnitude, arm.Base(3), false);
             ASSERT_EQ(alpha, 3);
             ASSERT_EQ(KeySelectedBias(&arm.motion, *s, alpha, 30, 10, a), 1);
             ASSERT_EQ(KeySelectedBias(&arm.motion, *s, magnitude, 0, 10, a), 1);
         }},
        {"a point moved and bent at once", "moved_and_bent.mus",
         [](MotionSegment& arm, SelectionNode** s, Action* a) {
             arm.Posed(3)->SetPosition(arm.Posed(3)->Position() + Vec3(2, -1.5f, 4));
             ASSERT_EQ(KeySelectedTranslations(&arm.motion, *s, 0x7, 10, a), 1);
             ASSERT_EQ(KeySelectedBias(&arm.motion, *s, 4, 200, 10, a), 1);  // gamma held at 180
         }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        MotionRegistries clean;
        TempDir folder;
        auto caseAction = MakeAction(folder);
        MotionSegment segment(folder.File("arm.seg"));
        SelectionNode* s = nullptr;
        AddToSelection(&s, segment.Base(3), segment.Posed(3));
        e.run(segment, &s, caseAction.get());
        ClearSelection(&s);
        ASSERT_NE(segment.motion.muscleLinks, nullptr);
        const std::string written = folder.File("Muscle/walk.mus");
        ASSERT_EQ(WriteMuscleFile(String(written.c_str()), segment.motion.muscleLinks->keys->entries, 10,
                                  segment.segment.boundsMin, segment.segment.boundsMax),
                  1);
        EXPECT_EQ(ReadFileBytes(written), ReadFileBytes(Data((std::string("edits/") + e.golden).c_str())));
    }
}

TEST_F(MuscleEditTest, AnAttachedPointIsKeyedOnTheHeadOfItsPlace) {
    // Point 5 is attached to point 2: its move keys point 2's entry, which moves both.
    Select(5);
    arm.Posed(5)->SetPosition(Vec3(10, 3, 0));
    arm.Posed(2)->SetPosition(Vec3(10, 3, 0));
    ASSERT_EQ(KeySelectedTranslations(&arm.motion, selection, 0x7, 10, action.get()), 1);
    const MuscleEntry* two = FindMuscleEntry(&arm.motion, 2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(KeysOf(two->translate, 1), (Keys{{1, 0}, {10, 3}}));
    EXPECT_EQ(FindMuscleEntry(&arm.motion, 5), nullptr);
    ClearSelection(&selection);  // it holds posed points, which the reset frees
    arm.ResetPose();
    ApplyMuscleKeys(&arm.motion, 10);
    EXPECT_EQ(arm.Posed(5)->Position().y, 3.0f);
}

TEST_F(MuscleEditTest, BiasChannelsAndValuesFollowTheSideAndSmoothPoints) {
    const struct {
        BiasSetting setting;
        unsigned point;
        bool in;
        short channel;
    } cases[] = {
        {BiasSetting::kAlpha, 3, false, 3},     {BiasSetting::kAlpha, 3, true, 0},
        {BiasSetting::kGamma, 3, false, 4},     {BiasSetting::kMagnitude, 3, false, 5},
        {BiasSetting::kMagnitude, 1, false, 2},  // point 1 is smooth: its In side rules
    };
    for (const auto& c : cases) EXPECT_EQ(BiasChannelOf(c.setting, arm.Base(c.point), c.in), c.channel);
    arm.Posed(3)->magnitudeOut = 0.5f;
    arm.Posed(3)->alphaIn = 12;
    EXPECT_EQ(BiasValueOf(BiasSetting::kMagnitude, arm.Base(3), arm.Posed(3), false), 0.5f);
    EXPECT_EQ(BiasValueOf(BiasSetting::kAlpha, arm.Base(3), arm.Posed(3), true), 12.0f);
    EXPECT_EQ(BiasValueOf(BiasSetting::kAlpha, arm.Base(3), arm.Posed(3), false), 0.0f);
}

TEST_F(MuscleEditTest, KeyFramesAroundAFrameAreFoundOverEveryEntry) {
    ASSERT_EQ(SetBiasKey(&arm.motion, 0, arm.Base(3), 5, 5, 0, action.get()), 1);
    ASSERT_EQ(SetTranslateKey(&arm.motion, 1, arm.Base(2), 4, 12, 0, action.get()), 1);
    const struct {
        float from;
        int previous, next;
    } cases[] = {{6, 5, 12}, {1, 0, 5}, {12, 5, 0}, {20, 12, 0}, {5, 1, 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(PrevMuscleKeyFrame(&arm.motion, c.from), c.previous) << c.from;
        EXPECT_EQ(NextMuscleKeyFrame(&arm.motion, c.from), c.next) << c.from;
    }
    EXPECT_EQ(NextMuscleKeyFrame(nullptr, 1), 0);
}

// A pose keyed at frame 10 saved as a muscle frame, then keyed from that frame at frame 20
// of a fresh action: both files match the golden ones.
TEST_F(MuscleEditTest, AMuscleFrameIsSavedAndKeyedAtAnotherFrame) {
    Select(3);
    arm.Posed(3)->SetPosition(arm.Posed(3)->Position() + Vec3(2, -1.5f, 4));
    ASSERT_EQ(KeySelectedTranslations(&arm.motion, selection, 0x7, 10, action.get()), 1);
    ASSERT_EQ(KeySelectedBias(&arm.motion, selection, 3, 30, 10, action.get()), 1);
    ClearSelection(&selection);  // it holds posed points, which the reset frees
    arm.ResetPose();
    ApplyMuscleKeys(&arm.motion, 10);
    // The pairs: each model point with its posed point, whose settings the frame records.
    std::vector<MusclePair> pairs;
    ForEachListPoint(*arm.segment.ModelSplines(), [&](ControlPoint* cp) { pairs.push_back({nullptr, cp, nullptr}); });
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        pairs[i].settings = arm.Posed(pairs[i].point->number);
        pairs[i].next = i + 1 < pairs.size() ? &pairs[i + 1] : nullptr;
    }
    ASSERT_EQ(WriteMuscleFrameFile("raise.muf", &arm.motion, &pairs[0], 10), 1);
    EXPECT_EQ(ReadFileBytes(dir.File("Muscle/raise.muf")), ReadFileBytes(Data("edits/raise.muf")));

    // Another action: the frame keyed at frame 20 on the selected point.
    TempDir other;
    auto later = MakeAction(other);
    MotionSegment again(dir.File("arm.seg"));
    SelectionNode* s = nullptr;
    AddToSelection(&s, again.Base(3), again.Posed(3));
    ASSERT_EQ(ReadMuscleFrameFile("raise.muf", &again.motion, 20, later.get()), 1);
    ClearSelection(&s);
    ASSERT_NE(again.motion.muscleLinks, nullptr);
    const std::string written = other.File("Muscle/walk.mus");
    ASSERT_EQ(WriteMuscleFile(String(written.c_str()), again.motion.muscleLinks->keys->entries, 20,
                              again.segment.boundsMin, again.segment.boundsMax),
              1);
    EXPECT_EQ(ReadFileBytes(written), ReadFileBytes(Data("edits/raise_at_20.mus")));
}

TEST_F(MuscleEditTest, KeysAtAFrameAreDeletedForTheSelectionAndShiftedForInsertedFrames) {
    ASSERT_EQ(SetTranslateKey(&arm.motion, 0, arm.Base(2), 4, 10, 0, action.get()), 1);
    ASSERT_EQ(SetBiasKey(&arm.motion, 0, arm.Base(3), 20, 10, 0, action.get()), 1);
    ASSERT_EQ(SetBiasKey(&arm.motion, 0, arm.Base(3), 30, 15, 0, action.get()), 1);
    // Point 5 is attached to point 2: selecting it takes point 2's keys.
    Select(5);
    DeleteMuscleKeysAtFrame(&arm.motion, 10, selection);
    EXPECT_EQ(KeysOf(FindMuscleEntry(&arm.motion, 2)->translate, 0), (Keys{{1, 0}}));
    EXPECT_EQ(KeysOf(FindMuscleEntry(&arm.motion, 3)->bias, 0), (Keys{{1, 0}, {10, 20}, {15, 30}}));
    const struct {
        int frame, count;
        Keys expected;
    } cases[] = {
        {12, 3, {{1, 0}, {10, 20}, {18, 30}}},  // three frames inserted after frame 12
        {10, -2, {{1, 0}, {10, 20}, {16, 30}}},  // two frames deleted after frame 10
        {10, -6, {{1, 0}, {10, 20}}},            // the key moved onto frame 10 goes
    };
    for (const auto& c : cases) {
        ShiftMuscleKeys(&arm.motion, c.frame, c.count);
        EXPECT_EQ(KeysOf(FindMuscleEntry(&arm.motion, 3)->bias, 0), c.expected) << c.frame << " " << c.count;
    }
}

TEST_F(MuscleEditTest, RotationTurnsYFirstEachPlaceOnceAndLeavesTheModel) {
    auto near = [](const Vec3& a, const Vec3& b) {
        return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
    };
    const struct {
        const char* what;
        Vec3 angles;
        unsigned point;
        Vec3 expected;  // of the posed point, the pivot at the origin
    } cases[] = {
        // Rx(90) Ry(90) (20, 0, 0): Ry takes it to (0, 0, -20), Rx then to (0, 20, 0).
        {"typed X 90 and Y 90", Vec3(90, 90, 0), 3, Vec3(0, 20, 0)},
        {"Z 90", Vec3(0, 0, 90), 3, Vec3(0, 20, 0)},
        // Points 2 and 5 share a place: selected together it turns once.
        {"an attached pair", Vec3(0, 0, 90), 5, Vec3(0, 10, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The selection holds posed points: it goes before the reset frees them.
        ClearSelection(&selection);
        arm.ResetPose();
        Select(c.point);
        if (c.point == 5) Select(2);
        RotatePosedSelection(selection, Vec3(), c.angles, nullptr, nullptr);
        EXPECT_TRUE(near(arm.Posed(c.point)->Position(), c.expected))
            << arm.Posed(c.point)->Position().x << "," << arm.Posed(c.point)->Position().y << ","
            << arm.Posed(c.point)->Position().z;
        EXPECT_EQ(arm.Base(c.point)->Position().y, 0.0f);
    }
    EXPECT_TRUE(near(arm.Posed(2)->Position(), Vec3(0, 10, 0)));
    // Scaling about (10, 0, 0) by 1, 1, 1 leaves the points; by 2 on X doubles their distance.
    ClearSelection(&selection);
    arm.ResetPose();
    Select(3);
    const std::vector<Vec3> saved = SavePosedPositions(selection);
    ScalePosedSelection(selection, Vec3(10, 0, 0), Vec3(1, 1, 1), nullptr, nullptr);
    EXPECT_TRUE(near(arm.Posed(3)->Position(), Vec3(20, 0, 0)));
    ScalePosedSelection(selection, Vec3(10, 0, 0), Vec3(2, 1, 1), nullptr, nullptr);
    EXPECT_TRUE(near(arm.Posed(3)->Position(), Vec3(30, 0, 0)));
    RestorePosedPositions(selection, saved);
    EXPECT_TRUE(near(arm.Posed(3)->Position(), Vec3(20, 0, 0)));
}

// A Muscle window's lines in a choreography file read back to the same lines; a line short
// of values, a frame below 1, a view point past the bird's eye or a zoom of 0 is refused.
TEST(MuscleViewStateTest, StatesReadBackAndBadLinesAreRefused) {
    const std::vector<std::string> good = {"0 1 2 0 1 -1 -1 -1 -1 10 20 410 320", "7 3 4 0 20 0 1 0",
                                           "10 20 30 0 0 0 3 2 1", "4", "1", "1", "1", "1", "1", "1", "1", "1"};
    MuscleViewState state;
    ASSERT_TRUE(ReadMuscleViewState(good, &state));
    EXPECT_EQ(state.actionIndex, 2);
    EXPECT_EQ(state.frame, 7.0f);
    EXPECT_EQ(state.view.viewNumber, 3);
    EXPECT_EQ(state.view.segmentIndex, 1);
    TempDir dir;
    const std::string path = dir.File("state.txt");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(WriteMuscleViewState(f, state));
    std::fclose(f);
    std::string expected = "7\n";
    for (const std::string& line : good) expected += line + "\n";
    EXPECT_EQ(ReadFileBytes(path), expected);
    const struct {
        int line;
        const char* text;
    } bad[] = {{0, "0 1 2 0 1 -1 -1 -1 -1 10 20 410"}, {0, "0 -1 2 0 1 -1 -1 -1 -1 10 20 410 320"},
               {1, "0.5 3 4 0 20 0 1 0"},             {1, "7 7 4 0 20 0 1 0"},
               {1, "7 3 0 0 20 0 1 0"},               {3, "x"}};
    for (const auto& b : bad) {
        std::vector<std::string> lines = good;
        lines[b.line] = b.text;
        MuscleViewState kept;
        kept.frame = 42;
        EXPECT_FALSE(ReadMuscleViewState(lines, &kept)) << b.text;
        EXPECT_EQ(kept.frame, 42.0f);
    }
    std::vector<std::string> shortState(good.begin(), good.begin() + 11);
    EXPECT_FALSE(ReadMuscleViewState(shortState, &state));
}

}  // namespace
