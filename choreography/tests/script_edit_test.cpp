// A figure's script as the Script dialog edits it: the edits (each a row of a table, the
// script written as tracks of action names, "~" a tween), the list rows and totals, the
// timing field rules, the action files a figure's folder offers, an action's header read
// into its timing, Squash/Stretch, and the change marks that decide what a save writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "choreography/scene_evaluation.h"
#include "choreography/script_edit.h"
#include "choreography/tests/scene_helpers.h"
#include "foundation/util/file_io.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

// "a b | c" : a track of a and b, then an overload track of c; "~" is a tween. Every action
// lasts Wait 1 + Length 10 + Hold 2 frames (a tween 1).
void BuildScript(FigureNode* f, const std::string& text) {
    std::istringstream in(text);
    std::string word;
    // trackLink is the address of the pointer that holds the current track's head, and link is the
    // address where the next entry goes. For "a b | c", a lands in f->script and b in a->next; at
    // "|" both move to &a->nextTrack, so c lands there. An empty text leaves the script as it was.
    ScriptEntry** trackLink = &f->script;
    ScriptEntry** link = trackLink;
    while (in >> word) {
        if (word == "|") {
            // The link to the next track sits in the first entry of a track, so a "|" needs at
            // least one word before it in its own track; otherwise *trackLink is null here.
            trackLink = &(*trackLink)->nextTrack;
            link = trackLink;
            continue;
        }
        ScriptEntry* e = word == "~" ? MakeEntry(kTweenName, 0, 1, 1, 1, 0, kEntryTween)
                                     : MakeEntry(("C:\\fig\\action\\" + word + ".act").c_str(), 1, 1, 10, 10, 2);
        *link = e;
        link = &e->next;
    }
}

// The script back in the same words.
std::string Describe(const FigureNode* f) {
    // Each piece brings its own leading space, so "a b | c" comes back with single spaces and can
    // be compared as plain text. An empty script gives "", which is what the cases that end with
    // nothing expect.
    std::string out;
    for (const ScriptEntry* t = f->script; t; t = t->nextTrack) {
        if (t != f->script) out += " |";
        for (const ScriptEntry* e = t; e; e = e->next) {
            out += out.empty() ? "" : " ";
            out += (e->flags & kEntryTween) ? std::string("~") : std::string(e->path.BaseName().Text());
        }
    }
    return out;
}

// Searches the tracks in order and returns the first match, so of two actions with the same name
// it finds the earlier one. Tweens are passed over, and a name not in the script gives null.
ScriptEntry* Named(FigureNode* f, const std::string& name) {
    for (ScriptEntry* t = f->script; t; t = t->nextTrack)
        for (ScriptEntry* e = t; e; e = e->next)
            if (!(e->flags & kEntryTween) && name == e->path.BaseName().Text()) return e;
    return nullptr;
}

// An action not yet linked to anything, with the same path pattern and timing as BuildScript
// gives. The tests never delete it themselves: once an edit has linked it, it goes with the script
// passed to FreeScript.
ScriptEntry* Fresh(const char* name) { return MakeEntry((std::string("C:\\fig\\action\\") + name + ".act").c_str(), 1, 1, 10, 10, 2); }

// One row: `before` and `after` are in BuildScript's words. The edit looks its entries up by name
// when it runs, because they do not exist until BuildScript has made them for that row.
struct EditCase {
    const char* what;
    const char* before;
    std::function<void(FigureNode*)> edit;
    const char* after;
};

