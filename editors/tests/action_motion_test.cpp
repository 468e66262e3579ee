// Action files name the muscle and spine files of their segments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "editors/motion_files.h"
#include "editors/muscle_keys.h"
#include "editors/spine.h"
#include "editors/tests/motion_fixtures.h"
#include "foundation/util/file_io.h"
#include "skeletal/action_file.h"
#include "character/figure.h"
#include "character/figure_edit.h"
#include "character/figure_file.h"
#include "character/figure_save_as.h"
#include "foundation/util/file_name_checks.h"
#include "model/segment/segment_commands.h"
#include "skeletal/copy_keys_index.h"
#include "skeletal/skeletal_channels.h"
#include "foundation/util/write_approval.h"
#include "testing/crafted_names.h"
#include "testing/japanese_names.h"

namespace {

// Keys on the arm's point 2 and the leg's point 3, as the tests below set them.
void KeyArmAndLeg(MotionSegment& arm, MotionSegment& leg, Action* action) {
    ASSERT_EQ(SetTranslateKey(SegmentMotionOf(&arm.segment, true), 1, arm.Base(2), 4, 11, 0, action), 1);
    ASSERT_EQ(SetTranslateKey(SegmentMotionOf(&leg.segment, true), 0, leg.Base(3), -6, 7, 0, action), 1);
}

// The action read back into fresh segments of the two models: each holds its own keys and none
// of the other's, with no message.
void ExpectArmAndLegKeysReadBack(const std::string& armFile, const std::string& legFile, Action* action,
                                 const RecordingSeam& seam) {
    FreeMuscleDefinitions();
    FreeActionLinkList();
    MotionSegment arm(armFile), leg(legFile);
    arm.segment.nextSibling = &leg.segment;
    ASSERT_EQ(ReadActionFile(action->path, &arm.segment, action), 1);
    arm.segment.nextSibling = nullptr;
    const MuscleEntry* two = FindMuscleEntry(SegmentMotionOf(&arm.segment, false), 2);
    const MuscleEntry* three = FindMuscleEntry(SegmentMotionOf(&leg.segment, false), 3);
    ASSERT_NE(two, nullptr);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(KeysOf(two->translate, 1), (std::vector<std::pair<float, float>>{{1, 0}, {11, 4}}));
    EXPECT_EQ(KeysOf(three->translate, 0), (std::vector<std::pair<float, float>>{{1, 0}, {7, -6}}));
    EXPECT_EQ(FindMuscleEntry(SegmentMotionOf(&arm.segment, false), 3), nullptr);
    EXPECT_EQ(FindMuscleEntry(SegmentMotionOf(&leg.segment, false), 2), nullptr);
    EXPECT_TRUE(seam.BoxIds().empty());
    ForgetAllSegmentMotion();
}

// Muscle keys on the arm's point 2 to frame 11 and spine keys to frame 10, as the tests below
// set them.
void KeyArmMuscleAndSpine(MotionSegment& arm, Action* action) {
    SegmentMotion* m = SegmentMotionOf(&arm.segment, true);
    ASSERT_EQ(SetTranslateKey(m, 1, arm.Base(2), 4, 11, 0, action), 1);
    ASSERT_EQ(MakeSpine(m, *arm.segment.ModelSplines(), 1), 1);
    ASSERT_EQ(SetSpineKey(4, m->spinePoints->next, 10, 200, m, action), 1);
}

// The action read back into `again`, a fresh segment of the arm's model, from its files alone
// (what was read or kept before is let go): its keys end where KeyArmMuscleAndSpine set them.
void ExpectArmMuscleAndSpineReadBack(MotionSegment& again, Action* action) {
    FreeMuscleDefinitions();
    FreeSpineDefinitions();
    FreeActionLinkList();
    ASSERT_EQ(ReadActionFile(action->path, &again.segment, action), 1);
    SegmentMotion* m = SegmentMotionOf(&again.segment, false);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetMuscleKeysLastFrame(m), 11);
    EXPECT_EQ(GetSpineKeysLastFrame(m), 10);
}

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
        ASSERT_NO_FATAL_FAILURE(KeyArmMuscleAndSpine(arm, action.get()));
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

    MotionSegment again(dir.File("arm.seg"));
    ASSERT_NO_FATAL_FAILURE(ExpectArmMuscleAndSpineReadBack(again, action.get()));
    ASSERT_EQ(WriteActionFile(base, &again.segment, action.get()), 1);
    EXPECT_EQ(ReadFileBytes(dir.File("Action/walk.act")), act);
    EXPECT_EQ(ReadFileBytes(dir.File("muscle/walk.mus")), mus);
    EXPECT_EQ(ReadFileBytes(dir.File("spine/walk.spi")), spi);
    EXPECT_TRUE(seam.BoxIds().empty());
    ForgetAllSegmentMotion();
    SetMotionFileHooks(nullptr);
}

// An action whose name holds the words that stand for no file ("nomuscle", "nospine") names
// its files by that name, and reads them back: only a line that is the word alone names none.
TEST(ActionMotionFiles, AnActionNamedLikeTheNoFileWordsReadsItsFilesBack) {
    for (const char* name : {"nomuscle", "nospine", "take-nospine2"}) {
        SCOPED_TRACE(name);
        MotionRegistries registries;
        RecordingSeam seam;
        TempDir dir;
        InstallMotionFileHooks();
        auto action = std::make_unique<Action>();
        action->path = (dir.Path() + "Action/" + name + ".act").c_str();
        {
            MotionSegment arm(dir.File("arm.seg"));
            ASSERT_NO_FATAL_FAILURE(KeyArmMuscleAndSpine(arm, action.get()));
            ASSERT_EQ(WriteActionFile((dir.Path() + "Action/" + name).c_str(), &arm.segment, action.get()), 1);
            ForgetSegmentMotion(&arm.segment);
        }
        MotionSegment again(dir.File("arm.seg"));
        ASSERT_NO_FATAL_FAILURE(ExpectArmMuscleAndSpineReadBack(again, action.get()));
        EXPECT_TRUE(seam.BoxIds().empty());
        ForgetAllSegmentMotion();
        SetMotionFileHooks(nullptr);
    }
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
        KeyArmAndLeg(arm, leg, action.get());
        ASSERT_EQ(WriteActionFile(base, &arm.segment, action.get()), 1);
        const std::string act = ReadFileBytes(dir.File("Action/walk.act"));
        EXPECT_NE(act.find("walk.mus\n"), std::string::npos) << act;
        EXPECT_NE(act.find("walk-leg.mus\n"), std::string::npos) << act;
        EXPECT_NE(ReadFileBytes(dir.File("muscle/walk-leg.mus")), ReadFileBytes(dir.File("muscle/walk.mus")));
        // The names the action's file gives are the segments' own muscle files (the Muscle
        // window's Save Muscle writes them alone).
        for (const auto& named : {std::make_pair(&arm.segment, "muscle/walk.mus"),
                                  std::make_pair(&leg.segment, "muscle/walk-leg.mus")}) {
            const String file = ActionMotionFileName(&arm.segment, named.first, "walk", 0);
            std::string bytes;
            if (std::FILE* f = FileOpenStream(file, "rb")) {
                for (int c; (c = std::fgetc(f)) != EOF;) bytes += char(c);
                std::fclose(f);
            }
            EXPECT_EQ(bytes, ReadFileBytes(dir.File(named.second))) << file.Text();
            EXPECT_FALSE(bytes.empty()) << file.Text();
        }
        arm.segment.nextSibling = nullptr;
        ForgetAllSegmentMotion();
    }
    ExpectArmAndLegKeysReadBack(dir.File("arm.seg"), dir.File("leg.seg"), action.get(), seam);
    SetMotionFileHooks(nullptr);
}

// A folder spelt in two cases is one folder where the file system folds case (Modèles and
// MODÈLES, Ａソ and ａソ on Windows): its two segments still get muscle files of their own
// there, and each reads back its own keys.
TEST(ActionMotionFiles, OneFolderSpeltInTwoCasesKeepsEachSegmentsKeysWesternAndJapanese) {
    Japanese932Scope japanese;
    std::vector<std::pair<std::string, std::string>> folders = {{"Models", "MODELS"}};
    if (japanese.Active())
        folders.push_back({"\x82\x60" KX_SO, "\x82\x81" KX_SO});  // Ａソ ａソ
    else
        folders.push_back({"Mod\xE8les", "MOD\xC8LES"});
    for (const auto& [one, other] : folders) {
        SCOPED_TRACE(one + " " + other);
        MotionRegistries registries;
        RecordingSeam seam;
        TempDir dir;
        InstallMotionFileHooks();
        std::unique_ptr<Action> action = MakeAction(dir);
        {
            MotionSegment arm(dir.File(one + "/arm.seg")), leg(dir.File(other + "/leg.seg"));
            arm.segment.nextSibling = &leg.segment;
            KeyArmAndLeg(arm, leg, action.get());
            ASSERT_EQ(WriteActionFile((dir.Path() + "Action/walk").c_str(), &arm.segment, action.get()), 1);
            arm.segment.nextSibling = nullptr;
            ForgetAllSegmentMotion();
        }
        ExpectArmAndLegKeysReadBack(dir.File(one + "/arm.seg"), dir.File(other + "/leg.seg"), action.get(), seam);
        SetMotionFileHooks(nullptr);
    }
}

