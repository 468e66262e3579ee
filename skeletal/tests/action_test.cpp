// Actions, skeletal channels and action files: sharing through the list of loaded
// actions, keying, the key-frame searches, the ".act" round trip, older versions and
// legacy files, and damaged files.
#include "skeletal/action.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "character/figure_edit.h"
#include "foundation/util/code_page.h"
#include "foundation/util/document_names.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_name_checks.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/pool_faults.h"
#include "foundation/util/stored_line.h"
#include "foundation/util/unique_identity.h"
#include "model/channel/channel_eval.h"
#include "model/channel/channel_record.h"
#include "model/channel/channel_set.h"
#include "model/segment/segment.h"
#include "skeletal/action_file.h"
#include "skeletal/skeletal_channels.h"
#include "skeletal/skeletal_frame.h"
#include "skeletal/tests/skeletal_fixtures.h"
#include "testing/crafted_names.h"
#include "testing/editor_forms.h"
#include "testing/failing_reads.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"
#include "testing/save_fault.h"

namespace {

class ActionTest : public ::testing::Test {
protected:
    void TearDown() override { FreeActionLinkList(); }
    TempDir dir;
    RecordingSeam seam;
};

// The placeholder in the hero's tree that holds the attached figure's root.
Segment* PlaceholderOf(Segment* first, const Segment* attachedRoot) {
    for (Segment* s = first; s; s = s->nextSibling) {
        if (s->attachedRoot == attachedRoot) return s;
        if (Segment* found = PlaceholderOf(s->firstChild, attachedRoot)) return found;
    }
    return nullptr;
}

// The identity of the n-th copy attached to a holder, as the holder's identities file keeps it.
// These tests build a figure again for each "read" rather than read it from its files: there,
// the copies a holder is built with take 2^32 + 1, 2^32 + 2, ... in the order they are attached
// (HangCopy), so a figure built again the same way gives each copy the identity its file would
// give it, and one built in another order is given them (AsAttachedFirst).
std::uint64_t FileIdentity(std::uint64_t n) { return (std::uint64_t(1) << 32) + n; }

// The Character window's attach of a figure file (HangAttachedFigure), the copy's identity then
// the one its holder's file keeps (FileIdentity).
bool HangCopy(Figure* holder, Segment* parent, Figure* attached) {
    static std::unordered_map<std::uint64_t, std::uint64_t> attachedTo;  // by the holder's serial
    if (!HangAttachedFigure(holder, parent, attached, attached->path)) return false;
    Segment* placeholder = PlaceholderOf(holder->rootSegment, attached->rootSegment);
    if (!placeholder) return false;
    placeholder->copyIdentity = FileIdentity(++attachedTo[holder->serial]);
    return true;
}

// Keys a little walk on the hero: hip translate and roll, thigh orient, shin scale.
void KeyWalk(HeroFigure& h) {
    Action* a = &h.action;
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_Y_TRANSLATE, h.hip, 10, 2.5f, 0, a), 1);
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, h.hip, 5, 30, 0, a), 1);
    const float rest[2] = {0, 0};
    ASSERT_EQ(SetSegmentOrientKeys(h.thigh, 8, 90, 45, rest, a), 1);
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_Z_SCALE, h.shin, 12, 150, 100, a), 1);
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_Z_TRANSLATE, h.shin, 3, -4, 0, a), 1);
    h.action.length = GetActionLength(h.figure);
    h.action.strideStart = Vec3(1, 2, 3);
    h.action.strideEnd = Vec3(4, 5, 6);
    h.action.strideLength = 7.5f;
    h.action.strideStartFrame = 2;
    h.action.strideEndFrame = 11;
}

// An attached figure of one segment, Arm/hand.seg, on the hero, its roll keyed 40 at frame 25
// of the walk: the hand.
Segment* AttachHand(HeroFigure& h, const TempDir& dir) {
    Segment* hand = MakeBone(dir.File("Arm/hand.seg"), Vec3(), 5);
    Figure* attached = new Figure(hand, String(dir.File("Arm/Arm.fig").c_str()));
    hand->owner = attached;
    EXPECT_TRUE(HangCopy(h.figure, h.arm, attached));
    EXPECT_EQ(SetSkeletalChannelKey(SKEL_ROLL, hand, 25, 40, 0, &h.action), 1);
    return hand;
}

std::string ActPath(const TempDir& dir, const char* name) { return dir.File(std::string("Hero/Action/") + name); }

// The walk keyed, saved as walk.act and let go of: the file's text, for older forms made from it.
std::string SavedWalk(HeroFigure& h, const TempDir& dir) {
    KeyWalk(h);
    EXPECT_EQ(WriteActionFile(String(ActPath(dir, "walk").c_str()), h.figure->rootSegment, &h.action), 1);
    ClearFigureActionState(h.figure);
    FreeActionLinkList();
    return ReadFileBytes(ActPath(dir, "walk.act"));
}

TEST_F(ActionTest, KeyingAFreshSegmentStartsFromItsRestValueAtFrameOne) {
    HeroFigure h(dir);
    EXPECT_EQ(SetSkeletalChannelKey(SKEL_X_SCALE, h.hip, 10, 150, 100, &h.action), 1);
    EXPECT_EQ(KeysOf(h.hip, SKEL_X_SCALE), (std::vector<std::pair<float, float>>{{1, 100}, {10, 150}}));
    EXPECT_EQ(SetSkeletalChannelKey(SKEL_X_SCALE, h.hip, 4, 120, 50, &h.action), 1);
    EXPECT_EQ(KeysOf(h.hip, SKEL_X_SCALE).size(), 3u);  // the frame-1 key is not added twice
    EXPECT_EQ(SetSkeletalChannelKey(SKEL_ROLL, h.arm, 1, 20, 0, &h.action), 1);
    EXPECT_EQ(KeysOf(h.arm, SKEL_ROLL), (std::vector<std::pair<float, float>>{{1, 20}}));
    ChannelSet* set = *h.hip->skeletalSlot;
    EXPECT_STREQ(set->name.Text(), "hip.seg");  // the file name, not the path
    EXPECT_EQ(set->kind, kSkeletalSetKind);
    EXPECT_EQ(set->count, kSkeletalChannelCount);
    EXPECT_EQ(GetChannelValue(set, SKEL_Y_ORIENT, 3), -100.0f);  // unkeyed: the rest direction
    EXPECT_EQ(SetSkeletalChannelKey(10, h.hip, 1, 0, 0, &h.action), 0);
    EXPECT_EQ(SetSkeletalChannelKey(0, h.shin, 1, 0, 0, nullptr), 0);  // no action, no slot
    // A value or rest value that is no number (typed "nan", a damaged file) keys nothing.
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        EXPECT_EQ(SetSkeletalChannelKey(SKEL_X_SCALE, h.hip, 12, bad, 100, &h.action), 0);
        EXPECT_EQ(SetSkeletalChannelKey(SKEL_Y_SCALE, h.thigh, 12, 150, bad, &h.action), 0);
    }
    EXPECT_EQ(KeysOf(h.hip, SKEL_X_SCALE).size(), 3u);
    EXPECT_TRUE(KeysOf(h.thigh, SKEL_Y_SCALE).empty());
}

TEST_F(ActionTest, DirectionOfAngles) {
    struct Case {
        float lat, lon;
        Vec3 dir;
    } cases[] = {{0, 0, {0, -100, 0}},      {0, 123, {0, -100, 0}},        {90, 0, {0, 0, -100}},
                 {90, 90, {-100, 0, 0}},    {45, 180, {0, -70.7107f, 70.7107f}}};
    for (const Case& c : cases) {
        Vec3 d = DirectionFromAngles(c.lat, c.lon);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(d[i], c.dir[i], 1e-3) << c.lat << " " << c.lon << " " << i;
    }
}

TEST_F(ActionTest, FiguresLoadingOneActionShareItsKeys) {
    HeroFigure h(dir);
    KeyWalk(h);
    ASSERT_EQ(WriteActionFile(String(ActPath(dir, "walk").c_str()), h.figure->rootSegment, &h.action), 1);
    ClearFigureActionState(h.figure);
    FreeActionLinkList();

    HeroFigure a(dir), b(dir);
    a.action.path = ActPath(dir, "walk.act").c_str();
    b.action.path = ActPath(dir, "WALK.ACT").c_str();  // the list matches paths ignoring case
    LoadAction(a.figure, &a.action);
    ASSERT_TRUE(FileDelete(String(ActPath(dir, "walk.act").c_str())));
    LoadAction(b.figure, &b.action);  // the file is gone: the keys come from the list
    ASSERT_NE(SkeletalChannelsOf(b.thigh), nullptr);
    EXPECT_EQ(SkeletalChannelsOf(a.thigh), SkeletalChannelsOf(b.thigh));
    EXPECT_EQ(SetSkeletalChannelKey(SKEL_X_TRANSLATE, a.shin, 20, 9, 0, &a.action), 1);
    EXPECT_EQ(GetChannelValue(SkeletalChannelsOf(b.shin), SKEL_X_TRANSLATE, 20), 9.0f);
    EXPECT_EQ(b.action.referenceHeight, 30.0f);
    int links = 0;
    for (ActionLink* l = GetActionLinkList(); l; l = l->next) ++links;
    EXPECT_EQ(links, 1);
    RemoveActionLink(String("nothing.act"));  // unknown path: nothing happens
    EXPECT_NE(GetActionLinkList(), nullptr);
    ClearFigureActionState(a.figure);
    ClearFigureActionState(b.figure);
    RemoveActionLink(String(ActPath(dir, "walk.act").c_str()));
    EXPECT_EQ(GetActionLinkList(), nullptr);
}

// A figure opened by a path spelt otherwise (backslashes for slashes, another case) names the
// very segment files of the figure that loaded the action: it shares the loaded keys, and the
// action saved from it holds every key, not only those of segments it keyed itself.
TEST_F(ActionTest, FiguresOpenedByPathsSpeltOtherwiseShareTheLoadedKeys) {
    struct Spelling {
        const char* what;
        char (*respell)(char);
    } const spellings[] = {
        {"backslashes", [](char ch) { return ch == '/' ? '\\' : ch; }},
        {"upper case", [](char ch) { return char(std::toupper(static_cast<unsigned char>(ch))); }},
    };
    for (const Spelling& spelling : spellings) {
        SCOPED_TRACE(spelling.what);
        {
            HeroFigure h(dir);
            ASSERT_FALSE(SavedWalk(h, dir).empty());
        }
        HeroFigure a(dir), b(dir);
        for (Segment* s : {b.hip, b.thigh, b.shin, b.arm})
            for (char& ch : s->name) ch = spelling.respell(ch);
        ASSERT_NE(b.hip->name, a.hip->name);
        LoadAction(a.figure, &a.action);
        LoadAction(b.figure, &b.action);
        for (auto [sa, sb] : {std::pair{a.hip, b.hip}, {a.thigh, b.thigh}, {a.shin, b.shin}}) {
            ASSERT_NE(SkeletalChannelsOf(sa), nullptr) << sa->name;
            EXPECT_EQ(SkeletalChannelsOf(sb), SkeletalChannelsOf(sa)) << sb->name;
        }
        // Saved from the figure spelt otherwise and read back fresh: every key is there.
        ASSERT_EQ(SaveAction(b.figure, &b.action), 1);
        ClearFigureActionState(a.figure);
        ClearFigureActionState(b.figure);
        FreeActionLinkList();
        HeroFigure c(dir);
        LoadAction(c.figure, &c.action);
        EXPECT_EQ(KeysOf(c.hip, SKEL_ROLL), (std::vector<std::pair<float, float>>{{1, 0}, {5, 30}}));
        EXPECT_EQ(KeysOf(c.hip, SKEL_Y_TRANSLATE), (std::vector<std::pair<float, float>>{{1, 0}, {10, 2.5f}}));
        EXPECT_EQ(KeysOf(c.shin, SKEL_Z_SCALE), (std::vector<std::pair<float, float>>{{1, 100}, {12, 150}}));
        EXPECT_FALSE(KeysOf(c.thigh, SKEL_X_ORIENT).empty());
        ClearFigureActionState(c.figure);
        FreeActionLinkList();
    }
}

// In code page 932 two actions whose names differ only in a second byte that is a letter (山
// 8E 52, 屍 8E 72) are two files, while one spelt with the other slash and case is one.
TEST(SameActionFile, JapaneseNamesAreComparedInWholeCharacters) {
    Japanese932Scope japanese;
    if (!japanese.Active()) GTEST_SKIP() << "the system's code page is not 932";
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } const cases[] = {
        {"C:\\walk\\Action\\" KX_YAMA ".act", "C:\\walk\\Action\\" KX_SHIKABANE ".act", false},
        {"C:\\" KX_YAMA "\\run.act", "C:\\" KX_SHIKABANE "\\run.act", false},
        {"C:\\walk\\Action\\" KX_SOFA ".act", "c:/WALK/action/" KX_SOFA ".ACT", true},
        {"C:\\" KX_HYO "\\" KX_UDE ".act", "C:/" KX_HYO "/" KX_UDE ".act", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SameActionFile(String(c.a), String(c.b)), c.same) << c.a << " " << c.b;
}

TEST_F(ActionTest, DroppingAnActionOneFigureRevertsKeepsTheOtherFiguresKeysValid) {
    HeroFigure h(dir);
    KeyWalk(h);
    ASSERT_EQ(WriteActionFile(String(ActPath(dir, "walk").c_str()), h.hip, &h.action), 1);
    ClearFigureActionState(h.figure);
    FreeActionLinkList();
    HeroFigure a(dir), b(dir);
    LoadAction(a.figure, &a.action);
    LoadAction(b.figure, &b.action);
    ASSERT_EQ(SkeletalChannelsOf(a.shin), SkeletalChannelsOf(b.shin));
    // Revert on the first figure: its keys go, and the file is read again.
    ClearFigureActionState(a.figure);
    RemoveActionLink(a.action.path);
    EXPECT_EQ(GetActionLinkList(), nullptr);
    EXPECT_EQ(GetChannelValue(SkeletalChannelsOf(b.shin), SKEL_Z_SCALE, 12), 150.0f);  // still readable
    LoadAction(a.figure, &a.action);
    ASSERT_NE(SkeletalChannelsOf(a.shin), nullptr);
    EXPECT_NE(SkeletalChannelsOf(a.shin), SkeletalChannelsOf(b.shin));
    EXPECT_EQ(GetChannelValue(SkeletalChannelsOf(a.shin), SKEL_Z_SCALE, 12), 150.0f);
    ClearFigureActionState(b.figure);  // the last user of the dropped keys frees them
    ClearFigureActionState(a.figure);
}

TEST_F(ActionTest, TheChannelWindowWalksTheFigureAndGetsItsSets) {
    HeroFigure h(dir);
    ChannelType* type = GetSkeletalChannelType();
    ASSERT_EQ(type, GetSkeletalChannelType());
    EXPECT_STREQ(type->name.Text(), "Skeletal");
    ASSERT_EQ(type->channelCount, kSkeletalChannelCount);
    EXPECT_STREQ(type->channelNames[SKEL_Y_ORIENT].Text(), "Y-Orient");
    EXPECT_STREQ(type->channelNames[SKEL_ROLL].Text(), "Roll");
    std::vector<void*> walk{type->navigate(h.figure, 0x02)};
    while (walk.back()) walk.push_back(type->navigate(walk.back(), 0x01));
    EXPECT_EQ(walk, (std::vector<void*>{h.hip, h.thigh, h.shin, h.arm, nullptr}));
    EXPECT_EQ(type->navigate(h.arm, 0x04), h.arm);
    EXPECT_EQ(type->navigate(h.arm, 0), nullptr);
    SetSkeletalEditAction(&h.action);
    ChannelSet* set = type->channelSet(h.shin);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set, SkeletalChannelsOf(h.shin));
    EXPECT_EQ(type->channelSet(h.shin), set);
    EXPECT_EQ(type->channelSet(nullptr), nullptr);
    SetSkeletalEditAction(nullptr);
    ClearFigureActionState(h.figure);
}

// An attached figure's keys are saved in the action's keys folder, beside the action's file,
// and count for its length.
TEST_F(ActionTest, AttachedFiguresAreSavedInTheActionsKeysFolderAndCounted) {
    HeroFigure h(dir);
    KeyWalk(h);
    AttachHand(h, dir);
    EXPECT_EQ(GetActionLength(h.figure), 25);
    h.action.flags = ACTION_CHANGED;
    ASSERT_EQ(SaveActionIfChanged(h.figure, &h.action), 1);
    EXPECT_EQ(h.action.length, 25);
    EXPECT_STREQ(ActionKeysFolder(&h.action).Text(), dir.File("Hero/Action/walk.keys").c_str());
    const std::string armFile = dir.File("Hero/Action/walk.keys/1.act");
    EXPECT_NE(ReadFileBytes(armFile).find("hand.seg\n2\n"), std::string::npos);
    // An attached figure that cannot be written fails the save, which stays pending.
    FileDelete(String(armFile.c_str()));
    CreateDirectoryPath(String((armFile + "/x").c_str()));
    h.action.flags = ACTION_CHANGED;
    EXPECT_EQ(SaveActionIfChanged(h.figure, &h.action), 0);
    EXPECT_EQ(h.action.flags, ACTION_CHANGED);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{153});
    ClearFigureActionState(h.figure);
}

// An action with an attached figure's keys saved as the disk fills (natively a disk that takes
// no file past a size, each limit from nothing to one byte short of each file's size): the save
// fails saying so once, as a full disk naming the file it met, no trouble message of its own;
// every file is as it was and the action still to be saved; with room, the save writes it.
TEST_F(ActionTest, ADiskThatFillsIsToldOnceAsAFullDisk) {
#ifdef _WIN32
    GTEST_SKIP() << "a disk that fills under Wine: kx_character_disk_full";
#else
    constexpr int kMsgDiskFull = 13596;
    HeroFigure h(dir);
    KeyWalk(h);
    AttachHand(h, dir);
    h.action.flags = ACTION_CHANGED;
    ASSERT_EQ(SaveActionIfChanged(h.figure, &h.action), 1);
    std::map<std::string, std::string> before;
    std::set<long> limits = {0, 1};
    for (const std::string& f : FilesBelow(dir.Path())) {
        before[f] = ReadFileBytes(dir.File(f));
        if (!before[f].empty()) limits.insert(static_cast<long>(before[f].size()) - 1);
    }
    const std::string words = ResString(kMsgDiskFull).Text();
    for (const long limit : limits) {
        SCOPED_TRACE("files may hold " + std::to_string(limit) + " bytes");
        h.action.flags = ACTION_CHANGED;
        seam.boxes.clear();
        {
            FailingSave full(std::string(), limit);
            EXPECT_EQ(SaveActionIfChanged(h.figure, &h.action), 0);
        }
        ASSERT_EQ(seam.boxes.size(), 1u) << seam.boxes.back().text;
        EXPECT_NE(seam.boxes[0].text.find(words.substr(words.find("%s") + 2)), std::string::npos)
            << seam.boxes[0].text;
        std::map<std::string, std::string> after;
        for (const std::string& f : FilesBelow(dir.Path())) after[f] = ReadFileBytes(dir.File(f));
        EXPECT_EQ(after, before);
        EXPECT_EQ(h.action.flags, ACTION_CHANGED);
    }
    seam.boxes.clear();
    EXPECT_EQ(SaveActionIfChanged(h.figure, &h.action), 1);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    ClearFigureActionState(h.figure);
#endif
}

// An action of a figure with an attached figure saved under a new name, one of its files
// refused its name by the system (the figure's own, moved first, or the attached figure's):
// the files of every figure take their names together or not at all. No file at the new
// names changes (an older file there stays, a free name stays free), the action keeps its
// old path and stays unsaved, and one message names the action's file, says that the
// figures' files are saved together or not at all, which file could not be replaced and why,
// and that every file is as it was. The next save writes every file and the action takes
// the new name.
TEST_F(ActionTest, AnActionWithAttachedFiguresIsSavedWholeOrNotAtAll) {
    const struct {
        const char* name;
        int refusedMove;
        const char* refused;  // the file named as not replaced
        bool older;           // files at the new names before
    } cases[] = {
        {"the figure's own file refused", 1, "Hero/Action/take.act", false},
        {"the attached figure's file refused", 2, "Hero/Action/take.keys/1.act", false},
        // A file the keys folder's index does not list is no copy's: the copy's file passes it by.
        {"the attached figure's file refused, older files there", 2, "Hero/Action/take.keys/2.act", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir here;
        HeroFigure h(here);
        KeyWalk(h);
        Segment* hand = AttachHand(h, here);
        h.action.flags = ACTION_CHANGED;
        ASSERT_EQ(SaveActionIfChanged(h.figure, &h.action), 1);
        const String walk = h.action.path;
        ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, hand, 30, 50, 0, &h.action), 1);
        h.action.flags |= ACTION_CHANGED;

        const std::string take[] = {here.File("Hero/Action/take.act"),
                                    here.File("Hero/Action/take.keys/1.act")};
        for (const std::string& file : take) {
            ASSERT_TRUE(CreateDirectoryPath(String(file.c_str())));
            if (c.older) {
                ASSERT_TRUE(WriteFileBytes(file, "older " + file));
            }
        }
        seam.boxes.clear();
        RefuseMoveIntoPlace(c.refusedMove);
        EXPECT_EQ(SaveActionUnder(h.figure, &h.action, String(take[0].c_str())), 0);
        RefuseMoveIntoPlace(0);
        for (const std::string& file : take) {
            EXPECT_EQ(FileExists(String(file.c_str())), c.older ? 1 : 0) << file;
            if (c.older) {
                EXPECT_EQ(ReadFileBytes(file), "older " + file);
            }
        }
        EXPECT_TRUE(SameFilePath(h.action.path.Text(), walk.Text()));
        EXPECT_TRUE(ActionIsUnsaved(h.figure, &h.action));
        ASSERT_EQ(seam.boxes.size(), 1u);
        // Either slash: the attached figure's folder is made from the action's path.
        auto slashed = [](std::string t) {
            for (char& ch : t)
                if (ch == '\\') ch = '/';
            return t;
        };
        const std::string text = slashed(seam.boxes[0].text);
        EXPECT_EQ(text.rfind("The action was not saved as [ " + slashed(take[0]) +
                                 " ].\n\nThe files of the figure and of its attached figures are saved "
                                 "together or not at all.\n\n[ " + slashed(here.File(c.refused)) + " ] could not be replaced: ",
                             0),
                  0u)
            << text;
        EXPECT_NE(text.find("\n\nEvery file at that name is as it was."), std::string::npos) << text;

        // Saved again: every file, and the action is take.
        seam.boxes.clear();
        ASSERT_EQ(SaveActionUnder(h.figure, &h.action, String(take[0].c_str())), 1);
        EXPECT_TRUE(seam.boxes.empty());
        EXPECT_TRUE(SameFilePath(h.action.path.Text(), take[0].c_str()));
        EXPECT_FALSE(ActionIsUnsaved(h.figure, &h.action));
        EXPECT_EQ(ReadFileBytes(take[0]).rfind("ACTI 3 0 1 0 1 0\n", 0), 0u);
        EXPECT_NE(ReadFileBytes(here.File(c.older ? "Hero/Action/take.keys/2.act" : "Hero/Action/take.keys/1.act"))
                      .find("hand.seg\n2\n"),
                  std::string::npos);
        if (c.older) {
            EXPECT_EQ(ReadFileBytes(take[1]), "older " + take[1]);
        }
        ClearFigureActionState(h.figure);
        FreeActionLinkList();
    }
}

// Two copies of one prop: the attached figure file <prop>/<prop>.fig (Arm/Arm.fig) attached to
// the hero twice, each copy's hand (<prop>/hand.seg) rolled its own way in the walk.
std::vector<Segment*> AttachTwoHands(HeroFigure& h, const TempDir& dir, bool keyed, const std::string& prop = "Arm") {
    std::vector<Segment*> hands;
    for (int copy = 0; copy < 2; ++copy) {
        Segment* hand = MakeBone(dir.File(prop + "/hand.seg"), Vec3(), 5);
        Figure* attached = new Figure(hand, String(dir.File(prop + "/" + prop + ".fig").c_str()));
        hand->owner = attached;
        EXPECT_TRUE(HangCopy(h.figure, h.arm, attached));
        if (keyed) {
            EXPECT_EQ(SetSkeletalChannelKey(SKEL_ROLL, hand, 25 + 5 * copy, 40.0f + 30 * copy, 0, &h.action), 1);
        }
        hands.push_back(hand);
    }
    return hands;
}