TEST(ScriptEdit, EditsLinkAndUnlinkActionsAndTracks) {
    // Many rows turn on one rule: the link to the next track is held by the first entry of a
    // track. An edit that puts an entry in front of that one, or removes it, must move the link,
    // or the overloads after it are lost. In "a b | c", removing a must hand its nextTrack to b.
    // The other rows keep tweens between two actions: never first, last or side by side.
    const EditCase cases[] = {
        {"add after the selection", "a b", [](FigureNode* f) { LinkActionAfter(f, Named(f, "a"), Fresh("x")); }, "a x b"},
        {"add with nothing selected goes first and keeps the overloads", "a b | c",
         [](FigureNode* f) { LinkActionAfter(f, nullptr, Fresh("x")); }, "x a b | c"},
        {"add to an empty script", "", [](FigureNode* f) { LinkActionAfter(f, nullptr, Fresh("x")); }, "x"},
        {"add overload after the last track", "a | b", [](FigureNode* f) { LinkOverloadTrack(f, Fresh("x")); },
         "a | b | x"},
        {"overload of an empty script is its first track", "", [](FigureNode* f) { LinkOverloadTrack(f, Fresh("x")); },
         "x"},
        {"tween between two actions", "a b", [](FigureNode* f) { AddTween(f, Named(f, "a")); }, "a ~ b"},
        {"no tween after the last action", "a b", [](FigureNode* f) { EXPECT_EQ(AddTween(f, Named(f, "b")), nullptr); },
         "a b"},
        {"no tween before a tween", "a ~ b", [](FigureNode* f) { EXPECT_EQ(AddTween(f, Named(f, "a")), nullptr); },
         "a ~ b"},
        {"duplicate goes after its action", "a b", [](FigureNode* f) { DuplicateAction(f, Named(f, "a")); }, "a a b"},
        {"remove from the middle", "a b c", [](FigureNode* f) { RemoveAction(f, Named(f, "b")); }, "a c"},
        {"the first of the script hands on the overloads", "a b | c", [](FigureNode* f) { RemoveAction(f, Named(f, "a")); },
         "b | c"},
        {"a one-action first track gives way to the next", "a | b | c",
         [](FigureNode* f) { RemoveAction(f, Named(f, "a")); }, "b | c"},
        {"the first of an overload hands its link on", "a | b c | d",
         [](FigureNode* f) { RemoveAction(f, Named(f, "b")); }, "a | c | d"},
        {"the only action of an overload removes the track", "a | b | c",
         [](FigureNode* f) { RemoveAction(f, Named(f, "b")); }, "a | c"},
        {"a tween left last goes too", "a b ~", [](FigureNode* f) { RemoveAction(f, Named(f, "b")); }, "a"},
        {"a tween left first goes too", "a ~ b", [](FigureNode* f) { RemoveAction(f, Named(f, "a")); }, "b"},
        {"a tween left first in an overload goes too", "a | b ~ c",
         [](FigureNode* f) { RemoveAction(f, Named(f, "b")); }, "a | c"},
        {"of two tweens left side by side one goes", "a ~ b ~ c", [](FigureNode* f) { RemoveAction(f, Named(f, "b")); },
         "a ~ c"},
        {"removing the last action empties the script", "a", [](FigureNode* f) { RemoveAction(f, Named(f, "a")); }, ""},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        FigureNode f;
        BuildScript(&f, c.before);
        c.edit(&f);
        EXPECT_EQ(Describe(&f), c.after);
        // The head is read after the edit, since adding in front or removing the first entry
        // replaces it. In the last row it is null by now.
        FreeScript(f.script);
    }
}

TEST(ScriptEdit, TweensAndDuplicatesCarryTheirFields) {
    FigureNode f;
    BuildScript(&f, "a b");
    // The six timing values all differ from one another, so a copy that mixed up two fields would
    // show. The flags join two that describe the action with two that describe its state in the
    // script.
    ScriptEntry* a = Named(&f, "a");
    a->wait = 3;
    a->start = 2;
    a->end = 8;
    a->length = 14;
    a->hold = 4;
    a->actionLength = 9;
    a->stride = 12.5f;
    a->flags = kEntryOverlap | kEntryStride | kEntryLoaded | kEntryNew;
    ScriptEntry* copy = DuplicateAction(&f, a);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->path, a->path);
    EXPECT_EQ(std::vector<int>({copy->wait, copy->start, copy->end, copy->length, copy->hold, copy->actionLength}),
              std::vector<int>({3, 2, 8, 14, 4, 9}));
    EXPECT_EQ(copy->stride, 12.5f);
    // The copy is the same action, neither loaded nor new.
    EXPECT_EQ(copy->flags, kEntryOverlap | kEntryStride);
    ScriptEntry* tween = AddTween(&f, copy);
    ASSERT_NE(tween, nullptr);
    EXPECT_EQ(String(kTweenName), tween->path);
    EXPECT_EQ(tween->flags, kEntryTween);
    // A tween takes one frame in all: length 1 with no wait and no hold, which is also what
    // BuildScript makes for "~".
    EXPECT_EQ(std::vector<int>({tween->length, tween->actionLength, tween->wait, tween->hold}),
              std::vector<int>({1, 1, 0, 0}));
    FreeScript(f.script);
}