// Segments of one folder whose names make one muscle file name to the file system: one model
// used twice under two extensions (leg.seg, leg.obj), names the file system folds to one
// (LEG, Épaule and ÉPAULE, Ａ and ａ on Windows), and a name the number of another's file
// would take. Each keyed segment gets a file of its own there and reads back its own keys.
TEST(ActionMotionFiles, SegmentsWhoseNamesAreOneFileKeepEachSegmentsKeysWesternAndJapanese) {
    Japanese932Scope japanese;
    std::vector<std::vector<std::string>> cases = {
        {"leg.seg", "leg.obj"}, {"leg.seg", "LEG.obj"}, {"leg.seg", "leg.obj", "leg2.seg", "LEG.x"}};
    if (japanese.Active())
        cases.push_back({"\x82\x81.seg", "\x82\x60.obj"});  // ａ Ａ
    else
        cases.push_back({"\xC9paule.seg", "\xE9PAULE.obj"});
    for (const std::vector<std::string>& names : cases) {
        std::string trace;
        for (const std::string& n : names) trace += n + " ";
        SCOPED_TRACE(trace);
        MotionRegistries registries;
        RecordingSeam seam;
        TempDir dir;
        InstallMotionFileHooks();
        std::unique_ptr<Action> action = MakeAction(dir);
        // The arm first (it takes walk.mus), then the segments of the case; segment i keys
        // point i + 1 to -(i + 1) at frame i + 5.
        auto build = [&](std::vector<std::unique_ptr<MotionSegment>>* segments) {
            segments->push_back(std::make_unique<MotionSegment>(dir.File("arm.seg")));
            for (const std::string& n : names)
                segments->push_back(std::make_unique<MotionSegment>(dir.File(n)));
            for (std::size_t i = 0; i + 1 < segments->size(); ++i)
                (*segments)[i]->segment.nextSibling = &(*segments)[i + 1]->segment;
        };
        auto unlink = [](std::vector<std::unique_ptr<MotionSegment>>& segments) {
            for (auto& s : segments) s->segment.nextSibling = nullptr;
        };
        {
            std::vector<std::unique_ptr<MotionSegment>> segments;
            build(&segments);
            for (std::size_t i = 0; i < segments.size(); ++i) {
                MotionSegment& s = *segments[i];
                ASSERT_EQ(SetTranslateKey(SegmentMotionOf(&s.segment, true), 0, s.Base(unsigned(i % 5 + 1)),
                                          -float(i + 1), float(i + 5), 0, action.get()),
                          1);
            }
            ASSERT_EQ(
                WriteActionFile((dir.Path() + "Action/walk").c_str(), &segments[0]->segment, action.get()),
                1);
            // Every segment names a file of its own, as the file system tells names apart.
            for (std::size_t i = 0; i < segments.size(); ++i)
                for (std::size_t j = 0; j < i; ++j) {
                    const String a =
                        ActionMotionFileName(&segments[0]->segment, &segments[i]->segment, "walk", 0);
                    const String b =
                        ActionMotionFileName(&segments[0]->segment, &segments[j]->segment, "walk", 0);
                    EXPECT_FALSE(SameFileName(a.Text(), b.Text())) << a.Text() << " " << b.Text();
                }
            unlink(segments);
            ForgetAllSegmentMotion();
        }
        FreeMuscleDefinitions();
        FreeActionLinkList();
        std::vector<std::unique_ptr<MotionSegment>> segments;
        build(&segments);
        ASSERT_EQ(ReadActionFile(action->path, &segments[0]->segment, action.get()), 1);
        unlink(segments);
        for (std::size_t i = 0; i < segments.size(); ++i) {
            SCOPED_TRACE(segments[i]->segment.name);
            SegmentMotion* m = SegmentMotionOf(&segments[i]->segment, false);
            ASSERT_NE(m, nullptr);
            const MuscleEntry* own = FindMuscleEntry(m, std::int32_t(i % 5 + 1));
            ASSERT_NE(own, nullptr);
            EXPECT_EQ(KeysOf(own->translate, 0),
                      (std::vector<std::pair<float, float>>{{1, 0}, {float(i + 5), -float(i + 1)}}));
            for (std::int32_t other = 1; other <= 5; ++other) {
                if (other != std::int32_t(i % 5 + 1)) {
                    EXPECT_EQ(FindMuscleEntry(m, other), nullptr) << other;
                }
            }
        }
        EXPECT_TRUE(seam.BoxIds().empty());
        ForgetAllSegmentMotion();
        SetMotionFileHooks(nullptr);
    }
}

// Three segments of one folder: arm and leg keyed (muscle and spine) in walk, hand not. A
// figure of the arm alone reads the action file first; a figure of all three joins the
// loaded action: the arm shares the loaded keys, the leg reads the files the action file
// names for it (not the arm's, which carry the action's bare name), the hand gets none; the
// keyed segments play the action though it moves none of them by its skeletal channels.
// Saved from the joining figure, every file is written back as it was.
TEST(ActionMotionFiles, AFigureJoiningALoadedActionReadsEachSegmentsOwnFiles) {
    MotionRegistries registries;
    RecordingSeam seam;
    TempDir dir;
    InstallMotionFileHooks();
    std::unique_ptr<Action> action = MakeAction(dir);
    const String base = (dir.Path() + "Action/walk").c_str();
    const char* const kFiles[] = {"Action/walk.act", "muscle/walk.mus", "muscle/walk-leg.mus", "spine/walk.spi",
                                  "spine/walk-leg.spi"};
    std::vector<std::string> written;
    {
        MotionSegment arm(dir.File("arm.seg")), leg(dir.File("leg.seg")), hand(dir.File("hand.seg"));
        arm.segment.nextSibling = &leg.segment;
        leg.segment.nextSibling = &hand.segment;
        SegmentMotion* a = SegmentMotionOf(&arm.segment, true);
        SegmentMotion* l = SegmentMotionOf(&leg.segment, true);
        ASSERT_EQ(SetTranslateKey(a, 1, arm.Base(2), 4, 11, 0, action.get()), 1);
        ASSERT_EQ(SetTranslateKey(l, 0, leg.Base(3), -6, 7, 0, action.get()), 1);
        ASSERT_EQ(MakeSpine(a, *arm.segment.ModelSplines(), 1), 1);
        ASSERT_EQ(SetSpineKey(4, a->spinePoints->next, 10, 200, a, action.get()), 1);
        ASSERT_EQ(MakeSpine(l, *leg.segment.ModelSplines(), 1), 1);
        ASSERT_EQ(SetSpineKey(6, l->spinePoints, 6, 30, l, action.get()), 1);
        ASSERT_EQ(WriteActionFile(base, &arm.segment, action.get()), 1);
        for (const char* f : kFiles) written.push_back(ReadFileBytes(dir.File(f)));
        arm.segment.nextSibling = leg.segment.nextSibling = nullptr;
    }
    for (std::size_t i = 0; i < written.size(); ++i) ASSERT_FALSE(written[i].empty()) << kFiles[i];
    FreeMuscleDefinitions();
    FreeSpineDefinitions();
    FreeActionLinkList();

    MotionSegment alone(dir.File("arm.seg"));
    ASSERT_EQ(ReadActionFile(action->path, &alone.segment, action.get()), 1);
    MotionSegment arm(dir.File("arm.seg")), leg(dir.File("leg.seg")), hand(dir.File("hand.seg"));
    arm.segment.nextSibling = &leg.segment;
    leg.segment.nextSibling = &hand.segment;
    ASSERT_EQ(ReadActionFile(action->path, &arm.segment, action.get()), 1);
    SegmentMotion* a = SegmentMotionOf(&arm.segment, false);
    SegmentMotion* l = SegmentMotionOf(&leg.segment, false);
    SegmentMotion* h = SegmentMotionOf(&hand.segment, false);
    ASSERT_TRUE(a && l);
    EXPECT_EQ(a->muscleLinks->keys, SegmentMotionOf(&alone.segment, false)->muscleLinks->keys);
    ASSERT_NE(FindMuscleEntry(a, 2), nullptr);
    EXPECT_EQ(KeysOf(FindMuscleEntry(a, 2)->translate, 1), (std::vector<std::pair<float, float>>{{1, 0}, {11, 4}}));
    EXPECT_EQ(FindMuscleEntry(l, 2), nullptr);
    ASSERT_NE(FindMuscleEntry(l, 3), nullptr);
    EXPECT_EQ(KeysOf(FindMuscleEntry(l, 3)->translate, 0), (std::vector<std::pair<float, float>>{{1, 0}, {7, -6}}));
    EXPECT_EQ(GetSpineKeysLastFrame(a), 10);
    EXPECT_EQ(GetSpineKeysLastFrame(l), 6);
    // The hand has no keys in walk: none of another segment's either.
    EXPECT_TRUE(!h || (!h->muscleLinks && !h->spinePoints));
    // Moved by muscles and spines alone, the segments play walk as when the file was read
    // for them (the scene poses them at walk's frame, not at rest).
    EXPECT_EQ(alone.segment.action, action.get());
    EXPECT_EQ(arm.segment.action, action.get());
    EXPECT_EQ(leg.segment.action, action.get());
    ASSERT_EQ(WriteActionFile(base, &arm.segment, action.get()), 1);
    for (std::size_t i = 0; i < written.size(); ++i) EXPECT_EQ(ReadFileBytes(dir.File(kFiles[i])), written[i]) << kFiles[i];
    EXPECT_FALSE(FileExists(String(dir.File("muscle/walk-hand.mus").c_str())));
    EXPECT_FALSE(FileExists(String(dir.File("spine/walk-hand.spi").c_str())));
    arm.segment.nextSibling = leg.segment.nextSibling = nullptr;
    EXPECT_TRUE(seam.BoxIds().empty());
    ForgetAllSegmentMotion();
    SetMotionFileHooks(nullptr);
}