// An action of a figure that attaches one figure file twice is saved (both copies would
// have written one file, and the whole action was refused every time): each copy's keys go
// to a file of their own in the action's keys folder, named by its index (1, 2). Read back for a
// figure of the same shape, and for a second one joining the loaded action, each copy has its
// own keys and the hero its own; the action's record lets go of the copies' files with its
// own, so a reading again reads them anew. A copy whose file is not there (here the second's
// taken away) has none of its own, and none of the holder's.
TEST_F(ActionTest, AFigureFileAttachedTwiceIsSavedAndReadsBackWithEachCopysKeysWesternAndJapanese) {
    // In code page 932 the prop's name ends in a character whose second byte is "\" (ソ).
    Japanese932Scope japanese;
    const std::string prop = japanese.Active() ? "Arm" KX_SO : "Arm";
    HeroFigure h(dir);
    KeyWalk(h);
    const std::vector<Segment*> hands = AttachTwoHands(h, dir, true, prop);
    const auto hip = KeysOf(h.hip, SKEL_Y_TRANSLATE);
    const auto first = KeysOf(hands[0], SKEL_ROLL), second = KeysOf(hands[1], SKEL_ROLL);
    ASSERT_NE(first, second);
    h.action.flags = ACTION_CHANGED;
    ASSERT_EQ(SaveActionIfChanged(h.figure, &h.action), 1);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    const std::string files[2] = {dir.File("Hero/Action/walk.keys/1.act"),
                                  dir.File("Hero/Action/walk.keys/2.act")};
    for (const std::string& file : files) EXPECT_NE(ReadFileBytes(file).find("hand.seg\n2\n"), std::string::npos) << file;
    ClearFigureActionState(h.figure);
    FreeActionLinkList();

    HeroFigure r(dir), joining(dir);
    const std::vector<Segment*> read = AttachTwoHands(r, dir, false, prop);
    const std::vector<Segment*> joined = AttachTwoHands(joining, dir, false, prop);
    ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
    ASSERT_TRUE(LoadActionsForFigures(joining.figure, &joining.action));
    for (const std::vector<Segment*>* copies : {&read, &joined}) {
        EXPECT_EQ(KeysOf((*copies)[0], SKEL_ROLL), first);
        EXPECT_EQ(KeysOf((*copies)[1], SKEL_ROLL), second);
    }
    EXPECT_EQ(KeysOf(r.hip, SKEL_Y_TRANSLATE), hip);
    EXPECT_EQ(r.action.length, h.action.length);
    ClearFigureActionState(joining.figure);
    ClearFigureActionState(r.figure);
    RemoveActionLink(r.action.path);
    for (const std::string& file : files) EXPECT_EQ(FindActionLink(String(file.c_str())), nullptr) << file;

    // Written before the second copy had a file of its own.
    const std::string secondFile = ReadFileBytes(files[1]);
    ASSERT_EQ(std::remove(files[1].c_str()), 0);
    HeroFigure older(dir);
    const std::vector<Segment*> hands3 = AttachTwoHands(older, dir, false, prop);
    ASSERT_TRUE(LoadActionsForFigures(older.figure, &older.action));
    EXPECT_EQ(KeysOf(hands3[0], SKEL_ROLL), first);
    EXPECT_TRUE(KeysOf(hands3[1], SKEL_ROLL).empty());
    EXPECT_EQ(KeysOf(older.hip, SKEL_Y_TRANSLATE), hip);
    ClearFigureActionState(older.figure);
    FreeActionLinkList();

    // Memory refused at any request of the reading: the copies' keys come whole or not at
    // all, and a reading that failed leaves no record of any file behind.
    ASSERT_TRUE(WriteFileBytes(files[1], secondFile));
    int failed = 0;
    for (long long n = 1;; ++n) {
        SCOPED_TRACE("pool request " + std::to_string(n) + " refused");
        HeroFigure sweep(dir);
        const std::vector<Segment*> copies = AttachTwoHands(sweep, dir, false, prop);
        seam.boxes.clear();
        SetPoolFaults(PoolFaultMode::kNth, n);
        const bool loaded = LoadActionsForFigures(sweep.figure, &sweep.action);
        const long long counted = CountedPoolRequests();
        SetPoolFaults(PoolFaultMode::kOff);
        if (loaded) {
            EXPECT_EQ(KeysOf(copies[0], SKEL_ROLL), first);
            EXPECT_EQ(KeysOf(copies[1], SKEL_ROLL), second);
            EXPECT_EQ(KeysOf(sweep.hip, SKEL_Y_TRANSLATE), hip);
        } else {
            ++failed;
            for (Segment* s : {copies[0], copies[1], sweep.hip}) EXPECT_EQ(s->skeletalSlot, nullptr);
            EXPECT_EQ(GetActionLinkList(), nullptr);
        }
        ClearFigureActionState(sweep.figure);
        FreeActionLinkList();
        if (counted < n || HasFailure()) break;
    }
    EXPECT_GT(failed, 0);
}

// The identity the hero's figure file read again gives the copy whose root is `root`, as its
// identities file keeps it: the one the copy was given when it was attached, the n-th
// (FileIdentity; a figure built here again attaches its copies in another order than they were
// attached at first).
void AsAttachedFirst(const Figure* holder, Segment* root, std::uint64_t n) {
    Segment* placeholder = PlaceholderOf(holder->rootSegment, root);
    ASSERT_NE(placeholder, nullptr);
    placeholder->copyIdentity = FileIdentity(n);
}

// What the figure's Save As does to its copies of one figure file: the first keeps its name in
// the new folder (Hero2/<prop>/<prop>.fig), the second takes a numbered file of its own
// (Hero2/<prop>1/<prop>1.fig), its placeholder naming it.
void SaveCopiesAs(HeroFigure& h, const std::vector<Segment*>& hands, const TempDir& dir, const std::string& prop) {
    for (std::size_t copy = 0; copy < hands.size(); ++copy) {
        const std::string name = copy == 0 ? prop : prop + std::to_string(copy);
        const String path(dir.File("Hero2/" + name + "/" + name + ".fig").c_str());
        Segment* placeholder = PlaceholderOf(h.figure->rootSegment, hands[copy]);
        ASSERT_NE(placeholder, nullptr);
        placeholder->name = path.Text();
        hands[copy]->owner->path = path;
    }
}

// Two copies of one prop keyed and the action saved, then the figure saved under a new name,
// which gives the second copy a numbered figure file of its own (Arm1/Arm1.fig). Before, the
// copy was another copy to the keys folder's index: the action had to be saved again, and one
// let go read no keys for it. Now each copy keeps its identity, and its record: read for the
// figure as saved (and for its file as it was) without the action saved again, each copy has its
// own keys; saved again, the index names each copy once, by its identity. Nothing renamed,
// nothing is marked.
TEST_F(ActionTest, ACopyTheFiguresSaveAsRenamedKeepsItsKeysAndItsRecordWesternAndJapanese) {
    Japanese932Scope japanese;
    const std::string prop = japanese.Active() ? "Arm" KX_SO : "Arm";
    HeroFigure h(dir);
    const std::vector<Segment*> hands = AttachTwoHands(h, dir, true, prop);
    const std::vector<std::pair<float, float>> keys[2] = {KeysOf(hands[0], SKEL_ROLL), KeysOf(hands[1], SKEL_ROLL)};
    ASSERT_NE(keys[0], keys[1]);
    h.action.flags = ACTION_CHANGED;
    ASSERT_EQ(SaveActionIfChanged(h.figure, &h.action), 1);
    ASSERT_FALSE(ActionIsUnsaved(h.figure, &h.action));
    // Nothing renamed: nothing changes.
    ASSERT_TRUE(CarryRenamedSegments(h.figure, FigureSegmentNames(h.figure)));
    EXPECT_FALSE(ActionIsUnsaved(h.figure, &h.action));

    String recordBefore;
    ASSERT_TRUE(ActionKeysRecordOf(hands[1], &h.action, &recordBefore));
    const std::vector<SegmentNamed> before = FigureSegmentNames(h.figure);
    SaveCopiesAs(h, hands, dir, prop);
    ASSERT_TRUE(CarryRenamedSegments(h.figure, before));
    EXPECT_FALSE(ActionIsUnsaved(h.figure, &h.action));
    String recordAfter;
    ASSERT_TRUE(ActionKeysRecordOf(hands[1], &h.action, &recordAfter));
    EXPECT_EQ(recordAfter, recordBefore);
    EXPECT_EQ(KeysOf(hands[1], SKEL_ROLL), keys[1]);
    ClearFigureActionState(h.figure);
    FreeActionLinkList();

    // Read again in a fresh run of the program, as saved and as it was, then saved again.
    for (bool renamed : {true, false}) {
        SCOPED_TRACE(renamed ? "the figure as saved" : "the figure as it was");
        HeroFigure r(dir);
        const std::vector<Segment*> read = AttachTwoHands(r, dir, false, prop);
        if (renamed) SaveCopiesAs(r, read, dir, prop);
        ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
        for (int copy = 0; copy < 2; ++copy) EXPECT_EQ(KeysOf(read[copy], SKEL_ROLL), keys[copy]) << copy;
        r.action.flags |= ACTION_CHANGED;
        EXPECT_EQ(SaveActionIfChanged(r.figure, &r.action), 1);
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        ClearFigureActionState(r.figure);
        FreeActionLinkList();
        const std::string index = ReadFileBytes(dir.File("Hero/Action/walk.keys/copies.idx"));
        EXPECT_EQ(index.rfind("KEYX 3 0 1 0 0 0\n2\n", 0), 0u) << index;
    }
}

// Copies a change gave each other's names (one copy's new figure file is another's old one, as
// when a renumbering gives Arm1.fig to a copy while another copy was Arm1.fig): each keeps its
// own record and keys, never the other's.
TEST_F(ActionTest, CopiesGivenEachOthersNamesKeepTheirOwnRecords) {
    HeroFigure h(dir);
    const std::vector<Segment*> hands = AttachTwoHands(h, dir, true, "Arm");
    const std::vector<std::pair<float, float>> keys[2] = {KeysOf(hands[0], SKEL_ROLL), KeysOf(hands[1], SKEL_ROLL)};
    ASSERT_NE(keys[0], keys[1]);
    SaveCopiesAs(h, hands, dir, "Arm");
    String records[2];
    for (int copy = 0; copy < 2; ++copy) ASSERT_TRUE(ActionKeysRecordOf(hands[copy], &h.action, &records[copy]));
    ASSERT_NE(records[0], records[1]);
    // Each copy takes the other's figure file.
    const std::vector<SegmentNamed> before = FigureSegmentNames(h.figure);
    Segment* placeholders[2] = {PlaceholderOf(h.figure->rootSegment, hands[0]), PlaceholderOf(h.figure->rootSegment, hands[1])};
    std::swap(placeholders[0]->name, placeholders[1]->name);
    std::swap(hands[0]->owner->path, hands[1]->owner->path);
    ASSERT_TRUE(CarryRenamedSegments(h.figure, before));
    for (int copy = 0; copy < 2; ++copy) {
        String now;
        ASSERT_TRUE(ActionKeysRecordOf(hands[copy], &h.action, &now));
        EXPECT_EQ(now, records[copy]) << copy;
        EXPECT_EQ(KeysOf(hands[copy], SKEL_ROLL), keys[copy]) << copy;
    }
    ClearFigureActionState(h.figure);
    FreeActionLinkList();
}

// Figures attached to the hero in turn, each a hand (hand.seg beside its figure file) rolled
// its own way in the walk when keyed: "A/Arm.fig" is attached to the hero, ">Arm1/Arm1.fig"
// to the figure before it.
std::vector<Segment*> AttachHands(HeroFigure& h, const TempDir& dir, const std::vector<std::string>& figures,
                                  bool keyed) {
    std::vector<Segment*> hands;
    Figure* last = nullptr;
    for (std::size_t i = 0; i < figures.size(); ++i) {
        const bool nested = figures[i][0] == '>';
        const std::string file = figures[i].substr(nested ? 1 : 0);
        Segment* hand = MakeBone(dir.File(file.substr(0, file.rfind('/') + 1) + "hand.seg"), Vec3(), 5);
        Figure* attached = new Figure(hand, String(dir.File(file).c_str()));
        hand->owner = attached;
        if (nested) {
            EXPECT_TRUE(HangCopy(last, last->rootSegment, attached));
        } else {
            EXPECT_TRUE(HangCopy(h.figure, h.arm, attached));
            last = attached;
        }
        if (keyed) {
            const int n = static_cast<int>(i);
            EXPECT_EQ(SetSkeletalChannelKey(SKEL_ROLL, hand, 25 + 5 * n, 40.0f + 30 * n, 0, &h.action), 1);
        }
        hands.push_back(hand);
    }
    return hands;
}

// Each copy's keys file is the action's own, whatever the attached figures are named: in the
// action's keys folder, named by the keys folder's index (a figure of another name, Arm1,
// wherever it is attached, a name in another case, a dot or a blank at the end, a device, a
// name that gives no file, the name of the action's own folder), nothing written beside another
// figure's folder or a file of a numbered name on the disk. (The previous version numbered
// a second copy's Action folder beside the figures' and passed by names it judged taken:
// another figure's walk there was replaced without a word, a device failed the save every time.)
// The whole action reads back with each figure's keys.
TEST_F(ActionTest, ACopysKeysFileIsTheActionsOwnWhateverTheFiguresNamesWesternAndJapanese) {
    // In code page 932 a name whose last character's second byte is "\" (ソ), and 山 and 屍
    // (one name to a fold of bytes).
    Japanese932Scope japanese;
    struct Case {
        const char* what;
        std::vector<std::string> figures;  // as AttachHands takes them
        const char* onDisk;                // "figure": Arm1/Arm1.fig stands; "file": a file Arm1
        bool japanese;
    };
    const Case cases[] = {
        {"a figure of the number's name after", {"A/Arm.fig", "B/Arm.fig", "Arm1/Arm1.fig"}, "", false},
        {"before", {"Arm1/Arm1.fig", "A/Arm.fig", "B/Arm.fig"}, "", false},
        {"attached to the copy", {"A/Arm.fig", "B/Arm.fig", ">Arm1/Arm1.fig"}, "", false},
        {"in another case", {"A/Arm.fig", "B/ARM.fig", "arm1/arm1.fig"}, "", false},
        {"another figure's folder", {"A/Arm.fig", "B/Arm.fig"}, "figure", false},
        {"a file", {"A/Arm.fig", "B/Arm.fig"}, "file", false},
        {"a dot or a blank at the end", {"A/Arm.fig", "B/Arm..fig", "C/Arm .fig"}, "", false},
        {"devices", {"A/COM.fig", "B/COM.fig", "C/CON.fig", "D/lpt1.fig"}, "", false},
        {"names that give no file", {"A/.fig", "B/..fig", "C/...fig", "D/. .fig"}, "", false},
        {"the action's own folder", {"A/Hero.fig", "B/Hero.fig", "C/Action.fig"}, "", false},
        {"Japanese",
         {"A/Arm" KX_SO ".fig", "B/Arm" KX_SO ".fig", "Arm" KX_SO "1/Arm" KX_SO "1.fig"},
         "",
         true},
        {"Japanese folded",
         {"A/" KX_YAMA ".fig", "B/" KX_YAMA ".fig", KX_SHIKABANE "1/" KX_SHIKABANE "1.fig"},
         "",
         true},
    };
    for (const Case& c : cases) {
        if (c.japanese && !japanese.Active()) continue;
        SCOPED_TRACE(c.what);
        TempDir place;
        seam.boxes.clear();
        std::vector<std::string> expected = {"Hero/Action/walk.act"};
        for (std::size_t i = 1; i <= c.figures.size(); ++i)
            expected.push_back("Hero/Action/walk.keys/" + std::to_string(i) + ".act");
        expected.push_back("Hero/Action/walk.keys/copies.idx");
        const std::string theirs = "not the hero's";
        if (std::string(c.onDisk) == "figure") {
            ASSERT_TRUE(CreateDirectoryPath(String(place.File("Arm1/Action/walk.act").c_str())));
            ASSERT_TRUE(WriteFileBytes(place.File("Arm1/Arm1.fig"), theirs));
            ASSERT_TRUE(WriteFileBytes(place.File("Arm1/Action/walk.act"), theirs));
            expected.insert(expected.end(), {"Arm1/Action/walk.act", "Arm1/Arm1.fig"});
        } else if (std::string(c.onDisk) == "file") {
            ASSERT_TRUE(WriteFileBytes(place.File("Arm1"), theirs));
            expected.push_back("Arm1");
        }
        std::sort(expected.begin(), expected.end());

        std::vector<std::vector<std::pair<float, float>>> keys;
        std::vector<std::pair<float, float>> hip;
        {
            HeroFigure h(place);
            KeyWalk(h);
            for (Segment* hand : AttachHands(h, place, c.figures, true)) keys.push_back(KeysOf(hand, SKEL_ROLL));
            hip = KeysOf(h.hip, SKEL_Y_TRANSLATE);
            h.action.flags = ACTION_CHANGED;
            EXPECT_EQ(SaveActionIfChanged(h.figure, &h.action), 1);
            EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
            ClearFigureActionState(h.figure);
            FreeActionLinkList();
        }
        EXPECT_EQ(FilesBelow(place.Path()), expected);
        if (std::string(c.onDisk) == "figure") {
            EXPECT_EQ(ReadFileBytes(place.File("Arm1/Action/walk.act")), theirs);
        } else if (std::string(c.onDisk) == "file") {
            EXPECT_EQ(ReadFileBytes(place.File("Arm1")), theirs);
        }

        // The whole action reads back.
        HeroFigure r(place);
        const std::vector<Segment*> read = AttachHands(r, place, c.figures, false);
        ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
        for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(KeysOf(read[i], SKEL_ROLL), keys[i]) << i;
        EXPECT_EQ(KeysOf(r.hip, SKEL_Y_TRANSLATE), hip);
        ClearFigureActionState(r.figure);
        FreeActionLinkList();
    }
}

// The disk changed between the save and the read where the previous version numbered a copy's
// folder (a folder holding a figure of the number's name was passed by): a figure saved at the
// second copy's numbered folder since, or the figure the save passed by taken away, its figure
// file or its whole folder. Each copy reads back its own keys: their files depend on nothing on
// the disk.
TEST_F(ActionTest, ACopysKeysReadBackWhenTheDiskChangedBetweenSaveAndRead) {
    const struct {
        const char* what;
        std::vector<std::string> figures;  // as AttachHands takes them
        bool figureAtSave;                 // Arm1/Arm1.fig stands when the action is saved
        const char* change;                // what changes before the read
    } cases[] = {
        {"a figure saved at the copy's folder since", {"A/Arm.fig", "B/Arm.fig"}, false, "figure put"},
        {"the figure passed by taken away", {"A/Arm.fig", "B/Arm.fig"}, true, "figure file gone"},
        {"the figure's folder taken away", {"A/Arm.fig", "B/Arm.fig"}, true, "folder gone"},
        {"three copies, the figure passed by taken away", {"A/Arm.fig", "B/Arm.fig", "C/Arm.fig"}, true,
         "figure file gone"},
        {"three copies, the figure's folder taken away", {"A/Arm.fig", "B/Arm.fig", "C/Arm.fig"}, true,
         "folder gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir place;
        const std::string figure = place.File("Arm1/Arm1.fig");
        if (c.figureAtSave) {
            ASSERT_TRUE(CreateDirectoryPath(String(figure.c_str())));
            ASSERT_TRUE(WriteFileBytes(figure, "a figure"));
        }
        std::vector<std::vector<std::pair<float, float>>> keys;
        {
            HeroFigure h(place);
            KeyWalk(h);
            for (Segment* hand : AttachHands(h, place, c.figures, true)) keys.push_back(KeysOf(hand, SKEL_ROLL));
            keys.push_back(KeysOf(h.hip, SKEL_ROLL));
            h.action.flags = ACTION_CHANGED;
            ASSERT_EQ(SaveActionIfChanged(h.figure, &h.action), 1);
            ClearFigureActionState(h.figure);
            FreeActionLinkList();
        }
        const std::string change = c.change;
        if (change == "figure put") {
            ASSERT_TRUE(CreateDirectoryPath(String(figure.c_str())));
            ASSERT_TRUE(WriteFileBytes(figure, "a figure"));
        } else if (change == "figure file gone") {
            ASSERT_TRUE(std::filesystem::remove(figure));
        } else {
            ASSERT_GT(std::filesystem::remove_all(place.File("Arm1")), 0u);
        }
        HeroFigure r(place);
        const std::vector<Segment*> read = AttachHands(r, place, c.figures, false);
        ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
        for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(KeysOf(read[i], SKEL_ROLL), keys[i]) << i;
        EXPECT_EQ(KeysOf(r.hip, SKEL_ROLL), keys.back());
        ClearFigureActionState(r.figure);
        FreeActionLinkList();
    }
}

// A copy attached after the action was saved has no keys of its own, and a figure of a name
// past its number keeps its own action there: the copy reads none of that figure's keys.
TEST_F(ActionTest, ACopyAttachedSinceTheSaveReadsNoOtherFiguresKeys) {
    TempDir place;
    std::vector<std::pair<float, float>> keys;
    {
        HeroFigure h(place);
        KeyWalk(h);
        for (Segment* hand : AttachHands(h, place, {"A/Arm.fig"}, true)) keys = KeysOf(hand, SKEL_ROLL);
        h.action.flags = ACTION_CHANGED;
        ASSERT_EQ(SaveActionIfChanged(h.figure, &h.action), 1);
        ClearFigureActionState(h.figure);
        FreeActionLinkList();
    }
    ASSERT_FALSE(keys.empty());
    // Another figure, Arm2, with a walk of its own (the same keys as the copy's, by its files).
    const std::string copyFile = ReadFileBytes(place.File("Hero/Action/walk.keys/1.act"));
    ASSERT_NE(copyFile.find("hand.seg\n2\n"), std::string::npos);
    ASSERT_TRUE(CreateDirectoryPath(String(place.File("Arm2/Action/walk.act").c_str())));
    ASSERT_TRUE(WriteFileBytes(place.File("Arm2/Arm2.fig"), "a figure"));
    ASSERT_TRUE(WriteFileBytes(place.File("Arm2/Action/walk.act"), copyFile));
    HeroFigure r(place);
    const std::vector<Segment*> read = AttachHands(r, place, {"A/Arm.fig", "B/Arm.fig"}, false);
    ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(KeysOf(read[0], SKEL_ROLL), keys);
    EXPECT_NE(KeysOf(read[1], SKEL_ROLL), keys);
    ClearFigureActionState(r.figure);
    FreeActionLinkList();
}

// An action kept outside an Action folder (Lib/Hero/walk.act), or in one (Lib/Action/walk.act,
// in any case), with an attached figure named as its folder (Lib.fig): the copy's keys go to the
// action's keys folder, never over the action's own file, and the action reads back with its
// keys.
TEST_F(ActionTest, AnAttachedFigureNamedAsTheActionsFolderKeepsItsKeysInTheActionsKeysFolder) {
    for (const char* own : {"Lib/Hero/walk.act", "Lib/Action/walk.act", "Lib/action/walk.act"}) {
        SCOPED_TRACE(own);
        TempDir place;
        std::vector<std::vector<std::pair<float, float>>> keys;
        {
            HeroFigure h(place);
            KeyWalk(h);
            h.action.path = place.File(own).c_str();
            for (Segment* hand : AttachHands(h, place, {"A/Lib.fig"}, true)) keys.push_back(KeysOf(hand, SKEL_ROLL));
            h.action.flags = ACTION_CHANGED;
            ASSERT_EQ(SaveActionIfChanged(h.figure, &h.action), 1);
            ClearFigureActionState(h.figure);
            FreeActionLinkList();
        }
        const std::string keysFile = String(own).WithoutExtension().Text() + std::string(".keys/1.act");
        const std::string index = String(own).WithoutExtension().Text() + std::string(".keys/copies.idx");
        std::vector<std::string> expected = {own, keysFile, index};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FilesBelow(place.Path()), expected);
        HeroFigure r(place);
        r.action.path = place.File(own).c_str();
        const std::vector<Segment*> read = AttachHands(r, place, {"A/Lib.fig"}, false);
        ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
        EXPECT_EQ(KeysOf(read[0], SKEL_ROLL), keys[0]);
        EXPECT_EQ(KeysOf(r.hip, SKEL_ROLL), (std::vector<std::pair<float, float>>{{1, 0}, {5, 30}}));
        ClearFigureActionState(r.figure);
        FreeActionLinkList();
    }
}

