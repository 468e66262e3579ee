// Review: a failed save of an action the previous version wrote must leave the disk as it was,
// so the next read finds the copies' keys where that version put them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/util/file_io.h"
#include "skeletal/action.h"
#include "skeletal/action_file.h"
#include "skeletal/skeletal_channels.h"
#include "skeletal/tests/skeletal_fixtures.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

using Keys = std::vector<std::pair<float, float>>;

std::vector<Segment*> AttachTwoArms(HeroFigure& h, const TempDir& dir) {
    std::vector<Segment*> hands;
    Figure** at = &h.figure->firstAttached;
    for (int copy = 0; copy < 2; ++copy) {
        Segment* hand = MakeBone(dir.File("Arm/hand.seg"), Vec3(), 5);
        Figure* attached = new Figure(hand, String(dir.File("Arm/Arm.fig").c_str()));
        hand->owner = attached;
        *at = attached;
        at = &attached->nextAttached;
        hands.push_back(hand);
    }
    return hands;
}

}  // namespace

TEST(ReviewFiles, AFailedSaveOfAnOlderActionLeavesItsCopiesKeysReadable) {
    TempDir dir;
    RecordingSeam seam;
    const std::vector<std::string> older = {"Hero/Action/walk.act", "Arm/Action/walk.act",
                                            "Arm1/Action/walk.act"};
    for (const std::string& f : older) {
        ASSERT_TRUE(CreateDirectoryPath(String(dir.File(f).c_str())));
        ASSERT_TRUE(
            WriteFileBytes(dir.File(f), ReadFileBytes(std::string(KX_TEST_DATA) + "/older_attached/" + f)));
    }
    Keys first, second;
    {
        HeroFigure h(dir);
        const std::vector<Segment*> hands = AttachTwoArms(h, dir);
        ASSERT_TRUE(LoadActionsForFigures(h.figure, &h.action));
        first = KeysOf(hands[0], SKEL_ROLL);
        second = KeysOf(hands[1], SKEL_ROLL);
        ASSERT_FALSE(first.empty());
        ASSERT_FALSE(second.empty());
        // The save fails: the action's own file is refused its move.
        h.action.flags |= ACTION_CHANGED;
        RefuseMoveIntoPlace(1);
        EXPECT_EQ(SaveActionIfChanged(h.figure, &h.action), 0);
        RefuseMoveIntoPlace(0);
        for (const std::string& f : older)
            EXPECT_EQ(ReadFileBytes(dir.File(f)),
                      ReadFileBytes(std::string(KX_TEST_DATA) + "/older_attached/" + f))
                << f;
        EXPECT_FALSE(DirectoryExists(String(dir.File("Hero/Action/walk.keys").c_str())))
            << "the failed save left a keys folder";
        ClearFigureActionState(h.figure);
        FreeActionLinkList();
    }
    // Read again: each copy has the keys it had.
    HeroFigure r(dir);
    const std::vector<Segment*> hands = AttachTwoArms(r, dir);
    ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
    EXPECT_EQ(KeysOf(hands[0], SKEL_ROLL), first);
    EXPECT_EQ(KeysOf(hands[1], SKEL_ROLL), second);
    ClearFigureActionState(r.figure);
    FreeActionLinkList();
}

// Review: an action this version saved before any figure was attached reads an attached copy's
// keys from the place an older version kept them, which is another figure's.
TEST(ReviewFiles, ACopyAttachedToAnActionSavedWithoutCopiesReadsNoOtherDocumentsKeys) {
    TempDir dir;
    RecordingSeam seam;
    {
        HeroFigure h(dir);
        ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, h.hip, 5, 30, 0, &h.action), 1);
        h.action.flags = ACTION_CHANGED;
        ASSERT_EQ(SaveActionIfChanged(h.figure, &h.action), 1);
        ClearFigureActionState(h.figure);
        FreeActionLinkList();
    }
    ASSERT_FALSE(DirectoryExists(String(dir.File("Hero/Action/walk.keys").c_str())));
    // Another figure's walk, Arm/Action/walk.act (the Arm figure's own, or an older version's
    // copy keys of another figure's action).
    const std::string other = "Arm/Action/walk.act";
    ASSERT_TRUE(CreateDirectoryPath(String(dir.File(other).c_str())));
    ASSERT_TRUE(WriteFileBytes(dir.File(other), ReadFileBytes(std::string(KX_TEST_DATA) + "/older_attached/" + other)));
    // The hero now holds an Arm; its walk is read again.
    HeroFigure r(dir);
    const std::vector<Segment*> hands = AttachTwoArms(r, dir);
    ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
    EXPECT_TRUE(KeysOf(hands[0], SKEL_ROLL).empty()) << "the copy took Arm/Action/walk.act's keys";
    ClearFigureActionState(r.figure);
    FreeActionLinkList();
}