// One segment keyed in two actions in turn, back and forth: each key goes to the action it
// is set in, the segment holds the keys of one action at a time, and each action's muscle
// file holds its own keys alone. Reading an action's file again adds no second hold.
TEST(ActionMotionFiles, KeysOfTwoActionsOfOneSegmentStayApart) {
    MotionRegistries registries;
    RecordingSeam seam;
    TempDir dir;
    InstallMotionFileHooks();
    std::unique_ptr<Action> walk = MakeAction(dir);
    auto run = std::make_unique<Action>();
    run->path = (dir.Path() + "Action/run.act").c_str();
    MotionSegment arm(dir.File("arm.seg"));
    SegmentMotion* m = SegmentMotionOf(&arm.segment, true);
    using Keys = std::vector<std::pair<float, float>>;
    auto translateY = [&](unsigned point) {
        const MuscleEntry* e = FindMuscleEntry(m, std::int32_t(point));
        return e ? KeysOf(e->translate, 1) : Keys{};
    };
    ASSERT_EQ(SetTranslateKey(m, 1, arm.Base(2), 4, 10, 0, walk.get()), 1);
    ASSERT_EQ(SetTranslateKey(m, 1, arm.Base(2), 9, 5, 0, run.get()), 1);
    EXPECT_EQ(translateY(2), (Keys{{1, 0}, {5, 9}}));
    ASSERT_NE(m->muscleLinks, nullptr);
    EXPECT_EQ(m->muscleLinks->next, nullptr);
    ASSERT_EQ(WriteActionFile((dir.Path() + "Action/run").c_str(), &arm.segment, run.get()), 1);
    // Back to walk: its first key is there, and the next goes beside it.
    ASSERT_EQ(SetTranslateKey(m, 1, arm.Base(3), 2, 8, 0, walk.get()), 1);
    EXPECT_EQ(translateY(2), (Keys{{1, 0}, {10, 4}}));
    EXPECT_EQ(translateY(3), (Keys{{1, 0}, {8, 2}}));
    EXPECT_EQ(m->muscleLinks->next, nullptr);
    ASSERT_EQ(WriteActionFile((dir.Path() + "Action/walk").c_str(), &arm.segment, walk.get()), 1);
    const std::string walkFile = ReadFileBytes(dir.File("muscle/walk.mus")),
                      runFile = ReadFileBytes(dir.File("muscle/run.mus"));
    // The run file has one entry (point 2), the walk file two (points 2 and 3): a count
    // line, then the first entry's kind and point.
    EXPECT_NE(runFile.find("\n1\n3\n2\n"), std::string::npos) << runFile;
    EXPECT_NE(walkFile.find("\n2\n3\n2\n"), std::string::npos) << walkFile;
    // Each reads back with its own keys alone.
    FreeMuscleDefinitions();
    FreeSpineDefinitions();
    FreeActionLinkList();
    for (Action* action : {walk.get(), run.get()}) {
        ASSERT_EQ(ReadActionFile(action->path, &arm.segment, action), 1);
        ASSERT_EQ(ReadActionFile(action->path, &arm.segment, action), 1);
        EXPECT_EQ(m->muscleLinks->next, nullptr) << action->path.Text();
        EXPECT_EQ(translateY(2), action == walk.get() ? (Keys{{1, 0}, {10, 4}}) : (Keys{{1, 0}, {5, 9}}));
        EXPECT_EQ(translateY(3), action == walk.get() ? (Keys{{1, 0}, {8, 2}}) : Keys{});
    }
    EXPECT_TRUE(seam.BoxIds().empty());
    ForgetAllSegmentMotion();
    SetMotionFileHooks(nullptr);
}

