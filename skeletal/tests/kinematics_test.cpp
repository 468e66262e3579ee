// Forward kinematics and the handle network, and skeletal frame files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/util/file_io.h"
#include "model/channel/channel_eval.h"
#include "foundation/util/messages.h"
#include "model/channel/channel_set.h"
#include "model/segment/segment.h"
#include "skeletal/action.h"
#include "skeletal/forward_kinematics.h"
#include "skeletal/skeletal_channels.h"
#include "skeletal/skeletal_frame.h"
#include "skeletal/tests/skeletal_fixtures.h"
#include "testing/recording_seam.h"

namespace {

// Each test builds its figures as locals, so they are gone before TearDown runs, while dir, where
// they keep their files, outlives them. The action link list is shared by the whole program and
// has to be emptied here, or the next test would start with links left by this one.
class KinematicsTest : public ::testing::Test {
protected:
    void TearDown() override { FreeActionLinkList(); }
    TempDir dir;
    RecordingSeam seam;
};

// Compares component by component with a tolerance of 0.001, so a failure names both the point and
// the axis that is off.
void ExpectNear(const Vec3& a, const Vec3& b, const char* what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-3) << what << " [" << i << "]";
}

// Walks the list of the network. A joint shared by two bones is one handle and counts once.
int CountHandles(const IKState& s) {
    int n = 0;
    for (Handle* h = s.handles; h; h = h->next) ++n;
    return n;
}

TEST_F(KinematicsTest, TheNetworkFollowsTheTreeAndThePose) {
    HeroFigure h(dir);
    IKState state;
    ASSERT_EQ(InitSkeletalEditState(&state, h.figure, 1), 1);
    // Three bones in a row share their joints and need 4 handles; the arm, a chain of its own,
    // adds 2.
    EXPECT_EQ(CountHandles(state), 6);
    EXPECT_EQ(state.step, 0.03f);
    EXPECT_EQ(state.dragLink.stiffness, 20.0f);
    HandleLink *hip = h.hip->handleLink, *thigh = h.thigh->handleLink, *shin = h.shin->handleLink,
               *arm = h.arm->handleLink;
    // Straight below continues the chain; sideways starts a chain of its own.
    EXPECT_EQ(hip->nextInChain, thigh);
    // The same handle object, not two at one place: moving it moves the end of the hip and the
    // pivot of the thigh together.
    EXPECT_EQ(hip->end, thigh->start);
    EXPECT_EQ(thigh->nextInChain, shin);
    EXPECT_EQ(shin->nextInChain, nullptr);
    EXPECT_TRUE(hip->start->flags & HANDLE_CHAIN_TOP);
    EXPECT_TRUE(arm->start->flags & HANDLE_CHAIN_TOP);
    EXPECT_FALSE(thigh->start->flags & HANDLE_CHAIN_TOP);
    // Handles further down also know the segment their chain starts at, so the foot names the hip
    // and not its own shin.
    EXPECT_EQ(shin->end->chainTop, h.hip);
    EXPECT_EQ(arm->end->chainTop, h.arm);
    ExpectNear(hip->start->position, Vec3(0, 30, 0), "hip pivot");
    ExpectNear(shin->start->position, Vec3(0, 10, 0), "shin pivot");
    ExpectNear(shin->end->position, Vec3(0, 0, 0), "shin end");
    ExpectNear(arm->end->position, Vec3(5, 20, 0), "arm end");
    for (HandleLink* l : {hip, thigh, shin, arm}) EXPECT_NEAR(l->restLength, 10, 1e-4);

    // The thigh turned to point along -Z carries the shin with it; translate and scale too.
    const float rest[2] = {0, 0};
    // Keys set at frame 5 in an empty action also put the rest value (the last argument) at frame
    // 1. That is why frame 1 still gives the rest pose further down.
    ASSERT_EQ(SetSegmentOrientKeys(h.thigh, 5, 0, 90, rest, &h.action), 1);
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_X_TRANSLATE, h.hip, 5, 3, 0, &h.action), 1);
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_Y_SCALE, h.shin, 5, 200, 100, &h.action), 1);
    ComputeSkeletonPose(&state, h.figure, 5, POSE_PLAIN);
    // The hip pivot moves to (3, 30, 0) and its end to (3, 20, 0); from there the thigh runs 10
    // along -Z.
    ExpectNear(shin->start->position, Vec3(3, 20, -10), "shin pivot turned");
    // The shin inherits the thigh's direction and its Y scale of 200 percent makes it 20 long: -10
    // - 20 = -30.
    ExpectNear(shin->end->position, Vec3(3, 20, -30), "shin end turned and stretched");
    EXPECT_NEAR(shin->restLength, 20, 1e-3);

    // While dragging an anchored handle keeps its place; in mode 0 it follows.
    shin->end->flags |= HANDLE_ANCHORED;
    // Frame 1 would put the foot back at the origin, so an end still at its frame 5 place shows
    // that the anchor held it.
    ComputeSkeletonPose(&state, h.figure, 1, POSE_DRAG);
    ExpectNear(shin->end->position, Vec3(3, 20, -30), "anchored end");
    // The rest length of an anchored bone is held as well: the scale at frame 1 is 100 again, yet
    // the length stays 20 and does not return to 10.
    EXPECT_NEAR(shin->restLength, 20, 1e-3);
    // The anchor flag is still set here; the plain mode poses the handle regardless of it.
    ComputeSkeletonPose(&state, h.figure, 1, POSE_PLAIN);
    ExpectNear(shin->end->position, Vec3(0, 0, 0), "end at frame 1");
    // Freeing must also reset the links held by the segments, since the figure lives on and would
    // otherwise point at freed bones.
    FreeSkeletalEditState(&state);
    EXPECT_EQ(h.hip->handleLink, nullptr);
    EXPECT_EQ(state.handles, nullptr);
}