TEST(ScriptEdit, AnEditLetsTheFigureBeEvaluatedAfresh) {
    FigureNode f;
    BuildScript(&f, "a b | c");
    // Each action lasts 1 + 10 + 2 = 13 frames, so a fills the first 13 frames and b the next 13.
    // Frame 20 therefore falls in b, which the removal below needs to be in force.
    ApplyScriptAtFrame(&f, 20.0f, nullptr, nullptr);
    ASSERT_EQ(f.script->inForce, Named(&f, "b"));
    // Cleared so that kStateRepose, checked below, can only have been set by RemoveAction.
    f.state = 0;
    // b was in force: no track may still point at it once it is gone.
    RemoveAction(&f, Named(&f, "b"));
    for (ScriptEntry* t = f.script; t; t = t->nextTrack) EXPECT_EQ(t->inForce, nullptr);
    EXPECT_EQ(f.current, nullptr);
    EXPECT_TRUE(f.state & kStateRepose);
    EXPECT_TRUE(ApplyScriptAtFrame(&f, 20.0f, nullptr, nullptr));
    // The first track is now only 13 frames long, yet frame 20 still puts a in force: the last
    // action stays in force past the end of its track.
    EXPECT_EQ(f.script->inForce, Named(&f, "a"));
    FreeScript(f.script);
}

TEST(ScriptEdit, ListRowsIndentOverloadsAndTotalTheLongestTrack) {
    FigureNode f;
    BuildScript(&f, "walk ~ run | wave | nod nod");
    Named(&f, "run")->hold = 7;  // 1 + 10 + 7
    const std::vector<std::string> rows = ScriptListRows(f.script);
    // Each row is the file name, or the tween's label, then a tab and that entry's wait + length +
    // hold. A track after the first opens with an overload row, and its actions are indented three
    // spaces more for each track down.
    EXPECT_EQ(rows, (std::vector<std::string>{"walk.act\t13", " -TWEEN-\t1", "run.act\t18", "-OVERLOAD-",
                                              "   wave.act\t13", "-OVERLOAD-", "      nod.act\t13",
                                              "      nod.act\t13"}));
    // The total is the longest track, not the sum of them: 13 + 1 + 18 = 32 for the first, against
    // 13 for wave and 26 for the two nods.
    EXPECT_EQ(GetScriptTotal(f.script), 32);
    EXPECT_EQ(GetTrackTime(f.script->nextTrack), 13);
    // Rows and actions, both ways; overload rows show no action.
    for (int row = 0; row < int(rows.size()); ++row) {
        ScriptEntry* e = FindActionByRow(f.script, row);
        EXPECT_EQ(e == nullptr, rows[std::size_t(row)] == kOverloadRow) << row;
        if (e) {
            // The way back goes by the entry and not by its text: the two nod rows read the same
            // but must return 6 and 7.
            EXPECT_EQ(FindRowOfAction(f.script, e), row);
        }
    }
    EXPECT_EQ(FindActionByRow(f.script, int(rows.size())), nullptr);
    EXPECT_EQ(FindRowOfAction(f.script, nullptr), -1);
    FreeScript(f.script);
    EXPECT_TRUE(ScriptListRows(nullptr).empty());
    EXPECT_EQ(GetScriptTotal(nullptr), 0);
}

