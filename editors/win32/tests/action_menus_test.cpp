// The menus of the Muscle and Spine windows item by item under Wine's null driver: every
// item of "MenuMuscle" and "MenuSpine" has a row here, chosen from the frame's menu while
// the window is the active one, from a known state (the forearm of the arm figure in the
// action "walk" at frame 10, a change made there). Each row either sees what the item does
// (a window, a dialog, a message, a file, the keys, the selection, the tool, a panel) or
// finds the item grayed for the reason the row gives. A part of either window that brings
// an item brings its row.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "editors/spine.h"
#include "editors/spine_edit.h"
#include "editors/win32/spine_window.h"
#include "editors/win32/tests/action_model_fixture.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/windows/dlg_message.h"
#include "materials/win32/material_panel.h"
#include "model/segment/edit_state.h"
#include "model/spline/spline_list.h"
#include "program/mode_windows.h"
#include "resources/channel_ids.h"
#include "resources/material_ids.h"

namespace {

// The Z-Rotate channel of a spine joint.
constexpr int kJointRotateZ = kSpineRotateX + 2;

// Exit asks whether the documents may close; the answer keeps the program (and the test).
bool g_closeAsked = false;
// Put in as the close query by the Exit row. It notes that the question came and answers false, so
// the frame stays up for the rows that follow. Fresh() clears the flag, so a question from an
// earlier row can't pass for this one.
bool RefuseToClose() {
    g_closeAsked = true;
    return false;
}

// Declared ahead because the functions of MenuRow take the fixture by reference before its
// definition.
class ActionMenusTest;

// One item in one state: what `check` sees after the item was chosen, or, without a
// check, the item grayed for the reason `what` gives.
struct MenuRow {
    // Need not be unique: an item with several states has a row for each, as Undo has one grayed
    // and one that undoes.
    int id;
    // Goes into the trace with the id, so a failure inside a shared check still names its row.
    std::string what;
    // Runs while the messages of the state are still on record; RunRows clears the record
    // afterwards. The answers it queues in the seam stay for the chosen item.
    std::function<void(ActionMenusTest&)> prepare;  // after the window's state; may be null
    // Called after the command has returned and its dialogs are gone. With null the command is not
    // sent at all; the gray flag is all that is looked at.
    std::function<void(ActionMenusTest&)> check;    // null: grayed
};

// The fixture of both menu tests. A state function builds the window and sets `window`, RunRows
// sends one menu command, and the helpers below let the row's check read the result. The rows'
// functions are lambdas outside the class, so the using lines make the base's members reachable
// through the reference they get.
class ActionMenusTest : public ActionModelKindsTest {
public:
    using ActionModelKindsTest::child_;
    using ActionModelKindsTest::Command;
    using ActionModelKindsTest::forearm_;
    using ActionModelKindsTest::Type;

    // Runs once for gtest and again for every row through Fresh(). The bit is added after the
    // base's own set-up, so the other bits stay as that left them.
    void SetUp() override {
        ActionModelKindsTest::SetUp();
        g_axisLocks |= kAxisRotateZ;
    }
    // The hooks belong to the program, not to the fixture, and would outlive the row: the refusal
    // installed by the Exit row would still answer the next close query.
    void TearDown() override {
        ActionModelKindsTest::TearDown();
        SetFrameCommandHook(nullptr);
        SetCloseQueryHook(nullptr);
    }

    // The Muscle window on the forearm at frame 10, front view at 4 pixels a unit, point 2
    // clicked and moved 3 along X by its Info panel box: a key there, one edit to undo.
    void MuscleState() {
        SkeletalWindow* skeletal = OpenSkeletal(seam);
        ASSERT_NE(skeletal, nullptr);
        // The program's frame commands (Ctrl+M's Material panel among them), once the
        // action's windows are open.
        InstallModeWindows();
        Command(skeletal, IDC_SKEL_MODE_MUSCLE);
        Pump();
        // The mode button changes the window inside the same MDI child, so the object is looked up
        // again from the child's handle instead of going on with `skeletal`.
        auto* w = dynamic_cast<MuscleWindow*>(FindWindowObject(child_));
        ASSERT_NE(w, nullptr);
        // The frame has to be set before the box is typed in, since the edit keys the frame the
        // window is at.
        w->GoToFrame(10);
        Front(w);
        // The point is looked up by its number, and its own X and Y give the pixel to click.
        // Front(w) comes first because FrontPixel counts on that view.
        const ControlPoint* cp = FindCpByNumber(forearm_->workingSplines, 2);
        ASSERT_NE(cp, nullptr);
        Click(w, FrontPixel(w, cp->vectors[0], cp->vectors[1]));
        Type(w, IDC_MUS_POSITION_X, "3");
        // One typed value gives two keys: 3 at frame 10, and 0 at frame 1, where the channel had
        // none. The rows' expected keys are all worked out from this pair, so a change here means
        // changing them too.
        ASSERT_EQ(TranslateKeys(2), (Keys{{1, 0}, {10, 3}}));
        // Set last, so a window is handed on only when every step above has held.
        window = w;
    }
    // The Spine window on the forearm at frame 10, its spine made by a click on point 2 (the
    // question answered Yes), the middle joint turned 30 degrees about Z by its Info panel box.
    void SpineState() {
        SkeletalWindow* skeletal = OpenSkeletal(seam);
        ASSERT_NE(skeletal, nullptr);
        // The program's frame commands (Ctrl+M's Material panel among them), once the
        // action's windows are open.
        InstallModeWindows();
        // Here the frame is set in the Skeletal window, before the switch, and the Spine window
        // takes it over. The key expected at 10 further down would land elsewhere if it did not.
        skeletal->GoToFrame(10);
        Command(skeletal, IDC_SKEL_MODE_SPINE);
        Pump();
        auto* w = dynamic_cast<SpineWindow*>(FindWindowObject(child_));
        ASSERT_NE(w, nullptr);
        Front(w);
        // Queued before the click, because the question comes up while the click is being handled.
        seam.boxAnswers = {1};
        Click(w, FrontPixel(w, 4, -20));
        // The click must have made a spine and also left a joint current, since the rotate box
        // acts on the current joint.
        ASSERT_NE(w->CurrentSpinePoint(), nullptr);
        Type(w, IDC_SPINE_ROTATE_Z, "30");
        // Also shows that the joint the box turned is the one JointKeys reads, the second of the
        // spine. As in the Muscle state, a key of 0 at frame 1 comes with the typed one.
        ASSERT_EQ(JointKeys(kJointRotateZ), (Keys{{1, 0}, {10, 30}}));
        window = w;
    }