TEST_F(KinematicsTest, AChildMovedSidewaysSplitsTheChainAndJoinsItAgain) {
    HeroFigure h(dir);
    IKState state;
    ASSERT_EQ(InitSkeletalEditState(&state, h.figure, 1), 1);
    const int handles = CountHandles(state);
    // Moving the shin 50 sideways takes its pivot away from the end of the thigh, so one handle
    // can no longer stand for both.
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_X_TRANSLATE, h.shin, 1, 50, 0, &h.action), 1);
    UpdateSegmentHandle(&state, h.shin, 1);
    // The thigh keeps its end handle and the shin gets a start of its own: 6 handles become 7.
    EXPECT_EQ(CountHandles(state), handles + 1);
    EXPECT_TRUE(h.thigh->handleLink->flags & LINK_CHAIN_END);
    EXPECT_TRUE(h.shin->handleLink->start->flags & HANDLE_CHAIN_TOP);
    // A split has to reach the handles below it too: the foot now belongs to the chain that starts
    // at the shin.
    EXPECT_EQ(h.shin->handleLink->end->chainTop, h.shin);
    // A key at the same frame replaces the 50, which brings the two points together again.
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_X_TRANSLATE, h.shin, 1, 0, 0, &h.action), 1);
    UpdateSegmentHandle(&state, h.shin, 1);
    // Joining must undo the whole split: the extra handle goes, the bones share one handle again,
    // and the foot's chain top returns to the hip.
    EXPECT_EQ(CountHandles(state), handles);
    EXPECT_EQ(h.thigh->handleLink->nextInChain, h.shin->handleLink);
    EXPECT_EQ(h.thigh->handleLink->end, h.shin->handleLink->start);
    EXPECT_EQ(h.shin->handleLink->end->chainTop, h.hip);
}

TEST_F(KinematicsTest, AnchorsBelowALockAreNotSeen) {
    HeroFigure h(dir);
    IKState state;
    ASSERT_EQ(InitSkeletalEditState(&state, h.figure, 1), 1);
    HandleLink* hip = h.hip->handleLink;
    ToggleHandleAnchor(&state, h.shin->handleLink->end);
    // The answer is returned and also kept as a flag on the link, so both are checked and must
    // agree.
    EXPECT_EQ(UpdateAnchoredBelow(hip), 1);
    EXPECT_TRUE(hip->flags & LINK_ANCHORED_BELOW);
    // The lock cuts the search off at the knee. The foot stays anchored, but the second call must
    // clear the flag that the first one set.
    h.thigh->handleLink->end->flags |= HANDLE_LOCKED;  // the knee, above the anchored foot
    EXPECT_EQ(UpdateAnchoredBelow(hip), 0);
    EXPECT_FALSE(hip->flags & LINK_ANCHORED_BELOW);
}

