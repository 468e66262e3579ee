// The Skeletal window's work as keys: typed and dragged scale, rotation and translation,
// deleting, inserting and removing frames, undo of a pose edit, Mark Stride and Mark Wheel,
// a frame pasted into another action of a figure twice as big, the shared handle network
// of a figure, picking a handle, and the window's state lines in a choreography file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/math/view_limits.h"
#include "model/channel/channel_eval.h"
#include "model/channel/channel_set.h"
#include "model/segment/segment.h"
#include "skeletal/action.h"
#include "skeletal/action_edit_state.h"
#include "skeletal/forward_kinematics.h"
#include "skeletal/key_frames.h"
#include "skeletal/pose_tools.h"
#include "skeletal/skeletal_channels.h"
#include "skeletal/skeletal_frame.h"
#include "skeletal/skeletal_view_state.h"
#include "skeletal/tests/skeletal_fixtures.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

using Keys = std::vector<std::pair<float, float>>;

class PoseToolsTest : public ::testing::Test {
protected:
    void TearDown() override { FreeActionLinkList(); }
    TempDir dir;
    RecordingSeam seam;
};

TEST_F(PoseToolsTest, TypedAndDraggedValuesAreKeyedOnTheEnabledAxesOnly) {
    HeroFigure h(dir);
    Action* a = &h.action;
    // Typing 150 into the Y scale field at frame 10 of a fresh segment.
    ASSERT_EQ(KeySegmentScale(h.thigh, Vec3(0, 150, 0), kAxisScaleY, 10, a), 1);
    EXPECT_EQ(KeysOf(h.thigh, SKEL_Y_SCALE), (Keys{{1, 100}, {10, 150}}));
    EXPECT_TRUE(KeysOf(h.thigh, SKEL_X_SCALE).empty());
    EvaluateSegmentPose(h.thigh, 10);
    EXPECT_FLOAT_EQ(h.thigh->poseScale.y, 1.5f);

    // Dragging 50 pixels right in Scale mode with X and Z enabled.
    PoseDrag drag;
    BeginPoseDrag(&drag, h.shin, 4, 100, 100);
    ASSERT_EQ(DragPoseScale(&drag, 150, kAxisScaleX | kAxisScaleZ, 4, a), 1);
    EXPECT_EQ(KeysOf(h.shin, SKEL_X_SCALE), (Keys{{1, 100}, {4, 150}}));
    EXPECT_EQ(KeysOf(h.shin, SKEL_Z_SCALE), (Keys{{1, 100}, {4, 150}}));
    EXPECT_TRUE(KeysOf(h.shin, SKEL_Y_SCALE).empty());

    // Rotate: 20 pixels up raises the latitude by 10 degrees; horizontal motion goes to the
    // longitude, or to the roll with a modifier.
    const struct {
        const char* name;
        int dx, dy;
        bool modifier;
        std::uint32_t axes;
        float latitude, longitude, roll;
    } rows[] = {
        {"up 20, latitude", 0, -20, false, kAxisRotateX, 10, 0, 0},
        {"right 40, longitude", 40, 0, false, kAxisRotateX | kAxisRotateY | kAxisRotateZ, 0, 20, 0},
        {"right 40 with a modifier, roll", 40, 0, true, kAxisRotateY | kAxisRotateZ, 0, 0, 20},
        {"right 40, roll alone", 40, 0, false, kAxisRotateY, 0, 0, 20},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HeroFigure fresh(dir);
        PoseDrag r;
        BeginPoseDrag(&r, fresh.arm, 6, 50, 50);
        ASSERT_EQ(DragPoseRotate(&r, 50 + row.dx, 50 + row.dy, row.modifier, row.axes, 6, &fresh.action), 1);
        EvaluateSegmentPose(fresh.arm, 6);
        EXPECT_NEAR(fresh.arm->poseAngles.x, row.latitude, 1e-3);
        if (row.latitude != 0) {
            EXPECT_NEAR(fresh.arm->poseAngles.y, row.longitude, 1e-3);
        }
        EXPECT_NEAR(fresh.arm->poseAngles.z, row.roll, 1e-3);
        ClearFigureActionState(fresh.figure);
    }
    // Translate keys only its enabled axes, from rest 0.
    ASSERT_EQ(KeySegmentTranslate(h.hip, Vec3(1, 2, 3), kAxisMoveX | kAxisMoveZ, 7, a), 1);
    EXPECT_EQ(KeysOf(h.hip, SKEL_X_TRANSLATE), (Keys{{1, 0}, {7, 1}}));
    EXPECT_EQ(KeysOf(h.hip, SKEL_Z_TRANSLATE), (Keys{{1, 0}, {7, 3}}));
    EXPECT_TRUE(KeysOf(h.hip, SKEL_Y_TRANSLATE).empty());
    ClearFigureActionState(h.figure);
}

