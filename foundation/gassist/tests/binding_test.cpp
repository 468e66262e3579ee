/*
 * Checks the binding layer against small fake plug-ins that log which table slot was called and
 * with what arguments. Each test loads a fake by file name, drives it through the public functions
 * and compares the log with the expected slot numbers. The state under test is shared by the whole
 * program, so the fixture unbinds, clears flags and log, and swaps the unbind hook around each
 * test. Between them the tests cover the normal life of a plug-in, refusals, partly filled tables
 * and a failed context.
 */
#include "foundation/gassist/graphics_assist.h"

#include <gtest/gtest.h>

#include "foundation/gassist/tests/fake_log.h"

namespace {

// At file level because the hook is a plain function pointer, so the lambda that counts cannot
// capture the fixture.
int unbindHookRuns = 0;

class Binding : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears whatever an earlier test left bound before the counting hook is in place.
        UnloadGraphicsAssistDriver();
        SetGraphicsAssistFlags(0);
        previousHook_ = SetGraphicsAssistUnbindHook([] { ++unbindHookRuns; });
        unbindHookRuns = 0;
        ClearFakeLog();
    }
    void TearDown() override {
        // Shutdown comes first so that the plug-in can close itself. The unload then only resets
        // the name and capabilities, and as nothing is bound any more it does not run the hook.
        ShutdownGraphicsAssist();
        UnloadGraphicsAssistDriver();
        SetGraphicsAssistUnbindHook(previousHook_);
    }
    GraphicsAssistHook previousHook_ = nullptr;
};

TEST_F(Binding, LoadCallsVersionOnlyThenInitAndCapabilities) {
    ASSERT_EQ(1, LoadGraphicsAssistDriver(String("fakevalid.gas")));
    // Loading may call the version entry, slot 20, and nothing else.
    EXPECT_EQ(std::vector<int>{20}, FakeSlots());
    EXPECT_STREQ("fakevalid.gas", GetGraphicsAssistDriverName().Text());
    EXPECT_EQ(0u, GetGraphicsAssistCapabilities());  // not yet initialised
    ASSERT_EQ(1, InitGraphicsAssist());
    // Init, slot 0, must come before the capability query, slot 19.
    EXPECT_EQ((std::vector<int>{20, 0, 19}), FakeSlots());
    // 63 is 0x3F, the six lowest bits, so each Can function below finds its bit.
    EXPECT_EQ(63u, GetGraphicsAssistCapabilities());
    EXPECT_TRUE(GraphicsAssistCan3DLines() && GraphicsAssistCanTransform() && GraphicsAssistCanSplines() &&
                GraphicsAssistCanPatches() && GraphicsAssistCanPolygons());
    EXPECT_EQ(2, GraphicsAssistGetDriverType());

    ClearFakeLog();
    ShutdownGraphicsAssist();
    EXPECT_EQ(std::vector<int>{1}, FakeSlots());
    // Shutdown keeps the name and the capabilities; the wrappers are inert afterwards.
    EXPECT_STREQ("fakevalid.gas", GetGraphicsAssistDriverName().Text());
    EXPECT_EQ(63u, GetGraphicsAssistCapabilities());
    // The type entry went with the emptied copy, so the wrapper answers its default of 0.
    EXPECT_EQ(0, GraphicsAssistGetDriverType());
    ShutdownGraphicsAssist();  // a second shutdown frees nothing twice
    // The log was not cleared in between: a second call of slot 1 would show here as {1, 1}.
    EXPECT_EQ(std::vector<int>{1}, FakeSlots());
}