// The files below a folder with their bytes.
std::vector<std::pair<std::string, std::string>> FilesWithBytes(const TempDir& place) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& f : FilesBelow(place.Path())) files.emplace_back(f, ReadFileBytes(place.File(f)));
    return files;
}

// An action saved again with two copies of one attached figure beside another figure's folder
// (Arm1, holding Arm1.fig and its own walk), each pool request of the save refused in turn as
// in the program, where no recovery point is armed around a save (quietly: a name comes back
// empty). A copy's keys went to a file named without its number, or without the action's
// name, and the save said it was done. Now the save either
// is done with every file right (the action reads back whole, the other figure's walk as it
// was), or it fails with "Low Memory" alone and every file as it was.
TEST_F(ActionTest, AnActionSaveQuietlyRefusedMemoryFailsWithEveryFileAsItWas) {
    const std::vector<std::string> figures = {"A/Arm.fig", "B/Arm.fig"};
    const std::string theirs = "not the hero's";
    const std::vector<std::string> saved = {"Arm1/Action/walk.act", "Arm1/Arm1.fig", "Hero/Action/walk.act",
                                            "Hero/Action/walk.keys/1.act", "Hero/Action/walk.keys/2.act"};
    // Saves the walk once, keys it more and saves it again under the faults; the requests
    // counted, and whether it was saved.
    const auto run = [&](const TempDir& place, PoolFaultMode mode, long long n, long long* counted,
                         std::vector<std::pair<std::string, std::string>>* before,
                         std::vector<std::vector<std::pair<float, float>>>* keys) {
        EXPECT_TRUE(CreateDirectoryPath(String(place.File("Arm1/Action/walk.act").c_str())));
        EXPECT_TRUE(WriteFileBytes(place.File("Arm1/Arm1.fig"), theirs));
        EXPECT_TRUE(WriteFileBytes(place.File("Arm1/Action/walk.act"), theirs));
        HeroFigure h(place);
        KeyWalk(h);
        const std::vector<Segment*> hands = AttachHands(h, place, figures, true);
        h.action.flags = ACTION_CHANGED;
        EXPECT_EQ(SaveActionIfChanged(h.figure, &h.action), 1);
        *before = FilesWithBytes(place);
        for (std::size_t i = 0; i < hands.size(); ++i) {
            const int frame = 40 + int(i);
            EXPECT_EQ(SetSkeletalChannelKey(SKEL_ROLL, hands[i], frame, 10.0f * float(i + 1), 0, &h.action), 1);
            keys->push_back(KeysOf(hands[i], SKEL_ROLL));
        }
        keys->push_back(KeysOf(h.hip, SKEL_ROLL));
        h.action.flags |= ACTION_CHANGED;
        seam.boxes.clear();
        SetPoolFaults(mode, n);
        const int done = SaveActionIfChanged(h.figure, &h.action);
        if (counted) *counted = CountedPoolRequests();
        SetPoolFaults(PoolFaultMode::kOff);
        ClearFigureActionState(h.figure);
        FreeActionLinkList();
        return done == 1;
    };
    long long counted = 0;
    {
        TempDir place;
        std::vector<std::pair<std::string, std::string>> before;
        std::vector<std::vector<std::pair<float, float>>> keys;
        ASSERT_TRUE(run(place, PoolFaultMode::kCount, 0, &counted, &before, &keys));
    }
    ASSERT_GT(counted, 0);
    int failed = 0;
    for (long long n = 1; n <= counted; ++n) {
        SCOPED_TRACE("pool request " + std::to_string(n) + " of " + std::to_string(counted) + " refused");
        TempDir place;
        std::vector<std::pair<std::string, std::string>> before;
        std::vector<std::vector<std::pair<float, float>>> keys;
        if (!run(place, PoolFaultMode::kNth, n, nullptr, &before, &keys)) {
            ++failed;
            // (A question the file layer asked with a name it was refused may come first.)
            ASSERT_FALSE(seam.boxes.empty());
            EXPECT_EQ(seam.BoxIds().back(), 3) << seam.boxes.back().text;
            for (int id : seam.BoxIds()) EXPECT_NE(id, 153);
            EXPECT_TRUE(FilesWithBytes(place) == before);
            continue;
        }
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        EXPECT_EQ(FilesBelow(place.Path()), saved);
        EXPECT_EQ(ReadFileBytes(place.File("Arm1/Action/walk.act")), theirs);
        HeroFigure r(place);
        const std::vector<Segment*> read = AttachHands(r, place, figures, false);
        ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
        for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(KeysOf(read[i], SKEL_ROLL), keys[i]) << i;
        EXPECT_EQ(KeysOf(r.hip, SKEL_ROLL), keys.back());
        ClearFigureActionState(r.figure);
        FreeActionLinkList();
    }
    EXPECT_GT(failed, 0);
}

// The same action saved again, each pool request refused in turn, with the first putting back
// of an older file refused as another program holding the file refuses it: a refusal that
// falls between the files' moves puts back every file but the last that moved, which holds
// its new file while its older one is kept beside it ("<name>.older"). The save says Low
// Memory and then, where the box is seen, which file is left new and where its older copy is
// kept; every other file is as it was.
TEST_F(ActionTest, AnActionSaveThatCouldNotPutAFileBackSaysWhichAfterItsLowMemory) {
    const std::vector<std::string> figures = {"A/Arm.fig", "B/Arm.fig"};
    long long counted = 0;
    int halfWay = 0;
    for (long long n = 0; n == 0 || n <= counted; ++n) {
        SCOPED_TRACE("pool request " + std::to_string(n) + " of " + std::to_string(counted) + " refused");
        TempDir place;
        HeroFigure h(place);
        KeyWalk(h);
        const std::vector<Segment*> hands = AttachHands(h, place, figures, true);
        h.action.flags = ACTION_CHANGED;
        ASSERT_EQ(SaveActionIfChanged(h.figure, &h.action), 1);
        const std::vector<std::pair<std::string, std::string>> before = FilesWithBytes(place);
        for (std::size_t i = 0; i < hands.size(); ++i)
            ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, hands[i], 40 + int(i), 10.0f * float(i + 1), 0, &h.action), 1);
        h.action.flags |= ACTION_CHANGED;
        seam.boxes.clear();
        if (n > 0) RefusePutBack(1);
        SetPoolFaults(n == 0 ? PoolFaultMode::kCount : PoolFaultMode::kNth, n);
        const int done = SaveActionIfChanged(h.figure, &h.action);
        if (n == 0) counted = CountedPoolRequests();
        SetPoolFaults(PoolFaultMode::kOff);
        RefusePutBack(0);
        ClearFigureActionState(h.figure);
        FreeActionLinkList();
        if (n == 0 || done == 1) continue;
        const auto now = FilesWithBytes(place);
        std::string leftNew;
        for (const auto& [name, bytes] : now)
            if (name.size() > 6 && name.compare(name.size() - 6, 6, ".older") == 0) {
                EXPECT_TRUE(leftNew.empty()) << "two files left new";
                leftNew = name.substr(0, name.size() - 6);
            }
        ASSERT_FALSE(seam.boxes.empty());
        if (leftNew.empty()) {
            EXPECT_TRUE(now == before);
            EXPECT_EQ(seam.BoxIds().back(), kLowMemoryMessageId) << seam.boxes.back().text;
            continue;
        }
        ++halfWay;
        // The older file kept beside the new one, the rest as it was.
        std::map<std::string, std::string> expected(before.begin(), before.end());
        const std::map<std::string, std::string> found(now.begin(), now.end());
        expected[leftNew + ".older"] = expected[leftNew];
        expected[leftNew] = found.count(leftNew) ? found.at(leftNew) : std::string();
        EXPECT_TRUE(found == expected);
        const std::string target = ResolvedFileName(String(place.File(leftNew).c_str())).Text();
        ASSERT_GE(seam.boxes.size(), 2u);
        EXPECT_EQ(seam.boxes[seam.boxes.size() - 2].textId, kLowMemoryMessageId);
        // (Its folders as the program joined them: "\\" natively too. The names here are ASCII.)
        const auto slashed = [](std::string text) {
            std::replace(text.begin(), text.end(), '\\', '/');
            return text;
        };
        EXPECT_EQ(slashed(seam.boxes.back().text), slashed("[ " + target + " ] could not be put back: it holds the new "
                                                           "file. The older file is kept as [ " + target + ".older ]."));
        if (HasFailure()) break;
    }
    EXPECT_GT(counted, 0);
    EXPECT_GT(halfWay, 0) << "no refusal fell between the moves";
}

TEST_F(ActionTest, LoadingLooksInTheFiguresActionFolder) {
    HeroFigure h(dir);
    KeyWalk(h);
    ASSERT_EQ(WriteActionFile(String(ActPath(dir, "walk").c_str()), h.hip, &h.action), 1);
    ClearFigureActionState(h.figure);
    FreeActionLinkList();
    HeroFigure r(dir);
    r.action.path = dir.File("Elsewhere/walk.act").c_str();  // moved: found beside the figure
    LoadAction(r.figure, &r.action);
    EXPECT_EQ(KeysOf(r.hip, SKEL_ROLL).back(), (std::pair<float, float>{5, 30}));
    ClearFigureActionState(r.figure);
    FreeActionLinkList();
    HeroFigure none(dir);
    none.action.path = dir.File("Elsewhere/jump.act").c_str();
    LoadAction(none.figure, &none.action);
    EXPECT_EQ(GetActionLinkList(), nullptr);
    EXPECT_TRUE(seam.BoxIds().empty());
}

TEST_F(ActionTest, FindSegmentByNameComparesFileNamesIgnoringCase) {
    HeroFigure h(dir);
    struct Case {
        const char* name;
        Segment* expected;
    } cases[] = {{"C:\\a\\THIGH.SEG", h.thigh}, {"shin.seg", h.shin}, {"Other:\\x\\Arm.Seg", h.arm},
                 {"leg.seg", nullptr},         {"", nullptr}};
    for (const Case& c : cases) EXPECT_EQ(FindSegmentByName(String(c.name), h.hip), c.expected) << c.name;
}

TEST_F(ActionTest, KeyFrameSearchesAndLength) {
    HeroFigure h(dir);
    Action* a = &h.action;
    ASSERT_EQ(SetSkeletalChannelKey(0, h.hip, 5, 1, 0, a), 1);
    ASSERT_EQ(SetSkeletalChannelKey(0, h.hip, 12, 2, 0, a), 1);
    ASSERT_EQ(SetSkeletalChannelKey(3, h.hip, 8, 120, 100, a), 1);
    const ChannelSet* set = SkeletalChannelsOf(h.hip);
    struct Case {
        int (*search)(const ChannelSet*, int);
        int frame, expected;
    } cases[] = {{SetHasKeyAtFrame, 5, 1},  {SetHasKeyAtFrame, 6, 0},  {SetHasKeyAtFrame, 8, 1},
                 {FindNextKeyFrame, 1, 5},  {FindNextKeyFrame, 5, 8},  {FindNextKeyFrame, 12, 32000},
                 {FindPrevKeyFrame, 12, 8}, {FindPrevKeyFrame, 5, 1},  {FindPrevKeyFrame, 1, 1}};
    for (const Case& c : cases) EXPECT_EQ(c.search(set, c.frame), c.expected) << c.frame;
    EXPECT_EQ(NextKeyFrameOfSegment(h.hip, 12), 0);
    EXPECT_EQ(NextKeyFrameOfSegment(h.arm, 1), 0);
    EXPECT_EQ(PrevKeyFrameOfSegment(h.arm, 5), 32000);
    EXPECT_EQ(PrevKeyFrameOfSegment(h.hip, 9), 8);
    EXPECT_EQ(GetActionLength(h.figure), 12);

    HeroFigure empty(dir);
    EXPECT_EQ(GetActionLength(empty.figure), 1);
    ASSERT_EQ(SetSkeletalChannelKey(0, empty.shin, 1, 4, 0, &empty.action), 1);
    EXPECT_EQ(GetActionLength(empty.figure), 1);  // keys only at frame 1
}

TEST_F(ActionTest, ActionFileWrittenReadAndWrittenAgainIsIdentical) {
    HeroFigure h(dir);
    KeyWalk(h);
    // Numbers six digits do not hold come back whole.
    h.action.strideLength = 1234.567f;
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_X_TRANSLATE, h.hip, 6, 98.76543f, 0, &h.action), 1);
    const String first(ActPath(dir, "walk").c_str());
    ASSERT_EQ(WriteActionFile(first, h.figure->rootSegment, &h.action), 1);
    const std::string bytes = ReadFileBytes(ActPath(dir, "walk.act"));
    // A figure that attaches nothing: the header as the format gives it.
    EXPECT_EQ(bytes.rfind("ACTI 3 0 1 0 0 0\n0\n12\n1 2 3 4 5 6 1234.567 2 11\n30\n", 0), 0u) << bytes;
    EXPECT_EQ(bytes.find("arm.seg"), std::string::npos);  // no keys, no block
    EXPECT_NE(bytes.find("nomuscle\nnospine\n"), std::string::npos);
    ClearFigureActionState(h.figure);
    FreeActionLinkList();

    HeroFigure r(dir);
    ASSERT_EQ(ReadActionFile(String(ActPath(dir, "walk.act").c_str()), r.figure->rootSegment, &r.action), 1);
    EXPECT_EQ(r.action.length, 12);
    EXPECT_EQ(r.action.strideEndFrame, 11);
    EXPECT_EQ(r.action.strideStart, Vec3(1, 2, 3));
    EXPECT_EQ(r.action.strideLength, 1234.567f);
    EXPECT_EQ(KeysOf(r.hip, SKEL_X_TRANSLATE), (std::vector<std::pair<float, float>>{{1, 0}, {6, 98.76543f}}));
    EXPECT_EQ(KeysOf(r.shin, SKEL_Z_SCALE), (std::vector<std::pair<float, float>>{{1, 100}, {12, 150}}));
    EXPECT_EQ(r.hip->action, &r.action);
    EXPECT_EQ(SkeletalChannelsOf(r.arm), nullptr);
    ASSERT_EQ(WriteActionFile(String(ActPath(dir, "again").c_str()), r.figure->rootSegment, &r.action), 1);
    EXPECT_EQ(ReadFileBytes(ActPath(dir, "again.act")), bytes);
    // With the mark of a figure that attaches figures the file reads the same: the reader goes
    // by the second count alone, as the previous version's did.
    ASSERT_TRUE(
        WriteFileBytes(ActPath(dir, "older.act"), "ACTI 3 0 1 0 1 0" + bytes.substr(bytes.find('\n'))));
    HeroFigure o(dir);
    ASSERT_EQ(ReadActionFile(String(ActPath(dir, "older.act").c_str()), o.figure->rootSegment, &o.action), 1);
    EXPECT_EQ(o.action.length, 12);
    EXPECT_EQ(o.action.strideLength, 1234.567f);
    for (auto [read, older] : {std::pair{r.hip, o.hip}, {r.thigh, o.thigh}, {r.shin, o.shin}})
        for (int c = 0; c < kSkeletalChannelCount; ++c) EXPECT_EQ(KeysOf(read, c), KeysOf(older, c)) << c;
    ClearFigureActionState(o.figure);
    ClearFigureActionState(r.figure);
}

// An action of a figure that attaches nothing, saved as the Skeletal window saves it, is the
// format's to the byte (tests/data/format/walk.act, written by hand from the format): the header
// "ACTI 3 0 1 0 0 0", the four numbers' lines, one block for the one segment keyed.
TEST_F(ActionTest, AnActionWhoseFigureAttachesNothingIsWrittenAsTheFormatGivesIt) {
    HeroFigure h(dir);
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, h.hip, 5, 30, 0, &h.action), 1);
    h.action.flags |= ACTION_CHANGED;
    ASSERT_EQ(SaveActionIfChanged(h.figure, &h.action), 1);
    ClearFigureActionState(h.figure);
    EXPECT_EQ(ReadFileBytes(ActPath(dir, "walk.act")),
              ReadFileBytes(std::string(KX_TEST_DATA) + "/format/walk.act"));
    EXPECT_FALSE(DirectoryExists(String(dir.File("Hero/Action/walk.keys").c_str())));
}

TEST_F(ActionTest, AnActionWithoutKeysIsItsHeaderOnly) {
    HeroFigure h(dir);
    ASSERT_EQ(SetSkeletalChannelKey(0, h.hip, 1, 0, 0, &h.action), 1);
    FreeChannelKeys((*h.hip->skeletalSlot)->channels[0].first, ChannelPoolFree);
    (*h.hip->skeletalSlot)->channels[0].first = nullptr;
    (*h.hip->skeletalSlot)->channels[0].cursor = nullptr;
    ASSERT_EQ(WriteActionFile(String(ActPath(dir, "still").c_str()), h.figure->rootSegment, &h.action), 1);
    EXPECT_EQ(ReadFileBytes(ActPath(dir, "still.act")), "ACTI 3 0 1 0 0 0\n0\n0\n0 0 0 0 0 0 0 0 0\n30\n");
}

// A muscle or spine file that cannot be written fails the whole save, and the files of
// the last good save stay as they were.
bool g_motionWriteWorks = true;
bool MotionOnHip(Segment* s, int kind) { return kind == 0 && std::string(s->name.c_str()).find("hip") != std::string::npos; }
int WriteMotionStub(Segment*, int, const String& path, Action*) {
    if (!g_motionWriteWorks) return 0;
    ReplacingFile file;
    if (!CreateDirectoryPath(path) || !file.Open(path)) return 0;
    std::fputs("MUSC 3\n", file.Stream());
    return file.Commit() ? 1 : 0;
}
int ReadMotionStub(Segment*, int, const String&, Action*) { return 1; }

TEST_F(ActionTest, AFailedMuscleWriteFailsTheSaveAndKeepsTheOldFiles) {
    static const MotionFileHooks hooks = {MotionOnHip, WriteMotionStub, ReadMotionStub, nullptr, nullptr, nullptr};
    SetMotionFileHooks(&hooks);
    HeroFigure h(dir);
    KeyWalk(h);
    const String path(ActPath(dir, "walk").c_str());
    g_motionWriteWorks = true;
    ASSERT_EQ(WriteActionFile(path, h.figure->rootSegment, &h.action), 1);
    const std::string good = ReadFileBytes(ActPath(dir, "walk.act"));
    const std::string muscle = dir.File("Hero/muscle/walk.mus");
    EXPECT_EQ(ReadFileBytes(muscle), "MUSC 3\n");
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_X_TRANSLATE, h.hip, 20, 9, 0, &h.action), 1);
    g_motionWriteWorks = false;
    EXPECT_EQ(WriteActionFile(path, h.figure->rootSegment, &h.action), 0);
    EXPECT_EQ(ReadFileBytes(ActPath(dir, "walk.act")), good);
    EXPECT_EQ(ReadFileBytes(muscle), "MUSC 3\n");
    EXPECT_TRUE(UnfinishedFiles(std::filesystem::path(ActPath(dir, "walk.act")).parent_path().string()).empty());
    EXPECT_TRUE(UnfinishedFiles(dir.File("Hero/muscle")).empty());
    SetMotionFileHooks(nullptr);
    g_motionWriteWorks = true;
    ClearFigureActionState(h.figure);
}

// Older versions, a newer one and damaged headers, each read into a fresh figure.
TEST_F(ActionTest, OlderVersionsAreConvertedAndNewerOnesRefused) {
    HeroFigure h(dir);
    const std::string v3 = SavedWalk(h, dir);
    const float thighZ = float(-std::sin(45 * DegreesToRadians) * std::cos(90 * DegreesToRadians) * 100);

    {   // Version 2: z of translate, orient and both stride positions turn over.
        WriteFileBytes(ActPath(dir, "v2.act"), Replaced(v3, "ACTI 3", "ACTI 2"));
        HeroFigure r(dir);
        ASSERT_EQ(ReadActionFile(String(ActPath(dir, "v2.act").c_str()), r.hip, &r.action), 1);
        EXPECT_EQ(KeysOf(r.shin, SKEL_Z_TRANSLATE), (std::vector<std::pair<float, float>>{{1, 0}, {3, 4}}));
        EXPECT_NEAR(KeysOf(r.thigh, SKEL_Z_ORIENT).back().second, -thighZ, 1e-4);
        EXPECT_EQ(r.action.strideStart, Vec3(1, 2, -3));
        EXPECT_EQ(r.action.strideEnd, Vec3(4, 5, -6));
        ClearFigureActionState(r.figure);
        FreeActionLinkList();
    }
    {   // Version 1: directions were unit vectors.
        WriteFileBytes(ActPath(dir, "v1.act"), Replaced(v3, "ACTI 3", "ACTI 1"));
        HeroFigure r(dir);
        ASSERT_EQ(ReadActionFile(String(ActPath(dir, "v1.act").c_str()), r.hip, &r.action), 1);
        EXPECT_NEAR(KeysOf(r.thigh, SKEL_Y_ORIENT).back().second, -100 * 100 * std::cos(45 * DegreesToRadians),
                    1e-1);
        EXPECT_EQ(KeysOf(r.shin, SKEL_Z_SCALE).back().second, 150.0f);  // scale untouched
        ClearFigureActionState(r.figure);
        FreeActionLinkList();
    }
    // Each is refused, saying why (204 "Requires Newer Software"; another kind of file, 13540;
    // a header cut short, 13541, naming the file), never read as an action of nothing.
    const struct Bad {
        const char* name;
        std::string text;
        int box;
    } bad[] = {
        {"v4.act", Replaced(v3, "ACTI 3", "ACTI 4"), 204},
        {"magic.act", Replaced(v3, "ACTI 3", "ACTX 3"), 13540},
        {"fields.act", Replaced(v3, "ACTI 3 0 1 0 0 0", "ACTI 3 0 1"), 13540},
        {"stride.act", Replaced(v3, "7.5 2 11", "7.5 2"), 13541},
        {"height.act", Replaced(v3, "\n30\n", "\nhigh\n"), 13541},
        {"empty.act", "", 13540},
    };
    for (const Bad& b : bad) {
        WriteFileBytes(ActPath(dir, b.name), b.text);
        HeroFigure r(dir);
        r.action.length = 77;
        seam.boxes.clear();
        for (int attempt = 0; attempt < 2; ++attempt) {  // a failed read is never remembered as loaded
            EXPECT_EQ(ReadActionFile(String(ActPath(dir, b.name).c_str()), r.hip, &r.action), 0) << b.name;
            EXPECT_EQ(GetActionLinkList(), nullptr) << b.name;
        }
        EXPECT_EQ(r.action.length, 77) << b.name;
        EXPECT_EQ(r.hip->action, nullptr);
        EXPECT_EQ(SkeletalChannelsOf(r.thigh), nullptr);
        const std::string said = b.box == 204 ? ResString(204).Text()
                                              : ResStringFormat(b.box, ActPath(dir, b.name).c_str()).Text();
        ASSERT_EQ(seam.boxes.size(), 2u) << b.name;
        for (const RecordingSeam::Box& box : seam.boxes) EXPECT_EQ(box.text, said) << b.name;
    }
}