TEST_F(PoseToolsTest, FramesAreDeletedInsertedAndRemovedOverTheTree) {
    const struct {
        const char* name;
        std::function<void(HeroFigure&)> act;
        Keys hip, thigh;
    } rows[] = {
        {"insert 5 after frame 10", [](HeroFigure& h) { ShiftKeysTree(h.hip, 10, 5, ChannelPoolFree, true); },
         {{1, 0}, {17, 5}, {25, 7}}, {{1, 0}, {8, 2}}},
        {"delete 5 after frame 10: 12 lands on 7 and goes",
         [](HeroFigure& h) { ShiftKeysTree(h.hip, 10, -5, ChannelPoolFree, true); }, {{1, 0}, {15, 7}},
         {{1, 0}, {8, 2}}},
        {"the key at frame 12 deleted", [](HeroFigure& h) { DeleteKeyAtFrameTree(h.hip, 12, ChannelPoolFree, true); },
         {{1, 0}, {20, 7}}, {{1, 0}, {8, 2}}},
        {"frame 1 keeps its key at the default",
         [](HeroFigure& h) {
             SetSkeletalChannelKey(SKEL_X_TRANSLATE, h.hip, 1, 4, 0, &h.action);
             DeleteKeyAtFrameTree(h.hip, 1, ChannelPoolFree, true);
         },
         {{1, 0}, {12, 5}, {20, 7}}, {{1, 0}, {8, 2}}},
        {"collapsed to one key of the last value", [](HeroFigure& h) { CollapseKeysTree(h.hip, ChannelPoolFree); },
         {{1, 7}}, {{1, 2}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HeroFigure h(dir);
        ASSERT_EQ(SetSkeletalChannelKey(SKEL_X_TRANSLATE, h.hip, 12, 5, 0, &h.action), 1);
        ASSERT_EQ(SetSkeletalChannelKey(SKEL_X_TRANSLATE, h.hip, 20, 7, 0, &h.action), 1);
        ASSERT_EQ(SetSkeletalChannelKey(SKEL_X_TRANSLATE, h.thigh, 8, 2, 0, &h.action), 1);
        row.act(h);
        EXPECT_EQ(KeysOf(h.hip, SKEL_X_TRANSLATE), row.hip);
        EXPECT_EQ(KeysOf(h.thigh, SKEL_X_TRANSLATE), row.thigh);
        ClearFigureActionState(h.figure);
        FreeActionLinkList();
    }
    // Only this subtree: the arm, a sibling of the thigh, keeps its key.
    HeroFigure h(dir);
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, h.arm, 12, 5, 0, &h.action), 1);
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, h.thigh, 12, 5, 0, &h.action), 1);
    ShiftKeysTree(h.thigh, 10, 5, ChannelPoolFree, true);
    EXPECT_EQ(KeysOf(h.thigh, SKEL_ROLL), (Keys{{1, 0}, {17, 5}}));
    EXPECT_EQ(KeysOf(h.arm, SKEL_ROLL), (Keys{{1, 0}, {12, 5}}));
    // Deleting at frame 1 leaves a channel whose first key lies later alone.
    ChannelSet* set = *h.arm->skeletalSlot;
    ShiftKeys(set, 0, 3, ChannelPoolFree);
    DeleteKeyAtFrame(set, 1, ChannelPoolFree);
    EXPECT_EQ(KeysOf(h.arm, SKEL_ROLL), (Keys{{4, 0}, {15, 5}}));
    ClearFigureActionState(h.figure);
}