// In these cases the bone is as long as the box side farthest from the origin: 8, 3, 12 and 3.
// Without a turned base the end keeps the sign of that side, with one it lies down along -Y.
TEST_F(KinematicsTest, BoneEndsComeFromTheBoundingBox) {
    struct Case {
        float min[3], max[3], cogX;
        Vec3 end;
    } cases[] = {{{-1, -8, -1}, {1, 3, 1}, 0, {0, -8, 0}},
                 {{-1, -3, -1}, {1, 3, 1}, 0, {0, 3, 0}},  // equal: maximum Y
                 {{-1, -2, -1}, {12, 3, 1}, 90, {0, -12, 0}},
                 {{-1, -2, -1}, {1, 3, 1}, 90, {0, -3, 0}}};
    for (const Case& c : cases) {
        Segment s;
        for (int i = 0; i < 3; ++i) s.boundsMin[i] = c.min[i], s.boundsMax[i] = c.max[i];
        s.cogRotation.x = c.cogX;
        // A base turned a quarter about Z: X of the box lies along -Y of the bone.
        if (c.cogX != 0) s.cogTransform = Transform{{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, Vec3()};
        ExpectNear(SegmentEndPoint(&s), c.end, "end");
    }
}

// ---- Skeletal frames ----------------------------------------------------------------

void KeyPose(HeroFigure& h, float frame) {
    // The pose leaves rest in translation, scale, direction and roll, so a value lost or misplaced
    // in the file shows. An ASSERT that fails in this helper only leaves the helper; the calling
    // test runs on.
    Action* a = &h.action;
    for (Segment* s : {h.hip, h.thigh, h.shin, h.arm}) ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, s, frame, 10, 0, a), 1);
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_Y_TRANSLATE, h.hip, frame, 4, 0, a), 1);
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_X_SCALE, h.shin, frame, 80, 100, a), 1);
    const float rest[2] = {0, 0};
    ASSERT_EQ(SetSegmentOrientKeys(h.arm, frame, 90, 30, rest, a), 1);
}

// Goes from figure to file to a second figure and back to a file. The frames differ, 10 and then
// 5, so equal bytes also show that the file does not depend on the frame it was taken from.
TEST_F(KinematicsTest, SkeletalFrameWrittenReadAndWrittenAgainIsIdentical) {
    HeroFigure h(dir);
    KeyPose(h, 10);
    const String first(dir.File("Hero/Action/pose.skf").c_str());
    ASSERT_EQ(WriteSkeletalFrameFile(first, h.hip, 10), 1);
    const std::string bytes = ReadFileBytes(first.Text());
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The shin's record comes before that of the hip, its ancestor. The ten numbers are
    // translation, scale, direction times 100, and roll: the shin has X scale 80, points along -Y
    // and rolls 10.
    EXPECT_EQ(bytes.rfind("SKEF 1 0 1 0 0 0\n0\n10.3923\nshin.seg\n2\n0 0 0 80 100 100 0 -100 0 10 \n", 0), 0u)
        << bytes;
    EXPECT_NE(bytes.find("\nhip.seg\n2\n0 4 0 100 100 100 0 -100 0 10 \n"), std::string::npos);

    HeroFigure r(dir);
    r.action.path = dir.File("Hero/Action/other.act").c_str();
    ASSERT_EQ(ReadSkeletalFrameFile(first, r.hip, 5, &r.action), 1);
    // Frame 5 of an empty action: every channel starts from its rest value at frame 1.
    EXPECT_EQ(KeysOf(r.shin, SKEL_X_SCALE), (std::vector<std::pair<float, float>>{{1, 100}, {5, 80}}));
    // The direction is keyed even though it equals the rest direction, so the frame holds the
    // whole pose and not just what differs from rest.
    EXPECT_EQ(KeysOf(r.hip, SKEL_Y_ORIENT), (std::vector<std::pair<float, float>>{{1, -100}, {5, -100}}));
    const String second(dir.File("Hero/Action/again.skf").c_str());
    ASSERT_EQ(WriteSkeletalFrameFile(second, r.hip, 5), 1);
    EXPECT_EQ(ReadFileBytes(second.Text()), bytes);
    ClearFigureActionState(h.figure);
    ClearFigureActionState(r.figure);
}

