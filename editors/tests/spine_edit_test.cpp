// The Spine window's work on a spine without the window: defining, clearing, keying by
// typed values and drags, undo, frame commands and what a new action lets go of.
#include "editors/spine_edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "character/figure.h"
#include "editors/motion_files.h"
#include "editors/spine_file.h"
#include "editors/spine_frame.h"
#include "editors/tests/motion_fixtures.h"
#include "foundation/util/file_io.h"
#include "model/channel/channel_set.h"
#include "model/spline/control_point.h"

namespace {

using Keys = std::vector<std::pair<float, float>>;

class SpineEditTest : public MotionTest {
protected:
    SpinePoint* Point(int i) {
        SpinePoint* p = arm.motion.spinePoints;
        while (p && i-- > 0) p = p->next;
        return p;
    }
    ChannelSet* SetOf(int i) { return Point(i) && Point(i)->holder ? *Point(i)->holder : nullptr; }
    void Pose(float frame) {
        arm.ResetPose();
        EvaluateSpine(arm.motion.spinePoints, frame);
        ApplySpineToModel(&arm.motion);
    }
    int Write(const std::string& path) {
        return WriteSpineFile(String(path.c_str()), 1, arm.motion.spinePoints, 30, arm.segment.boundsMin,
                              arm.segment.boundsMax);
    }
};

TEST_F(SpineEditTest, DefiningAskSelectsAndReplaces) {
    struct Case {
        const char* what;
        unsigned pick;           // point number; 0 for none
        bool rest;               // the model's point rather than the posed one
        bool hadSpine;           // a spine on spline 1 beforehand
        short answer;            // to "Remove Existing Spine?"
        int result;
        std::vector<int> boxes;  // messages shown
        unsigned spineFirst;     // first point of the spine spline afterwards; 0 for none
    } cases[] = {
        {"nothing selected", 0, false, false, 0, 0, {51}, 0},
        {"a point of the second spline", 5, false, false, 0, 1, {}, 4},
        {"a model point works too", 4, true, false, 0, 1, {}, 4},
        {"replacing: No keeps the spine", 4, false, true, 0, 0, {268}, 1},
        {"replacing: Yes takes the new spline", 4, false, true, 1, 1, {268}, 4},
    };
    for (const Case& c : cases) {
        FreeSegmentSpine(&arm.motion);
        ChannelSet** oldKeys = nullptr;
        if (c.hadSpine) {
            ASSERT_EQ(MakeSpine(&arm.motion, *arm.segment.ModelSplines(), 1), 1);
            ASSERT_EQ(SetSpineKey(kSpineRotateX, Point(0), 3, 10, &arm.motion, action.get()), 1);
            oldKeys = Point(0)->holder;
        }
        seam.boxes.clear();
        seam.boxAnswers = {c.answer};
        ControlPoint* picked = !c.pick ? nullptr : c.rest ? arm.Base(c.pick) : arm.Posed(c.pick);
        EXPECT_EQ(DefineSpine(&arm.motion, picked, 1), c.result) << c.what;
        EXPECT_EQ(seam.BoxIds(), c.boxes) << c.what;
        // Replacing the spine lets its bends go; keeping it keeps them.
        if (oldKeys) {
            EXPECT_EQ(*oldKeys != nullptr, c.result == 0) << c.what;
        }
        const SplineNode* spine = arm.motion.spineSpline;
        EXPECT_EQ(spine && spine->first ? spine->first->number : 0u, c.spineFirst) << c.what;
        if (c.spineFirst == 4) {
            EXPECT_EQ(arm.Posed(5)->spinePoint, Point(1)) << c.what;
            EXPECT_EQ(arm.Posed(3)->spinePoint, Point(1)) << c.what;  // (20,0,0) nearer (10,0,0) than (10,5,0)
            EXPECT_EQ(Point(2), nullptr) << c.what;
        }
    }
}

// The spine bent as a user bends it: a typed Y scale on the middle joint, the first joint
// turned by a drag to the right and the last joint dragged along the view; the file says so
// and the model bends to hand-computed places.
TEST_F(SpineEditTest, TypedValuesAndDragsBendTheSpineAndItsFile) {
    ASSERT_EQ(DefineSpine(&arm.motion, arm.Posed(2), 1), 1);
    const float frame = 10;
    ASSERT_EQ(SetSpineKey(kSpineScaleX + 1, Point(1), frame, 200, &arm.motion, action.get()), 1);

    SpineDrag drag;
    BeginSpineDrag(&drag, Point(0), frame, 100, 100);
    ASSERT_EQ(DragSpineRotate(&drag, 120, 100, false, kAxisRotateZ, &arm.motion, frame, action.get()), 1);
    ASSERT_EQ(DragSpineRotate(&drag, 140, 100, false, kAxisRotateZ, &arm.motion, frame, action.get()), 1);

    BeginSpineDrag(&drag, Point(2), frame, 0, 0);
    Transform front;  // the Front view: no turn
    const Vec3 offset = SpineDragOffset(front, 3, 7, false);
    ASSERT_EQ(DragSpineTranslate(&drag, offset, kAxisMoveX, &arm.motion, frame, action.get()), 1);

    EXPECT_EQ(KeysOf(SetOf(0), 8), (Keys{{1, 0}, {10, 20}}));
    EXPECT_EQ(KeysOf(SetOf(2), 0), (Keys{{1, 0}, {10, 3}}));
    EXPECT_TRUE(KeysOf(SetOf(2), 1).empty());  // Y was not enabled

    const std::string path = dir.File("Spine/walk.spi");
    ASSERT_EQ(Write(path), 1);
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(Data("bent_arm.spi")));