    // Runs every row from a fresh state made by `state`; then every item of `menu` must
    // have a row, and every row must be an item of it.
    void RunRows(const char* menu, void (ActionMenusTest::*makeState)(), const std::vector<MenuRow>& rows) {
        // A set, so that an item with two or three rows counts once in the comparison with the
        // menu at the end.
        std::set<int> covered;
        for (const MenuRow& row : rows) {
            SCOPED_TRACE(std::to_string(row.id) + ": " + row.what);
            // Also done before the first row, where it replaces what gtest's own SetUp made. Each
            // row thus starts the same way and the order of the table does not matter.
            Fresh();
            (this->*makeState)();
            // The state function has already reported its failure. The row's item is not marked as
            // covered either, so it is reported again below unless another of its rows got this
            // far.
            if (!window) continue;
            if (row.prepare) row.prepare(*this);
            // Drops what the state and `prepare` brought up, so the checks can compare the whole
            // list of messages with what the item alone caused. The queued answers are separate
            // lists and are kept.
            seam.boxes.clear();
            seam.prompts.clear();
            covered.insert(row.id);
            // By command, the search goes down into the submenus of the frame's menu, which is the
            // active child's. A missing item gives -1, which has the gray bit set as well and
            // would pass for a grayed one; hence the ASSERT first, which ends the whole run.
            const UINT item = GetMenuState(GetMenu(GetFrameWindow()), static_cast<UINT>(row.id), MF_BYCOMMAND);
            ASSERT_NE(item, UINT(-1)) << "not an item of the window's menu";
            // A grayed row stops here: sending WM_COMMAND directly would go past the menu, which
            // is what keeps a user from choosing the item.
            if (!row.check) {
                EXPECT_TRUE(item & MF_GRAYED) << "expected grayed";
                continue;
            }
            EXPECT_FALSE(item & MF_GRAYED) << "grayed";
            // SendMessage returns only when the command is done, and a modal dialog runs inside
            // it. The dialogs therefore have to be met while the call is still going on, and their
            // captions come back as the result.
            dialogs = RunWithDialogs(
                [&] {
                    // A high word of 0 in wParam and an lParam of 0 are what Windows sends for a
                    // choice from a menu.
                    SendMessageA(GetFrameWindow(), WM_COMMAND, static_cast<WPARAM>(row.id), 0);
                    Pump();
                },
                answer);
            Pump();
            row.check(*this);
        }
        // Takes down what the last row left, so gtest's closing TearDown meets an ordinary fresh
        // fixture.
        Fresh();
        // The table is held against the menu resource itself, so an item added there fails the
        // test until it gets a row.
        const std::vector<int> ids = MenuResourceIds(menu);
        for (int id : ids) EXPECT_TRUE(covered.count(id)) << menu << " item " << id << " has no row";
        // Covers the other direction. Once every id of the menu has a row, the counts can differ
        // only by rows for ids that are not in it: 40 ids against 41 covered means one such row.
        // Ids repeated in the menu are folded by the set.
        EXPECT_EQ(covered.size(), std::set<int>(ids.begin(), ids.end()).size()) << menu;
    }
    // Brings the program back to its start between two rows. The order counts: first the help tool
    // and the panel a row may have left on, then TearDown, the folder, SetUp, and last the
    // fixture's own fields.
    void Fresh() {
        // The Help Mode row ends with the help tool still on; it must not be the tool of the next
        // row's clicks.
        if (IsHelpMode()) EndHelpMode();
        CloseMaterialPanel();
        // Paired with the SetUp below, so the calls stay balanced with the one gtest makes before
        // the test and the one after it.
        TearDown();
        // The save dialog may have left the current folder in the show.
        SetCurrentDirectoryA(dir_.File("").c_str());
        std::error_code ignored;
        // Files of earlier rows would make Exists true without the item having written anything,
        // and a paste file left by Copy would spoil the row in which nothing has been copied. The
        // error code keeps a failure from throwing.
        std::filesystem::remove_all(dir_.File("show"), ignored);
        // Keeps the panel opened by the Show Material Panel row from being carried over into the
        // next row's set-up.
        SetPanelFlag(kMaterialPanel, 0);
        SetUp();
        // Null until the state function succeeds; the pointer of the last row belongs to a window
        // that is gone by now.
        window = nullptr;
        answer = nullptr;
        dialogs.clear();
        seam.boxes.clear();
        seam.prompts.clear();
        // Answers a row queued but did not use would otherwise be given to the first question of
        // the next row.
        seam.boxAnswers.clear();
        seam.promptAnswers.clear();
        g_closeAsked = false;
    }