// Keys made under an action that has not named its files yet (made in a window, never saved
// since): a figure joining the loaded action, under the path spelt as a scene file spells it
// or as the windows did, shares them, and the keyed segment, which no skeletal key moves and
// which is not the figure's first, plays the action (it is posed at the action's frame).
TEST(ActionMotionFiles, AFigureJoiningKeysNotYetSavedPlaysThem) {
    struct Case {
        const char* name;
        bool spine;
        bool respelt;  // the joining figure's action path in capitals with backslashes
    };
    const Case cases[] = {
        {"muscle keys", false, false},
        {"muscle keys, path respelt", false, true},
        {"spine keys, path respelt", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MotionRegistries registries;
        RecordingSeam seam;
        TempDir dir;
        InstallMotionFileHooks();
        std::unique_ptr<Action> action = MakeAction(dir);
        MotionSegment edited(dir.File("arm.seg"));
        SegmentMotion* m = SegmentMotionOf(&edited.segment, true);
        if (c.spine) {
            ASSERT_EQ(MakeSpine(m, *edited.segment.ModelSplines(), 1), 1);
            ASSERT_EQ(SetSpineKey(4, m->spinePoints->next, 10, 200, m, action.get()), 1);
        } else {
            ASSERT_EQ(SetTranslateKey(m, 1, edited.Base(2), 4, 11, 0, action.get()), 1);
        }
        if (!FindActionLink(action->path)) {
            ASSERT_NE(NewActionLink(action.get()), nullptr);
        }

        std::string path = action->path.Text();
        if (c.respelt)
            for (char& ch : path) ch = ch == '/' ? '\\' : char(std::toupper(static_cast<unsigned char>(ch)));
        Action joined;
        joined.path = path.c_str();
        MotionSegment hip(dir.File("hip.seg")), arm(dir.File("arm.seg"));
        hip.segment.nextSibling = &arm.segment;
        ASSERT_EQ(ReadActionFile(joined.path, &hip.segment, &joined), 1);
        hip.segment.nextSibling = nullptr;
        EXPECT_EQ(arm.segment.action, &joined);
        const SegmentMotion* shared = SegmentMotionOf(&arm.segment, false);
        ASSERT_NE(shared, nullptr);
        if (c.spine) {
            EXPECT_NE(shared->spinePoints, nullptr);
        } else {
            EXPECT_NE(FindMuscleEntry(SegmentMotionOf(&arm.segment, false), 2), nullptr);
        }
        EXPECT_EQ(SegmentMotionOf(&hip.segment, false) ? SegmentMotionOf(&hip.segment, false)->muscleLinks : nullptr,
                  nullptr);
        EXPECT_TRUE(seam.BoxIds().empty());
        ForgetAllSegmentMotion();
        SetMotionFileHooks(nullptr);
    }
}

// The shared table of crafted names where a document puts the segments a saved action
// keys: each muscle file goes beside its segment, so a segment outside the figure's and
// the action's folders is asked about (its folder shown) before anything is written, and
// the whole save waits on the answer. (Device and stream names of segments are refused
// when their figure is read.)
TEST(ActionMotionFiles, ASegmentElsewhereIsAskedAboutBeforeItsMuscleFileIsWritten) {
    ForEachCraftedAnswer(
        [&](const CraftedName& name, short answer) {
            MotionRegistries registries;
            RecordingSeam seam;
            InstallMotionFileHooks();
            CraftedNamesFolder folder;
            const std::string segment = folder.Resolve(name);
            Action action;
            action.path = (folder.Doc() + "/Action/walk.act").c_str();
            {
                MotionSegment arm(segment);
                ASSERT_EQ(
                    SetTranslateKey(SegmentMotionOf(&arm.segment, true), 1, arm.Base(2), 4, 11, 0, &action),
                    1);
                Figure figure(&arm.segment, String((folder.Doc() + "/robot.fig").c_str()));
                seam.boxAnswers = {answer};
                const int saved = SaveAction(&figure, &action);
                const String muscleFolder = JoinPath(String(segment.c_str()).Directory(), "muscle");
                const bool bare = name.kind == CraftedKind::kBare;
                EXPECT_EQ(saved, bare || answer ? 1 : 0);
                if (bare) {
                    EXPECT_TRUE(seam.boxes.empty());
                } else {
                    ASSERT_EQ(seam.boxes.size(), 1u);
                    EXPECT_EQ(seam.boxes[0].kind, 3);
                    EXPECT_NE(seam.boxes[0].text.find(std::string("[") +
                                                      NormalFolder(muscleFolder.Text()).Text() + "]"),
                              std::string::npos)
                        << seam.boxes[0].text;
                }
                // All or nothing: the action's file and the muscle file together.
                const bool written = bare || answer;
                EXPECT_EQ(FileExists(JoinPath(muscleFolder, "walk.mus")), written ? 1 : 0);
                EXPECT_EQ(FileExists(action.path), written ? 1 : 0);
                ForgetSegmentMotion(&arm.segment);
            }
            ForgetAllSegmentMotion();
            SetMotionFileHooks(nullptr);
        },
        {CraftedKind::kDevice, CraftedKind::kStream});
}

// The table's names as a scene in the document's folder names its actions, saved as the
// scene's save saves them: a device or stream name is refused with its message and nothing
// is written; an action elsewhere is written only once the user agrees.
TEST(ActionMotionFiles, AnActionNamedByASceneIsRefusedOrAskedAbout) {
    ForEachCraftedAnswer([&](const CraftedName& name, short answer) {
        MotionRegistries registries;
        RecordingSeam seam;
        InstallMotionFileHooks();
        CraftedNamesFolder folder;
        Action action;
        action.path = folder.Resolve(name).c_str();
        seam.boxes.clear();
        {
            MotionSegment arm(folder.Doc() + "/arm.seg");
            ASSERT_EQ(SetTranslateKey(SegmentMotionOf(&arm.segment, true), 1, arm.Base(2), 4, 11, 0, &action),
                      1);
            Figure figure(&arm.segment, String((folder.Doc() + "/robot.fig").c_str()));
            WriteScope scene(String(folder.Doc().c_str()));
            seam.boxAnswers = {answer};
            const int saved = SaveAction(&figure, &action);
            const String file = action.path.WithoutExtension() + ".act";
            switch (name.kind) {
                case CraftedKind::kBare:
                    EXPECT_EQ(saved, 1);
                    EXPECT_TRUE(seam.boxes.empty());
                    EXPECT_EQ(FileExists(JoinPath(String(folder.Doc().c_str()), "holdout.act")), 1);
                    EXPECT_EQ(FileExists(JoinPath(String(folder.Doc().c_str()), "muscle\\holdout.mus")), 1);
                    break;
                case CraftedKind::kDevice:
                case CraftedKind::kStream:
                    EXPECT_EQ(saved, 0);
                    ASSERT_EQ(seam.boxes.size(), 1u);
                    EXPECT_EQ(seam.boxes[0].kind, 7);
                    EXPECT_NE(seam.boxes[0].text.find("[" + std::string(file.Text()) + "]"),
                              std::string::npos)
                        << seam.boxes[0].text;
                    break;
                case CraftedKind::kOutside:
                case CraftedKind::kNetwork:
                    EXPECT_EQ(saved, answer);
                    ASSERT_EQ(seam.boxes.size(), 1u);
                    EXPECT_EQ(seam.boxes[0].kind, 3);
                    EXPECT_EQ(FileExists(file), answer);
                    break;
            }
            ForgetSegmentMotion(&arm.segment);
        }
        // A refused name made nothing, in the document's folder or anywhere else.
        if (name.kind == CraftedKind::kDevice || name.kind == CraftedKind::kStream) {
            EXPECT_EQ(DirectoryExists(String((folder.Doc() + "/muscle").c_str())), 0);
            EXPECT_EQ(DirectoryExists(String(folder.File("doc/frames").c_str())), 0);
        }
        ForgetAllSegmentMotion();
        SetMotionFileHooks(nullptr);
    });
}

// An action saved with an attached figure whose file the system refuses its name: nothing
// is saved, and the loaded action goes on naming the muscle files its file on the disk names
// (none here), not the one the figure's file named as it was written; saved again, it names
// that one.
TEST(ActionMotionFiles, AFailedSaveLeavesTheLoadedActionNamingWhatItsFileNames) {
    MotionRegistries registries;
    RecordingSeam seam;
    TempDir dir;
    InstallMotionFileHooks();
    Action action;
    action.path = (dir.Path() + "scene/robot/Action/walk.act").c_str();
    {
        MotionSegment arm(dir.File("scene/robot/arm.seg")), finger(dir.File("scene/hand/finger.seg"));
        ASSERT_EQ(SetTranslateKey(SegmentMotionOf(&arm.segment, true), 1, arm.Base(2), 4, 11, 0, &action), 1);
        Figure robot(&arm.segment, String(dir.File("scene/robot/robot.fig").c_str()));
        Figure hand(&finger.segment, String(dir.File("scene/hand/hand.fig").c_str()));
        const HungCopy hung(&robot, &arm.segment, &hand);
        ASSERT_NE(NewActionLink(&action), nullptr);
        RefuseMoveIntoPlace(3);  // the robot's two files move first, then the hand's
        EXPECT_EQ(SaveAction(&robot, &action), 0);
        RefuseMoveIntoPlace(0);
        EXPECT_EQ(seam.boxes.size(), 1u);
        EXPECT_FALSE(FileExists(action.path));
        EXPECT_STREQ(ActionNamedMotionFile(&action, &arm.segment, 0).Text(), "");
        ASSERT_EQ(SaveAction(&robot, &action), 1);
        EXPECT_NE(std::string(ActionNamedMotionFile(&action, &arm.segment, 0).Text()).find("walk.mus"),
                  std::string::npos);
        ForgetSegmentMotion(&arm.segment);
    }
    ForgetAllSegmentMotion();
    SetMotionFileHooks(nullptr);
    FreeActionLinkList();
}

// A figure and its attached figure whose models share one folder (a library of models), each
// keyed in one action: the attached figure's action file names a muscle file of its own, so
// the save neither writes one segment's keys over the other's nor fails, and each segment
// reads back its own keys. Two segments of one folder and one name (arm.seg and arm.dxf beside
// a first one) keep theirs apart too.
TEST(ActionMotionFiles, SegmentsOfOneFolderInTwoFiguresOfOneSaveKeepTheirOwnMuscleFiles) {
    MotionRegistries registries;
    RecordingSeam seam;
    TempDir dir;
    InstallMotionFileHooks();
    Action action;
    action.path = (dir.Path() + "scene/robot/Action/walk.act").c_str();
    const char* const models[] = {"scene/robot/lib/body.seg", "scene/robot/lib/arm.seg",
                                  "scene/robot/lib/arm.dxf", "scene/robot/lib/hand.seg"};
    const float moves[] = {4, -6, 8, 3};
    {
        MotionSegment body(dir.File(models[0])), arm(dir.File(models[1])), dxf(dir.File(models[2])),
            hand(dir.File(models[3]));
        body.segment.firstChild = &arm.segment;
        arm.segment.nextSibling = &dxf.segment;
        MotionSegment* keyed[] = {&body, &arm, &dxf, &hand};
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(SetTranslateKey(SegmentMotionOf(&keyed[i]->segment, true), 1, keyed[i]->Base(2),
                                      moves[i], 11, 0, &action),
                      1);
        Figure robot(&body.segment, String(dir.File("scene/robot/robot.fig").c_str()));
        Figure gripper(&hand.segment, String(dir.File("scene/gripper/gripper.fig").c_str()));
        {
            const HungCopy hung(&robot, &body.segment, &gripper);
            ASSERT_NE(NewActionLink(&action), nullptr);
            EXPECT_EQ(SaveAction(&robot, &action), 1);
            EXPECT_TRUE(seam.boxes.empty()) << (seam.boxes.empty() ? "" : seam.boxes[0].text);
        }
        body.segment.firstChild = nullptr;
        arm.segment.nextSibling = nullptr;
        ForgetAllSegmentMotion();
    }
    FreeMuscleDefinitions();
    FreeActionLinkList();
    MotionSegment body(dir.File(models[0])), arm(dir.File(models[1])), dxf(dir.File(models[2])),
        hand(dir.File(models[3]));
    body.segment.firstChild = &arm.segment;
    arm.segment.nextSibling = &dxf.segment;
    ASSERT_EQ(ReadActionFile(action.path, &body.segment, &action), 1);
    ASSERT_EQ(ReadActionFile(String(dir.File("scene/robot/Action/walk.keys/1.act").c_str()), &hand.segment,
                             &action),
              1);
    MotionSegment* keyed[] = {&body, &arm, &dxf, &hand};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(models[i]);
        const MuscleEntry* two = FindMuscleEntry(SegmentMotionOf(&keyed[i]->segment, false), 2);
        ASSERT_NE(two, nullptr);
        EXPECT_EQ(KeysOf(two->translate, 1), (std::vector<std::pair<float, float>>{{1, 0}, {11, moves[i]}}));
    }
    body.segment.firstChild = nullptr;
    arm.segment.nextSibling = nullptr;
    ForgetAllSegmentMotion();
    SetMotionFileHooks(nullptr);
}