TEST_F(KinematicsTest, SkeletalFrameOfAFigureWithoutKeysHoldsTheRestPose) {
    HeroFigure h(dir);
    // Without keys the values come from the segment itself: the 90 turns the bone from -Y to -Z,
    // written as 0 0 -100, and the 15 becomes the roll.
    h.arm->orientation = Vec3(90, 0, 15);
    const String path(dir.File("Hero/Action/rest.skf").c_str());
    ASSERT_EQ(WriteSkeletalFrameFile(path, h.arm, 3), 1);
    std::string text = ReadFileBytes(path.Text());
    float v[10] = {0};
    // The 10 is the length of the searched text, so scanning starts at the first number of the
    // arm's record.
    const std::size_t at = text.find("arm.seg\n2\n") + 10;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "%f %f %f %f %f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4],
                          &v[5], &v[6], &v[7], &v[8], &v[9]),
              10);
    const float expected[10] = {0, 0, 0, 100, 100, 100, 0, 0, -100, 15};
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(v[i], expected[i], 1e-3) << i;
    EXPECT_EQ(text.find("thigh"), std::string::npos);  // the top's siblings are not written
}

TEST_F(KinematicsTest, SkeletalFramesScaleTranslationToTheFigure) {
    HeroFigure h(dir);
    KeyPose(h, 10);
    const String path(dir.File("Hero/Action/pose.skf").c_str());
    ASSERT_EQ(WriteSkeletalFrameFile(path, h.hip, 10), 1);
    HeroFigure big(dir);
    // Twice the box is twice the size. The reader scales translation by figure size over file
    // size, so 4 becomes 8, while scale in percent and roll stay as written.
    for (int i = 0; i < 3; ++i) big.hip->boundsMin[i] *= 2, big.hip->boundsMax[i] *= 2;
    ASSERT_EQ(ReadSkeletalFrameFile(path, big.hip, 10, &big.action), 1);
    // The last key is the one read at frame 10; before it stands the rest key at frame 1.
    EXPECT_NEAR(KeysOf(big.hip, SKEL_Y_TRANSLATE).back().second, 8, 1e-4);
    EXPECT_EQ(KeysOf(big.shin, SKEL_X_SCALE).back().second, 80.0f);
    EXPECT_EQ(KeysOf(big.hip, SKEL_ROLL).back().second, 10.0f);
    ClearFigureActionState(h.figure);
    ClearFigureActionState(big.figure);
}

