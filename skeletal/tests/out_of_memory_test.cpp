// Running out of memory: linking, keying, reading and solving refuse cleanly and leave
// what existed as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "foundation/util/memory_pool.h"
#include "model/segment/segment.h"
#include "skeletal/action.h"
#include "skeletal/action_file.h"
#include "skeletal/capture.h"
#include "skeletal/capture_map.h"
#include "skeletal/capture_pose.h"
#include "skeletal/forward_kinematics.h"
#include "skeletal/ik_integrator.h"
#include "skeletal/inverse_kinematics.h"
#include "skeletal/skeletal_channels.h"
#include "skeletal/tests/skeletal_fixtures.h"
#include "testing/recording_seam.h"

namespace {

// Lowers the memory limit to what is in use and takes every free block of the pool, so
// the next allocation fails; gives everything back at the end.
class PoolExhausted {
public:
    // Lowering the limit alone would not be enough, because the pool can still hand out blocks it
    // already holds; hence the loops that drain it. The limit is read before it is changed so the
    // destructor can restore it.
    PoolExhausted() : limit_(GetMemoryLimit()) {
        SetMemoryLimit(GetCountedTotal());
        // Large sizes first, then every block size the pool keeps chunks of its own for.
        for (std::size_t size = 1 << 16; size > BlockPool::kSlabLimit; size /= 4)
            while (void* p = PoolAlloc(size)) blocks_.push_back(p);
        // Each request is smaller than its block by the header, so header and request together
        // fill exactly one block of that size.
        for (std::size_t block = BlockPool::kSlabLimit; block >= BlockPool::kMinBlock; block -= BlockPool::kGranule)
            while (void* p = PoolAlloc(block - BlockPool::kHeaderSize)) blocks_.push_back(p);
    }
    // Runs at the closing brace of the scope, also when an ASSERT inside it returns early, so the
    // checks and cleanup after it have memory again.
    ~PoolExhausted() {
        for (void* p : blocks_) PoolFree(p);
        SetMemoryLimit(limit_);
    }
    // A copy would free the same blocks a second time.
    PoolExhausted(const PoolExhausted&) = delete;
    PoolExhausted& operator=(const PoolExhausted&) = delete;

private:
    long long limit_;
    std::vector<void*> blocks_;
};

TEST(OutOfMemory, LinkingKeyingAndReadingChangeNothing) {
    TempDir dir;
    RecordingSeam seam;
    HeroFigure h(dir);
    // Keying the hip first makes one link record with one entry, the state that every refusal
    // below must preserve.
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, h.hip, 4, 20, 0, &h.action), 1);
    ASSERT_EQ(WriteActionFile(String(dir.File("Hero/Action/walk").c_str()), h.hip, &h.action), 1);
    const String path(dir.File("Hero/Action/walk.act").c_str());
    ActionLink* link = GetActionLinkList();
    HeroFigure other(dir);
    other.action.path = dir.File("Hero/Action/run.act").c_str();
    {
        PoolExhausted exhausted;
        // The action already has a record, so this needs only a new entry; the other figure's
        // action has a different path and needs a record too.
        EXPECT_EQ(LinkSegmentToAction(h.shin, &h.action), nullptr);
        EXPECT_EQ(LinkSegmentToAction(other.shin, &other.action), nullptr);  // no new record stays behind
        EXPECT_EQ(SetSkeletalChannelKey(SKEL_ROLL, h.thigh, 4, 20, 0, &h.action), 0);
        // The hip already has its slot and roll channel, unlike the thigh above, so here it is the
        // new key itself that cannot be had.
        EXPECT_EQ(SetSkeletalChannelKey(SKEL_ROLL, h.hip, 9, 20, 0, &h.action), 0);
        EXPECT_EQ(ReadActionFile(String(dir.File("Hero/Action/walk.act").c_str()), other.hip, &other.action) == 1,
                  false);
    }
    EXPECT_EQ(GetActionLinkList(), link);
    EXPECT_EQ(link->next, nullptr);
    EXPECT_EQ(link->entries->next, nullptr);  // only the hip's entry
    EXPECT_EQ(h.thigh->skeletalSlot, nullptr);
    EXPECT_EQ(h.shin->skeletalSlot, nullptr);
    EXPECT_EQ(other.shin->action, nullptr);
    // Frame 4 was keyed with a default of 0, which also put a key of 0 at frame 1; the refused
    // frame 9 must not show up.
    EXPECT_EQ(KeysOf(h.hip, SKEL_ROLL), (std::vector<std::pair<float, float>>{{1, 0}, {4, 20}}));
    ClearFigureActionState(h.figure);
    ClearFigureActionState(other.figure);
    FreeActionLinkList();
}