// Two figures of one project, scene/hero and scene/villain, each with its own walk, attach one
// prop, lib/sword.fig, and key its blade's muscles each their own way: both wrote the blade's
// muscle file beside the blade (lib/muscle/walk.mus), so the villain's save replaced the hero's
// and the hero's walk read back the villain's. Each copy's muscle file is now its action's
// own, in the copy's folder of the action's keys folder: read afresh, each blade has its own
// muscle keys, and nothing is written in the prop's folder.
TEST(ActionMotionFiles, FiguresAttachingOnePropKeepTheirOwnMuscleFilesForIt) {
    MotionRegistries registries;
    RecordingSeam seam;
    TempDir dir;
    InstallMotionFileHooks();
    const char* const figures[] = {"hero", "villain"};
    const float moves[] = {4, -6};
    for (bool reading : {false, true}) {
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(std::string(figures[i]) + (reading ? " read" : " saved"));
            const std::string folder = std::string("scene/") + figures[i];
            Action action;
            action.path = (dir.Path() + folder + "/Action/walk.act").c_str();
            MotionSegment body(dir.File(folder + "/body.seg")), blade(dir.File("lib/blade.seg"));
            Figure figure(&body.segment, String(dir.File(folder + "/" + figures[i] + ".fig").c_str()));
            Figure sword(&blade.segment, String(dir.File("lib/sword.fig").c_str()));
            const HungCopy hung(&figure, &body.segment, &sword);
            if (reading) {
                ASSERT_TRUE(LoadActionsForFigures(&figure, &action));
                const MuscleEntry* two = FindMuscleEntry(SegmentMotionOf(&blade.segment, false), 2);
                ASSERT_NE(two, nullptr);
                EXPECT_EQ(KeysOf(two->translate, 1),
                          (std::vector<std::pair<float, float>>{{1, 0}, {11, moves[i]}}));
            } else {
                ASSERT_EQ(SetTranslateKey(SegmentMotionOf(&blade.segment, true), 1, blade.Base(2), moves[i],
                                          11, 0, &action),
                          1);
                ASSERT_NE(NewActionLink(&action), nullptr);
                EXPECT_EQ(SaveAction(&figure, &action), 1);
                EXPECT_TRUE(seam.boxes.empty()) << (seam.boxes.empty() ? "" : seam.boxes[0].text);
                EXPECT_TRUE(
                    FileExists(String(dir.File(folder + "/Action/walk.keys/1/muscle/walk.mus").c_str())));
            }
            ClearFigureActionState(&figure);
            ForgetAllSegmentMotion();
            FreeMuscleDefinitions();
            FreeActionLinkList();
        }
    }
    EXPECT_FALSE(DirectoryExists(String(dir.File("lib/muscle").c_str())));
    SetMotionFileHooks(nullptr);
}

// A figure holding copies of attached figures: its own segment's model, and the file of each
// copy's figure less ".fig" (its one segment is that name's ".seg").
struct HeldCopies {
    const char* name;
    std::string holder;
    std::vector<std::string> props;
};

// One placement of the holding figure (scene/hero/hero.fig) with its copies, every segment's
// owner set as a figure read from its file has it; segment 0 is the holder's, i + 1 the i-th
// copy's.
struct HeldPlacement {
    HeldPlacement(const TempDir& dir, const HeldCopies& c) {
        segments.push_back(std::make_unique<MotionSegment>(dir.File(c.holder)));
        for (const std::string& prop : c.props)
            segments.push_back(std::make_unique<MotionSegment>(dir.File(prop + ".seg")));
        holder =
            std::make_unique<Figure>(&segments[0]->segment, String(dir.File("scene/hero/hero.fig").c_str()));
        for (std::size_t i = 0; i < c.props.size(); ++i) {
            copies.push_back(std::make_unique<Figure>(&segments[i + 1]->segment,
                                                      String(dir.File(c.props[i] + ".fig").c_str())));
            hung.push_back(std::make_unique<HungCopy>(holder.get(), &segments[0]->segment, copies.back().get()));
        }
        SetSegmentOwners(holder.get());
    }
    ~HeldPlacement() {
        ClearFigureActionState(holder.get());
        while (!hung.empty()) hung.pop_back();
    }
    SegmentMotion* Motion(std::size_t i) const { return SegmentMotionOf(&segments[i]->segment, false); }

    std::vector<std::unique_ptr<MotionSegment>> segments;
    std::unique_ptr<Figure> holder;
    std::vector<std::unique_ptr<Figure>> copies;
    std::vector<std::unique_ptr<HungCopy>> hung;
};

// The keys segment i of a placement is given: the Y move of point 2 and the Y scale of the
// spine's middle joint, each at a frame and a value of its own.
constexpr float kHeldMoves[] = {4, -6, 8};
constexpr float kHeldMoveFrames[] = {11, 7, 9};
constexpr float kHeldScales[] = {200, 30, 150};
constexpr float kHeldScaleFrames[] = {10, 6, 8};

void KeyHeldSegment(HeldPlacement& p, std::size_t i, Action* action) {
    SegmentMotion* m = SegmentMotionOf(&p.segments[i]->segment, true);
    ASSERT_EQ(SetTranslateKey(m, 1, p.segments[i]->Base(2), kHeldMoves[i], kHeldMoveFrames[i], 0, action), 1);
    ASSERT_EQ(MakeSpine(m, *p.segments[i]->segment.ModelSplines(), 1), 1);
    ASSERT_EQ(SetSpineKey(4, m->spinePoints->next, kHeldScaleFrames[i], kHeldScales[i], m, action), 1);
}