// Files of the older forms kept their reference height in the figure's model units: it is
// turned into the root's height over its size, and a root with nothing to divide by (no
// model, a flattened scale) keeps the height as written rather than an infinite one.
TEST_F(ActionTest, OlderReferenceHeightsRescaleOnlyByARootTheyCanDivideBy) {
    HeroFigure h(dir);
    const std::string v3 = SavedWalk(h, dir);
    WriteFileBytes(ActPath(dir, "v2.act"), Replaced(v3, "ACTI 3", "ACTI 2"));
    CreateDirectoryPath(String(dir.File("Hero/skeletal/x").c_str()));
    WriteFileBytes(dir.File("Hero/skeletal/old.ske"), "ACTI 3 0 1 0 0 0\n0\n20\n12\n");
    const struct Case {
        const char* file;
        float modelSize, scaleY, offsetY, height;
    } cases[] = {
        {"Hero/Action/v2.act", 10, 1, 30, 90},       // 30 x (30 / 10)
        {"Hero/Action/v2.act", 10, 0.5f, 30, 180},   // the root's scale divides too
        {"Hero/Action/v2.act", 0, 1, 30, 30},        // no model size
        {"Hero/Action/v2.act", 10, 0, 30, 30},       // a flattened root
        {"Hero/Action/v2.act", 10, 1, 0, 30},        // a root at the ground
        {"Hero/skeletal/old.ske", 4, 0, 30, 12 * 7.5f},  // legacy files divide by the size alone
        {"Hero/skeletal/old.ske", 0, 1, 30, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " size " + std::to_string(c.modelSize) + " scale " +
                     std::to_string(c.scaleY) + " offset " + std::to_string(c.offsetY));
        HeroFigure r(dir);
        r.hip->modelSize = c.modelSize;
        r.hip->scale.y = c.scaleY;
        r.hip->offset.y = c.offsetY;
        r.action.path = dir.File(c.file).c_str();
        LoadAction(r.figure, &r.action);
        EXPECT_TRUE(std::isfinite(r.action.referenceHeight));
        EXPECT_FLOAT_EQ(r.action.referenceHeight, c.height);
        ClearFigureActionState(r.figure);
        FreeActionLinkList();
    }
}

// Keys off the frames the program counts (a frame past the range of whole numbers) do not
// load: the action's length and key searches only ever meet frames they can count.
TEST_F(ActionTest, KeysFarPastTheLastFrameDoNotLoad) {
    HeroFigure h(dir);
    KeyWalk(h);
    ASSERT_EQ(WriteActionFile(String(ActPath(dir, "walk").c_str()), h.figure->rootSegment, &h.action), 1);
    ClearFigureActionState(h.figure);
    FreeActionLinkList();
    const std::string text = ReadFileBytes(ActPath(dir, "walk.act"));
    ASSERT_NE(text.find("\n11 150\n"), std::string::npos);
    WriteFileBytes(ActPath(dir, "far.act"), Replaced(text, "\n11 150\n", "\n3e+09 150\n"));
    HeroFigure r(dir);
    ReadActionFile(String(ActPath(dir, "far.act").c_str()), r.figure->rootSegment, &r.action);
    EXPECT_EQ(KeysOf(r.shin, SKEL_Z_SCALE).size(), 0u);
    EXPECT_GE(GetActionLength(r.figure), 1);
    EXPECT_LE(GetActionLength(r.figure), 12);
    EXPECT_EQ(NextKeyFrameOfSegment(r.shin, 1), 0);
    ClearFigureActionState(r.figure);
}

TEST_F(ActionTest, BlocksOfSegmentsTheFigureLacksAreSkipped) {
    HeroFigure h(dir);
    KeyWalk(h);
    h.thigh->name = dir.File("Hero/tail.seg");  // written under a name the reader's figure lacks
    ASSERT_EQ(WriteActionFile(String(ActPath(dir, "walk").c_str()), h.hip, &h.action), 1);
    std::string text = ReadFileBytes(ActPath(dir, "walk.act"));
    // A "noskeletal" block of another missing segment before the rest.
    text = Replaced(text, "hip.seg\n", "wing.seg\nnoskeletal\nnomuscle\nnospine\n..\\Hero\\hip.seg\n");
    WriteFileBytes(ActPath(dir, "walk.act"), text);
    ClearFigureActionState(h.figure);
    FreeActionLinkList();
    HeroFigure r(dir);
    ASSERT_EQ(ReadActionFile(String(ActPath(dir, "walk.act").c_str()), r.hip, &r.action), 1);
    EXPECT_EQ(SkeletalChannelsOf(r.thigh), nullptr);
    EXPECT_EQ(KeysOf(r.hip, SKEL_ROLL).back(), (std::pair<float, float>{5, 30}));
    EXPECT_EQ(KeysOf(r.shin, SKEL_Z_SCALE).back(), (std::pair<float, float>{12, 150}));
    ClearFigureActionState(r.figure);
}

// Every prefix of a good file: no crash, no leak (the sanitizers watch), and a header cut
// short changes nothing. A file cut anywhere but between two blocks (or just after a block's
// closing "nospine", read whole) is refused, naming it: never read as a shorter action.
TEST_F(ActionTest, TruncatedFilesNeverCrashOrHalfLoadTheHeader) {
    HeroFigure h(dir);
    KeyWalk(h);
    ASSERT_EQ(WriteActionFile(String(ActPath(dir, "walk").c_str()), h.hip, &h.action), 1);
    ClearFigureActionState(h.figure);
    FreeActionLinkList();
    const std::string text = ReadFileBytes(ActPath(dir, "walk.act"));
    const std::size_t headerEnd = text.find("\n30\n") + 4;
    std::size_t blocksStart = 0;  // after the five lines of the header
    for (int i = 0; i < 5; ++i) blocksStart = text.find('\n', blocksStart) + 1;
    const auto endsWith = [](const std::string& t, const std::string& end) {
        return t.size() >= end.size() && t.compare(t.size() - end.size(), end.size(), end) == 0;
    };
    for (std::size_t n = 0; n < text.size(); n += (n < headerEnd ? 1 : 3)) {
        const std::string cut = text.substr(0, n);
        WriteFileBytes(ActPath(dir, "cut.act"), cut);
        seam.boxes.clear();
        HeroFigure r(dir);
        const int result = ReadActionFile(String(ActPath(dir, "cut.act").c_str()), r.hip, &r.action);
        if (n < headerEnd - 2) {  // up to a height line cut to nothing
            EXPECT_EQ(result, 0) << n;
            EXPECT_EQ(GetActionLinkList(), nullptr) << n;
        } else if (n == blocksStart || endsWith(cut, "\nnospine\n") || endsWith(cut, "\nnospine")) {
            EXPECT_EQ(result, 1) << n;
        } else {
            EXPECT_EQ(result, 0) << n;
            ASSERT_EQ(seam.boxes.size(), 1u) << n;
            EXPECT_NE(seam.boxes[0].text.find("cut.act"), std::string::npos) << seam.boxes[0].text;
        }
        ClearFigureActionState(r.figure);
        FreeActionLinkList();
    }
}

// A channel set block of the given layout, as the writer of the time put it.
std::string SetBlock(const char* name, int count, const std::vector<std::vector<std::pair<float, float>>>& keys) {
    std::string text = std::to_string(count) + " 16 2\n-1 -1 -1 -1 0 0 5 -1 1\n" + name + "\nnopath\n";
    for (int c = 0; c < count; ++c) {
        text += "1\n";
        const auto& k = c < int(keys.size()) ? keys[c] : std::vector<std::pair<float, float>>{};
        text += std::to_string(k.size()) + "\n";
        for (const auto& key : k) {
            char line[64];
            std::snprintf(line, sizeof line, "1\n%g %g\n0\n0\n", key.first - 1, key.second);
            text += line;
        }
    }
    return text + "0\n";
}

TEST_F(ActionTest, LegacySkeletalFilesAreRead) {
    const std::string header = "0\n20\n";
    // Version 3 by name, old layout: latitude 90, longitude 0 at frame 1; roll 15 at frame 4.
    const std::string oldSet =
        SetBlock("shin", 9, {{}, {}, {{1, 0}, {6, 2}}, {}, {}, {}, {{1, 90}}, {{1, 0}, {4, 15}}, {{1, 0}}});
    const struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"v3.ske", "ACTI 3 0 1 0 0 0\n" + header + "12\n..\\Hero\\wing.seg\n2\n" + oldSet + "..\\Hero\\shin.seg\n2\n" +
                       oldSet},
        {"v1.ske", "ACTI 1 0 1 0 0 0\n" + header + "12\n0\n0\n2\n" + oldSet + "0\n"},
        {"v6.ske", "ACTI 6 0 1 0 0 0\n" + header + "1 2 3 4 5 6 7 2 9\n12\n..\\Hero\\shin.seg\n2\n" +
                       SetBlock("shin", 10, {{}, {}, {{1, 0}, {6, 2}}, {}, {}, {}, {{1, 0}}, {{1, -1}}, {{1, 0}},
                                             {{1, 0}, {4, 15}}})},
    };
    CreateDirectoryPath(String(dir.File("Hero/skeletal/x").c_str()));
    for (const Case& c : cases) {
        WriteFileBytes(dir.File(std::string("Hero/skeletal/") + c.name), c.text);
        HeroFigure r(dir);
        r.action.path = dir.File(std::string("Hero/skeletal/") + c.name).c_str();
        LoadAction(r.figure, &r.action);
        ASSERT_NE(SkeletalChannelsOf(r.shin), nullptr) << c.name;
        EXPECT_EQ(r.action.length, 20) << c.name;
        EXPECT_EQ(KeysOf(r.shin, SKEL_Z_TRANSLATE).back(), (std::pair<float, float>{6, 2})) << c.name;
        EXPECT_EQ(KeysOf(r.shin, SKEL_ROLL).back(), (std::pair<float, float>{4, 15})) << c.name;
        if (c.name[1] != '6') {
            EXPECT_NEAR(KeysOf(r.shin, SKEL_Z_ORIENT)[0].second, 100, 1e-3) << c.name;
            EXPECT_NEAR(KeysOf(r.shin, SKEL_Y_ORIENT)[0].second, 0, 1e-3) << c.name;
        } else {
            EXPECT_EQ(KeysOf(r.shin, SKEL_Y_ORIENT)[0].second, -100.0f);
            EXPECT_EQ(r.action.strideStart, Vec3(1, 2, -3));
        }
        EXPECT_EQ(SkeletalChannelsOf(r.thigh), nullptr) << c.name;
        ClearFigureActionState(r.figure);
        FreeActionLinkList();
    }
    WriteFileBytes(dir.File("Hero/skeletal/v7.ske"), "ACTI 7 0 1 0 0 0\n" + header + "12\n");
    HeroFigure r(dir);
    EXPECT_EQ(ReadLegacySkeletalAction(String(dir.File("Hero/skeletal/v7.ske").c_str()), r.hip, &r.action), 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{204});
}

TEST_F(ActionTest, LegacyMorphFilesAreReadPastTheirMotionLines) {
    HeroFigure r(dir);
    const String path(dir.File("Hero/morph/walk.mor").c_str());
    CreateDirectoryPath(path);
    WriteFileBytes(path.Text(), "MORP 6 0 1 0 0 0\n0\n15\n0 0 0 0 0 0 0 0 0\nstray line\n..\\Hero\\hip.seg\n"
                                "nomuscle\nnospine\n");
    EXPECT_EQ(ReadMorphFile(path, r.hip, &r.action), 1);
    EXPECT_EQ(r.action.length, 15);
    WriteFileBytes(path.Text(), "MORP 9 0 1 0 0 0\n0\n15\n");
    EXPECT_EQ(ReadMorphFile(path, r.hip, &r.action), 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{204});
}

// What an action's read gave the hero: its length and every key of every segment.
std::vector<std::string> ReadKeys(HeroFigure& h) {
    std::vector<std::string> keys = {"length " + std::to_string(h.action.length)};
    for (Segment* s : {h.hip, h.thigh, h.shin, h.arm})
        for (int c = 0; c < kSkeletalChannelCount; ++c)
            for (const auto& k : KeysOf(s, c))
                keys.push_back(FileNameOf(s->name) + " " + std::to_string(c) + " " + std::to_string(k.first) +
                               " " + std::to_string(k.second));
    return keys;
}

// An action, an older skeletal file of each version and a morph file, each as an editor saved
// it (a byte-order mark, carriage returns alone, both): opened for the figure as the Skeletal
// window opens it, each reads as the file with line feeds reads, without a word; keyed and
// saved, nothing of it is lost and nothing is asked (the action is written as the program
// writes it, the older files' keys go to the action's own file beside them, which they stay
// beside as they were).
TEST_F(ActionTest, ActionsAnEditorSavedReadAsWrittenAndKeyedAndSavedLoseNothing) {
    HeroFigure h(dir);
    const std::string walk = SavedWalk(h, dir);
    const std::string header = "0\n20\n";
    const std::string oldSet =
        SetBlock("shin", 9, {{}, {}, {{1, 0}, {6, 2}}, {}, {}, {}, {{1, 90}}, {{1, 0}, {4, 15}}, {{1, 0}}});
    const struct Document {
        const char* file;
        std::string text;
    } documents[] = {
        {"Hero/Action/walk.act", walk},
        {"Hero/skeletal/v1.ske", "ACTI 1 0 1 0 0 0\n" + header + "12\n0\n0\n2\n" + oldSet + "0\n"},
        {"Hero/skeletal/v3.ske", "ACTI 3 0 1 0 0 0\n" + header + "12\n..\\Hero\\shin.seg\n2\n" + oldSet},
        {"Hero/skeletal/v6.ske",
         "ACTI 6 0 1 0 0 0\n" + header + "1 2 3 4 5 6 7 2 9\n12\n..\\Hero\\shin.seg\n2\n" +
             SetBlock(
                 "shin", 10,
                 {{}, {}, {{1, 0}, {6, 2}}, {}, {}, {}, {{1, 0}}, {{1, -1}}, {{1, 0}}, {{1, 0}, {4, 15}}})},
        {"Hero/morph/walk.mor",
         "MORP 6 0 1 0 0 0\n0\n15\n0 0 0 0 0 0 0 0 0\n..\\Hero\\hip.seg\nnomuscle\nnospine\n"},
    };
    CreateDirectoryPath(String(dir.File("Hero/skeletal/x").c_str()));
    CreateDirectoryPath(String(dir.File("Hero/morph/x").c_str()));
    // Opened, keyed (the arm's X translate 3 at frame 7) and saved as the Skeletal window does.
    const auto openKeyAndSave = [&](const std::string& file, std::vector<std::string>* read,
                                    std::vector<std::string>* saved) {
        HeroFigure r(dir);
        r.action.path = dir.File(file).c_str();
        ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
        *read = ReadKeys(r);
        ASSERT_EQ(SetSkeletalChannelKey(SKEL_X_TRANSLATE, r.arm, 7, 3, 0, &r.action), 1);
        r.action.flags |= ACTION_CHANGED;
        ASSERT_EQ(SaveAction(r.figure, &r.action), 1);
        ClearFigureActionState(r.figure);
        FreeActionLinkList();
        // What the save wrote, read back.
        HeroFigure back(dir);
        back.action.path = ActionFileFor(String(dir.File(file).c_str()));
        ASSERT_TRUE(LoadActionsForFigures(back.figure, &back.action));
        *saved = ReadKeys(back);
        ClearFigureActionState(back.figure);
        FreeActionLinkList();
    };
    for (const Document& d : documents) {
        SCOPED_TRACE(d.file);
        ASSERT_TRUE(WriteFileBytes(dir.File(d.file), d.text));
        std::vector<std::string> read, saved;
        openKeyAndSave(d.file, &read, &saved);
        ASSERT_GT(read.size(), std::string(d.file).find(".mor") == std::string::npos ? 1u : 0u);
        for (const EditorForm& form : kEditorForms) {
            SCOPED_TRACE(form.what);
            const std::string edited = InEditorForm(d.text, form);
            ASSERT_TRUE(WriteFileBytes(dir.File(d.file), edited));
            std::vector<std::string> readEdited, savedEdited;
            openKeyAndSave(d.file, &readEdited, &savedEdited);
            EXPECT_EQ(readEdited, read);
            EXPECT_EQ(savedEdited, saved);
            // The action is written as the program writes it; an older file stays as it was.
            if (std::string(d.file).find(".act") != std::string::npos) {
                const std::string written = ReadFileBytes(dir.File(d.file));
                EXPECT_EQ(written.find('\r'), std::string::npos);
                EXPECT_EQ(written.rfind("ACTI 3 ", 0), 0u);
            } else {
                EXPECT_EQ(ReadFileBytes(dir.File(d.file)), edited);
            }
        }
    }
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
}

// A file at the action's name that is another kind of file, a newer version's, or one whose
// header is cut short is refused, saying so and naming it: the read does not go on to look for
// the action elsewhere (a good walk.act stands in the figure's Action folder) nor take the file
// for an action of nothing. The Save that follows asks before it writes over it, and No leaves
// it byte for byte.
TEST_F(ActionTest, AFileAtTheActionsNameThatDoesNotReadAsItsKindIsRefusedAndNotSavedOverUnasked) {
    HeroFigure h(dir);
    const std::string walk = SavedWalk(h, dir);
    ASSERT_TRUE(WriteFileBytes(ActPath(dir, "walk.act"), walk));
    CreateDirectoryPath(String(dir.File("Moved/skeletal/x").c_str()));
    CreateDirectoryPath(String(dir.File("Moved/morph/x").c_str()));
    const struct Case {
        const char* file;
        std::string text;
        int box;
    } cases[] = {
        {"Moved/walk.act", "Dear diary,\nwalked today.\n", 13540},
        {"Moved/walk.act",
         "\xEF\xBB\xBF"
         "FIGU 6 0 1 0 0 0\r",
         13540},
        {"Moved/walk.act", Replaced(walk, "ACTI 3", "ACTI 4"), 204},
        {"Moved/walk.act", walk.substr(0, walk.find("\n") + 3), 13541},
        {"Moved/skeletal/walk.ske", "MORP 3 0 1 0 0 0\n0\n20\n", 13540},
        {"Moved/skeletal/walk.ske", "ACTI 7 0 1 0 0 0\n0\n20\n12\n", 204},
        {"Moved/morph/walk.mor", walk, 13540},
        {"Moved/morph/walk.mor", "MORP 6 0 1 0 0 0\n0\n", 13541},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.text.substr(0, 16));
        const std::string path = dir.File(c.file);
        ASSERT_TRUE(WriteFileBytes(path, c.text));
        seam.boxes.clear();
        HeroFigure r(dir);
        r.action.path = path.c_str();
        EXPECT_FALSE(LoadActionsForFigures(r.figure, &r.action));
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text, c.box == 204 ? std::string(ResString(204).Text())
                                                   : ResStringFormat(c.box, path.c_str()).Text());
        EXPECT_EQ(GetActionLinkList(), nullptr);
        for (Segment* s : {r.hip, r.thigh, r.shin, r.arm}) EXPECT_EQ(SkeletalChannelsOf(s), nullptr);
        if (std::string(c.file).find(".act") != std::string::npos) {
            seam.boxes.clear();
            seam.boxAnswers = {0};
            r.action.flags |= ACTION_CHANGED;
            EXPECT_EQ(SaveAction(r.figure, &r.action), 0);
            ASSERT_FALSE(seam.boxes.empty());
            EXPECT_EQ(seam.boxes[0].text.rfind(ResString(13478).Text(), 0), 0u) << seam.boxes[0].text;
            seam.boxAnswers.clear();
        }
        EXPECT_EQ(ReadFileBytes(path), c.text);
        ClearFigureActionState(r.figure);
        FreeActionLinkList();
    }
    // With no file at its name the action is still looked for in the figure's Action folder.
    ASSERT_TRUE(std::filesystem::remove(dir.File("Moved/walk.act")));
    seam.boxes.clear();
    HeroFigure r(dir);
    r.action.path = dir.File("Moved/walk.act").c_str();
    EXPECT_TRUE(LoadActionsForFigures(r.figure, &r.action));
    EXPECT_EQ(KeysOf(r.hip, SKEL_ROLL).back(), (std::pair<float, float>{5, 30}));
    EXPECT_TRUE(seam.boxes.empty());
    ClearFigureActionState(r.figure);
}

// A line longer than any path (5,000 bytes of a character whose second byte is "\" in code
// page 932) before the blocks a file goes on with is no end of the file: an action, an older
// skeletal or morph file, or a skeletal frame is refused whole, naming the file, with nothing
// keyed, no record of it kept and the file byte for byte as it was, where the read took the
// line for the end and kept the blocks before it alone, so that the next save wrote the action
// without the rest. A Save of the refused action asks before it writes over the file (No
// keeps it). A line of 300 bytes is a path like any other: its block is a segment's the figure
// lacks, and the blocks after it are read.
TEST_F(ActionTest, JapaneseAndWesternFilesWithALineLongerThanAPathAreRefusedNamingThem) {
    Japanese932Scope japanese;
    const std::string unit = japanese.Active() ? KX_SO : "s\\";
    const auto lineOf = [&](std::size_t bytes) {
        std::string line = "..\\";
        while (line.size() + unit.size() <= bytes) line += unit;
        return line;
    };
    const std::string name = japanese.Active() ? "walk" KX_SO : "walk";
    // A line of 300 bytes reads whole. On Windows a path of 300 characters passes what the
    // system takes (and is refused as such), so there a Western line is 180 bytes long.
#ifdef _WIN32
    const std::size_t readable = japanese.Active() ? 300 : 180;
#else
    const std::size_t readable = 300;
#endif
    std::string walk;
    {
        HeroFigure h(dir);
        h.action.path = ActPath(dir, (name + ".act").c_str()).c_str();
        KeyWalk(h);
        ASSERT_EQ(
            WriteActionFile(String(ActPath(dir, name.c_str()).c_str()), h.figure->rootSegment, &h.action), 1);
        ClearFigureActionState(h.figure);
        FreeActionLinkList();
        walk = ReadFileBytes(ActPath(dir, (name + ".act").c_str()));
    }
    // Before the first block (the hip's).
    const std::size_t blocks = walk.rfind('\n', walk.find("hip.seg\n")) + 1;
    const auto before = [&](const std::string& block) {
        return walk.substr(0, blocks) + block + walk.substr(blocks);
    };
    const std::string set =
        SetBlock("shin", 9, {{}, {}, {{1, 0}, {6, 2}}, {}, {}, {}, {{1, 90}}, {{1, 0}}, {{1, 0}}});
    struct Case {
        const char* what;
        std::string file;                                     // below Hero
        std::function<std::string(const std::string&)> text;  // the file around the line
    };
    const std::vector<Case> cases = {
        {"a block's segment", "Action/" + name + ".act",
         [&](const std::string& line) { return before(line + "\nnoskeletal\nnomuscle\nnospine\n"); }},
        {"a block's muscle file", "Action/" + name + ".act",
         [&](const std::string& line) {
             return before("..\\tail.seg\nnoskeletal\n" + line + "\nnospine\n");
         }},
        {"an older skeletal file's segment", "skeletal/" + name + ".ske",
         [&](const std::string& line) {
             return "ACTI 3 0 1 0 0 0\n0\n20\n12\n" + line + "\n2\n" + set + "..\\Hero\\shin.seg\n2\n" + set;
         }},
        {"a morph file's spine file", "morph/" + name + ".mor",
         [&](const std::string& line) {
             return "MORP 6 0 1 0 0 0\n0\n15\n0 0 0 0 0 0 0 0 0\n..\\Hero\\hip.seg\nnomuscle\n" + line +
                    "\n..\\Hero\\shin.seg\nnomuscle\nnospine\n";
         }},
    };
    for (const Case& c : cases) {
        const std::string file = dir.File("Hero/" + c.file);
        ASSERT_TRUE(CreateDirectoryPath(String(file.c_str())));
        for (const std::size_t bytes : {readable, std::size_t(5000)}) {
            SCOPED_TRACE(std::string(c.what) + ", a line of " + std::to_string(bytes) + " bytes");
            const std::string text = c.text(lineOf(bytes));
            ASSERT_TRUE(WriteFileBytes(file, text));
            seam.boxes.clear();
            HeroFigure r(dir);
            r.action.path = file.c_str();
            const bool loaded = LoadActionsForFigures(r.figure, &r.action);
            const bool refused = bytes > kPathLineBytes;
            EXPECT_EQ(loaded, !refused);
            if (refused) {
                ASSERT_EQ(seam.boxes.size(), 1u);
                EXPECT_EQ(seam.boxes[0].text,
                          ResStringFormat(13476, file.c_str(), static_cast<int>(kPathLineBytes)).Text());
                for (Segment* s : {r.hip, r.thigh, r.shin, r.arm}) EXPECT_EQ(SkeletalChannelsOf(s), nullptr);
                EXPECT_EQ(GetActionLinkList(), nullptr);
            } else {
                EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
                // The blocks after the line are read: the hip's keys, or the older file's shin.
                std::vector<std::pair<float, float>> keys = {{0, 0}};
                std::pair<float, float> last{0, 0};
                if (c.file.find(".act") != std::string::npos) {
                    keys = KeysOf(r.hip, SKEL_ROLL);
                    last = {5, 30};
                } else if (c.file.find(".ske") != std::string::npos) {
                    keys = KeysOf(r.shin, SKEL_Z_TRANSLATE);
                    last = {6, 2};
                }
                ASSERT_FALSE(keys.empty());
                EXPECT_EQ(keys.back(), last);
            }
            // A save of what was read: over a refused file only when the user says so.
            if (c.file.find(".act") != std::string::npos) {
                seam.boxes.clear();
                seam.boxAnswers = {0};
                r.action.flags |= ACTION_CHANGED;
                EXPECT_EQ(SaveAction(r.figure, &r.action), refused ? 0 : 1);
                if (refused) {
                    ASSERT_EQ(seam.boxes.size(), 1u);
                    EXPECT_EQ(seam.boxes[0].text.rfind(ResString(13478).Text(), 0), 0u) << seam.boxes[0].text;
                } else {
                    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
                }
                seam.boxAnswers.clear();
            }
            if (refused) {
                EXPECT_EQ(ReadFileBytes(file), text);
            }
            ClearFigureActionState(r.figure);
            FreeActionLinkList();
        }
    }

    // A skeletal frame: nothing keyed at the frame.
    const String frame(ActPath(dir, (name + ".skf").c_str()).c_str());
    {
        HeroFigure h(dir);
        ASSERT_EQ(SetSkeletalChannelKey(SKEL_Y_TRANSLATE, h.hip, 10, 3, 0, &h.action), 1);
        ASSERT_EQ(WriteSkeletalFrameFile(frame, h.hip, 10), 1);
        ClearFigureActionState(h.figure);
        FreeActionLinkList();
    }
    const std::string pose = ReadFileBytes(frame.Text());
    const std::size_t records = pose.rfind('\n', pose.find(".seg\n")) + 1;
    for (const std::size_t bytes : {readable, std::size_t(5000)}) {
        SCOPED_TRACE("a skeletal frame, a line of " + std::to_string(bytes) + " bytes");
        const std::string text = pose.substr(0, records) + lineOf(bytes) +
                                 "\n2\n0 0 0 100 100 100 0 -100 0 0\n" + pose.substr(records);
        ASSERT_TRUE(WriteFileBytes(frame.Text(), text));
        seam.boxes.clear();
        HeroFigure r(dir);
        const bool refused = bytes > kPathLineBytes;
        EXPECT_EQ(ReadSkeletalFrameFile(frame, r.hip, 5, &r.action), refused ? 0 : 1);
        if (refused) {
            ASSERT_EQ(seam.boxes.size(), 1u);
            EXPECT_EQ(seam.boxes[0].text,
                      ResStringFormat(13476, frame.Text(), static_cast<int>(kPathLineBytes)).Text());
            EXPECT_TRUE(LastLoadSaidWhy());
            EXPECT_TRUE(KeysOf(r.hip, SKEL_Y_TRANSLATE).empty());
            EXPECT_EQ(ReadFileBytes(frame.Text()), text);
        } else {
            EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
            EXPECT_EQ(KeysOf(r.hip, SKEL_Y_TRANSLATE).size(), 2u);
        }
        ClearFigureActionState(r.figure);
        FreeActionLinkList();
    }
}

