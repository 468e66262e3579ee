/*
 * Checks the dynamics block of a figure, which holds its mass, bounce, frame ranges and keyed
 * motion, from the editing of its ranges to its record in a scene file. The first tests work on a
 * bare block. Others hang a block on a figure in a choreography and go through figure placement,
 * figure removal, or saving and opening. The record tests share a fixture that saves a plain scene
 * and swaps the figure's dynamics record in its text, so that hand-written records reach the real
 * reader. A recording seam answers message boxes and keeps their ids for comparison.
 */
#include "choreography/dynamics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "choreography/choreography_file.h"
#include "choreography/scene_evaluation.h"
#include "choreography/tests/scene_helpers.h"
#include "foundation/math/matrix3.h"
#include "foundation/util/file_io.h"
#include "foundation/util/stored_path.h"
#include "model/channel/channel_eval.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

TEST(DynamicsRanges, AddAfterFollowsTheNeighboursAndNeverOverlaps) {
    DynamicsBlock b;
    // Index -1 adds to an empty list. The result is the index of the new range, or -1 when there
    // is no room for one.
    EXPECT_EQ(AddFrameRange(&b, -1, 60), 0);
    EXPECT_EQ(b.ranges[0].start, 1.0f);
    EXPECT_EQ(b.ranges[0].end, kRangeInfinite);
    // After an Infinite range: that range is cut back to the scene length first.
    EXPECT_EQ(AddFrameRange(&b, 0, 60), 1);
    EXPECT_EQ(b.ranges[0].end, 60.0f);
    EXPECT_EQ(b.ranges[1].start, 61.0f);
    EXPECT_EQ(b.ranges[1].end, kRangeInfinite);
    // Between two ranges: a frame after the one, a frame before the other.
    b.ranges[0].end = 20;
    // The list is now 1..20 and 61..Infinite, so the new range runs from 20 + 1 = 21 to 61 - 1 =
    // 60, and the old second range moves to index 2.
    EXPECT_EQ(AddFrameRange(&b, 0, 60), 1);
    EXPECT_EQ(b.ranges[1].start, 21.0f);
    EXPECT_EQ(b.ranges[1].end, 60.0f);
    // No room between 21..60 and 61.
    EXPECT_EQ(AddFrameRange(&b, 1, 60), -1);
    // A refused add leaves the list alone: 1..20, 21..60 and 61..Infinite.
    EXPECT_EQ(b.ranges.size(), 3u);
}

TEST(DynamicsRanges, TypedStartsAndEndsStayInsideTheirNeighbours) {
    DynamicsBlock b;
    b.ranges = {{1, 10}, {20, 30}, {40, kRangeInfinite}};
    struct Case {
        int index;
        bool start;
        float typed, kept;
    } cases[] = {
        {1, true, 35, 29},   // not past its own end
        {1, true, 5, 11},    // not before the previous end + 1
        {1, true, 15, 15},
        {1, false, 10, 21},  // not before its own start + 1
        {1, false, 45, 39},  // not past the next start - 1
        {0, true, -3, -3},   // Impact stays Impact
        {2, false, kRangeInfinite, kRangeInfinite},
        {2, true, 100, 100},  // an Infinite end does not hold the start back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << (c.start ? " start " : " end ") << c.typed);
        // The clamps return the kept value and do not store it. After three typed starts, range 1
        // still begins at 20, which is why the typed end 10 becomes 20 + 1 = 21.
        EXPECT_EQ(c.start ? ClampRangeStart(&b, c.index, c.typed) : ClampRangeEnd(&b, c.index, c.typed), c.kept);
    }
}

TEST(DynamicsRanges, TimesAsTheDialogShowsThem) {
    EXPECT_EQ(FormatDynamicsTime(kRangeInfinite, 48), "End (48)");
    EXPECT_EQ(FormatDynamicsTime(kRangeOnImpact, 48), "Impact");
    // Impact is not tied to the one constant: the negative time -3 is shown the same way.
    EXPECT_EQ(FormatDynamicsTime(-3, 48), "Impact");
    EXPECT_EQ(FormatDynamicsTime(12, 48), "12");
    EXPECT_EQ(FormatDynamicsTime(12.5f, 48), "12.5");
}