TEST_F(KinematicsTest, DamagedSkeletalFramesSetNoWrongKeysAndKeepTheTree) {
    HeroFigure h(dir);
    KeyPose(h, 10);
    const String path(dir.File("Hero/Action/pose.skf").c_str());
    ASSERT_EQ(WriteSkeletalFrameFile(path, h.hip, 10), 1);
    const std::string good = ReadFileBytes(path.Text());
    ClearFigureActionState(h.figure);
    const String bad(dir.File("Hero/Action/bad.skf").c_str());
    // The box is the id of the one message expected; 0 leaves the messages unchecked and does not
    // claim that there were none.
    const struct Case {
        std::string text;
        int result, box;
    } cases[] = {{Replaced(good, "SKEF 1", "SKEF 2"), kFrameFileNewer, 204},
                 {Replaced(good, "SKEF", "SKEL"), 0, 0},
                 {Replaced(good, "\n10.3923\n", "\n"), 0, 0},
                 {Replaced(good, "\n10.3923\n", "\n0\n"), 1, 0},  // no size: taken as 1
                 {Replaced(good, "\n10.3923\n", "\n1e-38\n"), 1, 0},  // a size no scale comes of: as 1
                 {Replaced(good, "\n10.3923\n", "\ninf\n"), 1, 0},
                 // A short line: the frame is refused, naming it, and nothing is keyed.
                 {Replaced(good, "0 4 0 100", "0 4"), 0, 0}};
    for (const Case& c : cases) {
        WriteFileBytes(bad.Text(), c.text);
        // A new figure for each case, so keys from a sound reading cannot pass for keys of a
        // damaged one.
        HeroFigure r(dir);
        seam.boxes.clear();
        // Keys go into the thigh's tree only: its sibling, the arm, gets none and stays.
        EXPECT_EQ(ReadSkeletalFrameFile(bad, r.thigh, 5, &r.action), c.result);
        EXPECT_EQ(r.thigh->nextSibling, r.arm);
        EXPECT_EQ(SkeletalChannelsOf(r.arm), nullptr);
        EXPECT_EQ(SkeletalChannelsOf(r.hip), nullptr);
        if (c.result == 1) {
            EXPECT_EQ(KeysOf(r.shin, SKEL_X_SCALE).back().second, 80.0f);
            // A size of about 10 over 1e-38 is 1e39, beyond the float maximum of about 3.4e38.
            // Multiplying the shin's translation of 0 by that infinity would give NaN.
            for (auto& k : KeysOf(r.shin, SKEL_Y_TRANSLATE)) EXPECT_TRUE(std::isfinite(k.second));
        }
        if (c.box) {
            EXPECT_EQ(seam.BoxIds(), std::vector<int>{c.box});
        }
        ClearFigureActionState(r.figure);
        // TearDown runs once after the whole test, so each round empties the list itself before
        // its figure goes.
        FreeActionLinkList();
    }
    // A value that is no number (hand-edited, or a program that wrote one) refuses the frame
    // as a short line does, naming it: no segment is keyed with it, nor any other.
    for (const char* value : {"nan", "inf", "-1e39"}) {
        SCOPED_TRACE(value);
        // Two records are damaged, the shin's scale and the hip's translation, yet one message is
        // expected for the whole frame.
        const std::string shin = Replaced(good, "0 0 0 80 100 100", std::string("0 0 0 80 100 ") + value);
        const std::string hip = std::string("\n0 ") + value + " 0 100 100 100";
        WriteFileBytes(bad.Text(), Replaced(shin, "\n0 4 0 100 100 100", hip));
        HeroFigure r(dir);
        seam.boxes.clear();
        EXPECT_EQ(ReadSkeletalFrameFile(bad, r.hip, 5, &r.action), 0);
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_NE(seam.boxes[0].text.find("bad.skf"), std::string::npos) << seam.boxes[0].text;
        EXPECT_TRUE(KeysOf(r.shin, SKEL_Z_SCALE).empty());
        EXPECT_TRUE(KeysOf(r.hip, SKEL_Y_TRANSLATE).empty());
        // The thigh's own record is sound. Its missing roll key shows that nothing is keyed before
        // the whole frame has proved readable.
        EXPECT_TRUE(KeysOf(r.thigh, SKEL_ROLL).empty());
        ClearFigureActionState(r.figure);
        FreeActionLinkList();
    }
    // Prefixes of 0, 5, 10 bytes and so on, beginning with an empty file. The result is not
    // checked, only that the tree is left as it was.
    for (std::size_t n = 0; n < good.size(); n += 5) {  // every cut: no crash, no leak
        WriteFileBytes(bad.Text(), good.substr(0, n));
        HeroFigure r(dir);
        ReadSkeletalFrameFile(bad, r.hip, 5, &r.action);
        EXPECT_EQ(r.hip->nextSibling, nullptr);
        ClearFigureActionState(r.figure);
        FreeActionLinkList();
    }
}

TEST_F(KinematicsTest, SavingAFrameAsksForItsNameAndBeforeOverwriting) {
    HeroFigure h(dir);
    // One answer for each save: the empty one cancels, the second has its ending replaced and
    // gives jump.skf, and the third names that same file.
    seam.promptAnswers = {"", "jump.x", "jump"};
    EXPECT_EQ(SaveSkeletalFrame(h.hip, 1), 1);  // cancelled
    EXPECT_FALSE(FileExists(String(dir.File("Hero/Action/jump.skf").c_str())));
    EXPECT_EQ(SaveSkeletalFrame(h.hip, 1), 1);
    EXPECT_TRUE(FileExists(String(dir.File("Hero/Action/jump.skf").c_str())));
    seam.boxAnswers = {-1};
    EXPECT_EQ(SaveSkeletalFrame(h.hip, 1), 1);
    // Exactly one question in three saves: the first wrote nothing and the second found no file in
    // its way.
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{27});
}

}  // namespace