    Pose(frame);
    const float c = std::cos(20 * 3.14159265f / 180), s = std::sin(20 * 3.14159265f / 180);
    struct Place {
        unsigned number;
        float x, y;
    } places[] = {
        {1, 0, 0},
        {2, 10 * c, 10 * s},
        {3, 23 * c, 23 * s},                 // moved 3 along the joint's X
        {4, 10 * c - 10 * s, 10 * s + 10 * c},  // 5 above the middle joint, doubled
    };
    for (const Place& p : places) {
        EXPECT_NEAR(arm.Posed(p.number)->vectors[0], p.x, 1e-3) << p.number;
        EXPECT_NEAR(arm.Posed(p.number)->vectors[1], p.y, 1e-3) << p.number;
    }
    Pose(1);  // frame 1 keeps the rest shape
    EXPECT_NEAR(arm.Posed(4)->vectors[1], 5, 1e-4);
}

TEST_F(SpineEditTest, DragsFollowTheirAxesAndModifiers) {
    ASSERT_EQ(DefineSpine(&arm.motion, arm.Posed(1), 1), 1);
    struct Case {
        const char* what;
        std::uint32_t axes;
        bool modifier;
        int dx, dy;
        float x, y, z;  // X/Y/Z-Rotate afterwards
    } cases[] = {
        {"vertical turns X", kAxisRotateX, false, 0, 10, 5, 0, 0},
        {"horizontal turns Z", kAxisRotateY | kAxisRotateZ, false, 10, 0, 0, 0, 5},
        {"a modifier turns Y", kAxisRotateY | kAxisRotateZ, true, 10, 0, 0, 5, 0},
        {"Z off turns Y", kAxisRotateY, false, -8, 0, 0, -4, 0},
        {"nothing enabled", 0, false, 10, 10, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ClearSpine(&arm.motion, action.get());
        ASSERT_EQ(DefineSpine(&arm.motion, arm.Posed(1), 1), 1);
        SpineDrag drag;
        BeginSpineDrag(&drag, Point(0), 1, 50, 50);
        ASSERT_EQ(DragSpineRotate(&drag, 50 + c.dx, 50 + c.dy, c.modifier, c.axes, &arm.motion, 1, action.get()), 1);
        float v[kSpineChannelCount];
        GetSpinePointValues(Point(0), 1, v);
        EXPECT_FLOAT_EQ(v[6], c.x) << c.what;
        EXPECT_FLOAT_EQ(v[7], c.y) << c.what;
        EXPECT_FLOAT_EQ(v[8], c.z) << c.what;
    }
    // Letting go of the modifier mid-drag: Z goes on from where the mouse is then.
    SpineDrag drag;
    BeginSpineDrag(&drag, Point(0), 1, 0, 0);
    const std::uint32_t yz = kAxisRotateY | kAxisRotateZ;
    ASSERT_EQ(DragSpineRotate(&drag, 20, 0, true, yz, &arm.motion, 1, action.get()), 1);
    ASSERT_EQ(DragSpineRotate(&drag, 30, 0, false, yz, &arm.motion, 1, action.get()), 1);
    float v[kSpineChannelCount];
    GetSpinePointValues(Point(0), 1, v);
    EXPECT_FLOAT_EQ(v[7], 10);
    EXPECT_FLOAT_EQ(v[8], 5);
    // Scale: 0.01 per pixel on the enabled axes only, kept in percent.
    BeginSpineDrag(&drag, Point(1), 1, 0, 0);
    ASSERT_EQ(DragSpineScale(&drag, 50, kAxisScaleX | kAxisScaleZ, &arm.motion, 1, action.get()), 1);
    GetSpinePointValues(Point(1), 1, v);
    EXPECT_FLOAT_EQ(v[3], 150);
    EXPECT_FLOAT_EQ(v[4], 100);
    EXPECT_FLOAT_EQ(v[5], 150);
    // Translate through a turned view: the Top view's screen up is the model's -Z.
    Transform top;
    MakeTransformXZY(&top, Vec3(), Vec3(90, 0, 0));
    const Vec3 up = SpineDragOffset(top, 0, 4, false);
    EXPECT_NEAR(std::fabs(up.z), 4, 1e-4);
    EXPECT_NEAR(up.y, 0, 1e-4);
    const Vec3 deep = SpineDragOffset(Transform(), 2, 4, true);
    EXPECT_FLOAT_EQ(deep.z, 4);
    EXPECT_FLOAT_EQ(deep.y, 0);
}

TEST_F(SpineEditTest, UndoPutsTheJointBack) {
    ASSERT_EQ(DefineSpine(&arm.motion, arm.Posed(1), 1), 1);
    ASSERT_EQ(SetSpineKey(kSpineTranslateX, Point(0), 5, 2, &arm.motion, action.get()), 1);
    SpineUndo undo;
    SaveSpineUndo(&undo, Point(0), 5);
    SpineDrag drag;
    BeginSpineDrag(&drag, Point(0), 5, 0, 0);
    ASSERT_EQ(DragSpineTranslate(&drag, Vec3(4, 1, 0), kAxisMoveX | kAxisMoveY, &arm.motion, 5, action.get()), 1);
    EXPECT_EQ(KeysOf(SetOf(0), 0), (Keys{{1, 0}, {5, 6}}));
    EXPECT_EQ(RestoreSpineUndo(&undo), 1);
    EXPECT_EQ(KeysOf(SetOf(0), 0), (Keys{{1, 0}, {5, 2}}));
    EXPECT_TRUE(KeysOf(SetOf(0), 1).empty());  // Y had no keys before the drag
    EXPECT_EQ(RestoreSpineUndo(&undo), 0);     // single level
}

TEST_F(SpineEditTest, FrameCommandsWorkOnEveryJoint) {
    struct Case {
        const char* what;
        int frame, count;  // count 0: delete the keys at frame
        Keys after;
    } cases[] = {
        {"delete 5 frames at 10", 10, -5, {{1, 0}, {15, 3}}},
        {"insert 5 frames at 10", 10, 5, {{1, 0}, {17, 2}, {25, 3}}},
        {"delete the keys at 12", 12, 0, {{1, 0}, {20, 3}}},
    };
    for (const Case& c : cases) {
        ClearSpine(&arm.motion, action.get());
        ASSERT_EQ(DefineSpine(&arm.motion, arm.Posed(1), 1), 1);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(SetSpineKey(kSpineTranslateX, Point(i), 12, 2, &arm.motion, action.get()), 1);
            ASSERT_EQ(SetSpineKey(kSpineTranslateX, Point(i), 20, 3, &arm.motion, action.get()), 1);
        }
        if (c.count)
            ShiftSpineKeys(&arm.motion, c.frame, c.count);
        else
            DeleteSpineKeysAtFrame(&arm.motion, c.frame);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(KeysOf(SetOf(i), 0), c.after) << c.what << " joint " << i;
    }
}

