// Action files name the muscle and spine files of their segments.
#include <gtest/gtest.h>

#include <string>

#include "editors/motion_files.h"
#include "editors/muscle_keys.h"
#include "editors/spine.h"
#include "editors/tests/motion_fixtures.h"
#include "skeletal/action_file.h"

namespace {

TEST(ActionMotionFiles, ActionFileWritesAndReadsItsSegmentsMuscleAndSpineFiles) {
    MotionRegistries registries;
    RecordingSeam seam;
    TempDir dir;
    InstallMotionFileHooks();
    std::unique_ptr<Action> action = MakeAction(dir);
    const String base = (dir.Path() + "Action/walk").c_str();
    std::string act, mus, spi;
    {
        MotionSegment arm(dir.File("arm.seg"));
        SegmentMotion* m = SegmentMotionOf(&arm.segment, true);
        ASSERT_EQ(SetTranslateKey(m, 1, arm.Base(2), 4, 11, 0, action.get()), 1);
        ASSERT_EQ(MakeSpine(m, *arm.segment.ModelSplines(), 1), 1);
        ASSERT_EQ(SetSpineKey(4, m->spinePoints->next, 10, 200, m, action.get()), 1);
        ASSERT_EQ(WriteActionFile(base, &arm.segment, action.get()), 1);
        act = ReadFileBytes(dir.File("Action/walk.act"));
        mus = ReadFileBytes(dir.File("muscle/walk.mus"));
        spi = ReadFileBytes(dir.File("spine/walk.spi"));
        ForgetSegmentMotion(&arm.segment);
    }
    EXPECT_NE(act.find("\nnoskeletal\n"), std::string::npos);
    EXPECT_NE(act.find("walk.mus\n"), std::string::npos);
    EXPECT_NE(act.find("walk.spi\n"), std::string::npos);
    ASSERT_EQ(mus.rfind("MUSC 3", 0), 0u);
    ASSERT_EQ(spi.rfind("SPIN 2", 0), 0u);
    FreeMuscleDefinitions();
    FreeSpineDefinitions();
    FreeActionLinkList();

    MotionSegment again(dir.File("arm.seg"));
    ASSERT_EQ(ReadActionFile(action->path, &again.segment, action.get()), 1);
    SegmentMotion* m = SegmentMotionOf(&again.segment, false);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetMuscleKeysLastFrame(m), 11);
    EXPECT_EQ(GetSpineKeysLastFrame(m), 10);
    ASSERT_EQ(WriteActionFile(base, &again.segment, action.get()), 1);
    EXPECT_EQ(ReadFileBytes(dir.File("Action/walk.act")), act);
    EXPECT_EQ(ReadFileBytes(dir.File("muscle/walk.mus")), mus);
    EXPECT_EQ(ReadFileBytes(dir.File("spine/walk.spi")), spi);
    EXPECT_TRUE(seam.BoxIds().empty());
    ForgetAllSegmentMotion();
    SetMotionFileHooks(nullptr);
}

// Two segments of one folder keyed in one action: each keeps its own muscle file (the
// second's names the segment), and both read back their own keys.
TEST(ActionMotionFiles, SegmentsOfOneFolderKeepTheirOwnMuscleFiles) {
    MotionRegistries registries;
    RecordingSeam seam;
    TempDir dir;
    InstallMotionFileHooks();
    std::unique_ptr<Action> action = MakeAction(dir);
    const String base = (dir.Path() + "Action/walk").c_str();
    {
        MotionSegment arm(dir.File("arm.seg")), leg(dir.File("leg.seg"));
        arm.segment.nextSibling = &leg.segment;
        ASSERT_EQ(SetTranslateKey(SegmentMotionOf(&arm.segment, true), 1, arm.Base(2), 4, 11, 0, action.get()), 1);
        ASSERT_EQ(SetTranslateKey(SegmentMotionOf(&leg.segment, true), 0, leg.Base(3), -6, 7, 0, action.get()), 1);
        ASSERT_EQ(WriteActionFile(base, &arm.segment, action.get()), 1);
        const std::string act = ReadFileBytes(dir.File("Action/walk.act"));
        EXPECT_NE(act.find("walk.mus\n"), std::string::npos) << act;
        EXPECT_NE(act.find("walk-leg.mus\n"), std::string::npos) << act;
        EXPECT_NE(ReadFileBytes(dir.File("muscle/walk-leg.mus")), ReadFileBytes(dir.File("muscle/walk.mus")));
        arm.segment.nextSibling = nullptr;
        ForgetAllSegmentMotion();
    }
    FreeMuscleDefinitions();
    FreeActionLinkList();
    MotionSegment arm(dir.File("arm.seg")), leg(dir.File("leg.seg"));
    arm.segment.nextSibling = &leg.segment;
    ASSERT_EQ(ReadActionFile(action->path, &arm.segment, action.get()), 1);
    arm.segment.nextSibling = nullptr;
    const MuscleEntry* two = FindMuscleEntry(SegmentMotionOf(&arm.segment, false), 2);
    const MuscleEntry* three = FindMuscleEntry(SegmentMotionOf(&leg.segment, false), 3);
    ASSERT_NE(two, nullptr);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(KeysOf(two->translate, 1), (std::vector<std::pair<float, float>>{{1, 0}, {11, 4}}));
    EXPECT_EQ(KeysOf(three->translate, 0), (std::vector<std::pair<float, float>>{{1, 0}, {7, -6}}));
    EXPECT_EQ(FindMuscleEntry(SegmentMotionOf(&arm.segment, false), 3), nullptr);
    EXPECT_TRUE(seam.BoxIds().empty());
    ForgetAllSegmentMotion();
    SetMotionFileHooks(nullptr);
}

}  // namespace