// Frames deleted before a channel's first key (a captured channel that begins later): the
// keys that land on or before the frame do not all go, or the frames up to it would take
// the value of a key far later; the first of them stays at the frame itself.
TEST_F(PoseToolsTest, DeletedFramesKeepTheFirstKeyOfAChannelThatBeginsLater) {
    const struct {
        const char* name;
        int frame, offset;
        Keys after;
    } rows[] = {
        {"delete 3 after frame 2: 4 lands on 1 and stays at 2", 2, -3, {{2, 0}, {12, 5}, {17, 7}}},
        {"delete 12 after frame 2: 4 stays at 2, 15 lands on 3", 2, -12, {{2, 0}, {3, 5}, {8, 7}}},
        {"delete 20 after frame 2: 4 stays at 2, the others go", 2, -20, {{2, 0}}},
        {"delete 5 after frame 5: 15 and 20 move down", 5, -5, {{4, 0}, {10, 5}, {15, 7}}},
        {"insert 4 after frame 1", 1, 4, {{8, 0}, {19, 5}, {24, 7}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HeroFigure h(dir);
        ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, h.arm, 12, 5, 0, &h.action), 1);
        ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, h.arm, 17, 7, 0, &h.action), 1);
        // The channel begins at frame 4: no key at frame 1.
        ChannelSet* set = *h.arm->skeletalSlot;
        ShiftKeys(set, 0, 3, ChannelPoolFree);
        ASSERT_EQ(KeysOf(h.arm, SKEL_ROLL), (Keys{{4, 0}, {15, 5}, {20, 7}}));
        ShiftKeys(set, row.frame, row.offset, ChannelPoolFree);
        EXPECT_EQ(KeysOf(h.arm, SKEL_ROLL), row.after);
        ClearFigureActionState(h.figure);
        FreeActionLinkList();
    }
}

// A count typed into Insert or Delete Frames can be as large as a number gets: keys never
// land past the last frame an action has (a saved action with such a key would not read
// back), and no count makes a frame the program cannot count.
TEST_F(PoseToolsTest, FramesShiftedFarKeepEveryKeyWithinTheFramesAnActionHas) {
    const struct {
        const char* name;
        int frame, offset;
        Keys after;
        int length;
    } rows[] = {
        {"insert up to the last frame: 20 would pass it and goes", 10, 32750, {{1, 0}, {32762, 5}}, 32762},
        {"insert onto the last frame itself", 10, 32747, {{1, 0}, {32759, 5}, {32767, 7}}, 32767},
        {"insert the largest count", 10, 2147483647, {{1, 0}}, 1},
        {"delete the largest count", 10, -2147483647, {{1, 0}}, 1},
        {"delete the largest count after frame 1", 1, -2147483647, {{1, 0}}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HeroFigure h(dir);
        ASSERT_EQ(SetSkeletalChannelKey(SKEL_X_TRANSLATE, h.hip, 12, 5, 0, &h.action), 1);
        ASSERT_EQ(SetSkeletalChannelKey(SKEL_X_TRANSLATE, h.hip, 20, 7, 0, &h.action), 1);
        ShiftKeysTree(h.hip, row.frame, row.offset, ChannelPoolFree, false);
        EXPECT_EQ(KeysOf(h.hip, SKEL_X_TRANSLATE), row.after);
        EXPECT_EQ(GetActionLength(h.figure), row.length);
        ClearFigureActionState(h.figure);
        FreeActionLinkList();
    }
}

// The frame box takes any text "%g" reads: the frame the windows show stays one the action
// can have, and one that is no number leaves the frame where it was.
TEST(ActionEditFrame, TypedFramesStayWithinTheFramesAnActionHas) {
    const struct {
        float typed, frame;
    } rows[] = {{12, 12}, {0.5f, 1}, {-3, 1}, {40000, 32767}, {1e10f, 32767}, {INFINITY, 32767},
                {-INFINITY, 1}, {NAN, 7}, {7.5f, 7.5f}};
    for (const auto& row : rows) {
        ActionEditState state;
        state.SetFrame(7);
        state.SetFrame(row.typed);
        EXPECT_EQ(state.frame, row.frame) << row.typed;
    }
}

TEST_F(PoseToolsTest, UndoPutsBackTheValuesBeforeTheEdit) {
    HeroFigure h(dir);
    Action* a = &h.action;
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_Y_SCALE, h.thigh, 10, 120, 100, a), 1);
    PoseUndo undo;
    SavePoseUndo(&undo, 7, {h.thigh, h.shin}, 10);
    ASSERT_EQ(KeySegmentScale(h.thigh, Vec3(0, 150, 0), kAxisScaleY, 10, a), 1);
    ASSERT_EQ(KeySegmentDirection(h.thigh, 30, 45, 10, a), 1);
    ASSERT_EQ(KeySegmentRoll(h.shin, 15, 10, a), 1);
    EXPECT_EQ(RestorePoseUndo(&undo, h.figure), 1);
    EXPECT_EQ(KeysOf(h.thigh, SKEL_Y_SCALE), (Keys{{1, 100}, {10, 120}}));
    EXPECT_TRUE(KeysOf(h.thigh, SKEL_X_ORIENT).empty());
    EXPECT_TRUE(KeysOf(h.shin, SKEL_ROLL).empty());
    EXPECT_EQ(RestorePoseUndo(&undo, h.figure), 0);  // one level: nothing left
    ClearFigureActionState(h.figure);
}

