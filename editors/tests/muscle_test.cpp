// Muscle keys on control points, the muscle file and muscle frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "editors/muscle_channel_types.h"
#include "editors/muscle_file.h"
#include "editors/muscle_frame.h"
#include "editors/muscle_keys.h"
#include "editors/tests/motion_fixtures.h"
#include "foundation/util/file_io.h"
#include "foundation/util/messages.h"
#include "model/channel/channel_set.h"
#include "model/spline/control_point.h"
#include "testing/japanese_names.h"

namespace {

// Runs the muscle key code on a small arm: keys are set on the base model's control points,
// applied to a posed copy, and passed through whole muscle files or single-frame files. MuscleTest
// supplies a fixed set of keys and a file writer, and MuscleFrameTest adds the linked pairs the
// frame writer takes and access to the Muscle folder. The tests share the fixture's arm, action
// and directory, and a seam that records message boxes and feeds answers to prompts. A pose is
// reset before keys are applied to it, and WriteOf needs a segment that already has muscle links,
// so keys must be set or read first.
class MuscleTest : public MotionTest {
protected:

    int WriteOf(SegmentMotion& m, const std::string& path) {
        return WriteMuscleFile(String(path.c_str()), m.muscleLinks->keys->entries, 30, arm.segment.boundsMin,
                               arm.segment.boundsMax);
    }
    // Bias on point 3 (peaked) and point 5 (attached), translate on point 2.
    void KeySome() {
        // The arguments after the point are value, frame and rest value. The rest value matters
        // here: a first key past frame 1 also puts a key at frame 1, so channel 2 ends up with 100
        // at frame 1 and 50 at frame 10.
        ASSERT_EQ(SetBiasKey(&arm.motion, 2, arm.Base(3), 50, 10, 100, action.get()), 1);
        ASSERT_EQ(SetBiasKey(&arm.motion, 3, arm.Base(3), 15, 5, 0, action.get()), 1);
        // A key placed on frame 1 itself takes the place of the rest key, so this channel holds
        // one key, not two.
        ASSERT_EQ(SetBiasKey(&arm.motion, 0, arm.Base(5), 30, 1, 0, action.get()), 1);
        ASSERT_EQ(SetTranslateKey(&arm.motion, 1, arm.Base(2), 4, 11, 0, action.get()), 1);
    }
};

TEST_F(MuscleTest, KeysMakeOrderedEntriesAndAFrameOneKeyAtTheRestValue) {
    KeySome();
    // The keys were set on points 3, 3, 5 and 2, but the list comes out as 2, 3, 5: entries are
    // kept in order of point number, and a second key on a point joins its existing entry.
    const MuscleEntry* e = arm.motion.muscleLinks->keys->entries;
    ASSERT_TRUE(e && e->next && e->next->next);
    EXPECT_EQ(e->number, 2);
    EXPECT_EQ(e->kind, MUSCLE_BIAS_TRANSLATE);
    EXPECT_EQ(e->next->number, 3);
    EXPECT_EQ(e->next->next->number, 5);
    EXPECT_EQ(e->next->next->kind, MUSCLE_BIAS_ONLY);  // attached to point 2
    EXPECT_EQ(std::string(e->translate->name.Text()), "2");
    using Keys = std::vector<std::pair<float, float>>;
    EXPECT_EQ(KeysOf(e->next->bias, 2), (Keys{{1, 100}, {10, 50}}));
    EXPECT_EQ(KeysOf(e->translate, 1), (Keys{{1, 0}, {11, 4}}));
    // The last frame is taken over all entries and channels: the keys lie at 10, 5, 1 and 11, so
    // the answer is 11.
    EXPECT_EQ(GetMuscleKeysLastFrame(&arm.motion), 11);
    EXPECT_NE(FindActionLink(action->path), nullptr);
    // Bias has six channels, 0 to 5, so channel 6 is refused with 0.
    EXPECT_EQ(SetBiasKey(&arm.motion, 6, arm.Base(3), 1, 1, 0, action.get()), 0);
}

TEST_F(MuscleTest, ApplyingKeysReshapesAndMovesThePosedCopy) {
    struct Case {
        float magnitude;
        float expected;
    } cases[] = {{100, 1}, {50, 0.5f}, {0, 0}};
    for (const Case& c : cases) {
        // Magnitudes are keyed in percent and applied as a factor, so 50 gives 0.5. Each pass keys
        // frame 1 again and the new value replaces the old one.
        ASSERT_EQ(SetBiasKey(&arm.motion, 2, arm.Base(3), c.magnitude, 1, 100, action.get()), 1);
        arm.ResetPose();
        ApplyMuscleKeys(&arm.motion, 1);
        EXPECT_FLOAT_EQ(arm.Posed(3)->magnitudeIn, c.expected) << c.magnitude;
        // Only the in side (channel 2) was keyed, so the out side of this point stays at 1.
        EXPECT_FLOAT_EQ(arm.Posed(3)->magnitudeOut, 1) << c.magnitude;
    }
    // Smooth point 1: the out side follows the in side, its own out keys are ignored.
    ASSERT_EQ(SetBiasKey(&arm.motion, 0, arm.Base(1), 20, 1, 0, action.get()), 1);
    ASSERT_EQ(SetBiasKey(&arm.motion, 3, arm.Base(1), -90, 1, 0, action.get()), 1);
    // Translate channels 0 to 2 are X, Y and Z, so this 7 must turn up in vectors[2].
    ASSERT_EQ(SetTranslateKey(&arm.motion, 2, arm.Base(2), 7, 1, 0, action.get()), 1);
    arm.ResetPose();
    ApplyMuscleKeys(&arm.motion, 1);
    EXPECT_FLOAT_EQ(arm.Posed(1)->alphaIn, 20);
    EXPECT_FLOAT_EQ(arm.Posed(1)->alphaOut, 20);
    // Point 5 sits on point 2 and moves with it; the base model never moves.
    EXPECT_FLOAT_EQ(arm.Posed(2)->vectors[2], 7);
    EXPECT_FLOAT_EQ(arm.Posed(5)->vectors[2], 7);
    EXPECT_FLOAT_EQ(arm.Base(2)->vectors[2], 0);
}

TEST_F(MuscleTest, FileWritesReadsAndWritesAgainByteForByte) {
    KeySome();
    const std::string first = dir.File("muscle/arm.mus"), second = dir.File("again.mus");
    ASSERT_EQ(WriteOf(arm.motion, first), 1);
    // Both the segment's links and the shared definitions must go. If the definitions stayed, the
    // read would find keys for this segment name in memory and never test the file.
    FreeMuscleData(&arm.motion);
    FreeMuscleDefinitions();
    ASSERT_EQ(ReadMuscleFile(String(first.c_str()), &arm.motion, action.get()), 1);
    ASSERT_EQ(WriteOf(arm.motion, second), 1);
    EXPECT_EQ(ReadFileBytes(first), ReadFileBytes(second));
    // Searching with rfind from position 0 is a prefix test. After the 30 comes 20.615528, the
    // square root of 425 (20 squared plus 5 squared), then the count of 3 entries, then the first
    // entry's kind 3 and point number 2.
    EXPECT_EQ(ReadFileBytes(first).rfind("MUSC 3 0 1 0 0 0\n0\n30\n20.615528\n3\n3\n2\n0\n2\n", 0), 0u);
    EXPECT_TRUE(seam.BoxIds().empty());
}

TEST_F(MuscleTest, OlderFileTurnsZAroundAndIsWrittenAsVersionThree) {
    ASSERT_EQ(ReadMuscleFile(String(Data("old_z.mus").c_str()), &arm.motion, action.get()), 1);
    const MuscleEntry* e = FindMuscleEntry(&arm.motion, 2);
    ASSERT_TRUE(e && e->translate);
    using Keys = std::vector<std::pair<float, float>>;
    EXPECT_EQ(KeysOf(e->translate, 2), (Keys{{1, -5}, {11, -8}}));
    EXPECT_EQ(e->translate->defaults[2], 0);
    const MuscleEntry* five = FindMuscleEntry(&arm.motion, 5);
    // The entry of an attached point carries bias only, so it must come back from the file without
    // a translate set.
    ASSERT_TRUE(five && five->bias && !five->translate);
    EXPECT_EQ(five->bias->defaults[2], 100);
    EXPECT_EQ(KeysOf(five->bias, 2), (Keys{{1, 50}}));
    ASSERT_EQ(WriteOf(arm.motion, dir.File("new.mus")), 1);
    EXPECT_EQ(ReadFileBytes(dir.File("new.mus")).rfind("MUSC 3 ", 0), 0u);
}

TEST_F(MuscleTest, NewerOrBrokenFilesLoseNothingAndLeaveNoKeysBehind) {
    KeySome();
    const std::string good = dir.File("good.mus");
    ASSERT_EQ(WriteOf(arm.motion, good), 1);
    const std::string text = ReadFileBytes(good);
    std::vector<BadFileCase> cases = BadHeaderCases("MUSC", 3, "0\n30\n20\n0\n");
    // The damaged files are mostly cut from the good text. For "more entries than written", the
    // search finds the newline before the first entry's kind and number, so a count of 9 is put in
    // front of only three real entries.
    cases.insert(cases.end(), {
        {"no count", "MUSC 3 0 1 0 0 0\n0\n30\n20\n", false},
        {"bad kind", "MUSC 3 0 1 0 0 0\n0\n30\n20\n1\n7\n2\n0\n", false},
        {"negative count", "MUSC 3 0 1 0 0 0\n0\n30\n20\n-1\n", false},
        {"cut in an entry", text.substr(0, text.size() / 2), false},
        {"cut before the last line", text.substr(0, text.size() - 2), false},
        {"more entries than written",
         "MUSC 3 0 1 0 0 0\n0\n30\n20\n9\n" + text.substr(text.find("\n3\n2\n") + 1), false},
        {"a bias set of seven channels",
         "MUSC 3 0 1 0 0 0\n0\n30\n20\n1\n2\n5\n2\n7 6 2\n-1 -1 -1 -1 0 0 5 -1 1\n5\ndummypathname\n" +
             std::string("1\n0\n1\n0\n1\n0\n1\n0\n1\n0\n1\n0\n1\n0\n0\n"),
         false},
    });
    // A segment with another name is needed: one named like arm would be given arm's keys from
    // memory and the broken file would never be read.
    MotionSegment hand(dir.File("hand.seg"));
    for (const BadFileCase& c : cases) {
        seam.boxes.clear();
        const std::string path = dir.File("case.mus");
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        EXPECT_EQ(ReadMuscleFile(String(path.c_str()), &hand.motion, action.get()), 0) << c.what;
        // A refused read must leave the segment unlinked, even when the file breaks off after some
        // entries have been read.
        EXPECT_EQ(hand.motion.muscleLinks, nullptr) << c.what;
        // Refused, saying why and naming it, never read as a segment without keys.
        ExpectRefusedSayingWhy(seam.boxes, c, path);
        ASSERT_NE(GetMuscleRegistry(), nullptr);
        EXPECT_EQ(GetMuscleRegistry()->segments->next, nullptr) << c.what;  // only arm's keys
    }
    // The good file still reads for that segment afterwards, and arm kept its keys.
    EXPECT_EQ(ReadMuscleFile(String(good.c_str()), &hand.motion, action.get()), 1);
    EXPECT_EQ(KeysOf(FindMuscleEntry(&arm.motion, 3)->bias, 2).size(), 2u);
}

TEST_F(MuscleTest, SegmentsOfOneNameShareKeysAndOthersDoNot) {
    KeySome();
    const std::string path = dir.File("arm.mus");
    ASSERT_EQ(WriteOf(arm.motion, path), 1);
    // Removing the file proves where the keys come from: the twin can only get them from memory,
    // while forearm, which has no keys there, must fail.
    std::remove(path.c_str());  // a shared read must not need the file
    // The twin differs from arm in folder and in letter case, and still counts as the same
    // segment.
    MotionSegment twin(dir.File("other/ARM.seg"));
    ASSERT_EQ(ReadMuscleFile(String(path.c_str()), &twin.motion, action.get()), 1);
    // The same object is meant, not equal copies, so a key set through one segment is seen by the
    // other.
    EXPECT_EQ(twin.motion.muscleLinks->keys, arm.motion.muscleLinks->keys);
    MotionSegment forearm(dir.File("forearm.seg"));
    EXPECT_EQ(ReadMuscleFile(String(path.c_str()), &forearm.motion, action.get()), 0);
    // Removing the keys while both still use them: both keep working, then it all goes.
    RemoveMuscleSegmentKeys(action->path, "arm.seg");
    // The registry lets go of the keys at once, but the segments' links keep them alive: the twin
    // can still apply frame 11, where Y of point 2 is 4.
    EXPECT_EQ(GetMuscleRegistry()->segments, nullptr);
    twin.ResetPose();
    ApplyMuscleKeys(&twin.motion, 11);
    EXPECT_FLOAT_EQ(twin.Posed(2)->vectors[1], 4);
    FreeMuscleData(&twin.motion);
    FreeMuscleDefinitions();
    // Arm is now the last holder. Freeing the twin's links and the definitions must not free the
    // keys under it.
    EXPECT_EQ(GetMuscleKeysLastFrame(&arm.motion), 11);
}

// ---- Muscle frames -----------------------------------------------------------------------

class MuscleFrameTest : public MuscleTest {
protected:
    MusclePair pairs[3];
    void MakePairs() {
        // Point 4 is left out on purpose, so that a test can key a point that has no pair.
        const unsigned numbers[3] = {2, 3, 5};
        for (int i = 0; i < 3; ++i) {
            // The pairs point into the posed copy and hold no values of their own, so they are
            // made again after the pose is reset and keyed.
            pairs[i].point = arm.Posed(numbers[i]);
            pairs[i].settings = arm.Posed(numbers[i]);
            pairs[i].next = i < 2 ? &pairs[i + 1] : nullptr;
        }
    }
    bool PutFrame(const char* name, const std::string& bytes) {
        const std::string path = dir.File(std::string("Muscle/") + name);
        // The folder is made before the write, and a failure there skips the write and is returned
        // as false.
        return CreateDirectoryPath(String(path.c_str())) && WriteFileBytes(path, bytes);
    }
    std::string FrameText(const char* name) { return ReadFileBytes(dir.File(std::string("Muscle/") + name)); }
};

TEST_F(MuscleFrameTest, WriterListsEveryPairOrEveryEntryTranslateFirst) {
    MakePairs();
    // With no keys at all, each pair still gets a translate line: 3, the point number and three
    // zeros.
    ASSERT_EQ(WriteMuscleFrameFile("bare.muf", &arm.motion, pairs, 1), 1);
    EXPECT_EQ(FrameText("bare.muf"), "MUSF 2 0 1 0 0 0\n0\n3 2 0 0 0\n3 3 0 0 0\n3 5 0 0 0\n");
    KeySome();
    ASSERT_EQ(SetBiasKey(&arm.motion, 0, arm.Base(2), 10, 1, 0, action.get()), 1);
    ASSERT_EQ(SetTranslateKey(&arm.motion, 0, arm.Base(4), 1, 1, 0, action.get()), 1);  // no pair
    arm.ResetPose();
    ApplyMuscleKeys(&arm.motion, 11);
    MakePairs();
    ASSERT_EQ(WriteMuscleFrameFile(String("keyed.muf"), &arm.motion, pairs, 11), 1);
    // Lines starting with 3 are translate and those with 2 are bias. Frame 11 lies past point 3's
    // keys at 10 and 5, so their last values hold: 50 percent is written as 0.5, and 15 as it is.
    // Point 4 was keyed to 1, but without a pair to take values from its line reads zeros.
    EXPECT_EQ(FrameText("keyed.muf"),
              "MUSF 2 0 1 0 0 0\n0\n"
              "3 2 0 4 0\n2 2 10 0 1 0 0 1\n"
              "2 3 0 0 0.5 15 0 1\n"
              "3 4 0 0 0\n"
              "2 5 30 0 1 0 0 1\n");
}

TEST_F(MuscleFrameTest, ReaderKeysOnlySelectedPointsAndSkipsNeutralValues) {
    const char* text =
        "MUSF 2 0 1 0 0 0\n0\n"
        "2 3 0 0 100 0 0 100\n"  // neutral on a point without bias keys: nothing
        "3 2 0 0 6\n"            // point 2: Z 6
        "2 5 12 0 0.5 0 0 1\n"   // point 5 not selected: skipped
        "3 9 1 1 1\n";           // no such point: skipped
    ASSERT_TRUE(PutFrame("pose.muf", text));
    // Reading with nothing selected succeeds, yet must not even create muscle links.
    ASSERT_EQ(ReadMuscleFrameFile("pose.muf", &arm.motion, 5, action.get()), 1);  // nothing selected
    EXPECT_EQ(arm.motion.muscleLinks, nullptr);
    // The reader looks at the selection on the posed points, while keys are set through the base
    // points.
    arm.Posed(2)->flags |= CP_SELECTED;
    arm.Posed(3)->flags |= CP_SELECTED;
    ASSERT_EQ(SetTranslateKey(&arm.motion, 0, arm.Base(2), 3, 1, 0, action.get()), 1);
    ASSERT_EQ(ReadMuscleFrameFile(String("pose.muf"), &arm.motion, 5, action.get()), 1);
    const MuscleEntry* two = FindMuscleEntry(&arm.motion, 2);
    using Keys = std::vector<std::pair<float, float>>;
    EXPECT_EQ(KeysOf(two->translate, 0), (Keys{{1, 3}, {5, 0}}));  // a 0 on a keyed channel is keyed
    // Y is also 0 in the file but had no keys, so it gets none, unlike X.
    EXPECT_EQ(KeysOf(two->translate, 1), Keys{});
    EXPECT_EQ(KeysOf(two->translate, 2), (Keys{{1, 0}, {5, 6}}));
    EXPECT_EQ(FindMuscleEntry(&arm.motion, 3), nullptr);
    EXPECT_EQ(FindMuscleEntry(&arm.motion, 5), nullptr);
}

TEST_F(MuscleFrameTest, OldLinesNewerVersionsAndBadInput) {
    ASSERT_TRUE(PutFrame("old.muf", ReadFileBytes(Data("old_lines.muf"))));
    ASSERT_EQ(ReadMuscleFrameFile("old.muf", &arm.motion, 1, action.get()), 1);
    using Keys = std::vector<std::pair<float, float>>;
    // Points 2 and 4 get keys without being selected here, so the selection does not hold back
    // lines of the old form.
    EXPECT_EQ(KeysOf(FindMuscleEntry(&arm.motion, 2)->bias, 2), (Keys{{1, 150}}));
    EXPECT_EQ(KeysOf(FindMuscleEntry(&arm.motion, 4)->translate, 1), (Keys{{1, -2}}));
    struct Case {
        const char* what;
        const char* bytes;
        int result, box;
    } cases[] = {
        // The newer file says so itself: its caller adds no message of its own.
        {"newer", "MUSF 3 0 1 0 0 0\n0\n", kFrameFileNewer, 204},
        {"other magic", "MUSX 2 0 1 0 0 0\n0\n", 0, 0},
        {"no second line", "MUSF 2 0 1 0 0 0\n", 0, 0},
        {"line without a number", "MUSF 2 0 1 0 0 0\n0\n3\n", 0, 0},
        {"short bias line", "MUSF 2 0 1 0 0 0\n0\n2 3 1 2\n", 0, 0},
        {"old line for a missing point", "MUSF 1 0 1 0 0 0\n0\n2 0 77 1\n", 0, 0},
    };
    // Point 3 is selected so that the short bias line is really parsed and not passed over as
    // belonging to an unselected point.
    arm.Posed(3)->flags |= CP_SELECTED;
    for (const Case& c : cases) {
        seam.boxes.clear();
        ASSERT_TRUE(PutFrame("bad.muf", c.bytes));
        EXPECT_EQ(ReadMuscleFrameFile("bad.muf", &arm.motion, 1, action.get()), c.result) << c.what;
        EXPECT_EQ(seam.BoxIds(), c.box ? std::vector<int>{c.box} : std::vector<int>{}) << c.what;
    }
    EXPECT_EQ(ReadMuscleFrameFile("missing.muf", &arm.motion, 1, action.get()), 0);
    // The name must be a plain file name: a folder part, a drive or an empty name is refused.
    for (const char* name : {"../up.muf", "a/b.muf", "c:x.muf", "a\\b.muf", ""})
        EXPECT_EQ(WriteMuscleFrameFile(name, &arm.motion, nullptr, 1), 0) << name;
}

TEST_F(MuscleFrameTest, SavingAsksForANameAndBeforeOverwriting) {
    MakePairs();
    // The typed extension is replaced, so smile.txt is saved as smile.muf.
    seam.promptAnswers = {"smile.txt"};
    ASSERT_EQ(SaveMuscleFrame(&arm.motion, pairs, 1), 1);
    const std::string saved = FrameText("smile.muf");
    ASSERT_FALSE(saved.empty());
    ASSERT_TRUE(PutFrame("smile.muf", "kept"));
    seam.promptAnswers = {"smile"};
    // The answer -1 declines the overwrite. The save still returns 1, so the result alone does not
    // tell whether a file was written; the "kept" text does.
    seam.boxAnswers = {-1};
    EXPECT_EQ(SaveMuscleFrame(&arm.motion, pairs, 1), 1);
    EXPECT_EQ(FrameText("smile.muf"), "kept");
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{27});
    // A typed name that is a path is refused with a message, and nothing is written.
    for (const char* typed : {"..\\up", "../up", "sub/frame", "c:frame"}) {
        seam.boxes.clear();
        seam.promptAnswers = {typed};
        EXPECT_EQ(SaveMuscleFrame(&arm.motion, pairs, 1), 1) << typed;
        EXPECT_EQ(seam.BoxIds(), std::vector<int>{kFrameNameRefusedMessage}) << typed;
    }
    // A name that climbed out of the Muscle folder would land here, with or without the added
    // extension.
    EXPECT_TRUE(ReadFileBytes(dir.File("up.muf")).empty());
    EXPECT_TRUE(ReadFileBytes(dir.File("up")).empty());
}