TEST(DynamicsBlockTest, MassZeroOrBadIsImmovableAndTheLastRangeTakesTheMotionWithIt) {
    DynamicsBlock b;
    SetDynamicsMass(&b, 2);
    EXPECT_EQ(b.inverseMass, 0.5f);
    EXPECT_EQ(GetDynamicsMass(&b), 2.0f);
    // The block stores the inverse of the mass, and an inverse of 0 means immovable. Zero,
    // negative and non-finite masses all end there, and the getter answers 0 for it instead of
    // dividing by zero.
    for (float bad : {0.0f, -0.0f, -5.0f, NAN, INFINITY}) {
        SetDynamicsMass(&b, bad);
        EXPECT_EQ(b.inverseMass, 0.0f) << bad;
        EXPECT_EQ(GetDynamicsMass(&b), 0.0f);
    }
    AddFrameRange(&b, -1, 30);
    b.motion = NewMotionSet(String("ball"));
    ASSERT_NE(b.motion, nullptr);
    EXPECT_EQ(b.motion->kind, kKindDynamics);
    EXPECT_EQ(b.motion->count, kMotionChannels);
    // This is the only range, so the motion set has to go with it. Deleting one of several ranges
    // is not covered here.
    DeleteFrameRange(&b, 0);
    EXPECT_TRUE(b.ranges.empty());
    EXPECT_EQ(b.motion, nullptr);

    FigureNode node;
    DynamicsBlock* made = CreateDynamics(&node);
    ASSERT_EQ(node.dynamics, made);
    EXPECT_EQ(made->flags, kDynamicsPathVelocity);
    EXPECT_EQ(made->spin, 100.0f);
    EXPECT_EQ(made->collideMode, kCollideAll);
    RemoveDynamics(&node);
    EXPECT_EQ(node.dynamics, nullptr);
}

TEST(DynamicsBlockTest, MotionKeysPlaceTheFigureOnlyInsideItsRanges) {
    Choreography c;
    // Declared after the scene, so the guard's destructor runs while c still exists. The other
    // tests keep the same order.
    SceneGuard guard{&c};
    FigureNode* ball = AddFigure(&c.figures, "ball.fig");
    DynamicsBlock* b = CreateDynamics(ball);
    b->ranges = {{10, 20}};
    b->motion = NewMotionSet(String("ball"));
    // Frame 25 gets keys too, although it lies outside 10..20. When the block is inactive there,
    // the range is the reason and not a lack of keys. The height is 100 - f, so frame 15 expects y
    // = 85.
    for (float f : {10.0f, 15.0f, 20.0f, 25.0f}) {
        ASSERT_EQ(SetChannelKey(b->motion, kMotionY, f, 100 - f), 1);
        // The axis is keyed with length 100, not 1, and the placement must still be a clean
        // quarter turn.
        ASSERT_EQ(SetChannelKey(b->motion, kMotionAxisY, f, 100), 1);
        ASSERT_EQ(SetChannelKey(b->motion, kMotionAngle, f, 90), 1);
    }
    EXPECT_FALSE(DynamicsActiveAt(b, 10));  // the range's first frame still follows the path
    EXPECT_TRUE(DynamicsActiveAt(b, 15));
    EXPECT_TRUE(DynamicsActiveAt(b, 20));
    EXPECT_FALSE(DynamicsActiveAt(b, 25));
    Transform t;
    Vec3 scale;
    ComputeFigurePlacement(&c, ball, 15, &t, &scale);
    EXPECT_NEAR(t.t.y, 85.0f, 1e-4f);
    // A quarter turn about y carries x onto -z.
    Vec3 p(1, 0, 0);
    TransformPoint(t, &p);
    EXPECT_NEAR(p.x, 0, 1e-5f);
    EXPECT_NEAR(p.z, -1, 1e-5f);
    EXPECT_EQ(scale, Vec3(1, 1, 1));
    ComputeFigurePlacement(&c, ball, 25, &t, &scale);
    EXPECT_EQ(t.t.y, 0.0f);  // back on its (missing) path
    b->flags |= kDynamicsHoldPosition;
    EXPECT_TRUE(DynamicsActiveAt(b, 25));  // Hold Position keeps the last simulated place
}

TEST(DynamicsBlockTest, ARemovedFigureIsForgottenByTheListsThatNamedIt) {
    Choreography c;
    SceneGuard guard{&c};
    RecordingSeam seam;
    FigureNode* a = AddFigure(&c.figures, "a.fig");
    FigureNode* b = AddFigure(&c.figures, "b.fig");
    // The arm hangs on b, so removing b takes it along, and both entries in the list of a would be
    // left dangling.
    FigureNode* arm = AddFigure(&b->firstAttached, "arm.fig");
    CreateDynamics(a)->collideMode = kCollideListed;
    a->dynamics->listed = {b, arm};
    c.currentFigure = b;
    // The removal asks through a message box; the queued answer 1 lets it go ahead.
    seam.boxAnswers = {1};
    ASSERT_EQ(RemoveFigure(&c), 1);
    EXPECT_TRUE(a->dynamics->listed.empty());
}