#ifndef _WIN32
#include <dirent.h>
#include <new>

#include "testing/refused_sizes.h"

namespace {

// The count includes the two dot entries and the descriptor opendir itself uses, so only a
// difference between two calls means something. It is 0 where the directory cannot be opened.
int OpenHandles() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// A skeletal frame whose reading the system refuses memory (a line's room, a record, the note
// of a damaged file, a key) closes its file on that way out too: a file left open is one the
// program's own next save cannot replace on Windows. The refusal fails the read as memory
// running out, going no further, and leaves no key set; a read refused nothing keys the
// sound frame and refuses the damaged one.
TEST_F(KinematicsTest, ASkeletalFrameReadRefusedMemoryClosesItsFile) {
    HeroFigure h(dir);
    KeyPose(h, 10);
    const String frame(dir.File("Hero/Action/pose.skf").c_str());
    ASSERT_EQ(WriteSkeletalFrameFile(frame, h.hip, 10), 1);
    ClearFigureActionState(h.figure);
    FreeActionLinkList();
    const std::string pose = ReadFileBytes(frame.Text());
    // Finds the first segment name and goes back to the start of its line, which is where the
    // records begin after the header.
    const std::size_t records = pose.rfind('\n', pose.find(".seg\n")) + 1;
    const struct Case {
        const char* what;
        std::string text;
        int read;  // refused nothing
    } cases[] = {
        {"a line too long",
         pose.substr(0, records) + std::string(5000, 's') + "\n2\n0 0 0 100 100 100 0 -100 0 0\n" +
             pose.substr(records),
         0},
        {"sound", pose, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFileBytes(frame.Text(), c.text));
        int leftOpen = 0, refusals = 0, escaped = 0, keyed = 0;
        long n = 1;
        // Round n refuses the nth request. The loop ends at the first round whose read needs fewer
        // than n, which is then an ordinary read with its ordinary result. If a read makes 2
        // requests, rounds 1 and 2 are refused and round 3 ends the loop.
        for (; n < 2000; ++n) {
            HeroFigure r(dir);
            const int before = OpenHandles();
            bool thrown = false;
            long requests = 0;
            int read = -1;
            try {
                // Refusal lasts only for this block, so building the figure before it and the
                // checks after it get their memory. The count has to be taken before the object
                // goes.
                RefuseRequests refuse(n, false);
                read = ReadSkeletalFrameFile(frame, r.hip, 5, &r.action);
                requests = refuse.Requests();
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
            // An exception skips the line that stores the count and leaves it 0, so a throw has to
            // be counted as a refusal by itself.
            const bool refused = thrown || requests >= n;
            bool anyKey = false;
            // The keys have to be looked at before the clean-up below removes them.
            for (Segment* s : {r.hip, r.thigh, r.shin, r.arm})
                for (int k = 0; k < kSkeletalChannelCount; ++k) anyKey = anyKey || !KeysOf(s, k).empty();
            if (OpenHandles() != before) {
                ++leftOpen;
                if (leftOpen == 1) std::printf("request %ld refused: the frame's file stays open\n", n);
            }
            // Cleaning up comes before the break, so the last, unrefused round leaves nothing
            // behind either.
            ClearFigureActionState(r.figure);
            FreeActionLinkList();
            if (!refused) {
                EXPECT_EQ(read, c.read);
                break;
            }
            ++refusals;
            if (thrown) ++escaped;
            // Either sign is wrong after a refusal: a result that reports success, or a key left
            // from a read that did not finish.
            if (read > 0 || anyKey) {
                if (keyed == 0) std::printf("request %ld refused: the frame's keys are set\n", n);
                ++keyed;
            }
        }
        // Reaching the limit would mean that no round ran unrefused, and the ordinary result would
        // never have been checked.
        EXPECT_LT(n, 2000);
        // Without a single refusal the zero counts below would prove nothing.
        EXPECT_GT(refusals, 0);
        EXPECT_EQ(leftOpen, 0) << "of " << refusals << " refusals";
        EXPECT_EQ(escaped, 0) << "of " << refusals << " refusals left the read by std::bad_alloc";
        EXPECT_EQ(keyed, 0) << "of " << refusals << " refusals";
    }
}

}  // namespace
#endif