TEST_F(PoseToolsTest, StrideAndWheelLengthsFollowTheirFormulas) {
    Action a;
    a.strideStart = Vec3(0, 0, 0);
    a.strideEnd = Vec3(30, 0, 40);  // 50 apart
    a.strideStartFrame = 1;
    a.strideEndFrame = 11;
    MarkStrideLength(&a, 20);
    EXPECT_FLOAT_EQ(a.strideLength, 50.0f / 10.0f * 20.0f);
    EXPECT_TRUE(a.flags & ACTION_CHANGED);
    // The end marked before the start: the same stride, not a negative one.
    std::swap(a.strideStartFrame, a.strideEndFrame);
    a.strideLength = 0;
    MarkStrideLength(&a, 20);
    EXPECT_FLOAT_EQ(a.strideLength, 50.0f / 10.0f * 20.0f);
    std::swap(a.strideStartFrame, a.strideEndFrame);
    // Equal frames: the length stays, the action is still marked changed.
    a.flags = 0;
    a.strideEndFrame = 1;
    MarkStrideLength(&a, 20);
    EXPECT_FLOAT_EQ(a.strideLength, 100.0f);
    EXPECT_TRUE(a.flags & ACTION_CHANGED);
    MarkWheelLength(&a);
    EXPECT_FLOAT_EQ(a.strideLength, 50.0f * 2.0f * 3.1415927f);
    ClearActionStride(&a);
    EXPECT_EQ(a.strideLength, 0.0f);
    EXPECT_EQ(a.strideEnd, Vec3());
    EXPECT_EQ(a.strideEndFrame, 0);
}

TEST_F(PoseToolsTest, AFrameSavedAtTenPastesIntoFrameFiveOfAFigureTwiceAsBig) {
    HeroFigure small(dir);
    Action* a = &small.action;
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_Y_TRANSLATE, small.hip, 10, 3, 0, a), 1);
    ASSERT_EQ(KeySegmentScale(small.shin, Vec3(80, 80, 80), kAxisScaleX, 10, a), 1);
    ASSERT_EQ(KeySegmentDirection(small.thigh, 30, 60, 10, a), 1);
    const String path(dir.File("Hero/Action/pose.skf").c_str());
    ASSERT_EQ(WriteSkeletalFrameFile(path, small.hip, 10), 1);
    HeroFigure big(dir);
    big.action.path = dir.File("Hero/Action/run.act").c_str();
    for (Segment* s : {big.hip, big.thigh, big.shin, big.arm})
        for (int i = 0; i < 3; ++i) s->boundsMin[i] *= 2, s->boundsMax[i] *= 2;
    ASSERT_EQ(ReadSkeletalFrameFile(path, big.hip, 5, &big.action), 1);
    const Keys moved = KeysOf(big.hip, SKEL_Y_TRANSLATE);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0], (std::pair<float, float>{1, 0}));
    EXPECT_EQ(moved[1].first, 5.0f);
    EXPECT_NEAR(moved[1].second, 6.0f, 1e-4);  // twice the size: twice the translation
    EXPECT_EQ(KeysOf(big.shin, SKEL_X_SCALE), (Keys{{1, 100}, {5, 80}}));
    EXPECT_NEAR(GetChannelValue(*big.thigh->skeletalSlot, SKEL_X_ORIENT, 5),
                GetChannelValue(*small.thigh->skeletalSlot, SKEL_X_ORIENT, 10), 1e-3);
    EXPECT_NE(*big.thigh->skeletalSlot, *small.thigh->skeletalSlot);  // another action
    ClearFigureActionState(small.figure);
    ClearFigureActionState(big.figure);
}

TEST_F(PoseToolsTest, OneHandleNetworkServesEveryWindowOfAFigure) {
    HeroFigure h(dir);
    IKState* first = AcquireFigureHandles(h.figure, 1);
    ASSERT_NE(first, nullptr);
    IKState* second = AcquireFigureHandles(h.figure, 1);
    EXPECT_EQ(first, second);
    ASSERT_NE(h.shin->handleLink, nullptr);
    ReleaseFigureHandles(h.figure);
    // Still held by the other window: the links stay.
    EXPECT_EQ(FigureHandles(h.figure), first);
    EXPECT_NE(h.shin->handleLink, nullptr);
    EXPECT_NE(h.shin->handleLink->end, nullptr);
    ReleaseFigureHandles(h.figure);
    EXPECT_EQ(FigureHandles(h.figure), nullptr);
    EXPECT_EQ(h.shin->handleLink, nullptr);
}