TEST(OutOfMemory, ASolveStepFreesItsArraysAndMovesNothing) {
    TempDir dir;
    RecordingSeam seam;
    HeroFigure h(dir);
    IKState state;
    ASSERT_EQ(InitSkeletalEditState(&state, h.figure, 1), 1);
    Handle* foot = h.shin->handleLink->end;
    foot->flags |= HANDLE_CURRENT;
    state.current = foot;
    state.dragLink.end = foot;
    // At rest the foot is at height 30 - 10 - 10 - 10 = 0, so this target asks for a real
    // movement, and a foot still at the origin afterwards shows that the failed steps moved
    // nothing.
    state.target.position = Vec3(5, 5, 0);
    {
        PoolExhausted exhausted;
        EXPECT_EQ(SolveIKStep(&state), 0);
        EXPECT_EQ(SolveIK(&state), 0);  // the first failure ends the relaxation
        float y[2] = {1, 2}, d[2] = {0, 0}, e[2];
        float t = 0, done = -1, next = -1;
        DerivativeFn f = [](float, float*, float* out) { out[0] = out[1] = 0; };
        EXPECT_EQ(IntegrateAdaptiveRK(y, d, 2, &t, 0.1f, 3.0f, e, &done, &next, f), 0);
        EXPECT_EQ(y[1], 2.0f);
        EXPECT_EQ(t, 0.0f);
    }
    // The null array and zero counts matter for the next call: sizes left over from a failed
    // allocation would make it take arrays that do not exist as ready.
    EXPECT_EQ(state.y, nullptr);
    EXPECT_EQ(state.allocatedHandles, 0);
    EXPECT_EQ(state.allocatedConstraints, 0);
    EXPECT_EQ(foot->position, Vec3(0, 0, 0));
    EXPECT_EQ(SolveIKStep(&state), 1);  // with memory back it solves again
    FreeSkeletalEditState(&state);
}

TEST(OutOfMemory, ACaptureSampleOrMapLineIsRefused) {
    TempDir dir;
    RecordingSeam seam;
    HeroFigure h(dir);
    IKState handles;
    ASSERT_EQ(InitSkeletalEditState(&handles, h.figure, 1), 1);
    CaptureSession session;
    session.figure = h.figure;
    session.action = &h.action;
    session.handles = &handles;
    CaptureSensor sensors[kCaptureSensorCount];
    CaptureInput input;
    input.sensors = sensors;
    input.sensorCount = kCaptureSensorCount;
    CaptureMapEntry entry{CAPTURE_TRANSLATE, 0, 0, 0, 0, 0, 0, h.hip, nullptr};
    // Written before the pool is drained, so the reader gets a valid line and only memory can make
    // it refuse.
    ASSERT_TRUE(WriteFileBytes(dir.File("map.ca2"), "translate 1-1 hip.seg\n"));
    {
        PoolExhausted exhausted;
        EXPECT_EQ(ConvertCaptureSample(&session, &entry, sensors), 0);
        std::FILE* map = std::fopen(dir.File("map.ca2").c_str(), "rb");
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(ReadCaptureMap(&session, map, &input, kCaptureGroupSize), 0);
        std::fclose(map);
    }
    // Neither the goal for the hip's handle nor a partly read map may stay attached after the
    // refusal.
    EXPECT_EQ(h.hip->handleLink->captureGoal, nullptr);
    EXPECT_EQ(input.map, nullptr);
    EXPECT_TRUE(seam.boxes.empty());
    FreeSkeletalEditState(&handles);
}

}  // namespace