TEST_F(SpineEditTest, ClearingForgetsTheSpineAndItsKeys) {
    ASSERT_EQ(DefineSpine(&arm.motion, arm.Posed(1), 1), 1);
    ASSERT_EQ(SetSpineKey(kSpineRotateX, Point(0), 4, 45, &arm.motion, action.get()), 1);
    SpineSegmentEntry* entry = arm.motion.spineEntry;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->firstPointNumber, 1);
    ClearSpine(&arm.motion, action.get());
    EXPECT_EQ(arm.motion.spineSpline, nullptr);
    EXPECT_EQ(arm.motion.spinePoints, nullptr);
    EXPECT_EQ(arm.Posed(4)->spinePoint, nullptr);
    entry = FindSpineSegmentEntry(FindSpineActionEntry(action->path), arm.segment.name.c_str());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->firstPointNumber, -1);
    EXPECT_EQ(entry->nodes->set, nullptr);
    // A segment bound to the cleared entry gets no spine.
    MotionSegment twin(dir.File("arm.seg"));
    EXPECT_EQ(BindSpineEntry(&twin.motion, entry), 0);
    EXPECT_EQ(twin.motion.spinePoints, nullptr);
}

// A new action lets go of the figure's spine keys, and the cache names no spine spline for
// any of its segments, so the next Spine window starts without one.
TEST_F(SpineEditTest, NewActionLetsGoOfTheFiguresSpines) {
    SegmentMotion* m = SegmentMotionOf(&arm.segment, true);
    ASSERT_EQ(MakeSpine(m, *arm.segment.ModelSplines(), 1), 1);
    ASSERT_EQ(SetSpineKey(kSpineScaleX, m->spinePoints, 3, 150, m, action.get()), 1);
    SpineSegmentEntry* entry = m->spineEntry;
    Figure figure;
    figure.rootSegment = &arm.segment;
    FreeFigureSpineData(&figure);
    VisitFigureSpineEntries(&figure, action.get());
    figure.rootSegment = nullptr;
    EXPECT_EQ(SegmentMotionOf(&arm.segment, false), nullptr);
    EXPECT_EQ(arm.Posed(2)->spinePoint, nullptr);
    EXPECT_EQ(entry->nodes->set, nullptr);
    EXPECT_EQ(entry->firstPointNumber, -1);
}