TEST(ScriptEdit, TimingFieldsKeepTheirRules) {
    // `set` writes a typed value into the entry and returns what the field then shows. Length
    // follows the range only while it equals end - start + 1. With 1 to 10 and length 10, start 4
    // gives 10 - 4 + 1 = 7; with length 30 the two already differ, so end 6 leaves 30. A stride
    // also keeps the length where it is.
    struct Case {
        const char* what;
        int start, end, length;  // before; the action file has 20 frames
        bool stride;
        int (*set)(ScriptEntry*, int);
        int typed, shown, lengthAfter;
    } cases[] = {
        {"start below 1 shows 1", 5, 10, 6, false, SetActionStart, 0, 1, 10},
        {"start carries a whole-range length", 1, 10, 10, false, SetActionStart, 4, 4, 7},
        {"end beyond the file shows its frame count", 1, 10, 10, false, SetActionEnd, 99, 20, 20},
        {"end carries a whole-range length", 1, 10, 10, false, SetActionEnd, 6, 6, 6},
        {"a length of its own stays", 1, 10, 30, false, SetActionEnd, 6, 6, 30},
        {"stride keeps the length", 1, 10, 10, true, SetActionStart, 4, 4, 10},
        {"wait is never negative", 1, 10, 10, false, SetActionWait, -5, 0, 10},
        {"hold is never negative", 1, 10, 10, false, SetActionHold, -1, 0, 10},
        {"length is at least 1", 1, 10, 10, false, SetActionLength, 0, 1, 1},
        {"length as typed", 1, 10, 10, false, SetActionLength, 45, 45, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptEntry e;
        e.start = std::int16_t(c.start);
        e.end = std::int16_t(c.end);
        e.length = std::int16_t(c.length);
        // The frame count of the file is the upper limit for the end: 99 typed is held to 20, and
        // the length, which covered the whole range, becomes 20 with it.
        e.actionLength = 20;
        if (c.stride) e.flags = kEntryStride;
        EXPECT_EQ(c.set(&e, c.typed), c.shown);
        EXPECT_EQ(e.length, c.lengthAfter);
    }
}

TEST(ScriptEdit, AFiguresFolderOffersItsActionsSkeletalsAndMorphs) {
    TempDir dir;
    // What counts is the folder together with the extension, upper or lower case alike. stray.act
    // lies beside the figure and not in a folder of actions, c.act has the wrong extension for
    // skeletal, notes.txt is no action, and far.act belongs to another folder.
    for (const char* f : {"walker/walker.fig", "walker/stray.act", "walker/action/Walk.ACT", "walker/action/run.act",
                          "walker/action/notes.txt", "walker/Skeletal/b.ske", "walker/skeletal/c.act",
                          "walker/morph/Smile.mor", "other/action/far.act"}) {
        std::filesystem::create_directories(std::filesystem::path(dir.File(f)).parent_path());
        WriteFileBytes(dir.File(f), "x");
    }
    std::vector<std::string> names, paths;
    for (const ActionFileChoice& c : ListFigureActionFiles(String(dir.File("walker/walker.fig").c_str()))) {
        names.push_back(c.name);
        paths.push_back(c.path);
    }
    // The order ignores case across all three folders. Sorting by character code would put
    // Smile.mor and Walk.ACT before b.ske.
    EXPECT_EQ(names, (std::vector<std::string>{"b.ske", "run.act", "Smile.mor", "Walk.ACT"}));
    // Stops the test here if the count is wrong, because paths[1] is read next.
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(String(paths[1].c_str()).FileName(), "run.act");
    EXPECT_TRUE(std::filesystem::exists(HostPath(String(paths[1].c_str())).Text()));
    EXPECT_TRUE(ListFigureActionFiles(String(dir.File("nowhere/x.fig").c_str())).empty());
}

TEST(ScriptEdit, AnActionJoinsWithItsFilesTiming) {
    TempDir dir;
    // Version 3 of an action carries its stride on the line after the frame count.
    WriteFileBytes(dir.File("stride.act"), "ACTI 3 0 1 0 0 0\n0\n24\n0 0 0 0 0 0 55.5\n");
    // The same layout with carriage returns at the line ends, which must not disturb the numbers.
    // Its stride of 0 means no stride, so kEntryStride stays off.
    WriteFileBytes(dir.File("plain.act"), "ACTI 3 0 1 0 0 0\r\n0\r\n12\r\n0 0 0 0 0 0 0\r\n");
    WriteFileBytes(dir.File("smile.mor"), "MORP 5 0 1 0 0 0\n0\n8\n0 0 0 0 0 0 0\n");
    // A morph named as an action, and an action named as a morph, are not what they say.
    WriteFileBytes(dir.File("morph.act"), "MORP 5 0 1 0 0 0\n0\n8\n");
    WriteFileBytes(dir.File("action.mor"), "ACTI 3 0 1 0 0 0\n0\n8\n");
    struct Case {
        const char* file;
        bool reads;
        int frames;
        float stride;
    } cases[] = {{"stride.act", true, 24, 55.5f}, {"plain.act", true, 12, 0}, {"smile.mor", true, 8, 0},
                 {"morph.act", false, 0, 0},      {"action.mor", false, 0, 0}, {"missing.act", false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ScriptEntry* e = NewActionFromFile(String(dir.File(c.file).c_str()));
        ASSERT_EQ(e != nullptr, c.reads);
        if (!e) continue;
        // A new action plays the whole file once with no wait or hold: the 24 frames of stride.act
        // give start 1, end 24 and length 24.
        EXPECT_EQ(std::vector<int>({e->wait, e->start, e->end, e->length, e->hold, e->actionLength}),
                  std::vector<int>({0, 1, c.frames, c.frames, 0, c.frames}));
        EXPECT_EQ(e->stride, c.stride);
        EXPECT_EQ((e->flags & kEntryStride) != 0, c.stride != 0);
        // The entry was never linked into a script, so the test has to delete it.
        delete e;
    }
    // No file is read for an empty action, so it gets a single frame, and kEntryNew marks it as
    // one a save still has to write.
    ScriptEntry* made = NewEmptyAction(String("C:\\fig\\action\\new.act"));
    EXPECT_EQ(std::vector<int>({made->wait, made->start, made->end, made->length, made->hold, made->actionLength}),
              std::vector<int>({0, 1, 1, 1, 0, 1}));
    EXPECT_EQ(made->flags, kEntryNew);
    delete made;
}

TEST(ScriptEdit, SquashAndStretchArithmetic) {
    EXPECT_FLOAT_EQ(StretchPercentFor(30, 60), 200.0f);
    EXPECT_FLOAT_EQ(StretchPercentFor(30, 15), 50.0f);
    // 30 * 150 / 100 = 45. The next line gives 9.999, where rounding would make 10.
    EXPECT_EQ(StretchedLength(30, 150.0f), 45);
    EXPECT_EQ(StretchedLength(30, 33.33f), 9);  // truncated
    Choreography c;
    SceneGuard guard{&c};
    c.length = 40;
    FigureNode* f = AddFigure(&c.figures, "C:\\fig\\walker.fig");
    BuildScript(f, "a | b");
    // A key at frame n is stored at x = n - 1, so this one lies at x 0 and the next at x 19.
    ASSERT_TRUE(SetChannelKey(f->set, kFigSwivel, 1.0f, 0.0f));
    ASSERT_TRUE(SetChannelKey(f->set, kFigSwivel, 20.0f, 90.0f));
    // Nothing or less is refused and changes nothing.
    for (float refused : {0.0f, -50.0f}) {
        EXPECT_FALSE(StretchChoreographyByPercent(&c, refused));
        EXPECT_EQ(c.length, 40);
        EXPECT_EQ(f->script->length, 10);
    }
    EXPECT_TRUE(StretchChoreographyByPercent(&c, 200.0f));
    EXPECT_EQ(c.length, 80);
    EXPECT_TRUE(c.changed);
    // The loop visits the head of each track, so the overload b must be stretched as well as a: 1,
    // 10 and 2 all double.
    for (const ScriptEntry* t = f->script; t; t = t->nextTrack)
        EXPECT_EQ(std::vector<int>({t->wait, t->length, t->hold}), std::vector<int>({2, 20, 4}));
    // The first key stays; the key at frame 20 (x 19) goes to frame 40 (x 39).
    const ControlPoint* key = f->set->channels[kFigSwivel].first;
    ASSERT_NE(key, nullptr);
    EXPECT_FLOAT_EQ(key->Position().x, 0.0f);
    ASSERT_NE(key->next, nullptr);
    // The frame number is what doubles, not x: 20 * 2 = 40 is x 39, whereas doubling x 19 would
    // give 38.
    EXPECT_FLOAT_EQ(key->next->Position().x, 39.0f);
}

TEST(ScriptEdit, ChangeMarksDecideWhatASaveWrites) {
    Choreography c;
    SceneGuard guard{&c};
    FigureNode* walker = AddFigure(&c.figures, "C:\\fig\\walker.fig");
    FigureNode* robot = AddFigure(&c.figures, "C:\\fig\\robot.fig");
    BuildScript(walker, "a b");
    BuildScript(robot, "c");
    EXPECT_FALSE(ScriptHasChanges(walker));
    // Either mark is enough for ScriptHasChanges: walker gets kEntryChanged on its second action,
    // robot only kEntryNew.
    Named(walker, "b")->flags |= kEntryChanged;
    Named(robot, "c")->flags |= kEntryNew;
    EXPECT_TRUE(ScriptHasChanges(walker));
    EXPECT_TRUE(ScriptHasChanges(robot));
    ClearScriptChanges(walker);
    EXPECT_FALSE(ScriptHasChanges(walker));
    EXPECT_TRUE(ScriptHasChanges(robot));

    // With the Skeletal windows' hooks: only figures with changes are saved, and one failed
    // write fails the whole save.
    static std::vector<FigureNode*> saved;
    // Static, so that the hooks' lambdas can use them without capturing. Static values outlast a
    // run of the test, hence the clear below.
    static FigureNode* failing;
    saved.clear();
    failing = robot;
    ScriptChangeHooks hooks;
    // Answers yes for both figures, although walker's own marks were cleared above. Both are then
    // saved, so it is the hook and not the entries' flags that picks them.
    hooks.hasChanges = [](FigureNode* f) { return f != nullptr; };
    hooks.saveChanged = [](FigureNode* f) {
        // Recorded before the result is returned, so a figure whose write fails is in the list
        // too.
        saved.push_back(f);
        return f == failing ? 0 : 1;
    };
    SetScriptChangeHooks(hooks);
    EXPECT_EQ(SaveSceneChangedActions(&c), 0);
    EXPECT_EQ(saved, (std::vector<FigureNode*>{walker, robot}));
    failing = nullptr;
    EXPECT_EQ(SaveSceneChangedActions(&c), 1);
    // The hooks stay installed beyond this test, and the next one starts by checking what happens
    // without any.
    SetScriptChangeHooks(ScriptChangeHooks());
}

// Whether the scene has unsaved actions is the windows' to say, for attached figures too;
// without the windows nothing edits an action's keys. Declined changes go through them.
TEST(ScriptEdit, TheScenesUnsavedActionsAreTheWindowsToTellAndToDrop) {
    Choreography c;
    SceneGuard guard{&c};
    FigureNode* walker = AddFigure(&c.figures, "C:\\fig\\walker.fig");
    // Hung under walker and not in the scene's own list, so the scene's check finds it only by
    // going down into attached figures.
    FigureNode* rider = AddFigure(&walker->firstAttached, "C:\\fig\\rider.fig");
    BuildScript(walker, "a");
    BuildScript(rider, "b");
    Named(rider, "b")->flags |= kEntryChanged;
    EXPECT_FALSE(SceneActionsChanged(&c)) << "no windows, no unsaved actions";
    DiscardChangedActions();  // nothing to drop it through
    EXPECT_TRUE(ScriptHasChanges(rider)) << "the entry's own mark stays";

    static FigureNode* changed;
    static int dropped;
    changed = rider;
    dropped = 0;
    ScriptChangeHooks hooks;
    hooks.hasChanges = [](FigureNode* f) { return f == changed; };
    hooks.discardAll = [] { ++dropped; };
    SetScriptChangeHooks(hooks);
    EXPECT_TRUE(SceneActionsChanged(&c)) << "an attached figure's action";
    // Now the hook matches no figure, and the scene reports no changes even though rider's entry
    // still carries kEntryChanged.
    changed = nullptr;
    EXPECT_FALSE(SceneActionsChanged(&c));
    EXPECT_FALSE(SceneActionsChanged(nullptr));
    DiscardChangedActions();
    // Exactly one: the earlier call had no hook to go through, and asking whether the scene has
    // changes must not drop them.
    EXPECT_EQ(dropped, 1);
    SetScriptChangeHooks(ScriptChangeHooks());
}

}  // namespace