// The dynamics record inside a scene file, as other versions and damaged files hold it.
class DynamicsRecord : public ::testing::Test {
protected:
    RecordingSeam seam;
    TempDir dir;
    std::string plain;  // a scene of one figure without dynamics, with "@" for its record

    void SetUp() override {
        Choreography c;
        SceneGuard guard{&c};
        SetBaseDirectory(String(dir.Path().c_str()));
        FigureNode* ball = AddFigure(&c.figures, "");
        ball->path = String(dir.File("ball.fig").c_str());
        AddFigure(&ball->firstAttached, "")->path = String(dir.File("arm.fig").c_str());
        ASSERT_EQ(SaveChoreography(&c, String(dir.File("plain.cho").c_str())), 1);
        plain = ReadFileBytes(dir.File("plain.cho"));
        // The figure's set is followed by its dynamics record "0" and its empty script.
        const std::string record = "\n0\n0 0\n0\n0 1\n";
        const std::size_t at = plain.find(record);
        // A fatal failure in SetUp keeps the test body from running, so With can count on the
        // marker being there.
        ASSERT_NE(at, std::string::npos);
        // The marker replaces "0" together with its newline, so a record handed to With must end
        // in a newline of its own.
        plain.replace(at, record.size(), "\n@0 0\n0\n0 1\n");
    }

    // Opens the scene with record in place of the figure's.
    int Open(const std::string& record, Choreography* c) {
        WriteFileBytes(dir.File("case.cho"), With(record));
        return OpenChoreography(String(dir.File("case.cho").c_str()), c);
    }
    std::string With(const std::string& record) const {
        // Works on a copy, so plain keeps its marker for the next record.
        std::string text = plain;
        text.replace(text.find('@'), 1, record);
        return text;
    }
};

TEST_F(DynamicsRecord, ImpactInfiniteListedAndMotionReadBackAndSaveUnchanged) {
    Choreography made;
    {
        // The inner scope ends the guard before the file is opened again; from there on the test
        // uses only what was written.
        SceneGuard guard{&made};
        FigureNode* ball = AddFigure(&made.figures, "");
        ball->path = String(dir.File("ball.fig").c_str());
        AddFigure(&ball->firstAttached, "")->path = String(dir.File("arm.fig").c_str());
        DynamicsBlock* d = CreateDynamics(ball);
        SetDynamicsMass(d, 0);
        d->bounce = 0.3f;
        d->restingVelocity = 125;
        d->flags = kDynamicsPathVelocity | kDynamicsHoldPosition;
        d->velocityDirection = Vec3(0, 1, 0);
        d->speed = 50;
        d->spinAxis = Vec3(1, 0, 0);
        d->spinSpeed = 90;
        d->collideMode = kCollideListed;
        d->listed = {ball->firstAttached};
        d->ranges = {{kRangeOnImpact, 40}, {50, kRangeInfinite}};
        d->motion = NewMotionSet(String("ball"));
        ASSERT_EQ(SetChannelKey(d->motion, kMotionY, 45, -12.5f), 1);
        SetBaseDirectory(String(dir.Path().c_str()));
        ASSERT_EQ(SaveChoreography(&made, String(dir.File("made.cho").c_str())), 1);
    }
    const std::string first = ReadFileBytes(dir.File("made.cho"));
    // Reads as: record present, version 2; mass 0, bounce 0.3 as 30 percent, resting velocity,
    // spin, both flags as 5; velocity direction and speed; spin axis and speed; collide mode 3;
    // one listed figure, number 1; two ranges; motion follows. Infinite and Impact are written as
    // plain numbers, 1e+10 and -1e+10.
    EXPECT_NE(first.find("\n1\n2\n0 30 125 100 5\n0 1 0 50\n1 0 0 90\n3\n1\n1\n2\n-1e+10 40\n50 1e+10\n1\n"),
              std::string::npos);
    Choreography c;
    SceneGuard guard{&c};
    ASSERT_EQ(OpenChoreography(String(dir.File("made.cho").c_str()), &c), 1);
    DynamicsBlock* d = c.figures->dynamics;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->inverseMass, 0.0f);
    EXPECT_FLOAT_EQ(d->bounce, 0.3f);
    ASSERT_EQ(d->listed.size(), 1u);
    // The file holds a number for the listed figure; reading must turn it into a pointer to the
    // arm of the newly opened scene.
    EXPECT_EQ(d->listed[0], c.figures->firstAttached);
    EXPECT_EQ(d->ranges[0].start, kRangeOnImpact);
    EXPECT_EQ(d->ranges[1].end, kRangeInfinite);
    ASSERT_NE(d->motion, nullptr);
    // A channel without keys reads back as the simulation made it: 0.
    EXPECT_EQ(GetChannelValue(d->motion, kMotionAxisX, 45), 0.0f);
    EXPECT_EQ(GetChannelValue(d->motion, kMotionY, 45), -12.5f);
    ASSERT_EQ(SaveChoreography(&c, String(dir.File("again.cho").c_str())), 1);
    EXPECT_EQ(ReadFileBytes(dir.File("again.cho")), first);
}