TEST_F(PoseToolsTest, TheNearestVisibleHandleIsPicked) {
    HeroFigure h(dir);
    IKState* ik = AcquireFigureHandles(h.figure, 1);
    ASSERT_NE(ik, nullptr);
    // Front view, one unit a pixel, y up.
    HandleProjector front = [](const Vec3& p, float* x, float* y, float* depth) {
        *x = p.x;
        *y = -p.y;
        *depth = p.z;
        return true;
    };
    Handle* foot = h.shin->handleLink->end;  // at (0, 0, 0)
    EXPECT_EQ(PickNearestHandle(ik, front, 1, 2), foot);
    h.shin->drawMode |= 0x80;  // hidden
    EXPECT_NE(PickNearestHandle(ik, front, 1, 2), foot);
    h.shin->drawMode &= 0x7F;
    // The arm's pivot is a chain top: never picked, its end is.
    Handle* hand = h.arm->handleLink->end;
    EXPECT_EQ(PickNearestHandle(ik, front, 5, -30), hand);
    ReleaseFigureHandles(h.figure);
}

TEST_F(PoseToolsTest, TheWindowStateRoundTripsAndRefusesDamagedLines) {
    SkeletalViewState s;
    s.view.figureIndex = 1;
    s.actionIndex = 2;
    s.frame = 7;
    s.view.viewNumber = 4;
    s.view.scale = 2.5f;
    s.view.offsetX = -12;
    s.view.offsetY = 3.5f;
    s.view.eyeDistance = 600;
    s.view.viewScales[4] = 2.5f;
    const std::int32_t placement[10] = {0, 1, -1, -1, -8, -30, 10, 20, 410, 320};
    for (int i = 0; i < 10; ++i) s.view.placement[i] = placement[i];
    auto text = [](const SkeletalViewState& state) {
        return StreamText([&](std::FILE* f) { EXPECT_TRUE(WriteSkeletalViewState(f, state)); });
    };
    const std::string written = text(s);
    EXPECT_EQ(written.substr(0, written.find('\n', written.find('\n', 2) + 1) + 1),
              "6\n1 2 0 1 -1 -1 -8 -30 10 20 410 320\n7 4 2.5 -12 3.5 600 1 0\n");
    std::vector<std::string> lines = SplitLines(written);
    ASSERT_EQ(lines.size(), 13u);
    lines.erase(lines.begin());  // the kind
    SkeletalViewState back;
    ASSERT_TRUE(ReadSkeletalViewState(lines, &back));
    EXPECT_EQ(text(back), written);
    const struct {
        int line;
        const char* text;
    } damaged[] = {{0, "1 2 0 1 -1 -1 -8 -30 10 20 410"}, {0, "1 -2 0 1 -1 -1 -8 -30 10 20 410 320"},
                   {1, "0 4 2.5 -12 3.5 600 1 0"},      {1, "7 9 2.5 -12 3.5 600 1 0"},
                   {1, "7 4 0 -12 3.5 600 1 0"},        {5, "x"}};
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.text);
        std::vector<std::string> bad = lines;
        bad[std::size_t(d.line)] = d.text;
        SkeletalViewState untouched;
        EXPECT_FALSE(ReadSkeletalViewState(bad, &untouched));
        EXPECT_EQ(untouched.frame, 1.0f);
    }
    // A window saved in the camera view opens in it again; a zoom and pan past the view's
    // range read as its nearest.
    std::vector<std::string> camera = lines;
    camera[1] = "7 7 1e+10 1e+12 3.5 600 1 0";
    SkeletalViewState seen;
    ASSERT_TRUE(ReadSkeletalViewState(camera, &seen));
    EXPECT_EQ(seen.view.viewNumber, 7);
    EXPECT_EQ(seen.view.scale, kMaxViewScale);
    EXPECT_EQ(seen.view.offsetX, kMaxViewPanPixels / kMaxViewScale);
    EXPECT_EQ(seen.view.offsetY, 3.5f);
    camera[1] = "7 8 2.5 -12 3.5 600 1 0";
    EXPECT_FALSE(ReadSkeletalViewState(camera, &seen));
}

}  // namespace