// Spine frames: a pose saved at one frame and keyed at another; both files as expected.
TEST_F(SpineEditTest, FramesSavedAndKeyedElsewhereMatchTheirFiles) {
    ASSERT_EQ(DefineSpine(&arm.motion, arm.Posed(1), 1), 1);
    ASSERT_EQ(SetSpineKey(kSpineRotateX + 2, Point(0), 6, 30, &arm.motion, action.get()), 1);
    ASSERT_EQ(SetSpineKey(kSpineScaleX + 1, Point(1), 6, 150, &arm.motion, action.get()), 1);
    seam.promptAnswers = {"raised.pose"};
    ASSERT_EQ(SaveSpineFrame(&arm.motion, 6), 1);
    const std::string frameFile = dir.File("Spine/raised.spf");
    EXPECT_EQ(ReadFileBytes(frameFile), ReadFileBytes(Data("raised.spf")));
    ASSERT_EQ(ReadSpineFrame("raised.spf", &arm.motion, 15, action.get()), 1);
    EXPECT_EQ(KeysOf(SetOf(0), 8), (Keys{{1, 0}, {6, 30}, {15, 30}}));
    const std::string path = dir.File("Spine/walk.spi");
    ASSERT_EQ(Write(path), 1);
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(Data("raised_keyed.spi")));
    // A typed name that would leave the Spine folder is refused, and nothing is written.
    for (const char* bad : {"..\\up", "C:\\x", "sub/x", ".."}) {
        seam.promptAnswers = {bad};
        EXPECT_EQ(SaveSpineFrame(&arm.motion, 6), 1) << bad;
        EXPECT_EQ(ReadSpineFrame(bad, &arm.motion, 15, action.get()), 0) << bad;
    }
    EXPECT_FALSE(FileExists(String(dir.File("up.spf").c_str())));
}

}  // namespace