// In code page 932 a frame named ソファ or 表 (second byte "\") is a name, not a path: it is
// saved, and saving it again asks before overwriting, as for any name.
TEST_F(MuscleFrameTest, JapaneseNamesAreSavedAndAskedAboutBeforeOverwriting) {
    Japanese932Scope japanese;
    if (!japanese.Active()) GTEST_SKIP() << "the system's code page is not 932";
    MakePairs();
    for (const char* name : {KX_SOFA, KX_HYO}) {
        seam.boxes.clear();
        seam.promptAnswers = {name};
        ASSERT_EQ(SaveMuscleFrame(&arm.motion, pairs, 1), 1) << name;
        // The first save of a name must ask nothing, so the box seen on the second save comes from
        // the existing file and not from the name.
        EXPECT_TRUE(seam.boxes.empty()) << name;
        EXPECT_FALSE(FrameText((std::string(name) + ".muf").c_str()).empty()) << name;
        seam.promptAnswers = {name};
        seam.boxAnswers = {-1};
        EXPECT_EQ(SaveMuscleFrame(&arm.motion, pairs, 1), 1) << name;
        EXPECT_EQ(seam.BoxIds(), std::vector<int>{27}) << name;
    }
}

}  // namespace

namespace {

TEST_F(MuscleTest, ChannelTypesNameTheirChannelsAndFindThePointsSets) {
    struct Case {
        ChannelType* type;
        const char* name;
        std::vector<std::string> channels;
    } cases[] = {
        {GetMuscleChannelType(), "MUSCLE", {"X-Translate", "Y-Translate", "Z-Translate"}},
        {GetBiasChannelType(),
         "Bias",
         {"Alpha In", "Gamma In", "Magnitude In", "Alpha Out", "Gamma Out", "Magnitude Out"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(c.type->name.Text()), c.name);
        // This has to stop the test on a mismatch, because the loop below indexes the expected
        // names by the type's own count.
        ASSERT_EQ(c.type->channelCount, int(c.channels.size()));
        for (int i = 0; i < c.type->channelCount; ++i)
            EXPECT_EQ(std::string(c.type->channelNames[i].Text()), c.channels[i]) << c.name;
    }
    KeySome();
    // Point 5 sits on point 2: translate keys are found on the chain's head, bias on itself.
    SetMuscleEditPoint(&arm.motion, arm.Base(5));
    EXPECT_EQ(GetMuscleChannelType()->navigate(nullptr, 0), FindMuscleEntry(&arm.motion, 2)->translate);
    EXPECT_EQ(GetBiasChannelType()->navigate(nullptr, 0), FindMuscleEntry(&arm.motion, 5)->bias);
    // A point has a single set per channel type, so any step past index 0 ends the walk.
    EXPECT_EQ(GetBiasChannelType()->navigate(nullptr, 1), nullptr);
    SetMuscleEditPoint(&arm.motion, arm.Base(1));
    EXPECT_EQ(GetBiasChannelType()->navigate(nullptr, 0), nullptr);
    // The edit point is kept outside the fixture, so it is cleared before the arm it points into
    // is gone.
    SetMuscleEditPoint(nullptr, nullptr);
    // This compares addresses: the set uses the shared table of rest values, not a copy.
    EXPECT_EQ(FindMuscleEntry(&arm.motion, 3)->bias->defaults, GetBiasDefaults());
    // Spine channels run translate 0 to 2, scale 3 to 5 and rotate 6 to 8, so index 7 is the Y
    // turn.
    EXPECT_EQ(std::string(GetSpineChannelNames()[7].Text()), "Y-Rotate");
}

}  // namespace