TEST_F(DynamicsRecord, OlderAndDamagedRecords) {
    // boxes holds the expected message ids in order. A version above 2 gives 204 and then 192, a
    // line with too few values only 192. With zero ranges the record stops at the range count,
    // without the motion line that otherwise follows the ranges.
    struct Case {
        const char* name;
        const char* record;
        bool reads;
        std::vector<int> boxes;
    } cases[] = {
        {"no dynamics", "0\n", true, {}},
        {"version 1: no velocity, spin or collide lines", "1\n1\n200 50 125\n1\n1 1e+10\n0\n", true, {}},
        {"zero ranges end the record", "1\n2\n200 50 125 100 1\n0 0 0 0\n0 0 0 0\n0\n0\n", true, {}},
        {"newer record", "1\n3\n200 50 125\n0\n", false, {204, 192}},
        {"short mass line", "1\n2\n200 50\n0 0 0 0\n0 0 0 0\n0\n0\n", false, {192}},
        {"short range line", "1\n2\n200 50 125 100 1\n0 0 0 0\n0 0 0 0\n0\n1\n5\n0\n", false, {192}},
        {"short velocity line", "1\n2\n200 50 125 100 1\n0 0 0\n0 0 0 0\n0\n0\n", false, {192}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The seam lives as long as the test, so the ids of the case before must be dropped.
        seam.boxes.clear();
        Choreography c;
        SceneGuard guard{&c};
        EXPECT_EQ(Open(k.record, &c), k.reads ? 1 : 0);
        EXPECT_EQ(seam.BoxIds(), k.boxes);
        if (!k.reads) {
            EXPECT_EQ(c.figures, nullptr);  // the open scene was left as it was
            continue;
        }
        ASSERT_NE(c.figures, nullptr);
        if (std::string(k.name) == "no dynamics") {
            EXPECT_EQ(c.figures->dynamics, nullptr);
            continue;
        }
        DynamicsBlock* d = c.figures->dynamics;
        ASSERT_NE(d, nullptr);
        // Both records that get here carry mass 200, bounce 50 and resting velocity 125. Version 1
        // has no spin, flags or collide mode, so those must come from defaults equal to what the
        // version 2 record spells out.
        EXPECT_FLOAT_EQ(GetDynamicsMass(d), 200);
        EXPECT_FLOAT_EQ(d->bounce, 0.5f);
        EXPECT_EQ(d->restingVelocity, 125.0f);
        EXPECT_EQ(d->spin, 100.0f);
        EXPECT_EQ(d->flags, 1);
        EXPECT_EQ(d->collideMode, kCollideAll);
        EXPECT_EQ(d->velocityDirection, Vec3());
        EXPECT_EQ(d->spinAxis, Vec3());
        EXPECT_EQ(d->motion, nullptr);
    }
    // A version 1 record is saved as version 2 and reads back the same.
    Choreography c;
    SceneGuard guard{&c};
    ASSERT_EQ(Open("1\n1\n200 50 125\n1\n1 1e+10\n0\n", &c), 1);
    ASSERT_EQ(SaveChoreography(&c, String(dir.File("v2.cho").c_str())), 1);
    // Compares the whole file, so nothing outside the record may change. The added parts are "100
    // 1", the two lines of zeros and collide mode 0.
    EXPECT_EQ(ReadFileBytes(dir.File("v2.cho")),
              With("1\n2\n200 50 125 100 1\n0 0 0 0\n0 0 0 0\n0\n1\n1 1e+10\n0\n"));
}

}  // namespace