TEST_F(ActionTest, SavingWritesOnlyUnsavedActionsAndKeepsTheFlagsOnFailure) {
    HeroFigure h(dir);
    KeyWalk(h);
    const std::string file = ActPath(dir, "walk.act");
    const struct Case {
        std::uint16_t flags, marks;
        bool written;
    } cases[] = {{0, 0, false}, {ACTION_CHANGED, 0, true}, {0, 0x04, true}, {ACTION_NEW, 0x40, true}};
    for (const Case& c : cases) {
        FileDelete(String(file.c_str()));
        h.action.flags = c.flags;
        h.shin->flags = c.marks;
        EXPECT_EQ(SaveActionIfChanged(h.figure, &h.action), 1);
        EXPECT_EQ(FileExists(String(file.c_str())) == 1, c.written);
        EXPECT_EQ(h.action.flags, 0);
        EXPECT_EQ(h.shin->flags & kActionSegmentMarks, 0);
    }
    // A folder where the file should go: the save fails, says so and keeps the flags.
    h.action.path = dir.File("Hero/Action/blocked.act").c_str();
    CreateDirectoryPath(String(dir.File("Hero/Action/blocked.act/x").c_str()));
    h.action.flags = ACTION_CHANGED;
    EXPECT_EQ(SaveActionIfChanged(h.figure, &h.action), 0);
    EXPECT_EQ(h.action.flags, ACTION_CHANGED);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{153});
}

TEST_F(ActionTest, SaveAsWithADottedNameRecordsTheFileActuallyWritten) {
    HeroFigure h(dir);
    KeyWalk(h);
    seam.promptAnswers = {"run.v2"};
    ASSERT_EQ(SaveActionAs(h.figure, &h.action), 1);
    EXPECT_STREQ(h.action.path.FileNamePart(), "run.act");
    EXPECT_TRUE(FileExists(h.action.path));
    // Saving over it asks first; Cancel keeps everything.
    seam.promptAnswers = {"run"};
    seam.boxAnswers = {-1};
    EXPECT_EQ(SaveActionAs(h.figure, &h.action), 0);
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{27});
}

TEST_F(ActionTest, ChangedActionsAskBeforeTheyAreDropped) {
    HeroFigure h(dir);
    KeyWalk(h);
    h.action.flags = ACTION_CHANGED;
    seam.boxAnswers = {-1, 0, 1};
    EXPECT_EQ(ConfirmActionChanged(h.figure, &h.action), 0);
    EXPECT_EQ(ConfirmActionChanged(h.figure, &h.action), 1);
    EXPECT_FALSE(FileExists(String(ActPath(dir, "walk.act").c_str())));
    EXPECT_EQ(ConfirmActionChanged(h.figure, &h.action), 1);
    EXPECT_TRUE(FileExists(String(ActPath(dir, "walk.act").c_str())));
    ASSERT_EQ(seam.boxes.size(), 3u);
    EXPECT_NE(seam.boxes[0].text.find("Hero.fig] have Changed"), std::string::npos);
    EXPECT_EQ(ConfirmActionChanged(h.figure, &h.action), 1);  // saved: no question
    EXPECT_EQ(seam.boxes.size(), 3u);
}

// The muscle and spine files an action names, as the editors' hooks would read them:
// recorded with the segment, the kind, the path the reader was given (empty: only keys
// already loaded), the file's bytes when the hook ran and the boxes shown by then.
struct MotionRead {
    std::string segment;  // the segment's file name
    int kind;
    std::string path;
    std::string bytes;
    std::size_t boxesBefore;
};
std::vector<MotionRead> g_motionReads;
const RecordingSeam* g_readSeam = nullptr;

int ReadMotionRecording(Segment* s, int kind, const String& path, Action*) {
    MotionRead read{String(s->name.c_str()).FileName().Text(), kind, path.Text(), "",
                    g_readSeam->boxes.size()};
    if (!path.IsEmpty())
        if (std::FILE* f = FileOpenStream(path, "rb")) {
            for (int c; (c = std::fgetc(f)) != EOF;) read.bytes += char(c);
            std::fclose(f);
        }
    g_motionReads.push_back(read);
    return read.bytes.empty() ? 0 : 1;
}
bool NoMotion(Segment*, int) {
    return false;
}

// The recording hooks installed while it lives.
class RecordedMotionReads {
public:
    explicit RecordedMotionReads(const RecordingSeam& seam) {
        static const MotionFileHooks hooks = {NoMotion, nullptr, ReadMotionRecording, nullptr, nullptr, nullptr};
        g_motionReads.clear();
        g_readSeam = &seam;
        SetMotionFileHooks(&hooks);
    }
    ~RecordedMotionReads() {
        SetMotionFileHooks(nullptr);
        g_readSeam = nullptr;
        g_motionReads.clear();
    }
};

// A figure robot.fig in the folder: hip, and arm below it; its action Action\walk.act.
struct RobotFigure {
    explicit RobotFigure(const std::string& folder) {
        hip = MakeBone(folder + "/hip.seg", Vec3(0, 30, 0), 10);
        arm = MakeBone(folder + "/arm.seg", Vec3(5, 0, 0), 10);
        hip->firstChild = arm;
        figure = new Figure(hip, String((folder + "/robot.fig").c_str()));
        hip->owner = arm->owner = figure;
        action.path = (folder + "/Action/walk.act").c_str();
    }
    ~RobotFigure() {
        ClearFigureActionState(figure);
        DestroyFigure(figure);
    }
    RobotFigure(const RobotFigure&) = delete;
    RobotFigure& operator=(const RobotFigure&) = delete;

    Figure* figure;
    Segment* hip;
    Segment* arm;
    Action action;
};

// Writes the robot's action: no skeletal keys, the hip's muscle and spine files and the
// arm's muscle file as stored ("" for none).
bool PutRobotAction(const RobotFigure& robot, const std::string& hipMuscle, const std::string& hipSpine,
                    const std::string& armMuscle) {
    const auto line = [](const std::string& stored, const char* none) {
        return (stored.empty() ? std::string(none) : stored) + "\n";
    };
    const std::string text = "ACTI 3 0 1 0 0 0\n0\n12\n0 0 0 0 0 0 0 0 0\n30\nhip.seg\nnoskeletal\n" +
                             line(hipMuscle, "nomuscle") + line(hipSpine, "nospine") +
                             "arm.seg\nnoskeletal\n" + line(armMuscle, "nomuscle") + "nospine\n";
    return CreateDirectoryPath(robot.action.path) && WriteFileBytes(robot.action.path.Text(), text);
}

std::string Normal(const std::string& path) {
    return path.empty() ? path : NormalPath(path.c_str()).Text();
}

// The shared table's names as the hip's muscle file in the action of a figure in the
// document's folder (testing/crafted_names.h says what each gives): the reader is given the
// file only once it is known to be a file of the folder or elsewhere, or a share the user
// agreed to. One refused or declined is not read, as a file that is not there is not: the
// action opens without it, and the rest of it (the arm's muscle file) is read.
TEST_F(ActionTest, MuscleAndSpineFilesAreCheckedBeforeTheyAreRead) {
    ForEachCraftedAnswer(
        [&](const CraftedName& name, short answer) {
            CraftedNamesFolder folder;
            folder.MakeFolderClimbedThrough(name);
            RecordedMotionReads reads(seam);
            RobotFigure robot(folder.Doc());
            ASSERT_TRUE(PutRobotAction(robot, CraftedStored(name, folder.Path()), "", "arm.mus"));
            ASSERT_TRUE(WriteFileBytes(folder.File("doc/arm.mus"), "MUSC 3\n"));
            seam.boxes.clear();
            seam.boxAnswers = {answer};
            EXPECT_TRUE(LoadActionsForFigures(robot.figure, &robot.action));
            const bool taken = ExpectCraftedBoxes(folder, name, answer, kMsgMotionFileOnNetwork, seam.boxes);
            ASSERT_EQ(g_motionReads.size(), 2u);
            const MotionRead& hip = g_motionReads[0];
            EXPECT_EQ(hip.segment + " " + std::to_string(hip.kind), "hip.seg 0");
            const std::string file = !taken                               ? std::string()
                                     : name.kind == CraftedKind::kNetwork ? std::string(name.stored)
                                                                          : folder.File(name.file);
            EXPECT_EQ(Normal(hip.path), Normal(file));
            // The question, or the refusal, came before the reader was given anything.
            EXPECT_EQ(hip.boxesBefore, seam.boxes.size());
            const MotionRead& arm = g_motionReads[1];
            EXPECT_EQ(arm.segment + " " + std::to_string(arm.kind), "arm.seg 0");
            EXPECT_EQ(arm.bytes, "MUSC 3\n");
            EXPECT_EQ(robot.arm->action, &robot.action);
        },
        {}, {CraftedKind::kNetwork});
}

// Files of one share's folder named for both segments, read for the figure that opens the
// action and for a second figure that joins the loaded action: the share is asked about
// once, and the answer holds for every file (the joining figure is not asked again, and is
// given the share's files only when agreed); nothing is given to a reader before the
// answer. The action read anew asks anew. Where a share can be made (under Wine) its files
// are put there only when the question comes, and agreed, the readers get what they hold.
TEST_F(ActionTest, AShareIsAskedAboutOnceForTheLoadedAction) {
    CraftedShare share;
    const auto onShare = [&](const std::string& file) {
        return share.Available() ? share.Name(file) : "\\\\kxhost\\share\\" + file;
    };
    const char* const files[] = {"walk.mus", "walk.spi", "walk-arm.mus"};
    for (const short answer : {0, 1}) {
        SCOPED_TRACE(answer ? "agreed" : "declined");
        CraftedNamesFolder folder;
        RecordedMotionReads reads(seam);
        RobotFigure robot(folder.Doc()), joining(folder.Doc());
        ASSERT_TRUE(PutRobotAction(robot, onShare(files[0]), onShare(files[1]), onShare(files[2])));
        seam.boxes.clear();
        seam.boxAnswers = {answer, answer};
        int asked = 0;
        seam.beforeAnswer = [&](const RecordingSeam::Box& box) {
            if (box.kind != 3) return;
            ++asked;
            for (const MotionRead& read : g_motionReads) EXPECT_EQ(read.path, "") << read.segment;
            for (const char* file : files)
                if (share.Available()) {
                    EXPECT_TRUE(share.Put(file, std::string("keys of ") + file));
                }
        };
        EXPECT_TRUE(LoadActionsForFigures(robot.figure, &robot.action));
        EXPECT_TRUE(LoadActionsForFigures(joining.figure, &joining.action));
        EXPECT_EQ(asked, 1);
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text,
                  std::string(ResString(kMsgMotionFileOnNetwork).Text()) + onShare(files[0]) + "]");
        // The opening figure's three files; the joining figure's hip and arm, each of both
        // kinds (the arm's spine file is none).
        const struct {
            const char* segment;
            int kind;
            const char* file;
        } expected[] = {{"hip.seg", 0, files[0]}, {"hip.seg", 1, files[1]}, {"arm.seg", 0, files[2]},
                        {"hip.seg", 0, files[0]}, {"hip.seg", 1, files[1]}, {"arm.seg", 0, files[2]},
                        {"arm.seg", 1, nullptr}};
        ASSERT_EQ(g_motionReads.size(), std::size(expected));
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            const MotionRead& read = g_motionReads[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(read.segment + " " + std::to_string(read.kind),
                      std::string(expected[i].segment) + " " + std::to_string(expected[i].kind));
            const bool given = answer && expected[i].file;
            EXPECT_EQ(Normal(read.path), given ? Normal(onShare(expected[i].file)) : std::string());
            if (share.Available()) {
                EXPECT_EQ(read.bytes, given ? std::string("keys of ") + expected[i].file : "");
            }
        }
        // Read anew, the action asks anew.
        ClearFigureActionState(robot.figure);
        ClearFigureActionState(joining.figure);
        FreeActionLinkList();
        g_motionReads.clear();
        EXPECT_TRUE(LoadActionsForFigures(robot.figure, &robot.action));
        EXPECT_EQ(asked, 2);
        seam.beforeAnswer = nullptr;
    }
}


// An action keeps each keyed segment's model, and its muscle and spine files, on lines of
// their own, which a reader took at most 255 bytes of: a stored path past that (a Japanese
// folder or file of characters whose second byte is "\" under code page 932; in any code
// page an action or a segment many folders away, a "..\" for each) read back cut, so the
// segment's keys went to no segment and its muscle file was looked for under another name.
// Each reads back whole.
TEST_F(ActionTest, JapanesePathsPastALineReadBackWhole) {
    Japanese932Scope japanese;
    std::string deep, up;
    for (int i = 0; i < 60; ++i) deep += "a/", up += "..\\";
    const std::string western = "M" + std::string(150, 'm');  // a folder's name: at most 255 bytes on the disk
    std::string so;
    for (int i = 0; i < 130; ++i) so += KX_SO;
    const auto put = [](const std::string& path, const std::string& bytes) {
        if (!CreateDirectoryPath(String(path.c_str()))) return false;
        std::FILE* f = FileOpenStream(String(path.c_str()), "wb");
        if (!f) return false;
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return std::fclose(f) == 0 && written;
    };

    // The keyed segment's model, its stored path past a line.
    struct Keyed {
        std::string segments, action;  // the figure's folder and the action file, below the test's folder
    };
    std::vector<Keyed> keyed = {{western, deep + "walk.act"}};
    if (japanese.Active()) keyed.push_back({so, "Hero/Action/walk.act"});
    for (const Keyed& k : keyed) {
        SCOPED_TRACE(k.segments.substr(0, 8));
        TempDir place;
        const std::string actionFile = place.File(k.action);
        std::vector<std::pair<float, float>> keys;
        {
            RobotFigure robot(place.File(k.segments));
            robot.action.path = actionFile.c_str();
            ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, robot.hip, 5, 30, 0, &robot.action), 1);
            robot.action.length = 12;
            keys = KeysOf(robot.hip, SKEL_ROLL);
            const std::string stem = actionFile.substr(0, actionFile.size() - 4);
            ASSERT_EQ(WriteActionFile(String(stem.c_str()), robot.figure->rootSegment, &robot.action), 1);
            FreeActionLinkList();
        }
        std::size_t longest = 0;
        for (const std::string& line : SplitLines(ReadFileBytes(actionFile))) longest = std::max(longest, line.size());
        EXPECT_GT(longest, 255u);
        RobotFigure again(place.File(k.segments));
        again.action.path = actionFile.c_str();
        ASSERT_EQ(ReadActionFile(String(actionFile.c_str()), again.figure->rootSegment, &again.action), 1);
        EXPECT_EQ(KeysOf(again.hip, SKEL_ROLL), keys);
        FreeActionLinkList();
    }

    // The hip's muscle file, stored relative to the hip's folder.
    struct Muscle {
        std::string segments, file, stored;
    };
    std::vector<Muscle> muscles = {{deep + "hip", western + "/walk.mus", up + "..\\" + western + "\\walk.mus"}};
    // (A folder's name takes at most 255 bytes on the disk, 85 Japanese characters in UTF-8.)
    std::string so80;
    for (int i = 0; i < 80; ++i) so80 += KX_SO;
    if (japanese.Active())
        muscles.push_back({"J", so80 + "/" + so80 + "/walk.mus", "..\\" + so80 + "\\" + so80 + "\\walk.mus"});
    for (const Muscle& m : muscles) {
        SCOPED_TRACE(m.file.substr(0, 8));
        TempDir place;
        const std::string muscle = place.File(m.file);
        ASSERT_TRUE(put(muscle, "MUSC 3\n")) << muscle;
        RecordedMotionReads reads(seam);
        RobotFigure robot(place.File(m.segments));
        ASSERT_TRUE(PutRobotAction(robot, m.stored, "", ""));
        EXPECT_TRUE(LoadActionsForFigures(robot.figure, &robot.action));
        ASSERT_EQ(g_motionReads.size(), 1u);
        EXPECT_TRUE(SameFilePath(g_motionReads[0].path.c_str(), muscle.c_str())) << g_motionReads[0].path;
        EXPECT_EQ(g_motionReads[0].bytes, "MUSC 3\n");
        EXPECT_TRUE(seam.prompts.empty());
        FreeActionLinkList();
    }
}

// A path no line of the action could hold whole (none the system takes comes near it) fails
// the save before the action file or a muscle or spine file takes its place, naming the path.
TEST_F(ActionTest, APathNoLineHoldsFailsTheSaveNamingIt) {
    HeroFigure h(dir);
    KeyWalk(h);
    const std::string far = dir.File(std::string(kPathLineBytes, 'x') + "/shin.seg");
    h.shin->name = far;
    EXPECT_EQ(WriteActionFile(String(ActPath(dir, "walk").c_str()), h.figure->rootSegment, &h.action), 0);
    EXPECT_FALSE(FileExists(String(ActPath(dir, "walk.act").c_str())));
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_NE(seam.boxes[0].text.find("[ " + far + " ]"), std::string::npos);
    ClearFigureActionState(h.figure);
}

// ---- Attached figures' keys: each copy's keys are the action's own ---------------------------

// The keys of a hand: the roll key a copy was given.
using Keys = std::vector<std::pair<float, float>>;

// Saves the action of a figure as changed and lets go of the loaded actions.
void SaveAndLetGo(Figure* figure, Action* action, const RecordingSeam& seam) {
    action->flags |= ACTION_CHANGED;
    EXPECT_EQ(SaveActionIfChanged(figure, action), 1);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    ClearFigureActionState(figure);
    FreeActionLinkList();
}

// Files written where the test did not put them, outside the hero's folder.
std::vector<std::string> WrittenOutsideHero(const TempDir& place, const std::vector<std::string>& put) {
    std::vector<std::string> outside;
    for (const std::string& f : FilesBelow(place.Path()))
        if (f.rfind("Hero/", 0) != 0 && std::find(put.begin(), put.end(), f) == put.end())
            outside.push_back(f);
    return outside;
}

// A figure attaching one figure file twice, beside a folder of the name the previous version
// gave the second copy's keys (Arm1) that holds another figure of another file name
// (robot.fig, with its own walk) or only the user's own walk: the save wrote the second
// copy's keys over that walk without a word (it passed a numbered folder by only where a
// figure of the folder's own name stood). After the save every file there is as it was,
// nothing is written outside the hero's folder, and each copy reads back its own keys. Western
// and Japanese names (ソ ends in the byte "\", 腕 in a letter).
TEST_F(ActionTest, ASaveLeavesTheFilesOfAFolderOfACopysOldNumberedNameAsTheyWereWesternAndJapanese) {
    Japanese932Scope japanese;
    const struct {
        const char* what;
        const char* prop;
        bool robot;  // robot.fig stands beside the walk
        bool japanese;
    } cases[] = {
        {"another figure", "Arm", true, false},
        {"the user's own walk", "Arm", false, false},
        {"another figure, Japanese", "Arm" KX_SO, true, true},
        {"the user's own walk, Japanese", KX_UDE, false, true},
    };
    const std::string walk = "ACTI 3 0 1 0 0 0\n0\n9\n0 0 0 0 0 0 0 0 0\n1\n";
    for (const auto& c : cases) {
        if (c.japanese && !japanese.Active()) continue;
        SCOPED_TRACE(c.what);
        TempDir place;
        const std::string numbered = std::string(c.prop) + "1";
        std::vector<std::pair<std::string, std::string>> theirs = {{numbered + "/Action/walk.act", walk}};
        if (c.robot) theirs.emplace_back(numbered + "/robot.fig", "a figure");
        std::vector<std::string> put;
        for (const auto& f : theirs) {
            ASSERT_TRUE(CreateDirectoryPath(String(place.File(f.first).c_str())));
            ASSERT_TRUE(WriteFileBytes(place.File(f.first), f.second));
            put.push_back(f.first);
        }
        std::vector<Keys> keys;
        {
            HeroFigure h(place);
            KeyWalk(h);
            for (Segment* hand : AttachTwoHands(h, place, true, c.prop))
                keys.push_back(KeysOf(hand, SKEL_ROLL));
            SaveAndLetGo(h.figure, &h.action, seam);
        }
        for (const auto& f : theirs) EXPECT_EQ(ReadFileBytes(place.File(f.first)), f.second) << f.first;
        EXPECT_EQ(WrittenOutsideHero(place, put), std::vector<std::string>());
        HeroFigure r(place);
        const std::vector<Segment*> read = AttachTwoHands(r, place, false, c.prop);
        ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
        for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(KeysOf(read[i], SKEL_ROLL), keys[i]) << i;
        ClearFigureActionState(r.figure);
        FreeActionLinkList();
    }
}