TEST_F(Binding, WrappersForwardTheirArgumentsInOrder) {
    ASSERT_EQ(1, LoadGraphicsAssistDriver(String("fakevalid.gas")));
    ASSERT_EQ(1, InitGraphicsAssist());
    ClearFakeLog();
    // Only the addresses matter, as non-null handles; the wrappers pass them on unread.
    int dc = 0, wnd = 0;
    GaContext context = GraphicsAssistCreateContext(&dc, &wnd, -10);
    ASSERT_NE(nullptr, context);
    GraphicsAssistSetViewport(&dc, context, 0, 0, 320, 240);
    GaViewBlock block{};
    Transform t;
    t.t = Vec3(7, 0, 0);
    GraphicsAssistSetTransform(&block, &t, 1, 4, 2.5f);
    GraphicsAssistBeginFrame(&block, nullptr, 0.25f, Vec3(0, 0, 1));
    GaVec3 control[12] = {};
    // A marker away from the start of the block: the 9 in the expected "1 9 6" shows that the
    // whole array arrived.
    control[4].x = 9;
    GraphicsAssistDrawPatch(reinterpret_cast<const Patch*>(&block), control, 6);
    GraphicsAssistSetMaterial(context, &block);
    GraphicsAssistPushMaterial(context, &block);
    GraphicsAssistPopMaterial(context);
    GraphicsAssistDrawSplineSegment(reinterpret_cast<const ControlPoint*>(&block), -10);
    GraphicsAssistDrawLine(Vec3(1, 2, 3), Vec3(4, 5, 6));
    GraphicsAssistDrawPoint(Vec3(-1, 0.5f, 8));  // the plug-in emptied its own entry 14 at init
    // Four different non-zero numbers mark the first and last corner and normal. They come back as
    // "1 4 5 6", so swapped corners or normals would show.
    const Vec3 v[4] = {{1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {4, 0, 0}};
    const Vec3 n[4] = {{0, 5, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 6}};
    const Vec3* vp[4] = {&v[0], &v[1], &v[2], &v[3]};
    const Vec3* np[4] = {&n[0], &n[1], &n[2], &n[3]};
    GraphicsAssistDrawPolygon(context, vp, np);
    GraphicsAssistSetLineWidth(3);
    GraphicsAssistEndFrame(20, &block, nullptr, nullptr, 0, nullptr);
    GraphicsAssistDeleteContext(context);

    // The log keeps the order of the calls, so the list follows the calls above and not the slot
    // numbers.
    EXPECT_EQ((std::vector<int>{2, 11, 4, 6, 5, 8, 9, 10, 12, 13, 14, 17, 16, 7, 3}), FakeSlots());
    EXPECT_EQ("1 1 -10", FakeArguments(2)[0]);
    EXPECT_EQ("1 1001 0 0 320 240", FakeArguments(11)[0]);
    EXPECT_EQ("1 7 1 4 2.5", FakeArguments(4)[0]);
    EXPECT_EQ("1 0.25 1", FakeArguments(6)[0]);
    EXPECT_EQ("1 9 6", FakeArguments(5)[0]);
    EXPECT_EQ("1 -10", FakeArguments(12)[0]);
    EXPECT_EQ("1 2 3 4 5 6", FakeArguments(13)[0]);
    EXPECT_EQ("-1 0.5 8", FakeArguments(14)[0]);
    EXPECT_EQ("1 4 5 6", FakeArguments(17)[0]);
    // Not the board plug-in: the end of the frame gets no list, whatever the caller passed.
    EXPECT_EQ("20 0 0 0", FakeArguments(7)[0]);
    EXPECT_EQ("1001", FakeArguments(3)[0]);
}

TEST_F(Binding, RefusedPluginsLeaveNothingBound) {
    struct Case {
        const char* file;
        int loadResult;
        int initResult;
    } cases[] = {
        {"fakeversion2.gas", 0, 1},  // version 2
        {"fakenoinit.gas", 0, 1},    // no init or capability entry: refused at load, never called
        {"missing.gas", 0, 1},       // no such library
        {"fakeinitfail.gas", 1, 0},  // init answers 0
    };
    for (const Case& c : cases) {
        ClearFakeLog();
        SetGraphicsAssistFlags(GA_USE | GA_USE_SPLINES);
        EXPECT_EQ(c.loadResult, LoadGraphicsAssistDriver(String(c.file))) << c.file;
        EXPECT_EQ(c.initResult, InitGraphicsAssist()) << c.file;
        EXPECT_STREQ("None", GetGraphicsAssistDriverName().Text()) << c.file;
        EXPECT_FALSE(GraphicsAssistBound());
        EXPECT_EQ(0, GraphicsAssistGetDriverType());
        // Only version and init may have run. Slot 1 must be missing even when init failed,
        // because a refused plug-in is unloaded without its shutdown entry being called.
        for (int slot : FakeSlots()) EXPECT_TRUE(slot == 20 || slot == 0) << c.file << " " << slot;
        // Calls after a refusal reach nothing.
        GraphicsAssistDrawLine(Vec3(), Vec3());
        EXPECT_TRUE(FakeArguments(13).empty());
    }
}

TEST_F(Binding, NoneInAnyCaseBindsNothing) {
    for (const char* name : {"None", "none", "NONE"}) {
        EXPECT_EQ(1, LoadGraphicsAssistDriver(String(name)));
        EXPECT_EQ(1, InitGraphicsAssist());
        EXPECT_FALSE(GraphicsAssistBound());
        EXPECT_STREQ("None", GetGraphicsAssistDriverName().Text());
    }
    // "None" is caught before any library is loaded, so no fake can have logged a call.
    EXPECT_TRUE(FakeLog().empty());
}

TEST_F(Binding, PartialTableWorksAndSkipsEmptyEntries) {
    ASSERT_EQ(1, LoadGraphicsAssistDriver(String("fakepartial.gas")));
    ASSERT_EQ(1, InitGraphicsAssist());
    // 10 is 8 + 2, so just two capabilities are reported.
    EXPECT_EQ(10u, GetGraphicsAssistCapabilities());
    EXPECT_EQ(1, GraphicsAssistGetDriverType());
    ClearFakeLog();
    GaViewBlock block{};
    GraphicsAssistSetTransform(&block, nullptr, 0, 0, 1);
    GraphicsAssistBeginFrame(&block, nullptr, 0, Vec3());
    GraphicsAssistDrawLine(Vec3(), Vec3());
    GraphicsAssistDrawPoint(Vec3());
    GraphicsAssistDrawSplineSegment(nullptr, 0);
    GraphicsAssistDrawPatch(nullptr, nullptr, 0);
    GraphicsAssistSetLineWidth(1);
    GraphicsAssistEndFrame(0, &block, nullptr, nullptr, 0, nullptr);
    // Seven of the eight calls above meet an empty entry and vanish, null arguments included. Only
    // the end of the frame, slot 7, gets through.
    EXPECT_EQ(std::vector<int>{7}, FakeSlots());
}

TEST_F(Binding, FailedContextUnbindsAndClearsTheUseFlag) {
    ASSERT_EQ(1, LoadGraphicsAssistDriver(String("fakenocontext.gas")));
    ASSERT_EQ(1, InitGraphicsAssist());
    SetGraphicsAssistFlags(GA_USE | GA_USE_3DLINES | GA_CLIP_CHILDREN);
    int dc = 0;
    EXPECT_EQ(nullptr, GraphicsAssistCreateContext(&dc, &dc, 2));
    EXPECT_FALSE(GraphicsAssistBound());
    // Of 0x43 only the use bit 0x01 is lost, leaving 0x42; the user's other choices survive the
    // failure.
    EXPECT_EQ(GA_USE_3DLINES | GA_CLIP_CHILDREN, GetGraphicsAssistFlags());
    // The plug-in was fully bound when its context failed, so the hook has to run, and only once.
    EXPECT_EQ(1, unbindHookRuns);
}

}  // namespace