    // --- What a row sees ---
    int Windows(std::uint16_t kind) const {
        int n = 0;
        // Nodes without a window object are passed over; the list holds windows of every kind, so
        // the kind is compared too.
        for (WindowNode* node = *WindowListHead(); node; node = node->next)
            if (node->window && node->window->Kind() == kind) ++n;
        return n;
    }
    // Looks for the caption among all dialogs of the command. Rows that allow no other dialog
    // compare the whole list instead.
    bool Saw(const std::string& caption) const {
        return std::find(dialogs.begin(), dialogs.end(), caption) != dialogs.end();
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(dir_.File(name)); }
    Keys TranslateKeys(unsigned point, int c = 0) const {
        // A segment without an entry for the point gives an empty list, just like an entry without
        // keys, so Keys{} in a row covers both. Component 0 is the X that the state's box typed.
        const MuscleEntry* e = FindMuscleEntry(SegmentMotionOf(forearm_, false), std::int32_t(point));
        return e ? KeysOf(e->translate, c) : Keys{};
    }
    Keys JointKeys(int c) const {
        const SegmentMotion* m = SegmentMotionOf(forearm_, false);
        // The second point of the spine is the joint SpineState turns. No motion, no spine, a
        // spine of one point and a joint without a holder all read as no keys.
        const SpinePoint* p = m && m->spinePoints ? m->spinePoints->next : nullptr;
        return p && p->holder ? KeysOf(*p->holder, c) : Keys{};
    }
    std::vector<unsigned> Selected() const {
        std::vector<unsigned> numbers;
        // The forearm must have its edit state, which is not checked here; the rows call this with
        // a window open on it.
        for (SelectionNode* n = forearm_->editState->selection; n; n = n->next) numbers.push_back(n->point->number);
        // Sorted so that the expected lists can be written in number order, whatever order the
        // points were selected in.
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }
    // The rectangles of the windows of a kind, in window-list order.
    std::vector<RECT> Rects(std::uint16_t kind) const {
        std::vector<RECT> rects;
        for (WindowNode* n = *WindowListHead(); n; n = n->next)
            if (n->window && n->window->Kind() == kind) {
                RECT r;
                // Screen coordinates, so the rectangles of two windows can be compared directly.
                GetWindowRect(n->window->Handle(), &r);
                rects.push_back(r);
            }
        return rects;
    }
    // A second window of the kind, so that the arrangements have something to arrange.
    void SecondWindow(int newWindowCommand) {
        Command(window, newWindowCommand);
        Pump();
        // Exactly two, so the state must have left one window of the kind; the arrangement checks
        // index two rectangles.
        ASSERT_EQ(Windows(window->Kind()), 2);
        // The first one active again.
        SendMessageA(GetMdiClientWindow(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(child_), 0);
        Pump();
    }
    // The Save Action dialog answered with a file of the show folder.
    void AnswerSaveAs(const std::string& name) {
        std::string path = dir_.File(name);
        // The path is typed into a Windows dialog, so it gets the separators of the platform.
        for (char& ch : path)
            if (ch == '/') ch = '\\';
        // The path is captured by value: the function runs later, inside the item's dialog, when
        // this call has long returned.
        answer = [path](HWND dialog, const std::string&) {
            SetDlgItemTextA(dialog, 1152, path.c_str());
            ClickDialogButton(dialog, IDOK);
        };
    }

    // Stands in for the program's message boxes and prompts: `boxes` and `prompts` record what was
    // asked, `boxAnswers` and `promptAnswers` are filled in advance with the replies.
    RecordingSeam seam;
    // The window under test, set at the end of a state function; null means the state could not be
    // made.
    ActionModelWindow* window = nullptr;
    // What to do in a dialog of the command. Null after Fresh(); AnswerSaveAs sets it from a row's
    // `prepare`.
    DialogAnswer answer;
    // The captions of the dialogs the row's command brought up.
    std::vector<std::string> dialogs;
};

using T = ActionMenusTest;

// Rows every kind shares: the choreography's, the frame's and the Windows and Help menus'
// own items. `newWindow` is the kind's New Window command.
std::vector<MenuRow> SharedRows(int newWindow) {
    // Makes a check from a caption. Just the pointer is kept, so the caption must be a literal
    // that lives as long as the rows.
    const auto dialog = [](const char* caption) {
        return [caption](T& t) { EXPECT_TRUE(t.Saw(caption)) << ::testing::PrintToString(t.dialogs); };
    };
    const auto helpMissing = [](T& t) { EXPECT_EQ(t.seam.BoxIds(), std::vector<int>{294}); };
    // Holds the command id by value, since the rows outlive this call.
    const auto secondWindow = [newWindow](T& t) { t.SecondWindow(newWindow); };
    const auto tiled = [](T& t) {
        const std::vector<RECT> r = t.Rects(t.window->Kind());
        // Must hold before the two rectangles are indexed below.
        ASSERT_EQ(r.size(), 2u);
        RECT both;
        // IntersectRect gives zero for rectangles that merely share an edge, so windows tiled side
        // by side without a gap pass.
        EXPECT_FALSE(IntersectRect(&both, &r[0], &r[1])) << "the windows overlap";
    };
    return {
        {1998, "New Choreography: the Direction window asks about its changed scene, then for the new name",
         [](T& t) { t.seam.boxAnswers = {0}; }, dialog("New Choreography")},
        {1996, "Open Choreography...: the Direction window's open dialog", [](T& t) { t.seam.boxAnswers = {0}; },
         dialog("Open Choreography")},
        {1994, "Save Choreography: a scene without a name asks for one", nullptr, dialog("Save Choreography")},
        {1992, "Save Choreography As...: the save dialog", nullptr, dialog("Save Choreography")},
        {CMD_GLOBAL_PREFERENCES, "Global...: the Global Preferences dialog", nullptr,
         [](T& t) { EXPECT_EQ(t.dialogs.size(), 1u); }},
        {CMD_CHANNEL_PREFERENCES, "Channel...: the Channel Preferences dialog", nullptr,
         [](T& t) { EXPECT_EQ(t.dialogs.size(), 1u); }},
        {CMD_EXIT, "Exit asks whether the documents may close (refused here)",
         [](T&) { SetCloseQueryHook(RefuseToClose); },
         [](T& t) {
             // The question must have been asked and the refusal obeyed: the frame still exists
             // and the window under test is still open in it.
             EXPECT_TRUE(g_closeAsked);
             EXPECT_TRUE(IsWindow(GetFrameWindow()));
             EXPECT_EQ(t.Windows(t.window->Kind()), 1);
         }},
        {CMD_QUAD_VIEW, "Quad View: four windows of the kind", nullptr,
         [](T& t) { EXPECT_EQ(t.Windows(t.window->Kind()), 4); }},
        {CMD_TWIN_VIEW, "Twin View: two windows of the kind", nullptr,
         [](T& t) { EXPECT_EQ(t.Windows(t.window->Kind()), 2); }},
        {CMD_MATERIAL_PANEL, "Show Material Panel: the Material panel opens", nullptr,
         [](T&) { EXPECT_TRUE(IsMaterialPanelShown()); }},
        {CMD_SNAPSHOT, "Snap Shot...: the Snapshot dialog", nullptr, dialog("Snapshot")},
        {CMD_VIEW_SETTINGS, "View...: the view's dialog", nullptr, [](T& t) { EXPECT_EQ(t.dialogs.size(), 1u); }},
        {CMD_TEMPLATE_LIST, "Template List...: the templates' dialog", nullptr,
         [](T& t) { EXPECT_EQ(t.dialogs.size(), 1u); }},
        {CMD_ARRANGE_ICONS, "Arrange Icons: grayed, no window is minimized", nullptr, nullptr},
        {CMD_ARRANGE_ICONS, "Arrange Icons lines up the minimized window",
         [secondWindow](T& t) {
             secondWindow(t);
             // Minimizes the other window of the kind and leaves the one under test alone, whose
             // menu the row goes on to use.
             for (WindowNode* n = *WindowListHead(); n; n = n->next)
                 if (n->window && n->window->Kind() == t.window->Kind() && n->window != t.window)
                     ShowWindow(n->window->Handle(), SW_MINIMIZE);
             // Activated again so that the frame shows this window's menu and not that of the
             // minimized one.
             SendMessageA(GetMdiClientWindow(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(t.window->Handle()), 0);
             Pump();
             // The window of the action says what the menu shows now.
             t.window->RefreshPanels();
         },
         [](T& t) {
             int iconic = 0;
             for (WindowNode* n = *WindowListHead(); n; n = n->next)
                 if (n->window && n->window->Kind() == t.window->Kind() && IsIconic(n->window->Handle())) ++iconic;
             // Arranging must leave the window minimized; a restored one would bring the count to
             // 0.
             EXPECT_EQ(iconic, 1);
             EXPECT_TRUE(t.seam.boxes.empty());
         }},
        {CMD_CASCADE, "Cascade puts one window below and right of the other", secondWindow,
         [](T& t) {
             const std::vector<RECT> r = t.Rects(t.window->Kind());
             ASSERT_EQ(r.size(), 2u);
             // The two must differ in both directions; which of them comes first in the window
             // list is left open.
             EXPECT_NE(r[0].top, r[1].top);
             EXPECT_NE(r[0].left, r[1].left);
         }},
        // The tiling itself is the platform's (Wine lays two windows out one above the other
        // either way): the cascaded windows no longer overlap.
        {CMD_TILE_VERTICALLY, "Tile Vertically: the windows tiled", secondWindow, tiled},
        {CMD_TILE, "Tile: the windows tiled", secondWindow, tiled},
        {CMD_CLOSE_ALL, "Close All leaves the Direction window alone", nullptr,
         [](T& t) {
             // The state opens a window of just one of these kinds, so the sum serves both menus.
             EXPECT_EQ(t.Windows(kKindMuscle) + t.Windows(kKindSpine) + t.Windows(kKindCharacter), 0);
             EXPECT_EQ(t.Windows(kKindDirection), 1);
         }},
        {CMD_HELP_CONTENTS, "Contents: no help file here", nullptr, helpMissing},
        {CMD_HELP_ON_HELP, "Using Help: no help file here", nullptr, helpMissing},
        {CMD_HELP_MODE, "Help Mode: the help tool", nullptr, [](T&) { EXPECT_EQ(GetToolMode(), 9); }},
        {CMD_ABOUT, "About: the About dialog", nullptr, [](T& t) { EXPECT_EQ(t.dialogs.size(), 1u); }},
    };
}

// Joins the shared rows with the Muscle window's own and runs them all from MuscleState. Most
// checks read the X keys of point 2, which start as 0 at frame 1 and 3 at frame 10, or the
// selection, which starts as point 2 alone.
TEST_F(ActionMenusTest, EveryItemOfTheMuscleMenuAnswersOrIsGrayed) {
    std::vector<MenuRow> rows = SharedRows(CMD_MUS_NEW_WINDOW);
    // The key at frame 1 has to survive: the items that use this check take away the keys at the
    // current frame and no others.
    const auto keysAt10Gone = [](T& t) { EXPECT_EQ(t.TranslateKeys(2), (Keys{{1, 0}})); };
    const std::vector<MenuRow> own = {
        // File.
        {CMD_MUS_SAVE_ACTION, "Save Action writes the action with the forearm's muscle file", nullptr,
         [](T& t) {
             EXPECT_TRUE(t.Exists("show/arm/Action/walk.act"));
             EXPECT_TRUE(t.Exists("show/arm/muscle/walk.mus"));
         }},
        {CMD_MUS_SAVE_ACTION_AS, "Save Action As...: the Save Action dialog, the action under the new name",
         [](T& t) { t.AnswerSaveAs("show/run.act"); },
         [](T& t) {
             // The whole list is compared, so a second dialog would fail the row.
             EXPECT_EQ(t.dialogs, std::vector<std::string>{"Save Action"});
             EXPECT_TRUE(t.Exists("show/run.act"));
             EXPECT_TRUE(t.Exists("show/arm/muscle/run.mus"));
             // The same MDI child goes on with the new name; no other window is opened for it.
             EXPECT_EQ(Caption(t.child_), "MUSCLE: [Front] forearm run");
         }},
        {CMD_MUS_REVERT, "Revert Action: grayed once the action is saved",
         [](T& t) { T::Command(t.window, CMD_MUS_SAVE_ACTION); }, nullptr},
        {CMD_MUS_REVERT, "Revert Action asks, then reads the action again (never saved: no keys)",
         [](T& t) { t.seam.boxAnswers = {1}; },
         [](T& t) {
             // One message, the question itself; the queued 1 is its answer.
             EXPECT_EQ(t.seam.boxes.size(), 1u);
             EXPECT_EQ(t.TranslateKeys(2), Keys{});
         }},
        {CMD_MUS_OPEN_FRAME, "Open Frame...: the Open Muscle Frame dialog", nullptr,
         [](T& t) { EXPECT_EQ(t.dialogs, std::vector<std::string>{"Open Muscle Frame"}); }},
        {CMD_MUS_SAVE_FRAME, "Save Frame... asks for a name and writes the frame",
         [](T& t) { t.seam.promptAnswers = {"lift"}; },
         [](T& t) { EXPECT_TRUE(t.Exists("show/arm/Muscle/lift.muf")); }},
        {CMD_MUS_CLOSE, "Close: the window goes", nullptr, [](T& t) { EXPECT_EQ(t.Windows(kKindMuscle), 0); }},
        // Edit.
        {CMD_MUS_UNDO, "Undo: grayed with nothing to undo", [](T& t) { T::Command(t.window, CMD_MUS_UNDO); }, nullptr},
        {CMD_MUS_UNDO, "Undo keys the point back where it was", nullptr,
         [](T& t) { EXPECT_EQ(t.TranslateKeys(2), (Keys{{1, 0}, {10, 0}})); }},
        {CMD_MUS_CUT, "Cut copies the pose and deletes the keys at the frame", nullptr,
         [keysAt10Gone](T& t) {
             EXPECT_TRUE(t.Exists("show/arm/Muscle/paste.muf"));
             keysAt10Gone(t);
         }},
        {CMD_MUS_COPY, "Copy writes the pose as the paste buffer", nullptr,
         [](T& t) {
             EXPECT_TRUE(t.Exists("show/arm/Muscle/paste.muf"));
             // What sets Copy apart from Cut: the keys stay as they were.
             EXPECT_EQ(t.TranslateKeys(2), (Keys{{1, 0}, {10, 3}}));
         }},
        {CMD_MUS_PASTE, "Paste with nothing copied says so", nullptr,
         [](T& t) { EXPECT_EQ(t.seam.BoxIds(), std::vector<int>{257}); }},
        {CMD_MUS_PASTE, "Paste keys the copied pose at another frame",
         [](T& t) {
             // The copy is made at frame 10, then the window moves on, so the pasted 3 can be told
             // from the copied one: it makes a new key at 14 while that at 10 stays.
             T::Command(t.window, CMD_MUS_COPY);
             t.window->GoToFrame(14);
         },
         [](T& t) { EXPECT_EQ(t.TranslateKeys(2), (Keys{{1, 0}, {10, 3}, {14, 3}})); }},
        {CMD_MUS_DELETE, "Delete takes the selection's keys at the frame", nullptr, keysAt10Gone},
        {CMD_MUS_COMPLEMENT_POINT, "Complement Point takes the current point out of the selection", nullptr,
         [](T& t) { EXPECT_EQ(t.Selected(), std::vector<unsigned>{}); }},
        {CMD_MUS_COMPLEMENT_SPLINE, "Complement Spline: the other points of point 2's spline", nullptr,
         [](T& t) { EXPECT_EQ(t.Selected(), (std::vector<unsigned>{1, 3})); }},
        {CMD_MUS_GROUP_CONNECTED, "Group Connected: every point of point 2's spline", nullptr,
         [](T& t) { EXPECT_EQ(t.Selected(), (std::vector<unsigned>{1, 2, 3})); }},
        {CMD_MUS_COMPLEMENT_ALL, "Complement All: every point but 2", nullptr,
         [](T& t) { EXPECT_EQ(t.Selected(), (std::vector<unsigned>{1, 3, 4, 5, 6})); }},
        {CMD_MUS_DESELECT_ALL, "Deselect All", nullptr, [](T& t) { EXPECT_EQ(t.Selected(), std::vector<unsigned>{}); }},
        {CMD_MUS_SELECT_ALL, "Select All", nullptr,
         [](T& t) { EXPECT_EQ(t.Selected(), (std::vector<unsigned>{1, 2, 3, 4, 5, 6})); }},
        {CMD_MUS_DELETE_FRAMES, "Delete Frames 3 at frame 2: the key at 10 comes to 7",
         [](T& t) {
             // The frame is where the cut starts. The key at 1 lies before it and stays; the one
             // at 10 lies behind the three frames taken out and comes to 10 - 3 = 7.
             t.window->GoToFrame(2);
             t.seam.promptAnswers = {"3"};
         },
         [](T& t) { EXPECT_EQ(t.TranslateKeys(2), (Keys{{1, 0}, {7, 3}})); }},
        {CMD_MUS_INSERT_FRAMES, "Insert Frames 3 at frame 2: the key at 10 goes to 13",
         [](T& t) {
             // The key at 1 lies before the insertion and stays; the one at 10 moves to 10 + 3 =
             // 13 with its value unchanged.
             t.window->GoToFrame(2);
             t.seam.promptAnswers = {"3"};
         },
         [](T& t) { EXPECT_EQ(t.TranslateKeys(2), (Keys{{1, 0}, {13, 3}})); }},
        {CMD_MUS_CLEAR_MUSCLE, "Clear Muscle drops the segment's muscle keys", nullptr,
         [](T& t) { EXPECT_EQ(t.TranslateKeys(2), Keys{}); }},
        {CMD_MUS_SAVE_MUSCLE, "Save Muscle of an action never saved saves the action with it", nullptr,
         [](T& t) {
             EXPECT_TRUE(t.Exists("show/arm/Action/walk.act"));
             EXPECT_TRUE(t.Exists("show/arm/muscle/walk.mus"));
         }},
        {CMD_MUS_CLEAR_ACTION, "Clear Action asks about the changed action, then begins it afresh at frame 1",
         [](T& t) { t.seam.boxAnswers = {0}; },
         [](T& t) {
             EXPECT_EQ(t.TranslateKeys(2), Keys{});
             // The state left the window at frame 10, so 1 shows that the item itself moved it.
             EXPECT_EQ(t.window->GetCurrentFrame(), 1.0f);
         }},
        // Windows.
        {CMD_MUS_NEW_WINDOW, "New Window: a second Muscle window on the forearm", nullptr,
         [](T& t) { EXPECT_EQ(t.Windows(kKindMuscle), 2); }},
        {IDC_MUS_CHANNEL, "Muscle Channel: the point's MUSCLE channels in a Channel window", nullptr,
         [](T& t) {
             EXPECT_EQ(t.Windows(kKindChannel), 1);
             // Without bias keys the Bias Channel item answers with a message; here the list must
             // stay empty.
             EXPECT_TRUE(t.seam.boxes.empty());
         }},
        {CMD_MUS_BIAS_CHANNEL, "Bias Channel of a point without bias keys says so", nullptr,
         [](T& t) { EXPECT_EQ(t.seam.BoxIds(), std::vector<int>{274}); }},
        {CMD_MUS_BIAS_CHANNEL, "Bias Channel: the point's Bias channels in a Channel window",
         [](T& t) { T::Type(t.window, IDC_MUS_ALPHA, "20"); },
         [](T& t) {
             EXPECT_EQ(t.Windows(kKindChannel), 1);
             Window* channel = FindWindowOfKind(kKindChannel);
             ASSERT_NE(channel, nullptr);
             // The caption tells this window from the one of the Muscle Channel item, which is of
             // the same kind.
             EXPECT_EQ(Caption(channel->Handle()), "Bias Channel");
         }},
        {CMD_MUS_TOOLS_PANEL, "Show Tool Panel: the open Tools panel closes", nullptr,
         [](T&) { EXPECT_EQ(GetPanelWindow(kToolsPanel), nullptr); }},
        {CMD_MUS_INFO_PANEL, "Show Info Panel: the open Info panel closes", nullptr,
         [](T&) { EXPECT_EQ(GetPanelWindow(kInfoPanel), nullptr); }},
    };
    rows.insert(rows.end(), own.begin(), own.end());
    // The state function is passed as a member pointer because RunRows calls it again for every
    // row, on the fixture just set up anew.
    RunRows("MenuMuscle", &ActionMenusTest::MuscleState, rows);
}

// The Spine counterpart: the same shared rows with this kind's New Window command, then its own
// rows from SpineState. The checks read the Z rotation of the middle joint, 0 at frame 1 and 30 at
// frame 10. Undo differs from the Muscle menu: it leaves the joint with no keys at all, where the
// Muscle window keys the old position at the frame.
TEST_F(ActionMenusTest, EveryItemOfTheSpineMenuAnswersOrIsGrayed) {
    std::vector<MenuRow> rows = SharedRows(CMD_SPINE_NEW_WINDOW);
    const auto keysAt10Gone = [](T& t) { EXPECT_EQ(t.JointKeys(kJointRotateZ), (Keys{{1, 0}})); };
    const std::vector<MenuRow> own = {
        // File.
        {CMD_SPINE_SAVE_ACTION, "Save Action writes the action with the forearm's spine file", nullptr,
         [](T& t) {
             EXPECT_TRUE(t.Exists("show/arm/Action/walk.act"));
             EXPECT_TRUE(t.Exists("show/arm/spine/walk.spi"));
         }},
        {CMD_SPINE_SAVE_ACTION_AS, "Save Action As...: the Save Action dialog, the action under the new name",
         [](T& t) { t.AnswerSaveAs("show/bend.act"); },
         [](T& t) {
             EXPECT_EQ(t.dialogs, std::vector<std::string>{"Save Action"});
             EXPECT_TRUE(t.Exists("show/bend.act"));
             // The spine file takes the action's new name along with the action file, in the spine
             // folder of the figure.
             EXPECT_TRUE(t.Exists("show/arm/spine/bend.spi"));
             EXPECT_EQ(Caption(t.child_), "SPINE: [Front] forearm bend");
         }},
        {CMD_SPINE_REVERT, "Revert Action: grayed once the action is saved",
         [](T& t) { T::Command(t.window, CMD_SPINE_SAVE_ACTION); }, nullptr},
        {CMD_SPINE_REVERT, "Revert Action asks, then reads the action again (never saved: no keys)",
         [](T& t) { t.seam.boxAnswers = {1}; },
         [](T& t) {
             EXPECT_EQ(t.seam.boxes.size(), 1u);
             EXPECT_EQ(t.JointKeys(kJointRotateZ), Keys{});
         }},
        {CMD_SPINE_CLOSE, "Close: the window goes", nullptr, [](T& t) { EXPECT_EQ(t.Windows(kKindSpine), 0); }},
        // Edit.
        {CMD_SPINE_UNDO, "Undo: grayed with nothing to undo", [](T& t) { T::Command(t.window, CMD_SPINE_UNDO); },
         nullptr},
        {CMD_SPINE_UNDO, "Undo takes the typed turn back: the new spine's joint had no keys", nullptr,
         [](T& t) { EXPECT_EQ(t.JointKeys(kJointRotateZ), Keys{}); }},
        {CMD_SPINE_CUT, "Cut copies the pose and deletes the keys at the frame", nullptr,
         [keysAt10Gone](T& t) {
             // The paste buffer of a spine has no extension, unlike the paste.muf of the Muscle
             // window.
             EXPECT_TRUE(t.Exists("show/arm/Spine/paste"));
             keysAt10Gone(t);
         }},
        {CMD_SPINE_COPY, "Copy writes the pose as the paste buffer", nullptr,
         [](T& t) { EXPECT_TRUE(t.Exists("show/arm/Spine/paste")); }},
        {CMD_SPINE_PASTE, "Paste with nothing copied says so", nullptr,
         [](T& t) { EXPECT_EQ(t.seam.BoxIds(), std::vector<int>{257}); }},
        {CMD_SPINE_PASTE, "Paste keys the copied pose at another frame",
         [](T& t) {
             // Copied at frame 10 and pasted at 14, so the turn of 30 must appear as a third key
             // beside the first two.
             T::Command(t.window, CMD_SPINE_COPY);
             t.window->GoToFrame(14);
         },
         [](T& t) { EXPECT_EQ(t.JointKeys(kJointRotateZ), (Keys{{1, 0}, {10, 30}, {14, 30}})); }},
        {CMD_SPINE_DELETE, "Delete takes the joints' keys at the frame", nullptr, keysAt10Gone},
        {CMD_SPINE_INSERT_FRAMES, "Insert Frames 3 at frame 2: the key at 10 goes to 13",
         [](T& t) {
             // Worked like the Muscle row: the key at 1 is before frame 2 and stays, 10 + 3 = 13.
             t.window->GoToFrame(2);
             t.seam.promptAnswers = {"3"};
         },
         [](T& t) { EXPECT_EQ(t.JointKeys(kJointRotateZ), (Keys{{1, 0}, {13, 30}})); }},
        {CMD_SPINE_DELETE_FRAMES, "Delete Frames 3 at frame 2: the key at 10 comes to 7",
         [](T& t) {
             // The key at 1 stays and 10 - 3 = 7; the turn itself keeps its 30 degrees.
             t.window->GoToFrame(2);
             t.seam.promptAnswers = {"3"};
         },
         [](T& t) { EXPECT_EQ(t.JointKeys(kJointRotateZ), (Keys{{1, 0}, {7, 30}})); }},
        {CMD_SPINE_CLEAR_ACTION, "Clear Action asks about the changed action, then begins it afresh at frame 1",
         [](T& t) { t.seam.boxAnswers = {0}; },
         [](T& t) {
             EXPECT_EQ(t.JointKeys(kJointRotateZ), Keys{});
             EXPECT_EQ(t.window->GetCurrentFrame(), 1.0f);
         }},
        // Spine.
        {CMD_SPINE_CLEAR, "Clear forgets the spine and its keys", nullptr,
         [](T& t) { EXPECT_EQ(SegmentMotionOf(t.forearm_, false)->spinePoints, nullptr); }},
        {CMD_SPINE_SAVE, "Save of an action never saved saves the action with the spine file", nullptr,
         [](T& t) {
             // Both files must appear, because the action has no file of its own yet when the
             // spine is saved.
             EXPECT_TRUE(t.Exists("show/arm/Action/walk.act"));
             EXPECT_TRUE(t.Exists("show/arm/spine/walk.spi"));
         }},
        {CMD_SPINE_OPEN_FRAME, "Open Frame...: the Open Spine Frame dialog", nullptr,
         [](T& t) { EXPECT_EQ(t.dialogs, std::vector<std::string>{"Open Spine Frame"}); }},
        {CMD_SPINE_SAVE_FRAME, "Save Frame... asks for a name and writes the frame",
         [](T& t) { t.seam.promptAnswers = {"bow"}; },
         [](T& t) { EXPECT_TRUE(t.Exists("show/arm/Spine/bow.spf")); }},
        // Windows.
        {CMD_SPINE_NEW_WINDOW, "New Window: a second Spine window on the forearm", nullptr,
         [](T& t) { EXPECT_EQ(t.Windows(kKindSpine), 2); }},
        {CMD_SPINE_TOOLS_PANEL, "Show Tool Panel: the open Tools panel closes", nullptr,
         [](T&) { EXPECT_EQ(GetPanelWindow(kToolsPanel), nullptr); }},
        {CMD_SPINE_INFO_PANEL, "Show Info Panel: the open Info panel closes", nullptr,
         [](T&) { EXPECT_EQ(GetPanelWindow(kInfoPanel), nullptr); }},
    };
    // Added behind the shared rows; every row starts fresh, so the order affects nothing but the
    // order of the reports.
    rows.insert(rows.end(), own.begin(), own.end());
    RunRows("MenuSpine", &ActionMenusTest::SpineState, rows);
}

}  // namespace