// Segment i holds its own keys and none of another's.
void ExpectHeldKeys(const HeldPlacement& p, std::size_t i) {
    SCOPED_TRACE("segment " + std::to_string(i));
    const SegmentMotion* m = p.Motion(i);
    ASSERT_NE(m, nullptr);
    const MuscleEntry* two = FindMuscleEntry(const_cast<SegmentMotion*>(m), 2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(KeysOf(two->translate, 1),
              (std::vector<std::pair<float, float>>{{1, 0}, {kHeldMoveFrames[i], kHeldMoves[i]}}));
    ASSERT_TRUE(m->spinePoints && m->spinePoints->next && m->spinePoints->next->holder);
    const std::vector<std::pair<float, float>> scales = KeysOf(*m->spinePoints->next->holder, 4);
    EXPECT_EQ(scales,
              (std::vector<std::pair<float, float>>{{1, 100}, {kHeldScaleFrames[i], kHeldScales[i]}}));
}

// Two copies of one attached figure file (two arms attached from one arm.fig), and a copy whose
// segment is named as one of its holder's: in one action they shared one set of muscle and
// spine keys by the segment's name, so keying one bent the other and each copy's file got the
// same keys. Each copy keeps its keys by its own keys file's record, the holder by the action's
// own: each is keyed its own way, saved, and read back afresh with its own keys; a second
// placement of the figure joining the loaded action shares each copy's keys with the same copy
// (and the holder's with the holder), as two figures loading one action share its keys.
TEST(ActionMotionFiles, EachCopyOfAnAttachedFigureKeepsItsOwnMuscleAndSpineKeysWesternAndJapanese) {
    Japanese932Scope japanese;
    std::vector<HeldCopies> cases = {
        {"two copies of one figure file", "scene/hero/body.seg", {"lib/arm", "lib/arm"}},
        {"a copy's segment named as the holder's", "scene/hero/arm.seg", {"lib/arm"}},
    };
    if (japanese.Active())
        cases.push_back({"Japanese names", "scene/hero/" KX_SO ".seg", {"lib/" KX_SO, "lib/" KX_SO}});
    for (const HeldCopies& c : cases) {
        SCOPED_TRACE(c.name);
        MotionRegistries registries;
        RecordingSeam seam;
        TempDir dir;
        InstallMotionFileHooks();
        Action action;
        action.path = (dir.Path() + "scene/hero/Action/walk.act").c_str();
        {
            HeldPlacement keyed(dir, c);
            for (std::size_t i = 0; i < keyed.segments.size(); ++i)
                ASSERT_NO_FATAL_FAILURE(KeyHeldSegment(keyed, i, &action));
            for (std::size_t i = 0; i < keyed.segments.size(); ++i) ExpectHeldKeys(keyed, i);
            EXPECT_EQ(SaveAction(keyed.holder.get(), &action), 1);
            EXPECT_TRUE(seam.boxes.empty()) << (seam.boxes.empty() ? "" : seam.boxes[0].text);
            for (std::size_t i = 0; i < c.props.size(); ++i) {
                const std::string copy = "scene/hero/Action/walk.keys/" + std::to_string(i + 1) + "/";
                EXPECT_TRUE(FileExists(String(dir.File(copy + "muscle/walk.mus").c_str()))) << copy;
                EXPECT_TRUE(FileExists(String(dir.File(copy + "spine/walk.spi").c_str()))) << copy;
            }
        }
        ForgetAllSegmentMotion();
        FreeMuscleDefinitions();
        FreeSpineDefinitions();
        FreeActionLinkList();

        HeldPlacement first(dir, c);
        ASSERT_TRUE(LoadActionsForFigures(first.holder.get(), &action));
        for (std::size_t i = 0; i < first.segments.size(); ++i) ExpectHeldKeys(first, i);
        Action joined;
        joined.path = action.path;
        HeldPlacement second(dir, c);
        ASSERT_TRUE(LoadActionsForFigures(second.holder.get(), &joined));
        for (std::size_t i = 0; i < second.segments.size(); ++i) {
            SCOPED_TRACE("joined, segment " + std::to_string(i));
            ExpectHeldKeys(second, i);
            ASSERT_TRUE(first.Motion(i)->muscleLinks && second.Motion(i)->muscleLinks);
            EXPECT_EQ(second.Motion(i)->muscleLinks->keys, first.Motion(i)->muscleLinks->keys);
            EXPECT_NE(second.Motion(i)->spineEntry, nullptr);
            EXPECT_EQ(second.Motion(i)->spineEntry, first.Motion(i)->spineEntry);
        }
        EXPECT_TRUE(seam.boxes.empty()) << (seam.boxes.empty() ? "" : seam.boxes[0].text);
        SetMotionFileHooks(nullptr);
    }
}

// The hero holds a sword on its arm; a second figure is attached on the thigh, a segment before
// the arm (a shield, or a second copy of the sword), listed after the sword as it was attached.
// Each copy's blade is given muscle keys of its own and the action saved. Reopened, the figure's
// file lists the thigh's figure first: each copy reads back its own muscle keys, and saved and
// read again, still its own. (By their places in the list the two copies' files were traded.)
TEST(ActionMotionFiles, AFigureAttachedOnAnEarlierSegmentKeepsEachCopysMuscleKeys) {
    for (const char* second : {"lib/shield", "lib/sword"}) {
        SCOPED_TRACE(second);
        MotionRegistries registries;
        RecordingSeam seam;
        TempDir dir;
        InstallMotionFileHooks();
        Action action;
        action.path = (dir.Path() + "scene/hero/Action/walk.act").c_str();
        const float moves[] = {4, -6};  // the sword's, the second figure's
        for (const char* round : {"saved", "read", "saved again and read"}) {
            SCOPED_TRACE(round);
            const bool keying = std::string(round) == "saved";
            MotionSegment body(dir.File("scene/hero/body.seg")), thigh(dir.File("scene/hero/thigh.seg")),
                arm(dir.File("scene/hero/arm.seg")), blade(dir.File("lib/sword.seg")),
                other(dir.File(std::string(second) + ".seg"));
            body.segment.firstChild = &thigh.segment;
            thigh.segment.nextSibling = &arm.segment;
            Figure hero(&body.segment, String(dir.File("scene/hero/hero.fig").c_str()));
            Figure sword(&blade.segment, String(dir.File("lib/sword.fig").c_str()));
            Figure held(&other.segment, String(dir.File(std::string(second) + ".fig").c_str()));
            {
                // Keyed: the sword first, the second figure attached since; reopened: the file's order.
                std::unique_ptr<HungCopy> first, then;
                if (keying) {
                    first = std::make_unique<HungCopy>(&hero, &arm.segment, &sword);
                    then = std::make_unique<HungCopy>(&hero, &thigh.segment, &held);
                } else {
                    first = std::make_unique<HungCopy>(&hero, &thigh.segment, &held);
                    then = std::make_unique<HungCopy>(&hero, &arm.segment, &sword);
                }
                SetSegmentOwners(&hero);
                MotionSegment* copies[] = {&blade, &other};
                if (keying) {
                    for (int i = 0; i < 2; ++i)
                        ASSERT_EQ(SetTranslateKey(SegmentMotionOf(&copies[i]->segment, true), 1, copies[i]->Base(2),
                                                  moves[i], 11, 0, &action),
                                  1);
                } else {
                    ASSERT_TRUE(LoadActionsForFigures(&hero, &action));
                }
                for (int i = 0; i < 2; ++i) {
                    const MuscleEntry* two = FindMuscleEntry(SegmentMotionOf(&copies[i]->segment, false), 2);
                    ASSERT_NE(two, nullptr) << i;
                    EXPECT_EQ(KeysOf(two->translate, 1), (std::vector<std::pair<float, float>>{{1, 0}, {11, moves[i]}}))
                        << i;
                }
                if (std::string(round) != "read") {
                    if (!FindActionLink(action.path)) {
                        ASSERT_NE(NewActionLink(&action), nullptr);
                    }
                    EXPECT_EQ(SaveAction(&hero, &action), 1);
                }
                EXPECT_TRUE(seam.boxes.empty()) << (seam.boxes.empty() ? "" : seam.boxes[0].text);
                ClearFigureActionState(&hero);
            }
            body.segment.firstChild = nullptr;
            thigh.segment.nextSibling = nullptr;
            ForgetAllSegmentMotion();
            FreeMuscleDefinitions();
            FreeActionLinkList();
        }
        SetMotionFileHooks(nullptr);
    }
}

// A figure of one segment of the muscle tests' model, written with its model at
// <dir>/lib/<name>/<name>.fig (its segment <segment>.seg beside it).
void WriteHeldProp(const TempDir& dir, const std::string& name, const std::string& segment) {
    Segment* s = NewMotionModelSegment(dir.File("lib/" + name + "/" + segment + ".seg"));
    ASSERT_TRUE(CreateDirectoryPath(String(s->name.c_str())));
    s->flags |= SEG_MODEL_CHANGED;
    ASSERT_EQ(SaveSegment(s), 1);
    Figure* prop = new Figure(s, String(dir.File("lib/" + name + "/" + name + ".fig").c_str()));
    s->owner = prop;
    prop->figureFlags |= kFigureChanged;
    EXPECT_EQ(WriteFigureFile(prop), 1);
    DestroyFigure(prop);
}

// Writes the holder's figure file as its tree stands, not those of the figures it attaches
// (read from their files as they are).
int WriteHolderFile(Figure* holder) {
    for (Figure* a = holder->firstAttached; a; a = a->nextAttached) ClearFigureModified(a);
    holder->figureFlags |= kFigureChanged;
    return WriteFigureFile(holder);
}

// Reads the model of every segment of the figure and of the figures it attaches, as a window
// that keys them does.
void LoadFigureModels(Figure* figure) {
    std::function<void(Segment*)> load = [&](Segment* first) {
        for (Segment* s = first; s; s = s->nextSibling) {
            if (!s->attachedRoot && !s->record) {
                EXPECT_EQ(LoadSegmentModel(s), 1) << s->name;
            }
            load(s->firstChild);
        }
    };
    load(figure->rootSegment);
    for (Figure* a = figure->firstAttached; a; a = a->nextAttached) LoadFigureModels(a);
}

// The hero, written with its models: scene/hero/hero.fig, the body and under it the thigh and
// the arm, two copies of lib/sword/sword.fig (its blade) hanging from the arm; lib/shield (its
// plate) beside, to attach.
void WriteHeldHero(const TempDir& dir) {
    ASSERT_NO_FATAL_FAILURE(WriteHeldProp(dir, "sword", "blade"));
    ASSERT_NO_FATAL_FAILURE(WriteHeldProp(dir, "shield", "plate"));
    std::vector<Segment*> parts;
    for (const char* part : {"body", "thigh", "arm"}) {
        parts.push_back(NewMotionModelSegment(dir.File(std::string("scene/hero/") + part + ".seg")));
        ASSERT_TRUE(CreateDirectoryPath(String(parts.back()->name.c_str())));
        parts.back()->flags |= SEG_MODEL_CHANGED;
        ASSERT_EQ(SaveSegment(parts.back()), 1);
    }
    Figure* hero = new Figure(parts[0], String(dir.File("scene/hero/hero.fig").c_str()));
    AppendChildSegment(parts[0], parts[1]);
    AppendChildSegment(parts[0], parts[2]);
    SetSegmentOwners(hero);
    for (int copy = 0; copy < 2; ++copy)
        EXPECT_EQ(AddSegmentFromFile(hero, parts[2], String(dir.File("lib/sword/sword.fig").c_str()), nullptr), 1);
    EXPECT_EQ(WriteHolderFile(hero), 1);
    DestroyFigure(hero);
}

// A change of the tree of attached figures the Character window makes while the action's muscle
// keys are held (the window's own command, as the engine takes it); the figure file it leaves.
struct TreeChange {
    const char* what;
    std::function<std::string(Figure*, const TempDir&, RecordingSeam*)> apply;
};

// Each change of the tree the Character window makes (none; Revert; a figure attached on a
// segment before the copies; the arm holding them cut and pasted under the thigh; the figure's
// Save As, which gives the second copy a numbered file; the arm's model saved as another
// file): after it each copy's segment is given muscle keys of its own and the action saved:
// each copy's keys go to the file the keys folder's index names for that copy, and the figure
// read again from its file reads each copy's keys back from there. (The record the keys were
// kept by was named for the copies only as an action was bound, an attach, a cut or a paste:
// after a Revert the copies' keys were one record's, by the segment name they share.)
TEST(ActionMotionFiles, AfterEveryChangeOfTheTreeACopysMuscleKeysAreSavedToAndReadFromItsOwnFile) {
    const auto find = [](Figure* f, const char* name) { return FindSegmentByName(String(name), f->rootSegment); };
    const TreeChange changes[] = {
        {"none", [](Figure* f, const TempDir&, RecordingSeam*) { return std::string(f->path.Text()); }},
        {"reverted",
         [](Figure* f, const TempDir&, RecordingSeam*) {
             EXPECT_EQ(ReloadFigure(f), 1);
             return std::string(f->path.Text());
         }},
        {"a figure attached on the thigh",
         [&](Figure* f, const TempDir& dir, RecordingSeam*) {
             EXPECT_EQ(AddSegmentFromFile(f, find(f, "thigh.seg"), String(dir.File("lib/shield/shield.fig").c_str()), nullptr),
                       1);
             EXPECT_EQ(WriteHolderFile(f), 1);
             return std::string(f->path.Text());
         }},
        {"the arm cut and pasted under the thigh",
         [&](Figure* f, const TempDir&, RecordingSeam*) {
             EXPECT_EQ(CutSegment(f, find(f, "arm.seg")), 1);
             EXPECT_NE(PlacePastedSegment(f, find(f, "thigh.seg")), nullptr);
             EXPECT_EQ(WriteHolderFile(f), 1);
             return std::string(f->path.Text());
         }},
        {"the figure saved as another",
         [](Figure* f, const TempDir& dir, RecordingSeam*) {
             EXPECT_EQ(SaveFigureAs(f, String(dir.File("scene/knight/knight.fig").c_str()), true), 1);
             return std::string(f->path.Text());
         }},
        {"the arm's model saved as another file",
         [&](Figure* f, const TempDir&, RecordingSeam* seam) {
             seam->promptAnswers.push_back("limb");
             EXPECT_EQ(SaveSegmentAs(find(f, "arm.seg")), 1);
             f->figureFlags |= kFigureChanged;
             EXPECT_EQ(WriteHolderFile(f), 1);
             return std::string(f->path.Text());
         }},
    };
    for (const TreeChange& change : changes) {
        SCOPED_TRACE(change.what);
        MotionRegistries registries;
        RecordingSeam seam;
        TempDir dir;
        ASSERT_NO_FATAL_FAILURE(WriteHeldHero(dir));
        ASSERT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
        InstallMotionFileHooks();
        Action action;
        action.path = (dir.Path() + "scene/hero/Action/walk.act").c_str();
        std::unordered_map<std::string, float> moves;  // by what each copy is
        std::string path;
        {
            Figure* f = LoadFigure(String(dir.File("scene/hero/hero.fig").c_str()));
            ASSERT_NE(f, nullptr);
            // Bound to the action (not saved yet) as the Skeletal window binds it, then changed.
            ASSERT_TRUE(LoadActionsForFigures(f, &action));
            path = change.apply(f, dir, &seam);
            LoadFigureModels(f);
            ASSERT_FALSE(HasFailure());
            const std::vector<AttachedCopy> copies = FigureCopies(f);
            ASSERT_EQ(copies.size(), std::string(change.what) == "a figure attached on the thigh" ? 3u : 2u);
            float move = 3;
            for (const AttachedCopy& copy : copies) {
                Segment* root = copy.figure->rootSegment;
                ASSERT_EQ(SetTranslateKey(SegmentMotionOf(root, true), 1, FindCpByNumber(*root->ModelSplines(), 2), move,
                                          11, 0, &action),
                          1);
                moves[copy.key] = move;
                move += 2;
            }
            if (!FindActionLink(action.path)) {
                ASSERT_NE(NewActionLink(&action), nullptr);
            }
            EXPECT_EQ(SaveAction(f, &action), 1);
            EXPECT_TRUE(seam.boxes.empty()) << (seam.boxes.empty() ? "" : seam.boxes[0].text);
            // Each copy's muscle keys in the folder of the file its entry names.
            KeysIndex index;
            ASSERT_EQ(ReadKeysIndex(KeysIndexFile(&action), &index), KeysIndexRead::kRead);
            std::vector<std::string> names;
            for (const AttachedCopy& copy : copies) {
                KeysIndexEntry entry;
                ASSERT_TRUE(CopyAsEntry(&action, copy, &entry));
                const KeysIndexEntry* named = FindCopyEntry(index, entry);
                ASSERT_NE(named, nullptr);
                names.push_back(named->name);
                EXPECT_TRUE(FileExists(String(dir.File("scene/hero/Action/walk.keys/" + named->name + "/muscle/walk.mus").c_str())))
                    << named->name;
            }
            std::sort(names.begin(), names.end());
            EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
            ClearFigureActionState(f);
            DestroyFigure(f);
        }
        ForgetAllSegmentMotion();
        FreeMuscleDefinitions();
        FreeActionLinkList();
        Figure* again = LoadFigure(String(path.c_str()));
        ASSERT_NE(again, nullptr);
        LoadFigureModels(again);
        ASSERT_TRUE(LoadActionsForFigures(again, &action));
        const std::vector<AttachedCopy> copies = FigureCopies(again);
        EXPECT_EQ(copies.size(), moves.size());
        for (const AttachedCopy& copy : copies) {
            ASSERT_EQ(moves.count(copy.key), 1u);
            const MuscleEntry* two = FindMuscleEntry(SegmentMotionOf(copy.figure->rootSegment, false), 2);
            ASSERT_NE(two, nullptr);
            EXPECT_EQ(KeysOf(two->translate, 1), (std::vector<std::pair<float, float>>{{1, 0}, {11, moves[copy.key]}}));
        }
        EXPECT_TRUE(seam.boxes.empty()) << (seam.boxes.empty() ? "" : seam.boxes[0].text);
        ClearFigureActionState(again);
        DestroyFigure(again);
        ForgetAllSegmentMotion();
        SetMotionFileHooks(nullptr);
    }
}

// An attached figure's keys go to <action's keys folder>\1.act whatever its file is named (one
// that gives no folder name, a device, was refused and failed the save whole). Nothing is
// written where the previous version put them (<action path less three parts>\<name>\Action),
// which at a drive's root was asked about: the save's approval covers the action's folder, its
// keys folder with it, and not that place. (Actions without keys: each file holds its header
// alone.)
TEST(ActionMotionFiles, AttachedFiguresOfAnyNameKeepTheirKeysInTheKeysFolder) {
    for (const char* file : {"hand.fig", "...fig", ".fig", "..fig", "CON.fig", "lpt1.fig", ". .fig"}) {
        SCOPED_TRACE(file);
        MotionRegistries registries;
        RecordingSeam seam;
        TempDir dir;
        Action action;
        action.path = (dir.Path() + "scene/robot/Action/walk.act").c_str();
        MotionSegment arm(dir.File("scene/robot/arm.seg")), finger(dir.File("scene/hand/finger.seg"));
        Figure robot(&arm.segment, String(dir.File("scene/robot/robot.fig").c_str()));
        Figure hand(&finger.segment, String(dir.File(std::string("scene/") + file).c_str()));
        const HungCopy hung(&robot, &arm.segment, &hand);
        EXPECT_EQ(SaveAction(&robot, &action), 1);
        EXPECT_EQ(FileExists(action.path), 1);
        EXPECT_EQ(FileExists(String(dir.File("scene/robot/Action/walk.keys/1.act").c_str())), 1);
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        // Nothing but the figure's folder in the scene's: no "..", "." or device folder.
        std::vector<std::string> folders;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir.File("scene"), ec))
            folders.push_back(e.path().filename().string());
        std::sort(folders.begin(), folders.end());
        EXPECT_EQ(folders, std::vector<std::string>{"robot"});
        FreeActionLinkList();
    }
    // Where the action's path less three parts is a drive's root, the previous version made
    // the attached figure's folder there, and asked. The keys folder lies in the action's own
    // folder, written without a question; the old place is not the save's to write (asked,
    // declined).
    RecordingSeam seam;
    Action action;
    action.path = "C:\\Action\\walk.act";
    MotionSegment body("C:\\body.seg"), finger("C:\\hand\\finger.seg");
    Figure robot(&body.segment, String("C:\\robot.fig"));
    Figure hand(&finger.segment, String("C:\\hand.fig"));
    const HungCopy hung(&robot, &body.segment, &hand);
    WriteScope save;
    AllowActionFolders(&save, &robot, &action);
    AttachedActionFiles files(&action, &robot);
    KeysIndex index;
    ASSERT_TRUE(files.NameByIndex(&index, true));
    EXPECT_STREQ(files.FileOf(&hand).Text(), "C:\\Action\\walk.keys\\1");
    EXPECT_EQ(ApproveWrite(files.FileOf(&hand) + ".act"), 1);
    EXPECT_TRUE(seam.boxes.empty());
    seam.boxAnswers = {0};
    EXPECT_EQ(ApproveWrite(String("C:\\hand\\Action\\walk.act")), 0);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_NE(seam.boxes[0].text.find("[C:\\hand\\Action]"), std::string::npos) << seam.boxes[0].text;
}

}  // namespace