// A prop, lib/Sword.fig (its blade lib/blade.seg), attached to a figure and its blade rolled
// `roll` at `frame` in the action.
Segment* AttachSword(Figure* figure, Action* action, const TempDir& dir, int frame, float roll) {
    Segment* blade = MakeBone(dir.File("lib/blade.seg"), Vec3(), 5);
    Figure* sword = new Figure(blade, String(dir.File("lib/Sword.fig").c_str()));
    blade->owner = sword;
    EXPECT_TRUE(HangCopy(figure, figure->rootSegment, sword));
    if (frame) {
        EXPECT_EQ(SetSkeletalChannelKey(SKEL_ROLL, blade, frame, roll, 0, action), 1);
    }
    return blade;
}

// Two figures of one project, Proj/Hero and Proj/Villain, each with its own walk, attach one
// prop, lib/Sword.fig, and key it each their own way: both wrote the prop's keys to
// Proj/Sword/Action/walk.act, the villain's save replaced the hero's sword keys unasked, and
// the hero's walk read back the villain's. After both saves each figure's walk, read afresh,
// reads back its own sword keys, and nothing is written but in each figure's Action folder.
TEST_F(ActionTest, TwoFiguresOfAProjectAttachingOnePropReadBackEachTheirOwnPropKeys) {
    Keys heroSword, villainSword;
    {
        HeroFigure hero(dir);
        RobotFigure villain(dir.File("Villain"));
        heroSword = KeysOf(AttachSword(hero.figure, &hero.action, dir, 25, 40), SKEL_ROLL);
        villainSword = KeysOf(AttachSword(villain.figure, &villain.action, dir, 12, -60), SKEL_ROLL);
        ASSERT_NE(heroSword, villainSword);
        for (auto [figure, action] :
             {std::pair(hero.figure, &hero.action), std::pair(villain.figure, &villain.action)}) {
            action->flags |= ACTION_CHANGED;
            EXPECT_EQ(SaveActionIfChanged(figure, action), 1);
        }
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        ClearFigureActionState(hero.figure);
        ClearFigureActionState(villain.figure);
        FreeActionLinkList();
    }
    EXPECT_EQ(FilesBelow(dir.Path()),
              (std::vector<std::string>{"Hero/Action/walk.act", "Hero/Action/walk.keys/1.act",
                                        "Hero/Action/walk.keys/copies.idx", "Villain/Action/walk.act",
                                        "Villain/Action/walk.keys/1.act", "Villain/Action/walk.keys/copies.idx"}));
    HeroFigure hero(dir);
    Segment* heroBlade = AttachSword(hero.figure, &hero.action, dir, 0, 0);
    ASSERT_TRUE(LoadActionsForFigures(hero.figure, &hero.action));
    EXPECT_EQ(KeysOf(heroBlade, SKEL_ROLL), heroSword);
    ClearFigureActionState(hero.figure);
    FreeActionLinkList();
    RobotFigure villain(dir.File("Villain"));
    Segment* villainBlade = AttachSword(villain.figure, &villain.action, dir, 0, 0);
    ASSERT_TRUE(LoadActionsForFigures(villain.figure, &villain.action));
    EXPECT_EQ(KeysOf(villainBlade, SKEL_ROLL), villainSword);
    ClearFigureActionState(villain.figure);
    FreeActionLinkList();
}

// Three copies of one attached figure keyed each its own way and saved; then a figure saved at
// the second copy's old numbered folder (Arm1/Arm1.fig, the name a figure's Save As gives a
// second copy). The previous version's read passed that folder by and numbered on: copy 2
// read copy 3's keys and copy 3 none, with no word, and the next save made it last. Now the
// action read, saved again and read again gives each copy its own keys every time. Western
// and Japanese names.
TEST_F(ActionTest, ThreeCopiesKeepTheirKeysOnceAFigureIsSavedAtAnOldNumberedFolderWesternAndJapanese) {
    Japanese932Scope japanese;
    const std::string prop = japanese.Active() ? "Arm" KX_SO : "Arm";
    const std::vector<std::string> figures = {"A/" + prop + ".fig", "B/" + prop + ".fig",
                                              "C/" + prop + ".fig"};
    std::vector<Keys> keys;
    {
        HeroFigure h(dir);
        KeyWalk(h);
        for (Segment* hand : AttachHands(h, dir, figures, true)) keys.push_back(KeysOf(hand, SKEL_ROLL));
        SaveAndLetGo(h.figure, &h.action, seam);
    }
    ASSERT_TRUE(CreateDirectoryPath(String(dir.File(prop + "1/" + prop + "1.fig").c_str())));
    ASSERT_TRUE(WriteFileBytes(dir.File(prop + "1/" + prop + "1.fig"), "a figure"));
    for (const char* round : {"read", "saved again and read"}) {
        SCOPED_TRACE(round);
        HeroFigure r(dir);
        const std::vector<Segment*> read = AttachHands(r, dir, figures, false);
        ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
        for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(KeysOf(read[i], SKEL_ROLL), keys[i]) << i;
        SaveAndLetGo(r.figure, &r.action, seam);
    }
}

// Two, three and five copies of one attached figure, and copies attached under different
// parents (to another copy, to a figure of another name), each keyed its own way: each has a
// file of its own in the action's keys folder, named by the keys folder's index (a new copy
// numbered in the order of the trees), holding its own key; each reads back its own keys,
// for the figure that opens the action and for one that joins it.
TEST_F(ActionTest, CopiesOfOneFigureFileEachReadBackTheirOwnKeys) {
    const struct {
        const char* what;
        std::vector<std::string> figures;  // as AttachHands takes them
    } cases[] = {
        {"two", {"A/Arm.fig", "B/Arm.fig"}},
        {"three", {"A/Arm.fig", "B/Arm.fig", "C/Arm.fig"}},
        {"five", {"A/Arm.fig", "B/Arm.fig", "C/Arm.fig", "D/Arm.fig", "E/Arm.fig"}},
        {"under different parents",
         {"A/Arm.fig", ">B/Arm.fig", "C/Arm.fig", ">D/Arm.fig", "E/Leg.fig", ">F/Arm.fig"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir place;
        std::vector<Keys> keys;
        {
            HeroFigure h(place);
            for (Segment* hand : AttachHands(h, place, c.figures, true))
                keys.push_back(KeysOf(hand, SKEL_ROLL));
            SaveAndLetGo(h.figure, &h.action, seam);
        }
        for (std::size_t i = 0; i < c.figures.size(); ++i) {
            // The copy's roll key, at frame 25 + 5i (its x one less).
            const std::string key =
                "\n" + std::to_string(24 + 5 * i) + " " + std::to_string(40 + 30 * i) + "\n";
            const std::string file = "Hero/Action/walk.keys/" + std::to_string(i + 1) + ".act";
            EXPECT_NE(ReadFileBytes(place.File(file)).find(key), std::string::npos) << file;
        }
        HeroFigure r(place), joining(place);
        const std::vector<Segment*> read = AttachHands(r, place, c.figures, false);
        const std::vector<Segment*> joined = AttachHands(joining, place, c.figures, false);
        ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
        ASSERT_TRUE(LoadActionsForFigures(joining.figure, &joining.action));
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(KeysOf(read[i], SKEL_ROLL), keys[i]) << i;
            EXPECT_EQ(KeysOf(joined[i], SKEL_ROLL), keys[i]) << i;
        }
        ClearFigureActionState(joining.figure);
        ClearFigureActionState(r.figure);
        FreeActionLinkList();
    }
}

// An action the previous version wrote (tests/data/older_attached, by hand): the hero's walk,
// and two copies of Arm.fig whose keys it kept in Arm/Action/walk.act and, numbered,
// Arm1/Action/walk.act. It reads as it did: the hero's keys from its file, each copy's from
// its own of those. Keyed more and saved, the copies' keys go to the action's keys folder and
// those files stay as they were; read again (from the keys folder now), each copy has its keys.
TEST_F(ActionTest, AnActionWrittenByThePreviousVersionReadsItsCopiesKeysAsItDid) {
  // Also once a figure was saved at the second copy's numbered folder (Arm1/Arm1.fig, where a
  // figure's Save As puts a second copy): that version's read found the copy's file there all
  // the same (its search for the file its save wrote while the disk was otherwise).
  for (const bool figureSavedSince : {false, true}) {
    SCOPED_TRACE(figureSavedSince ? "a figure saved at Arm1/Arm1.fig since" : "as written");
    TempDir dir;
    const std::vector<std::string> older = {"Hero/Action/walk.act", "Arm/Action/walk.act",
                                            "Arm1/Action/walk.act"};
    if (figureSavedSince) {
        ASSERT_TRUE(CreateDirectoryPath(String(dir.File("Arm1/Arm1.fig").c_str())));
        ASSERT_TRUE(WriteFileBytes(dir.File("Arm1/Arm1.fig"), "another figure's file"));
    }
    for (const std::string& f : older) {
        ASSERT_TRUE(CreateDirectoryPath(String(dir.File(f).c_str())));
        ASSERT_TRUE(
            WriteFileBytes(dir.File(f), ReadFileBytes(std::string(KX_TEST_DATA) + "/older_attached/" + f)))
            << f;
    }
    const Keys hip = {{1, 0}, {5, 30}};
    Keys first = {{1, 0}, {20, 45}}, second = {{1, 0}, {30, -75}};
    for (const char* round : {"as written by the previous version", "saved by this one"}) {
        SCOPED_TRACE(round);
        HeroFigure r(dir);
        const std::vector<Segment*> hands = AttachTwoHands(r, dir, false);
        ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
        EXPECT_EQ(KeysOf(r.hip, SKEL_ROLL), hip);
        EXPECT_EQ(KeysOf(hands[0], SKEL_ROLL), first);
        EXPECT_EQ(KeysOf(hands[1], SKEL_ROLL), second);
        // Each copy keyed once more, its own way.
        EXPECT_EQ(SetSkeletalChannelKey(SKEL_ROLL, hands[0], 40, 10, 0, &r.action), 1);
        EXPECT_EQ(SetSkeletalChannelKey(SKEL_ROLL, hands[1], 45, -20, 0, &r.action), 1);
        first = KeysOf(hands[0], SKEL_ROLL);
        second = KeysOf(hands[1], SKEL_ROLL);
        SaveAndLetGo(r.figure, &r.action, seam);
        for (const std::string& f : older) {
            if (f.rfind("Hero/", 0) == 0) continue;
            EXPECT_EQ(ReadFileBytes(dir.File(f)),
                      ReadFileBytes(std::string(KX_TEST_DATA) + "/older_attached/" + f))
                << f;
        }
        EXPECT_TRUE(FileExists(String(dir.File("Hero/Action/walk.keys/2.act").c_str())));
    }
  }
}

// Another figure's walk where the previous version kept a copy's keys (Arm/Action/walk.act: the
// Arm figure's own, or an older action's copy keys), and the hero's walk saved by this version.
// Saved while the hero attached nothing, its file is as the format gives it (the fourth count 0),
// as the previous version wrote its files: with no index in its keys folder (none ever written,
// or an empty folder left) a copy attached since reads its keys where that version kept them, as
// that version read them, and the next save keeps them in the hero's keys folder, the other walk
// left as it is. Saved while it held a copy (the count 1), the file says its copies' keys are in
// its keys folder alone: a copy whose file is not there (the folder gone, the file taken away)
// reads none, and no other document's.
TEST_F(ActionTest, ACopyAttachedToAnActionSavedWithoutCopiesReadsAsThePreviousVersionReadIt) {
    const struct {
        const char* what;
        bool copyAtSave;  // the hero holds an Arm when saved (its keys file then taken away)
        bool emptyFolder;
    } cases[] = {
        {"saved before any figure was attached", false, false},
        {"an empty keys folder beside it", false, true},
        {"the file without its keys folder", true, false},
        {"its copy's keys file taken away", true, true},
    };
    const std::string other = "Arm/Action/walk.act";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir place;
        const String keysFolder(place.File("Hero/Action/walk.keys").c_str());
        {
            HeroFigure h(place);
            KeyWalk(h);
            if (c.copyAtSave) AttachHand(h, place);
            SaveAndLetGo(h.figure, &h.action, seam);
        }
        EXPECT_EQ(ReadFileBytes(place.File("Hero/Action/walk.act")).rfind(c.copyAtSave ? "ACTI 3 0 1 0 1 0\n" : "ACTI 3 0 1 0 0 0\n", 0), 0u);
        EXPECT_EQ(DirectoryExists(keysFolder) != 0, c.copyAtSave);
        if (c.copyAtSave) {
            ASSERT_TRUE(FileDelete(JoinPath(keysFolder, String("1.act"))));
            if (!c.emptyFolder) {
                ASSERT_TRUE(std::filesystem::remove_all(place.File("Hero/Action/walk.keys")) > 0);
            }
        } else if (c.emptyFolder) {
            ASSERT_TRUE(CreateDirectoryPath(JoinPath(keysFolder, String("x"))));
        }
        ASSERT_EQ(DirectoryExists(keysFolder) != 0, c.emptyFolder);
        ASSERT_TRUE(CreateDirectoryPath(String(place.File(other).c_str())));
        const std::string theirs = ReadFileBytes(std::string(KX_TEST_DATA) + "/older_attached/" + other);
        ASSERT_TRUE(WriteFileBytes(place.File(other), theirs));
        HeroFigure r(place);
        const std::vector<Segment*> hands = AttachTwoHands(r, place, false);
        ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
        EXPECT_EQ(KeysOf(r.hip, SKEL_ROLL), (Keys{{1, 0}, {5, 30}}));
        // The previous version's places: the first copy's Arm/Action/walk.act; the second's,
        // Arm1/Action/walk.act, is not there, and it read the action as LoadAction reads it (the
        // hero's walk, loaded, holds nothing of it).
        const Keys older = c.copyAtSave ? Keys() : Keys{{1, 0}, {20, 45}};
        EXPECT_EQ(KeysOf(hands[0], SKEL_ROLL), older);
        EXPECT_EQ(KeysOf(hands[1], SKEL_ROLL), Keys());
        // Saved again: the other walk stays; each copy's keys file holds what the copy holds.
        SaveAndLetGo(r.figure, &r.action, seam);
        EXPECT_EQ(ReadFileBytes(place.File(other)), theirs);
        const std::string index = ReadFileBytes(place.File("Hero/Action/walk.keys/copies.idx"));
        for (const std::string name : {"1", "2"}) {
            // Named by the index, each its own: the first copy keeps its entry where it stands.
            EXPECT_NE(index.find("\n" + name + "\n"), std::string::npos) << index;
            EXPECT_EQ(ReadFileBytes(place.File("Hero/Action/walk.keys/" + name + ".act")).find("hand.seg") !=
                          std::string::npos,
                      !c.copyAtSave && name == "1")
                << name;
        }
    }
}

// An action the previous version wrote, its copies' keys where that version put them: a save
// that fails (the action's own file refused its move) leaves every file as it was, and an empty
// keys folder beside the action (as a failed save could leave one) changes nothing: read again,
// each copy has the keys it had, from where that version put them.
TEST_F(ActionTest, AnOlderActionWhoseSaveFailedReadsItsCopiesKeysAsBefore) {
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
        const std::vector<Segment*> hands = AttachTwoHands(h, dir, false);
        ASSERT_TRUE(LoadActionsForFigures(h.figure, &h.action));
        first = KeysOf(hands[0], SKEL_ROLL);
        second = KeysOf(hands[1], SKEL_ROLL);
        ASSERT_FALSE(first.empty());
        ASSERT_FALSE(second.empty());
        h.action.flags |= ACTION_CHANGED;
        RefuseMoveIntoPlace(1);
        EXPECT_EQ(SaveActionIfChanged(h.figure, &h.action), 0);
        RefuseMoveIntoPlace(0);
        for (const std::string& f : older)
            EXPECT_EQ(ReadFileBytes(dir.File(f)),
                      ReadFileBytes(std::string(KX_TEST_DATA) + "/older_attached/" + f))
                << f;
        ClearFigureActionState(h.figure);
        FreeActionLinkList();
    }
    const String keysFolder(dir.File("Hero/Action/walk.keys").c_str());
    if (!DirectoryExists(keysFolder)) {
        ASSERT_TRUE(CreateDirectoryPath(JoinPath(keysFolder, String("x"))));
    }
    HeroFigure r(dir);
    const std::vector<Segment*> hands = AttachTwoHands(r, dir, false);
    ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
    EXPECT_EQ(KeysOf(hands[0], SKEL_ROLL), first);
    EXPECT_EQ(KeysOf(hands[1], SKEL_ROLL), second);
    ClearFigureActionState(r.figure);
    FreeActionLinkList();
}

// Two copies of one figure file (Arm.fig on the hero's arm), each keyed its own way before the
// action was ever saved: each copy's keys are its own from the first, never filed among the
// action's own by the segment name the copies share. A second placement joining the action
// before the save, one joining after it (the records still loaded), and a figure reading it
// afresh each find every copy's keys its own; the holder's segments none of theirs. The copies'
// keys alone make the action a loaded one, as the holder's would.
TEST_F(ActionTest, CopiesKeyedBeforeTheFirstSaveKeepTheirOwnKeysThroughTheSaveAndARead) {
    HeroFigure h(dir);
    const std::vector<Segment*> hands = AttachTwoHands(h, dir, true);
    // Keys of its copies alone load the action: a window binding it reads what is loaded.
    EXPECT_NE(FindActionLink(h.action.path), nullptr);
    KeyWalk(h);
    const Keys first = KeysOf(hands[0], SKEL_ROLL), second = KeysOf(hands[1], SKEL_ROLL);
    ASSERT_NE(first, second);
    const Keys hip = KeysOf(h.hip, SKEL_ROLL);
    // The joining figures' hips are named as the hero's; an arm's segment named as a hand.
    const auto expectOwn = [&](HeroFigure& f, const std::vector<Segment*>& copies) {
        EXPECT_EQ(KeysOf(copies[0], SKEL_ROLL), first);
        EXPECT_EQ(KeysOf(copies[1], SKEL_ROLL), second);
        EXPECT_EQ(KeysOf(f.hip, SKEL_ROLL), hip);
        EXPECT_NE(copies[0]->skeletalSlot, copies[1]->skeletalSlot);
    };
    {
        SCOPED_TRACE("joined before the save");
        HeroFigure joining(dir);
        const std::vector<Segment*> joined = AttachTwoHands(joining, dir, false);
        ASSERT_TRUE(LoadActionsForFigures(joining.figure, &joining.action));
        expectOwn(joining, joined);
        // One copy shared by both placements: keyed in one, it moves in the other.
        EXPECT_EQ(joined[1]->skeletalSlot, hands[1]->skeletalSlot);
        ClearFigureActionState(joining.figure);
    }
    h.action.flags |= ACTION_CHANGED;
    ASSERT_EQ(SaveActionIfChanged(h.figure, &h.action), 1);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    for (int copy = 0; copy < 2; ++copy) {
        const std::string text = ReadFileBytes(dir.File("Hero/Action/walk.keys/" + std::to_string(copy + 1) + ".act"));
        EXPECT_NE(text.find(copy == 0 ? "\n24 40\n" : "\n29 70\n"), std::string::npos) << text;
    }
    EXPECT_EQ(ReadFileBytes(dir.File("Hero/Action/walk.act")).find("hand.seg"), std::string::npos);
    {
        SCOPED_TRACE("joined after the save");
        HeroFigure joining(dir);
        const std::vector<Segment*> joined = AttachTwoHands(joining, dir, false);
        ASSERT_TRUE(LoadActionsForFigures(joining.figure, &joining.action));
        expectOwn(joining, joined);
        ClearFigureActionState(joining.figure);
    }
    ClearFigureActionState(h.figure);
    FreeActionLinkList();
    SCOPED_TRACE("read afresh");
    HeroFigure r(dir);
    const std::vector<Segment*> read = AttachTwoHands(r, dir, false);
    ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
    expectOwn(r, read);
    ClearFigureActionState(r.figure);
}

// An action the version before the keys folder's index wrote (tests/data/keys_by_walk, by
// hand): its file says its copies' keys are in its keys folder (ACTI 3 0 1 0 1 0), where it
// numbered each copy's file by the copy's place in the walk of attached figures (each figure, its
// own attached figures, then the next), and wrote no index. Two copies of Arm.fig; and three, a
// Sword hanging from the first Arm (the walk's second) before the second Arm (its third). Each
// copy reads the keys of the file at its walk place. A figure is then attached on the thigh, a
// segment before the arm (its walk place is the first now), and each copy keyed once more: the
// save writes the index naming those files for those copies, no file renamed or taken away and
// the new copy's under a name none had, and read again, each copy has its own keys. Western
// and Japanese names.
TEST_F(ActionTest, AnActionOfTheVersionBeforeTheKeysIndexReadsEachCopyByItsWalkPlaceWesternAndJapanese) {
    Japanese932Scope japanese;
    const std::string arm = japanese.Active() ? "Arm" KX_SO : "Arm";
    const std::string sword = japanese.Active() ? "Sword" KX_UDE : "Sword";
    const Keys walkKeys[] = {{{1, 0}, {20, 45}}, {{1, 0}, {30, -75}}, {{1, 0}, {40, 15}}};
    const struct {
        const char* what;
        std::vector<std::string> figures;  // as AttachHands takes them
    } cases[] = {
        {"two copies", {arm + "/" + arm + ".fig", arm + "/" + arm + ".fig"}},
        {"three, one under another", {arm + "/" + arm + ".fig", ">" + sword + "/" + sword + ".fig", arm + "/" + arm + ".fig"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir place;
        std::vector<std::string> put = {"Hero/Action/walk.act"};
        for (std::size_t i = 1; i <= c.figures.size(); ++i) put.push_back("Hero/Action/walk.keys/" + std::to_string(i) + ".act");
        for (const std::string& f : put) {
            ASSERT_TRUE(CreateDirectoryPath(String(place.File(f).c_str())));
            ASSERT_TRUE(WriteFileBytes(place.File(f), ReadFileBytes(std::string(KX_TEST_DATA) + "/keys_by_walk/" + f))) << f;
        }
        const String keysFolder(place.File("Hero/Action/walk.keys").c_str());
        std::vector<Keys> keys;
        Keys shield;
        {
            HeroFigure r(place);
            const std::vector<Segment*> hands = AttachHands(r, place, c.figures, false);
            ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
            EXPECT_EQ(KeysOf(r.hip, SKEL_ROLL), (Keys{{1, 0}, {5, 30}}));
            for (std::size_t i = 0; i < hands.size(); ++i) {
                EXPECT_EQ(KeysOf(hands[i], SKEL_ROLL), walkKeys[i]) << "copy " << i + 1;
                ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, hands[i], 50 + float(i), 5 + float(i), 0, &r.action), 1);
                keys.push_back(KeysOf(hands[i], SKEL_ROLL));
            }
            // Attached since the read, before them all in the walk.
            Segment* plate = MakeBone(place.File("Shield/plate.seg"), Vec3(), 5);
            auto* held = new Figure(plate, String(place.File("Shield/Shield.fig").c_str()));
            plate->owner = held;
            ASSERT_TRUE(HangCopy(r.figure, r.thigh, held));
            ASSERT_EQ(r.figure->firstAttached, held);
            ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, plate, 12, -8, 0, &r.action), 1);
            shield = KeysOf(plate, SKEL_ROLL);
            SaveAndLetGo(r.figure, &r.action, seam);
        }
        EXPECT_EQ(ReadFileBytes(place.File("Hero/Action/walk.act")).rfind("ACTI 3 0 1 0 1 0\n", 0), 0u);
        KeysIndex index;
        ASSERT_EQ(ReadKeysIndex(JoinPath(keysFolder, String("copies.idx")), &index), KeysIndexRead::kRead);
        std::vector<std::string> names;
        for (const KeysIndexEntry& e : index.entries) names.push_back(e.name);
        std::sort(names.begin(), names.end());
        std::vector<std::string> wanted;
        for (std::size_t i = 1; i <= c.figures.size() + 1; ++i) wanted.push_back(std::to_string(i));
        EXPECT_EQ(names, wanted);
        // Each file at its walk place holds its copy's keys as keyed since, the shield's one of its own.
        for (std::size_t i = 0; i < c.figures.size(); ++i) {
            const std::string text = ReadFileBytes(place.File("Hero/Action/walk.keys/" + std::to_string(i + 1) + ".act"));
            EXPECT_NE(text.find("\n" + std::to_string(49 + i) + " " + std::to_string(5 + i) + "\n"), std::string::npos)
                << i + 1 << ":\n" << text;
        }
        EXPECT_NE(ReadFileBytes(place.File("Hero/Action/walk.keys/" + wanted.back() + ".act")).find("plate.seg"),
                  std::string::npos);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round ? "saved again and read" : "read");
            HeroFigure again(place);
            Segment* plate = MakeBone(place.File("Shield/plate.seg"), Vec3(), 5);
            auto* held = new Figure(plate, String(place.File("Shield/Shield.fig").c_str()));
            plate->owner = held;
            ASSERT_TRUE(HangCopy(again.figure, again.thigh, held));
            const std::vector<Segment*> hands = AttachHands(again, place, c.figures, false);
            // As the hero's file read again gives them: the shield was attached after the others.
            std::uint64_t identity = 0;
            for (std::size_t i = 0; i < hands.size(); ++i) {
                if (c.figures[i][0] != '>') {
                    ASSERT_NO_FATAL_FAILURE(AsAttachedFirst(again.figure, hands[i], ++identity));
                }
            }
            ASSERT_NO_FATAL_FAILURE(AsAttachedFirst(again.figure, plate, ++identity));
            ASSERT_TRUE(LoadActionsForFigures(again.figure, &again.action));
            for (std::size_t i = 0; i < hands.size(); ++i) EXPECT_EQ(KeysOf(hands[i], SKEL_ROLL), keys[i]) << "copy " << i + 1;
            EXPECT_EQ(KeysOf(plate, SKEL_ROLL), shield);
            SaveAndLetGo(again.figure, &again.action, seam);
        }
        EXPECT_EQ(FilesBelow(place.Path() + "Hero/Action/walk.keys").size(), c.figures.size() + 2) << "no file left over";
    }
}