namespace {

// The records the program holds of one action file for a figure: the scene's and the one a
// window opened, as the Skeletal windows list them.
std::vector<Action*> g_heldRecords;
void ListHeldRecords(Figure*, std::vector<Action*>* actions) {
    actions->insert(actions->end(), g_heldRecords.begin(), g_heldRecords.end());
}

// The arm's muscles and spine keyed in an action bound since it was opened (the file read, or a
// new action), the action saved, then the arm's model saved under another name by its Sculpture
// window's Save As: every record the program holds of the action counts as changed (two here,
// the scene's listed first; or the one the figure's segments hold, none listed), so closing
// asks to save it; the figure and the action saved, the renamed segment's muscle and spine keys
// read back. Before, an action the segment held muscle or spine keys of alone (keyed since it
// was bound) was none of the figure's, and the registry's keys were renamed for the first
// record alone: the action the window saved was left unmarked and the keys were gone when read
// again. With a skeletal key too, or keys read from the file, the same.
TEST(ActionMotionFiles, MuscleAndSpineKeysMadeSinceTheActionWasOpenedFollowARenameOfTheirSegmentWesternAndJapanese) {
    Japanese932Scope japanese;
    const struct {
        const char* what;
        bool skeletal;    // the arm has a skeletal key too
        bool fromFile;    // its muscle and spine keys read from the action's file
        bool listed;      // the scene's record and the window's listed (else the figure's alone)
        bool inJapanese;  // renamed "limbソ", whose last second byte is a backslash
    } cases[] = {{"keyed since opened", false, false, true, false},
                 {"keyed since opened, held by the figure alone", false, false, false, false},
                 {"with a skeletal key", true, false, true, false},
                 {"read from the file", false, true, true, false},
                 {"keyed since opened, a Japanese name", false, false, true, true}};
    for (const auto& c : cases) {
        if (c.inJapanese && !japanese.Active()) continue;
        SCOPED_TRACE(c.what);
        const std::string limb = c.inJapanese ? "limb" KX_SO : "limb";
        MotionRegistries registries;
        RecordingSeam seam;
        TempDir dir;
        ASSERT_NO_FATAL_FAILURE(WriteHeldHero(dir));
        InstallMotionFileHooks();
        SetSegmentSavedAsNotice([](Segment* segment, const std::string& before) { SegmentOfFigureSavedAs(segment, before); });
        Action scene, window;
        scene.path = window.path = (dir.Path() + "scene/hero/Action/walk.act").c_str();
        g_heldRecords.clear();
        if (c.listed) g_heldRecords = {&scene, &window};
        SetFigureActionsLister(ListHeldRecords);
        const auto keyArm = [&](Figure* f) {
            Segment* arm = FindSegmentByName(String("arm.seg"), f->rootSegment);
            SegmentMotion* m = SegmentMotionOf(arm, true);
            ASSERT_EQ(SetTranslateKey(m, 1, FindCpByNumber(*arm->ModelSplines(), 2), 4, 11, 0, &window), 1);
            ASSERT_EQ(MakeSpine(m, *arm->ModelSplines(), 1), 1);
            ASSERT_EQ(SetSpineKey(4, m->spinePoints->next, 10, 200, m, &window), 1);
            if (c.skeletal) {
                ASSERT_EQ(SetSkeletalChannelKey(SKEL_ROLL, arm, 8, 30, 0, &window), 1);
            }
            window.flags |= ACTION_CHANGED;
            ASSERT_EQ(SaveActionIfChanged(f, &window), 1);
        };
        if (c.fromFile) {
            Figure* first = LoadFigure(String(dir.File("scene/hero/hero.fig").c_str()));
            ASSERT_NE(first, nullptr);
            LoadFigureModels(first);
            ASSERT_TRUE(LoadActionsForFigures(first, &window));
            ASSERT_NO_FATAL_FAILURE(keyArm(first));
            ClearFigureActionState(first);
            DestroyFigure(first);
            ForgetAllSegmentMotion();
            FreeMuscleDefinitions();
            FreeSpineDefinitions();
            FreeActionLinkList();
        }
        Figure* f = LoadFigure(String(dir.File("scene/hero/hero.fig").c_str()));
        ASSERT_NE(f, nullptr);
        LoadFigureModels(f);
        ASSERT_TRUE(LoadActionsForFigures(f, &window));
        if (!c.fromFile) {
            ASSERT_NO_FATAL_FAILURE(keyArm(f));
        }
        EXPECT_FALSE(ActionIsUnsaved(f, &window));
        seam.promptAnswers.push_back(limb);
        ASSERT_EQ(SaveSegmentAs(FindSegmentByName(String("arm.seg"), f->rootSegment)), 1);
        EXPECT_TRUE(window.flags & ACTION_CHANGED);
        if (c.listed) {
            EXPECT_TRUE(scene.flags & ACTION_CHANGED);
        }
        EXPECT_TRUE(ActionIsUnsaved(f, &window));
        EXPECT_EQ(SaveFigure(f), 1);
        EXPECT_EQ(SaveActionIfChanged(f, &window), 1);
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
        ClearFigureActionState(f);
        DestroyFigure(f);
        ForgetAllSegmentMotion();
        FreeMuscleDefinitions();
        FreeSpineDefinitions();
        FreeActionLinkList();
        g_heldRecords.clear();

        Figure* again = LoadFigure(String(dir.File("scene/hero/hero.fig").c_str()));
        ASSERT_NE(again, nullptr);
        LoadFigureModels(again);
        Action read;
        read.path = window.path;
        ASSERT_TRUE(LoadActionsForFigures(again, &read));
        Segment* renamed = FindSegmentByName(String((limb + ".seg").c_str()), again->rootSegment);
        ASSERT_NE(renamed, nullptr);
        const SegmentMotion* m = SegmentMotionOf(renamed, false);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(GetMuscleKeysLastFrame(m), 11);
        EXPECT_EQ(GetSpineKeysLastFrame(m), 10);
        ClearFigureActionState(again);
        DestroyFigure(again);
        SetFigureActionsLister(nullptr);
        SetSegmentSavedAsNotice(nullptr);
        SetMotionFileHooks(nullptr);
    }
}

}  // namespace