// The action of the version before the index (tests/data/keys_by_walk), read while the hero's
// arm holds two copies of Arm.fig; the arm, with them, is then cut (the figure attaches nothing
// in its tree) and the action saved: its file goes on saying its copies' keys are in its keys
// folder, its copies' files are left as they are, and the index names them for those copies. The arm pasted back, the action
// read afresh: each copy has the keys of its walk place's file again.
TEST_F(ActionTest, AnActionOfTheVersionBeforeTheIndexSavedWithItsCopiesCutKeepsTheirFilesTheirs) {
    const std::vector<std::string> figures = {"Arm/Arm.fig", "Arm/Arm.fig"};
    std::vector<std::string> put = {"Hero/Action/walk.act", "Hero/Action/walk.keys/1.act", "Hero/Action/walk.keys/2.act"};
    for (const std::string& f : put) {
        ASSERT_TRUE(CreateDirectoryPath(String(dir.File(f).c_str())));
        ASSERT_TRUE(WriteFileBytes(dir.File(f), ReadFileBytes(std::string(KX_TEST_DATA) + "/keys_by_walk/" + f)));
    }
    const Keys walkKeys[] = {{{1, 0}, {20, 45}}, {{1, 0}, {30, -75}}};
    {
        HeroFigure h(dir);
        const std::vector<Segment*> hands = AttachHands(h, dir, figures, false);
        ASSERT_TRUE(LoadActionsForFigures(h.figure, &h.action));
        for (std::size_t i = 0; i < hands.size(); ++i) EXPECT_EQ(KeysOf(hands[i], SKEL_ROLL), walkKeys[i]) << i;
        ASSERT_EQ(CutSegment(h.figure, h.arm), 1);
        SaveAndLetGo(h.figure, &h.action, seam);
        EXPECT_EQ(ReadFileBytes(dir.File("Hero/Action/walk.act")).rfind("ACTI 3 0 1 0 1 0\n", 0), 0u);
        for (const std::string& f : put) {
            if (f == put[0]) continue;
            EXPECT_EQ(ReadFileBytes(dir.File(f)), ReadFileBytes(std::string(KX_TEST_DATA) + "/keys_by_walk/" + f)) << f;
        }
        KeysIndex index;
        ASSERT_EQ(ReadKeysIndex(String(dir.File("Hero/Action/walk.keys/copies.idx").c_str()), &index), KeysIndexRead::kRead);
        EXPECT_EQ(index.entries.size(), 2u);
        EXPECT_NE(PlacePastedSegment(h.figure, h.hip), nullptr);
        ClearFigureActionState(h.figure);
    }
    HeroFigure r(dir);
    const std::vector<Segment*> read = AttachHands(r, dir, figures, false);
    ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
    for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(KeysOf(read[i], SKEL_ROLL), walkKeys[i]) << i;
    ClearFigureActionState(r.figure);
}

// The action of the version before the index (tests/data/keys_by_walk: two copies, a Sword
// under an Arm), and the same with the index this version writes beside its files, read,
// and then keyed and saved, each pool request of the read or of the save (the index's read,
// naming and write among them) refused in turn, quietly and with a recovery point armed. The
// read either has each copy's keys from its file, or fails leaving nothing attached and no
// record; the save either writes the index naming those files for those copies (read back, each
// copy's keys), or fails with every file as it was, and a save after it, memory had, writes
// them whole.
TEST_F(ActionTest, AnActionOfTheVersionBeforeTheIndexReadOrSavedWhileMemoryIsRefusedIsWholeOrAsItWas) {
    const std::vector<std::string> figures = {"Arm/Arm.fig", ">Sword/Sword.fig"};
    const Keys walkKeys[] = {{{1, 0}, {20, 45}}, {{1, 0}, {30, -75}}};
    std::string indexBytes;  // laid beside the files when not empty
    const auto lay = [&](const TempDir& place) {
        for (const std::string f : {"Hero/Action/walk.act", "Hero/Action/walk.keys/1.act", "Hero/Action/walk.keys/2.act"}) {
            ASSERT_TRUE(CreateDirectoryPath(String(place.File(f).c_str())));
            ASSERT_TRUE(WriteFileBytes(place.File(f), ReadFileBytes(std::string(KX_TEST_DATA) + "/keys_by_walk/" + f)));
        }
        if (!indexBytes.empty()) {
            ASSERT_TRUE(WriteFileBytes(place.File("Hero/Action/walk.keys/copies.idx"), indexBytes));
        }
    };
    // Reads (the save's round: keys and saves too) under the faults; whether it was done.
    const auto run = [&](const TempDir& place, bool saving, bool armed, PoolFaultMode mode, long long n,
                         long long* counted) {
        HeroFigure h(place);
        const std::vector<Segment*> hands = AttachHands(h, place, figures, false);
        const auto work = [&] {
            if (saving) {
                EXPECT_TRUE(LoadActionsForFigures(h.figure, &h.action));
                for (std::size_t i = 0; i < hands.size(); ++i)
                    EXPECT_EQ(SetSkeletalChannelKey(SKEL_ROLL, hands[i], 50, 5 + float(i), 0, &h.action), 1);
                h.action.flags |= ACTION_CHANGED;
                seam.boxes.clear();
            }
            SetPoolFaults(mode, n);
            const bool done = saving ? SaveActionIfChanged(h.figure, &h.action) == 1 : LoadActionsForFigures(h.figure, &h.action);
            if (counted) *counted = CountedPoolRequests();
            SetPoolFaults(PoolFaultMode::kOff);
            return done;
        };
        bool done = false;
        if (armed) {
            if (!RunWithMemoryRecovery([&] { done = work(); })) SetPoolFaults(PoolFaultMode::kOff);
        } else {
            done = work();
        }
        if (!saving) {
            for (std::size_t i = 0; i < hands.size(); ++i) {
                if (done) {
                    EXPECT_EQ(KeysOf(hands[i], SKEL_ROLL), walkKeys[i]) << i;
                } else {
                    EXPECT_EQ(hands[i]->skeletalSlot, nullptr) << i;
                }
            }
            if (!done) {
                EXPECT_EQ(GetActionLinkList(), nullptr);
            }
        }
        ClearFigureActionState(h.figure);
        FreeActionLinkList();
        return done;
    };
    for (const bool indexed : {false, true})
    for (const bool saving : {false, true})
        for (const bool armed : {false, true}) {
            SCOPED_TRACE(std::string(indexed ? "its index beside it, " : "") + (saving ? "saved" : "read") +
                         (armed ? ", a recovery point armed" : ", quietly"));
            // (A save refused quietly beside its index: AnActionSaveQuietlyRefusedMemoryFailsWithEveryFileAsItWas.)
            if (indexed && saving && !armed) continue;
            if (indexed && indexBytes.empty()) {
                TempDir written;
                ASSERT_NO_FATAL_FAILURE(lay(written));
                ASSERT_TRUE(run(written, true, false, PoolFaultMode::kOff, 0, nullptr));
                indexBytes = ReadFileBytes(written.File("Hero/Action/walk.keys/copies.idx"));
                ASSERT_FALSE(indexBytes.empty());
            }
            long long counted = 0;
            {
                TempDir place;
                ASSERT_NO_FATAL_FAILURE(lay(place));
                ASSERT_TRUE(run(place, saving, armed, PoolFaultMode::kCount, 0, &counted));
            }
            ASSERT_GT(counted, 0);
            int failed = 0;
            // A read changes no file: one place for all of them; a save's place is laid again
            // once it wrote.
            TempDir place;
            ASSERT_NO_FATAL_FAILURE(lay(place));
            const auto laid = FilesWithBytes(place);
            for (long long n = 1; n <= counted; ++n) {
                SCOPED_TRACE("pool request " + std::to_string(n) + " of " + std::to_string(counted) + " refused");
                const bool done = run(place, saving, armed, PoolFaultMode::kNth, n, nullptr);
                if (!saving) {
                    failed += done ? 0 : 1;
                    continue;
                }
                if (!done) {
                    ++failed;
                    EXPECT_TRUE(FilesWithBytes(place) == laid);
                    // Saved again with memory had: whole (now and then: each save waits on the disk).
                    if (n % 40 != 1) continue;
                    ASSERT_TRUE(run(place, true, false, PoolFaultMode::kOff, 0, nullptr));
                }
                KeysIndex index;
                ASSERT_EQ(ReadKeysIndex(String(place.File("Hero/Action/walk.keys/copies.idx").c_str()), &index),
                          KeysIndexRead::kRead);
                EXPECT_EQ(index.entries.size(), 2u);
                HeroFigure r(place);
                const std::vector<Segment*> read = AttachHands(r, place, figures, false);
                ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
                for (std::size_t i = 0; i < read.size(); ++i) {
                    Keys keyed = walkKeys[i];
                    keyed.emplace_back(50, 5 + float(i));
                    EXPECT_EQ(KeysOf(read[i], SKEL_ROLL), keyed) << i;
                }
                EXPECT_EQ(FilesBelow(place.Path() + "Hero/Action/walk.keys").size(), 3u);
                ClearFigureActionState(r.figure);
                FreeActionLinkList();
                if (HasFailure()) break;
                if (indexBytes.empty()) {
                    ASSERT_TRUE(FileDelete(String(place.File("Hero/Action/walk.keys/copies.idx").c_str())));
                }
                ASSERT_NO_FATAL_FAILURE(lay(place));
                ASSERT_TRUE(FilesWithBytes(place) == laid);
            }
            EXPECT_GT(failed, 0);
        }
}

// A copy's keys file whose path the system would not take whole (past its limit, where the
// action's own file still fits): the save is refused with the message naming it before any
// file is written.
TEST_F(ActionTest, ACopysKeysFilePastThePathLimitIsRefusedBeforeAnythingIsWritten) {
    // A folder deep enough that <folder>/Hero/Action/walk.act fits and
    // <folder>/Hero/Action/walk.keys/1.act does not.
    const std::size_t keysTail = std::string("/Hero/Action/walk.keys/1.act").size();
    std::string folder = dir.Path() + "deep";
    const std::size_t wanted = kLongestPath + 2 - keysTail;
    while (PathLength(folder.c_str()) < wanted) {
        const std::size_t room = wanted - PathLength(folder.c_str());
        folder += "/" + std::string(std::min<std::size_t>(room > 1 ? room - 1 : 1, 200), 'd');
    }
    ASSERT_TRUE(CreateDirectoryPath(String((folder + "/Hero/x").c_str())));
    HeroFigure h(dir);
    for (Segment* s : {h.hip, h.thigh, h.shin, h.arm})
        s->name = folder + "/Hero/" + String(s->name.c_str()).FileName().Text();
    h.figure->path = (folder + "/Hero/Hero.fig").c_str();
    h.action.path = (folder + "/Hero/Action/walk.act").c_str();
    ASSERT_LE(PathLength(h.action.path.Text()), kLongestPath);
    KeyWalk(h);
    AttachHand(h, dir);
    h.action.flags |= ACTION_CHANGED;
    EXPECT_EQ(SaveActionIfChanged(h.figure, &h.action), 0);
    ASSERT_FALSE(seam.boxes.empty());
    EXPECT_NE(seam.boxes[0].text.find("walk.keys"), std::string::npos) << seam.boxes[0].text;
    EXPECT_EQ(FilesBelow(folder + "/Hero"), std::vector<std::string>());
    EXPECT_TRUE(ActionIsUnsaved(h.figure, &h.action));
    ClearFigureActionState(h.figure);
}

// A prop attached to the hero: the figure file <folder>/<name>.fig whose one segment is
// <folder>/<segment>, hung from `parent` as the Character window attaches a figure file.
Segment* AttachProp(HeroFigure& h, Segment* parent, const TempDir& dir, const std::string& folder,
                    const std::string& name, const std::string& segment) {
    Segment* root = MakeBone(dir.File(folder + "/" + segment), Vec3(), 5);
    Figure* prop = new Figure(root, String(dir.File(folder + "/" + name + ".fig").c_str()));
    root->owner = prop;
    EXPECT_TRUE(HangCopy(h.figure, parent, prop));
    return root;
}

// The order of the hero's attached figures: the file name of each.
std::string AttachedOrder(const Figure* figure) {
    std::string order;
    for (const Figure* a = figure->firstAttached; a; a = a->nextAttached)
        order += std::string(a->path.FileName().Text()) + " ";
    return order;
}

// The hero holds Sword.fig on its arm; its run is keyed and saved. Then a second figure is
// attached while the hero is open, on the thigh, a segment before the arm in the tree: Shield.fig,
// or a second copy of Sword.fig. Both are keyed in the walk and it is saved. The attach lists the
// new figure before the sword, as the hero's file read again lists it; the copies' keys files
// were named by their places in that list, so the reopened hero's sword and shield read each
// other's: two different figures read none, two swords each the other's, with no word, and the
// next save wrote the loss over both files. Now each copy is found by what it is (where it hangs,
// its file, its rank): read, saved and read again, each has its own keys, and the run, saved
// before the attach, reads as it was saved (the new copy has none of it). Western and Japanese
// names (a prop folder whose name ends in a character whose second byte is "\").
TEST_F(ActionTest, AFigureAttachedOnAnEarlierSegmentKeepsEachCopysKeysWesternAndJapanese) {
    Japanese932Scope japanese;
    for (const bool inJapanese : {false, true}) {
        if (inJapanese && !japanese.Active()) continue;
        const std::string lib = inJapanese ? "lib" KX_SO : "lib";
        const std::string sword = inJapanese ? "Sword" KX_SO : "Sword";
        const struct {
            const char* what;
            std::string folder, name, segment;
        } cases[] = {
            {"another figure", lib + "/Shield", "Shield", "boss.seg"},
            {"a second copy of the sword", lib + "/" + sword, sword, "blade.seg"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (inJapanese ? ", Japanese" : ""));
            TempDir place;
            seam.boxes.clear();
            Action run;
            run.path = place.File("Hero/Action/run.act").c_str();
            Keys swordRun, swordWalk, shieldWalk;
            {
                HeroFigure h(place);
                Segment* blade = AttachProp(h, h.arm, place, lib + "/" + sword, sword, "blade.seg");
                ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, blade, 12, -30, 0, &run), 1);
                swordRun = KeysOf(blade, SKEL_ROLL);
                SaveAndLetGo(h.figure, &run, seam);
                EXPECT_EQ(ReadFileBytes(place.File("Hero/Action/run.act")).rfind("ACTI 3 0 1 0 1 0\n", 0), 0u);

                // Attached while the hero is open, on a segment before the arm.
                Segment* shield = AttachProp(h, h.thigh, place, c.folder, c.name, c.segment);
                EXPECT_EQ(AttachedOrder(h.figure), c.name + ".fig " + sword + ".fig ");
                KeyWalk(h);
                ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, blade, 25, 40, 0, &h.action), 1);
                ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, shield, 18, 70, 0, &h.action), 1);
                swordWalk = KeysOf(blade, SKEL_ROLL);
                shieldWalk = KeysOf(shield, SKEL_ROLL);
                ASSERT_NE(swordWalk, shieldWalk);
                SaveAndLetGo(h.figure, &h.action, seam);
            }
            // The hero reopened: its file lists the shield (on the thigh) before the sword.
            for (const char* round : {"read", "saved and read again"}) {
                SCOPED_TRACE(round);
                HeroFigure r(place);
                Segment* shield = AttachProp(r, r.thigh, place, c.folder, c.name, c.segment);
                Segment* blade = AttachProp(r, r.arm, place, lib + "/" + sword, sword, "blade.seg");
                ASSERT_NO_FATAL_FAILURE(AsAttachedFirst(r.figure, blade, 1));
                ASSERT_NO_FATAL_FAILURE(AsAttachedFirst(r.figure, shield, 2));
                ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
                EXPECT_EQ(KeysOf(blade, SKEL_ROLL), swordWalk);
                EXPECT_EQ(KeysOf(shield, SKEL_ROLL), shieldWalk);
                EXPECT_EQ(KeysOf(r.hip, SKEL_ROLL), (Keys{{1, 0}, {5, 30}}));
                SaveAndLetGo(r.figure, &r.action, seam);
            }
            // The run, saved before the shield was attached, as it was saved.
            HeroFigure r(place);
            Segment* shield = AttachProp(r, r.thigh, place, c.folder, c.name, c.segment);
            Segment* blade = AttachProp(r, r.arm, place, lib + "/" + sword, sword, "blade.seg");
            ASSERT_NO_FATAL_FAILURE(AsAttachedFirst(r.figure, blade, 1));
            ASSERT_NO_FATAL_FAILURE(AsAttachedFirst(r.figure, shield, 2));
            ASSERT_TRUE(LoadActionsForFigures(r.figure, &run));
            EXPECT_EQ(KeysOf(blade, SKEL_ROLL), swordRun);
            EXPECT_EQ(KeysOf(shield, SKEL_ROLL), Keys());
            ClearFigureActionState(r.figure);
            FreeActionLinkList();
            EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        }
    }
}

// The segment holding the shield (the thigh, before the arm that holds the sword) cut from the
// hero and the action read: the sword reads its own keys, and the shield, out of the hero's tree,
// none. Saved so, the shield's keys file and its entry in the index stay as they were. Pasted
// under the arm, the shield still hangs from the thigh: each reads its own. Pasted back where it
// was, the same; and a figure attached since takes a keys file of its own, never the name of one
// the index lists.
TEST_F(ActionTest, ACutOrMovedSegmentLeavesEveryOtherCopysKeysWhereTheyBelong) {
    Keys swordWalk, shieldWalk;
    {
        HeroFigure h(dir);
        Segment* blade = AttachProp(h, h.arm, dir, "lib/Sword", "Sword", "blade.seg");
        Segment* shield = AttachProp(h, h.thigh, dir, "lib/Shield", "Shield", "boss.seg");
        ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, blade, 25, 40, 0, &h.action), 1);
        ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, shield, 18, 70, 0, &h.action), 1);
        swordWalk = KeysOf(blade, SKEL_ROLL);
        shieldWalk = KeysOf(shield, SKEL_ROLL);
        SaveAndLetGo(h.figure, &h.action, seam);
    }
    const std::string shieldFile = ReadFileBytes(dir.File("Hero/Action/walk.keys/1.act"));
    ASSERT_NE(shieldFile.find("boss.seg"), std::string::npos);
    const struct {
        const char* what;
        const char* pasteUnder;  // "": left cut; "arm"; "hip": back where it was
        bool shieldReads;
    } steps[] = {{"cut", "", false}, {"pasted under the arm", "arm", true}, {"pasted back", "hip", true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        HeroFigure r(dir);
        Segment* shield = AttachProp(r, r.thigh, dir, "lib/Shield", "Shield", "boss.seg");
        Segment* blade = AttachProp(r, r.arm, dir, "lib/Sword", "Sword", "blade.seg");
        ASSERT_NO_FATAL_FAILURE(AsAttachedFirst(r.figure, blade, 1));
        ASSERT_NO_FATAL_FAILURE(AsAttachedFirst(r.figure, shield, 2));
        ASSERT_EQ(CutSegment(r.figure, r.thigh), 1);
        // The shield went with the thigh: the paste buffer holds it.
        EXPECT_EQ(AttachedOrder(r.figure), "Sword.fig ");
        ASSERT_NE(PasteBufferFigures(), nullptr);
        EXPECT_EQ(PasteBufferFigures()->rootSegment, shield);
        if (*step.pasteUnder) {
            ASSERT_EQ(PlacePastedSegment(r.figure, std::string(step.pasteUnder) == "arm" ? r.arm : r.hip), r.thigh);
            // The thigh under the arm comes after the sword's placeholder; back under the hip,
            // after the arm (the last child).
            EXPECT_EQ(AttachedOrder(r.figure), "Sword.fig Shield.fig ");
        }
        ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
        EXPECT_EQ(KeysOf(blade, SKEL_ROLL), swordWalk);
        EXPECT_EQ(KeysOf(shield, SKEL_ROLL), step.shieldReads ? shieldWalk : Keys());
        SaveAndLetGo(r.figure, &r.action, seam);
        EXPECT_EQ(ReadFileBytes(dir.File("Hero/Action/walk.keys/1.act")), shieldFile);
        if (!*step.pasteUnder) FreePasteBuffer();
    }
    // A figure attached since (a second sword on the shin) takes a name the index lists for no copy.
    HeroFigure r(dir);
    Segment* shield = AttachProp(r, r.thigh, dir, "lib/Shield", "Shield", "boss.seg");
    Segment* blade = AttachProp(r, r.arm, dir, "lib/Sword", "Sword", "blade.seg");
    ASSERT_NO_FATAL_FAILURE(AsAttachedFirst(r.figure, blade, 1));
    ASSERT_NO_FATAL_FAILURE(AsAttachedFirst(r.figure, shield, 2));
    Segment* second = AttachProp(r, r.shin, dir, "lib/Sword", "Sword", "blade.seg");
    ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
    EXPECT_EQ(KeysOf(second, SKEL_ROLL), Keys());
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, second, 9, -15, 0, &r.action), 1);
    SaveAndLetGo(r.figure, &r.action, seam);
    EXPECT_EQ(ReadFileBytes(dir.File("Hero/Action/walk.keys/1.act")), shieldFile);
    EXPECT_NE(ReadFileBytes(dir.File("Hero/Action/walk.keys/3.act")).find("blade.seg\n2\n"), std::string::npos);
    const std::string index = ReadFileBytes(dir.File("Hero/Action/walk.keys/copies.idx"));
    EXPECT_EQ(index.rfind("KEYX 3 0 1 0 0 0\n3\n", 0), 0u) << index;
}

// The keys folder's index damaged (not an index, a count past its entries, a name that is no
// keys file's, a line longer than any path, a newer version): the action is refused
// with a message naming the index, the figure holds none of its keys, and a save writes nothing
// over it, saying why.
TEST_F(ActionTest, ADamagedKeysIndexRefusesTheActionNamingIt) {
    {
        HeroFigure h(dir);
        KeyWalk(h);
        Segment* blade = AttachProp(h, h.arm, dir, "lib/Sword", "Sword", "blade.seg");
        ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, blade, 25, 40, 0, &h.action), 1);
        SaveAndLetGo(h.figure, &h.action, seam);
    }
    const std::string indexFile = dir.File("Hero/Action/walk.keys/copies.idx");
    const std::string good = ReadFileBytes(indexFile);
    // The sword's entry: its name, rank, depth and identity (16 hexadecimal digits).
    const std::string id = IdentityText(FileIdentity(1));
    const std::string entry = "\n1\n1 1 " + id + "\n";
    ASSERT_EQ(good.rfind("KEYX 3 0 1 0 0 0\n1" + entry, 0), 0u) << good;
    const struct {
        const char* what;
        std::string text;
        const char* says;  // in the message
    } cases[] = {
        {"not an index", "KEYS 1 0 1 0 0 0\n0\n", "is damaged: it does not say"},
        {"a count past its entries", Replaced(good, "\n1" + entry, "\n2" + entry), "is damaged: it does not say"},
        {"entries past its count", Replaced(good, "END\n", good.substr(good.find(entry) + 1)),
         "is damaged: it does not say"},
        {"a name no keys file has", Replaced(good, entry, "\n../1\n1 1 " + id + "\n"), "is damaged: it does not say"},
        {"a rank of 0", Replaced(good, entry, "\n1\n0 1 " + id + "\n"), "is damaged: it does not say"},
        {"a count with more on its line", Replaced(good, "KEYX 3 0 1 0 0 0\n1\n", "KEYX 3 0 1 0 0 0\n1x\n"),
         "is damaged: it does not say"},
        {"a rank, depth and identities with more on their line", Replaced(good, entry, "\n1\n1 1 " + id + " 1\n"),
         "is damaged: it does not say"},
        {"a depth past any nesting", Replaced(good, entry, "\n1\n1 99 " + id + "\n"), "is damaged: it does not say"},
        {"half an identity", Replaced(good, entry, "\n1\n1 1 x\n"), "is damaged: it does not say"},
        {"an identity past 16 digits", Replaced(good, entry, "\n1\n1 1 0" + id + "\n"), "is damaged: it does not say"},
        {"an identity not in hexadecimal", Replaced(good, entry, "\n1\n1 1 " + id.substr(0, 15) + "g\n"),
         "is damaged: it does not say"},
        {"no END", Replaced(good, "END\n", ""), "is damaged: it does not say"},
        {"a line longer than any path", Replaced(good, "Sword.fig", std::string(5000, 'S') + ".fig"),
         "one of its lines is longer than"},
        {"a newer version", Replaced(good, "KEYX 3", "KEYX 4"), "Requires Newer Software"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFileBytes(indexFile, c.text));
        seam.boxes.clear();
        HeroFigure r(dir);
        Segment* blade = AttachProp(r, r.arm, dir, "lib/Sword", "Sword", "blade.seg");
        EXPECT_FALSE(LoadActionsForFigures(r.figure, &r.action));
        EXPECT_EQ(r.hip->skeletalSlot, nullptr);
        EXPECT_EQ(blade->skeletalSlot, nullptr);
        ASSERT_FALSE(seam.boxes.empty());
        EXPECT_NE(seam.boxes[0].text.find(c.says), std::string::npos) << seam.boxes[0].text;
        EXPECT_EQ(GetActionLinkList(), nullptr);
        // Keyed anew and saved: refused, the index left as it is.
        seam.boxes.clear();
        ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, blade, 30, 10, 0, &r.action), 1);
        r.action.flags |= ACTION_CHANGED;
        EXPECT_EQ(SaveActionIfChanged(r.figure, &r.action), 0);
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_NE(seam.boxes[0].text.find("The action was not saved as"), std::string::npos) << seam.boxes[0].text;
        EXPECT_NE(seam.boxes[0].text.find(c.says), std::string::npos) << seam.boxes[0].text;
        EXPECT_EQ(ReadFileBytes(indexFile), c.text);
        ClearFigureActionState(r.figure);
        FreeActionLinkList();
    }
}

// A figure's Save As moves its attached figures into its own folder and gives a second copy of
// one figure file a numbered folder and file (<name>1\<name>1.fig). An action saved before that
// Save As, and not changed since, is then read for the saved figure. Each copy keeps its
// identity: the copy whose file kept its name and the one renamed each read their own keys
// (before, the renamed one was another figure file to the action's keys folder, and read none),
// never another copy's. Copies of names that differ only in the case of a letter past A-Z (É and
// é in code page 1252, one name on Windows, two natively) each read their own. Western and
// Japanese names.
TEST_F(ActionTest, CopiesAfterTheFiguresSaveAsRenamedTheirFilesReadOnlyTheirOwnKeysWesternAndJapanese) {
    Japanese932Scope japanese;
    const std::string prop = japanese.Active() ? "Arm" KX_SO : "Arm";
    const struct {
        const char* what;
        std::vector<std::string> saved, read;
        std::vector<int> reads;  // the saved copy whose keys each read copy has; -1: none
    } cases[] = {
        // Two copies: the Save As numbers the second.
        {"two copies",
         {"A/" + prop + ".fig", "B/" + prop + ".fig"},
         {"New/" + prop + "/" + prop + ".fig", "New/" + prop + "1/" + prop + "1.fig"},
         {0, 1}},
        // One copy whose place in the new folder was taken (a file stood at New/Arm/Arm.fig).
        {"one copy, its place taken", {"A/" + prop + ".fig"}, {"New/" + prop + "1/" + prop + "1.fig"}, {0}},
        {"names folded past A-Z", {"A/\xC9mile.fig", "B/\xE9mile.fig"}, {"A/\xC9mile.fig", "B/\xE9mile.fig"}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir place;
        std::vector<Keys> keys;
        {
            HeroFigure h(place);
            KeyWalk(h);
            for (Segment* hand : AttachHands(h, place, c.saved, true)) keys.push_back(KeysOf(hand, SKEL_ROLL));
            SaveAndLetGo(h.figure, &h.action, seam);
        }
        // The copies where the figure's Save As put them.
        HeroFigure r(place);
        const std::vector<Segment*> read = AttachHands(r, place, c.read, false);
        ASSERT_TRUE(LoadActionsForFigures(r.figure, &r.action));
        for (std::size_t i = 0; i < read.size(); ++i)
            EXPECT_EQ(KeysOf(read[i], SKEL_ROLL), c.reads[i] < 0 ? Keys() : keys[c.reads[i]]) << "copy " << i + 1;
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        ClearFigureActionState(r.figure);
        FreeActionLinkList();
    }
}

}  // namespace

#ifndef _WIN32
#include <new>

#include "testing/refused_sizes.h"

namespace {

// An action file refused as damaged after its first blocks were attached, whose refusal the
// system refuses memory (its message, the note that the file was not read), or whose reading
// the system refuses memory anywhere: the read fails whole as memory running out (the refusal
// goes no further), leaving nothing of it attached and no record of the file, as a refusal of
// the pools does; the next read would otherwise find the record and take the half for the
// whole, and the next Save would write the file without the rest. A sound file refused
// nothing reads.
TEST_F(ActionTest, AnActionReadThatTheSystemRefusesMemoryLeavesNothingAttached) {
    std::string walk;
    {
        HeroFigure h(dir);
        h.action.path = ActPath(dir, "walk.act").c_str();
        KeyWalk(h);
        ASSERT_EQ(WriteActionFile(String(ActPath(dir, "walk").c_str()), h.figure->rootSegment, &h.action), 1);
        ClearFigureActionState(h.figure);
        FreeActionLinkList();
        walk = ReadFileBytes(ActPath(dir, "walk.act"));
    }
    const std::string file = ActPath(dir, "walk.act");
    const struct Case {
        const char* what;
        std::string text;
        bool read;  // refused nothing
    } cases[] = {
        {"a line too long", walk + std::string(5000, 's') + "\nnoskeletal\nnomuscle\nnospine\n", false},
        {"sound", walk, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFileBytes(file, c.text));
        int refusals = 0, escaped = 0, leftAttached = 0;
        long n = 1;
        for (; n < 5000; ++n) {
            HeroFigure r(dir);
            r.action.path = file.c_str();
            bool thrown = false, read = false;
            long requests = 0;
            try {
                RefuseRequests refuse(n, false);
                read = LoadActionsForFigures(r.figure, &r.action);
                requests = refuse.Requests();
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
            const bool refused = thrown || requests >= n;
            bool attached = GetActionLinkList() != nullptr;
            for (Segment* s : {r.hip, r.thigh, r.shin, r.arm}) attached = attached || SkeletalChannelsOf(s);
            ClearFigureActionState(r.figure);
            FreeActionLinkList();
            if (!refused) {
                EXPECT_EQ(read, c.read);
                EXPECT_EQ(attached, c.read);
                break;
            }
            ++refusals;
            if (thrown) ++escaped;
            if (read || attached) {
                if (leftAttached == 0) std::printf("request %ld refused: the action stays half read\n", n);
                ++leftAttached;
            }
        }
        EXPECT_LT(n, 5000);
        EXPECT_GT(refusals, 0);
        EXPECT_EQ(escaped, 0) << "of " << refusals << " refusals left the read by std::bad_alloc";
        EXPECT_EQ(leftAttached, 0) << "of " << refusals << " refusals";
    }
}

}  // namespace
#endif

#ifndef _WIN32
#include <fcntl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace {

// A terminal holding `bytes` whose other end goes away once a reader has read them and waits
// for more: the read it waits in then fails with EIO, as a drive taken away fails a read. The
// end goes only while the thread that made this is blocked in a read of the terminal (the
// system shows it: /proc/self/task/<thread>/syscall), however long a busy machine takes to get
// there: a read begun after the end went would find the end of the file instead, and an open
// made after it no terminal at all.
class TerminalWhoseEndGoes {
public:
    explicit TerminalWhoseEndGoes(const std::string& bytes) : reader_(static_cast<pid_t>(syscall(SYS_gettid))) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        name_ = ptsname(master_);
        held_ = open(name_.c_str(), O_RDWR | O_NOCTTY);
        termios raw;
        if (held_ < 0 || tcgetattr(held_, &raw) != 0) return;
        cfmakeraw(&raw);
        if (tcsetattr(held_, TCSANOW, &raw) != 0) return;
        if (!bytes.empty() && write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return;
        away_ = std::thread([this] {
            // Given up after a minute, or once the read is over (it never waited in a read).
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (!done_.load() && std::chrono::steady_clock::now() < giveUp && !ReaderWaits())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            wentAsRead_ = !done_.load() && ReaderWaits();
            close(master_);
            master_ = -1;
        });
        ready_ = true;
    }
    // Once the read is over: the end has gone.
    ~TerminalWhoseEndGoes() {
        Gone();
        if (held_ >= 0) close(held_);
        if (master_ >= 0) close(master_);
    }
    bool Ready() const { return ready_; }
    const std::string& Name() const { return name_; }
    // The read is over: the end goes now if it has not gone yet.
    void Gone() {
        done_ = true;
        if (away_.joinable()) away_.join();
    }
    // The end went while the reader waited in a read of the terminal.
    bool WentAsRead() const { return wentAsRead_; }

private:
    // The reading thread is in a read of the terminal: the system's record of its call names
    // the read and a handle on the terminal.
    bool ReaderWaits() const {
        std::ifstream call("/proc/self/task/" + std::to_string(reader_) + "/syscall");
        long number = -1;
        unsigned long handle = 0;
        if (!(call >> number >> std::hex >> handle) || number != SYS_read) return false;
        char target[256] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(handle);
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        return n > 0 && name_ == std::string(target, static_cast<std::size_t>(n));
    }

    const pid_t reader_;
    int master_ = -1, held_ = -1;
    std::string name_;
    std::thread away_;
    std::atomic<bool> done_{false};
    bool ready_ = false, wentAsRead_ = false;
};

}  // namespace

// An action whose read the system fails part way through a block's skeletal keys (a terminal
// whose other end goes away: its reads fail with EIO once the bytes sent are read, as a drive
// taken away fails them) is refused whole, saying so, not taken as read with the rest dropped.
TEST_F(ActionTest, AnActionWhoseReadFailsInsideABlocksKeysIsRefused) {
    RecordingSeam seam;
    HeroFigure h(dir);
    KeyWalk(h);
    ASSERT_EQ(WriteActionFile(String(ActPath(dir, "walk").c_str()), h.figure->rootSegment, &h.action), 1);
    const std::string bytes = ReadFileBytes(ActPath(dir, "walk.act"));
    ClearFigureActionState(h.figure);
    FreeActionLinkList();
    const std::size_t shin = bytes.find("shin.seg");
    ASSERT_NE(shin, std::string::npos) << bytes;
    const std::size_t cut = bytes.find('\n', bytes.find('\n', bytes.find('\n', shin) + 1) + 1) + 1;
    ASSERT_LT(cut, bytes.size());
    // Named in the action's folder, so its blocks find the figure's segments.
    const std::string named = ActPath(dir, "pty.act");
    HeroFigure r(dir);
    TerminalWhoseEndGoes terminal(bytes.substr(0, cut));
    ASSERT_TRUE(terminal.Ready());
    ASSERT_EQ(symlink(terminal.Name().c_str(), named.c_str()), 0);
    const int read = ReadActionFile(String(named.c_str()), r.figure->rootSegment, &r.action);
    terminal.Gone();
    EXPECT_TRUE(terminal.WentAsRead());
    EXPECT_EQ(read, 0) << "a file whose read failed part way was taken as read whole";
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13482, named.c_str()).Text());
    ClearFigureActionState(r.figure);
    FreeActionLinkList();
}

// A keys folder's index whose read the system fails part way (a terminal whose far end goes:
// the first line, the count, inside an entry's path): never read as an index, nor taken for a
// damaged one or none: it is unreadable, and the action's read says so naming it.
TEST_F(ActionTest, AKeysIndexWhoseReadFailsPartWayIsUnreadableNeverShortOrDamaged) {
    const std::string good = "KEYX 1 0 1 0 0 0\n2\n1\n1 1\n..\\..\\arm.seg\n..\\..\\..\\Arm\\Arm.fig\n2\n2 "
                             "1\n..\\..\\arm.seg\n..\\..\\..\\Arm\\Arm.fig\n";
    KeysIndex whole;
    const std::string file = dir.File("copies.idx");
    ASSERT_TRUE(WriteFileBytes(file, good));
    ASSERT_EQ(ReadKeysIndex(String(file.c_str()), &whole), KeysIndexRead::kRead);
    ASSERT_EQ(whole.entries.size(), 2u);
    for (const std::size_t cut : {std::size_t(0), good.find("\n1\n1 1"), good.find("Arm.fig") + 2, good.size() - 1}) {
        SCOPED_TRACE("the read fails past byte " + std::to_string(cut));
        TerminalWhoseEndGoes terminal(good.substr(0, cut));
        ASSERT_TRUE(terminal.Ready());
        const std::string named = dir.File("pty" + std::to_string(cut) + ".idx");
        ASSERT_EQ(symlink(terminal.Name().c_str(), named.c_str()), 0);
        KeysIndex index;
        const KeysIndexRead got = ReadKeysIndex(String(named.c_str()), &index);
        terminal.Gone();
        EXPECT_TRUE(terminal.WentAsRead());
        EXPECT_EQ(got, KeysIndexRead::kUnreadable);
        EXPECT_EQ(KeysIndexRefusal(String(named.c_str()), got), ResStringFormat(13482, named.c_str()));
    }
}

// A keys folder the system gives no answer about (here a link that leads to itself, as a share
// that went away answers no look there) is no folder without an index: the action's open is
// refused naming its index, and a save made anyway writes nothing, where a fresh index would
// give every copy a new file and leave its keys behind.
TEST_F(ActionTest, AKeysFolderTheSystemGivesNoAnswerAboutRefusesTheActionsOpenAndSave) {
    {
        HeroFigure h(dir);
        KeyWalk(h);
        Segment* blade = AttachProp(h, h.arm, dir, "lib/Sword", "Sword", "blade.seg");
        ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, blade, 25, 40, 0, &h.action), 1);
        SaveAndLetGo(h.figure, &h.action, seam);
    }
    const std::string keys = dir.File("Hero/Action/walk.keys");
    const std::string kept = dir.File("Hero/Action/walk.keys.kept");
    ASSERT_EQ(rename(keys.c_str(), kept.c_str()), 0);
    ASSERT_EQ(symlink(keys.c_str(), keys.c_str()), 0);
    const std::string walk = ReadFileBytes(dir.File("Hero/Action/walk.act"));
    seam.boxes.clear();
    HeroFigure r(dir);
    Segment* blade = AttachProp(r, r.arm, dir, "lib/Sword", "Sword", "blade.seg");
    EXPECT_FALSE(LoadActionsForFigures(r.figure, &r.action));
    EXPECT_EQ(blade->skeletalSlot, nullptr);
    ASSERT_FALSE(seam.boxes.empty());
    EXPECT_NE(seam.boxes[0].text.find("copies.idx"), std::string::npos) << seam.boxes[0].text;
    EXPECT_EQ(GetActionLinkList(), nullptr);
    seam.boxes.clear();
    ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, blade, 30, 10, 0, &r.action), 1);
    r.action.flags |= ACTION_CHANGED;
    EXPECT_EQ(SaveActionIfChanged(r.figure, &r.action), 0);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_NE(seam.boxes[0].text.find("The action was not saved as"), std::string::npos) << seam.boxes[0].text;
    EXPECT_EQ(ReadFileBytes(dir.File("Hero/Action/walk.act")), walk);
    ClearFigureActionState(r.figure);
    FreeActionLinkList();
    // Once the folder answers again, the copy reads its keys.
    ASSERT_EQ(unlink(keys.c_str()), 0);
    ASSERT_EQ(rename(kept.c_str(), keys.c_str()), 0);
    HeroFigure again(dir);
    Segment* sword = AttachProp(again, again.arm, dir, "lib/Sword", "Sword", "blade.seg");
    EXPECT_TRUE(LoadActionsForFigures(again.figure, &again.action));
    EXPECT_NE(sword->skeletalSlot, nullptr);
    ClearFigureActionState(again.figure);
    FreeActionLinkList();
}
#endif

namespace {

// Actions, older skeletal and morph files and skeletal frames whose reads the system fails (a
// drive taken away, a share that went away): at the first read, where a file of a few kilobytes
// is read whole, and part way, after blocks that read. The read is refused saying which file
// could not be read (never "not an action file", for the load to look elsewhere and succeed
// with nothing, nor the blocks before the failure taken for the whole), nothing is keyed and no
// record of the file is kept, and a Save of the action asks before it writes over the file: No
// leaves it byte for byte. Once the reads go through again, the same file reads whole.
TEST_F(ActionTest, FilesWhoseReadsTheSystemFailsAreRefusedWholeFromTheFirstReadOn) {
    std::string walk;
    {
        HeroFigure h(dir);
        h.action.path = ActPath(dir, "walk.act").c_str();
        KeyWalk(h);
        ASSERT_EQ(WriteActionFile(String(ActPath(dir, "walk").c_str()), h.figure->rootSegment, &h.action), 1);
        ClearFigureActionState(h.figure);
        FreeActionLinkList();
        walk = ReadFileBytes(ActPath(dir, "walk.act"));
    }
    // Blocks of a segment the figure lacks, read past, until the file is past its first 4 KB.
    const auto padded = [](std::string text, const std::string& block, const std::string& after) {
        while (text.size() < 5000) text += block;
        return text + after;
    };
    const std::string set =
        SetBlock("shin", 10, {{}, {}, {{1, 0}, {6, 2}}, {}, {}, {}, {}, {}, {}, {{1, 0}}});
    const std::size_t blocks = walk.rfind('\n', walk.find("hip.seg\n")) + 1;
    // (The file below Hero, and its text.)
    const std::vector<std::pair<std::string, std::string>> cases = {
        // The action's own blocks, then (padded) the same blocks again.
        {"Action/walk.act",
         padded(walk, "..\\tail.seg\nnoskeletal\nnomuscle\nnospine\n", walk.substr(blocks))},
        {"skeletal/walk.ske",
         padded("ACTI 6 0 1 0 0 0\n0\n20\n0 0 0 0 0 0 0 0 0\n12\n..\\Hero\\shin.seg\n2\n" + set,
                "..\\Hero\\tail.seg\n0\n", "..\\Hero\\shin.seg\n2\n" + set)},
        {"morph/walk.mor",
         padded("MORP 6 0 1 0 0 0\n0\n15\n0 0 0 0 0 0 0 0 0\n", "..\\Hero\\hip.seg\nnomuscle\nnospine\n",
                "..\\Hero\\shin.seg\nnomuscle\nnospine\n")},
    };
    for (const auto& c : cases) {
        const std::string file = dir.File("Hero/" + c.first);
        ASSERT_TRUE(CreateDirectoryPath(String(file.c_str())));
        ASSERT_TRUE(WriteFileBytes(file, c.second));
        ASSERT_GT(c.second.size(), 4096u);
        for (const std::size_t good : {std::size_t(0), std::size_t(4096)}) {
            SCOPED_TRACE(c.first + (good ? ", failing after its first 4 KB" : ", failing at its first read"));
            seam.boxes.clear();
            HeroFigure r(dir);
            r.action.path = file.c_str();
            {
                FailingReads failing(file, good);
                ASSERT_TRUE(failing.Ready());
                EXPECT_FALSE(LoadActionsForFigures(r.figure, &r.action));
            }
            ASSERT_EQ(seam.boxes.size(), 1u);
            EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13482, file.c_str()).Text());
            EXPECT_TRUE(LastLoadSaidWhy());
            for (Segment* s : {r.hip, r.thigh, r.shin, r.arm}) EXPECT_EQ(SkeletalChannelsOf(s), nullptr);
            EXPECT_EQ(GetActionLinkList(), nullptr);
            EXPECT_EQ(r.action.length, 0);
            // A save of what the window holds over the file that could not be read asks first.
            if (c.first.find(".act") != std::string::npos) {
                seam.boxes.clear();
                seam.boxAnswers = {0};
                r.action.flags |= ACTION_CHANGED;
                EXPECT_EQ(SaveAction(r.figure, &r.action), 0);
                ASSERT_EQ(seam.boxes.size(), 1u);
                EXPECT_EQ(seam.boxes[0].text.rfind(ResString(13478).Text(), 0), 0u) << seam.boxes[0].text;
                seam.boxAnswers.clear();
            }
            EXPECT_TRUE(ReadFileBytes(file) == c.second) << "the file was written over";
            ClearFigureActionState(r.figure);
            FreeActionLinkList();
        }
        // The reads going through again, the file reads whole: the keys after the padding too.
        seam.boxes.clear();
        HeroFigure r(dir);
        r.action.path = file.c_str();
        EXPECT_TRUE(LoadActionsForFigures(r.figure, &r.action));
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        if (c.first.find(".mor") == std::string::npos) {
            EXPECT_FALSE(KeysOf(r.shin, SKEL_Z_TRANSLATE).empty());
        }
        ClearFigureActionState(r.figure);
        FreeActionLinkList();
    }

    // A skeletal frame: its records, then (padded) a record of a segment the figure lacks.
    const String frame(ActPath(dir, "pose.skf").c_str());
    {
        HeroFigure h(dir);
        ASSERT_EQ(SetSkeletalChannelKey(SKEL_Y_TRANSLATE, h.hip, 10, 3, 0, &h.action), 1);
        ASSERT_EQ(WriteSkeletalFrameFile(frame, h.hip, 10), 1);
        ClearFigureActionState(h.figure);
        FreeActionLinkList();
    }
    const std::string pose =
        padded(ReadFileBytes(frame.Text()), "..\\tail.seg\n2\n0 0 0 100 100 100 0 -100 0 0\n", "");
    ASSERT_TRUE(WriteFileBytes(frame.Text(), pose));
    for (const std::size_t good : {std::size_t(0), std::size_t(4096)}) {
        SCOPED_TRACE(good ? "a skeletal frame failing after its first 4 KB"
                          : "a skeletal frame failing at its first read");
        seam.boxes.clear();
        HeroFigure r(dir);
        {
            FailingReads failing(frame.Text(), good);
            ASSERT_TRUE(failing.Ready());
            EXPECT_EQ(ReadSkeletalFrameFile(frame, r.hip, 5, &r.action), 0);
        }
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13482, frame.Text()).Text());
        EXPECT_TRUE(LastLoadSaidWhy());
        EXPECT_TRUE(KeysOf(r.hip, SKEL_Y_TRANSLATE).empty());
        EXPECT_TRUE(ReadFileBytes(frame.Text()) == pose);
        ClearFigureActionState(r.figure);
        FreeActionLinkList();
    }
    seam.boxes.clear();
    HeroFigure r(dir);
    EXPECT_EQ(ReadSkeletalFrameFile(frame, r.hip, 5, &r.action), 1);
    EXPECT_EQ(KeysOf(r.hip, SKEL_Y_TRANSLATE).size(), 2u);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    ClearFigureActionState(r.figure);
    FreeActionLinkList();
}

}  // namespace
