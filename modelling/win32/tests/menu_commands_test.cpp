// Every item of every menu answers: each command id of "MenuInit", "MenuDirect" and
// "MenuSculpt" is sent to the frame while its window is active, from one known state, and
// must change something the user can see (a window, a dialog, a message, a setting, a
// file, the model, a menu item) or be grayed. The frame answers as the program does, with
// every mode window's commands (a figure opens from the same File menus).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "character/figure_edit.h"
#include "character/win32/character_window.h"
#include "program/mode_windows.h"
#include "choreography/choreography.h"
#include "choreography/win32/direction_window.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/global_settings.h"
#include "foundation/frame/program_settings.h"
#include "testing/gui/settings_file.h"
#include "testing/gui/test_windows.h"
#include "foundation/views/guide_markers.h"
#include "foundation/views/snapshots.h"
#include "foundation/windows/cursors.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/dlg_message.h"
#include "foundation/windows/input_state.h"
#include "model/segment/clipboard.h"
#include "model/segment/edit_state.h"
#include "model/segment/segment_file.h"
#include "model/spline/spline_list.h"
#include "materials/win32/material_panel.h"
#include "skeletal/win32/skeletal_scene.h"
#include "modelling/win32/sculpture_window.h"
#include "resources/resource_ids.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

std::vector<int> MenuIds(const char* name) { return MenuResourceIds(name); }

// Exit asks whether the documents may close; the answer keeps the program (and the test)
// running. Other commands that ask get a yes.
bool CloseAsked = false;
// SilentCommands sets this anew for each command, true only when the id is CMD_EXIT, so
// AskedToClose lets each other command that closes documents go ahead.
bool RefuseClose = false;
// Installed as the close query hook: true lets the documents close, false stops them. A refused
// Exit leaves nothing that Observe could see, so CloseAsked is what shows that the command
// answered.
bool AskedToClose() {
    CloseAsked = true;
    return !RefuseClose;
}

// What the user can see of the program, as text.
std::string Observe(const TempDir& dir) {
    // SilentCommands compares this text from before and after a command, so each line must hold
    // only what stays still when nothing happens. A value that drifts on its own, such as a clock,
    // would make each command look as if it answered.
    std::string out;
    char line[512];
    // The handle goes into each window's line, so a window that is closed and replaced by one with
    // the same title and place will normally still differ. A node without a window or without a
    // handle gives no line.
    for (WindowNode* n = *WindowListHead(); n; n = n->next) {
        Window* w = n->window;
        if (!w || !w->Handle()) continue;
        char title[128] = {};
        GetWindowTextA(w->Handle(), title, sizeof title);
        WINDOWPLACEMENT wp{};
        // GetWindowPlacement needs the structure's length filled in before the call and fails
        // without it.
        wp.length = sizeof wp;
        GetWindowPlacement(w->Handle(), &wp);
        RECT r{};
        GetWindowRect(w->Handle(), &r);
        // The show state is written beside the rectangle, so minimising, maximising and restoring
        // each show as a change of their own.
        std::snprintf(line, sizeof line, "window %p kind %d '%s' show %u at %ld %ld %ld %ld visible %d\n",
                      static_cast<void*>(w->Handle()), w->Kind(), title, wp.showCmd, r.left, r.top, r.right, r.bottom,
                      IsWindowVisible(w->Handle()) ? 1 : 0);
        out += line;
        // The cast has no check at run time, so the kind must be tested first. The same holds for
        // each static_cast to a window class in these tests.
        if (w->Kind() == kKindCharacter) {
            auto* c = static_cast<CharacterWindow*>(w);
            const Segment* current = c->CurrentSegment();
            // Both the current segment and the figure may be null here; they are written as an
            // empty name and as flags of 0.
            std::snprintf(line, sizeof line, "view %d scale %g pan %g %g current '%s' flags %x\n", c->ViewNumber(),
                          c->View().scale, c->View().panX, c->View().panY, current ? current->name.c_str() : "",
                          c->GetFigure() ? c->GetFigure()->figureFlags : 0);
            out += line;
        }
        if (w->Kind() == kKindSculpture) {
            auto* s = static_cast<SculptureWindow*>(w);
            std::snprintf(line, sizeof line, "view %d scale %g pan %g %g\n", s->ViewNumber(), s->View().scale,
                          s->View().panX, s->View().panY);
            out += line;
            if (Segment* segment = s->Document()) {
                std::snprintf(line, sizeof line, "segment '%s' flags %x\n", segment->name.c_str(), segment->flags);
                out += line;
                // Every point is written with its position, flags, incoming alpha and outgoing
                // gamma, so an edit that moves one point or changes one flag is enough to count as
                // an answer.
                ForEachListPoint(*segment->ModelSplines(), [&](ControlPoint* cp) {
                    std::snprintf(line, sizeof line, "point %g %g %g %x %g %g\n", cp->Position().x, cp->Position().y,
                                  cp->Position().z, cp->flags, cp->alphaIn, cp->gammaOut);
                    out += line;
                });
            }
        }
    }
    // The live menu of the frame is read, not the resource, so a swapped menu, a reworded item, a
    // new check mark or an item turning gray all show in the text.
    HMENU menu = GetMenu(GetFrameWindow());
    for (int id : MenuCommandIds(menu)) {
        char text[128] = {};
        GetMenuStringA(menu, static_cast<UINT>(id), text, sizeof text, MF_BYCOMMAND);
        std::snprintf(line, sizeof line, "item %d '%s' %x\n", id, text, GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND));
        out += line;
    }
    // State that belongs to no single window comes here. The paste buffer is written as an
    // address, so filling an empty buffer or emptying a full one shows, while a change inside the
    // same buffer does not.
    std::snprintf(line, sizeof line,
                  "tool %d cursor '%s' markers %d perspective %d sculpt %x snapshots %zu changed %d paste %p\n",
                  GetToolMode(), GetCursorName().c_str(), ShowMarkersOn() ? 1 : 0,
                  GetGlobalSettings().perspectiveBirdsEye ? 1 : 0, GetSculptureSettings().flags, SnapShotList().size(),
                  GetChoreography().changed ? 1 : 0, static_cast<void*>(PasteBuffer()));
    out += line;
    WIN32_FIND_DATAA found;
    // The path and the star are joined with nothing between them, so Path() has to end in a
    // separator. The search covers this folder only and does not go down into subfolders.
    HANDLE search = FindFirstFileA((dir.Path() + "*").c_str(), &found);
    // A failed search gives INVALID_HANDLE_VALUE, not null; the text then simply has no file
    // lines.
    if (search != INVALID_HANDLE_VALUE) {
        // FindFirstFileA has already filled in the first entry, so it must be written before
        // FindNextFileA overwrites it.
        do {
            // The write time stands beside the size so that a file saved again with the same
            // length still counts as changed.
            std::snprintf(line, sizeof line, "file %s %lu %lu %lu\n", found.cFileName, found.nFileSizeLow,
                          found.ftLastWriteTime.dwLowDateTime, found.ftLastWriteTime.dwHighDateTime);
            out += line;
        } while (FindNextFileA(search, &found));
        // A search handle is closed with FindClose; CloseHandle is not valid for it.
        FindClose(search);
    }
    return out;
}

// One fixture object serves a whole test, and a test runs many commands or rows, so the state is
// brought back by Reset before each of them and not by SetUp alone. SilentCommands drives the menu
// tests, with SculptureState or CharacterState as the starting point, while the table test runs
// its own loop.
class MenuCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallModeWindows();
        InstallSkeletalWindows();
    }
    // Reset comes first, so the windows are destroyed while the frame's command hook is still in
    // place.
    void TearDown() override { Reset(); SetFrameCommandHook(nullptr); }

    // The order matters: the close query hook goes first, then the changed marks are cleared while
    // the windows still lead to their documents, then the windows are destroyed, and only after
    // that is the figure freed.
    void Reset() {
        SetCloseQueryHook(nullptr);
        // Figures are reached through their windows, so this has to run before
        // DestroyAllRegistered. A Character window may have no figure, hence the null test.
        for (WindowNode* n = *WindowListHead(); n; n = n->next)
            if (n->window && n->window->Kind() == kKindCharacter)
                if (Figure* f = static_cast<CharacterWindow*>(n->window)->GetFigure()) f->figureFlags = 0;
        // The whole flags word is zeroed, not just the changed mark, so a segment that was edited,
        // as SculptureState does on purpose, is no longer marked as changed when its window goes.
        for (WindowNode* n = *WindowListHead(); n; n = n->next)
            if (n->window && n->window->Kind() == kKindSculpture)
                if (Segment* s = static_cast<SculptureWindow*>(n->window)->Document()) s->flags = 0;
        GetChoreography().changed = false;
        DestroyAllRegistered();
        // Messages posted while the windows were being destroyed are handled here, before the
        // panels, the buffers and the figure are taken away.
        Pump();
        CloseMaterialPanel();
        for (FramePanel p : {kToolsPanel, kInfoPanel, kAttributesPanel, kMaterialPanel}) SetPanelFlag(p, 0);
        FreeSnapShotList();
        FreePasteBuffer();
        // The Character window of CharacterState holds a plain pointer to this figure, so the
        // figure may only be freed once that window is gone.
        figure_.reset();
        // SculptureState leaves the tool in quick preview, mode 20, and many commands leave
        // another one; without this the mode would carry over to the next command.
        SetToolMode(kToolEdit);
        SetInputStateWord(0);
        // Bits 0x01 and 0x02 must start off: the rows key_shift_3_grid and key_backslash pass only
        // if the key itself turns them on.
        GetSculptureSettings().flags = 0x04;
    }

    // The Sculpture window of the known state: a segment with its point (40, 0) picked and
    // nudged (so it is changed and has an edit to undo), moved off the cascade position,
    // in quick preview mode.
    void SculptureState() {
        // The segment is opened from a copy in the temporary folder, so a command that saves
        // writes there and not into the test data, and Observe can see the file change. A failed
        // ASSERT leaves only this helper: the failure is recorded, but SilentCommands carries on
        // with the command.
        path_ = dir_.File("model.seg");
        ASSERT_TRUE(WriteFileBytes(path_, ReadFileBytes(std::string(KX_TEST_DATA) + "/two_splines.seg")));
        ASSERT_TRUE(OpenSegmentWindow(path_));
        auto* w = static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
        ASSERT_NE(nullptr, w);
        // SWP_NOZORDER makes the null second argument be ignored, so the window moves and changes
        // size without changing its place in the stack.
        SetWindowPos(w->Handle(), nullptr, 37, 41, 250, 180, SWP_NOZORDER);
        // This turns a model position into a window position: add the pan, multiply by the scale,
        // cut toward zero and add the center. With centerX 125, panX 0 and scale 2, x = 40 gives
        // 125 + 80 = 205. Vertically the result is subtracted, because window coordinates grow
        // downward, and the aspect is applied as well.
        const ViewGeometry& v = w->View();
        const int x = v.centerX + static_cast<int>(std::trunc((40 + v.panX) * v.scale));
        const int y = v.centerY - static_cast<int>(std::trunc((0 + v.panY) * v.scale * v.aspect));
        // Button down and up come at the same place, so this is a click that picks the point and
        // not a drag. The right arrow then needs that point picked to have something to move.
        SendMessageA(w->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageA(w->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        SendMessageA(w->Handle(), WM_KEYDOWN, VK_RIGHT, 0);
        SendMessageA(w->Handle(), WM_KEYDOWN, 'Q', 0);
        ASSERT_EQ(20, GetToolMode());  // quick preview: no menu item chooses it
        // Waiting messages are handled now, so that their effects are already in the first Observe
        // and are not taken for the command's work.
        Pump();
    }

    // The Character window of the known state: a figure of three ghosts in the temporary
    // folder, changed, its second segment current.
    void CharacterState() {
        // The figure is held by a plain pointer only until figure_ takes it over below; nothing
        // between the two may leave the function early, or the figure would leak.
        auto* f = new Figure;
        f->path = dir_.File("walker\\walker.fig").c_str();
        // This must come before viewGuides is used further down to set the current segment.
        InitFigureViewGuides(f);
        figure_.reset(f);
        // A null parent makes the root, and the next two segments hang from it, which gives the
        // three ghosts. The pointer to the first child is kept because it becomes the current
        // segment.
        Segment* root = CreateNewSegment(f, nullptr);
        Segment* arm = CreateNewSegment(f, root);
        CreateNewSegment(f, root);
        f->viewGuides->currentSegment = arm;
        // OpenCharacterWindow answers 0 for success, the opposite of OpenSegmentWindow, whose
        // answer is tested as true.
        ASSERT_EQ(0, OpenCharacterWindow(f));
        auto* w = static_cast<CharacterWindow*>(FindWindowOfKind(kKindCharacter));
        ASSERT_NE(nullptr, w);
        SetWindowPos(w->Handle(), nullptr, 37, 41, 250, 180, SWP_NOZORDER);
        // The mark is set once the window is open, so it is in force when the command runs,
        // whatever opening did to the flags. Reset clears it again through the window.
        f->figureFlags = kFigureChanged;
        Pump();
    }

    // Runs every command of `menu` from the state `setUp` makes; answers the ids that were
    // neither grayed nor seen to do anything.
    std::vector<int> SilentCommands(const char* menu, const std::function<void()>& setUp) {
        // The ids are collected rather than failed one by one, so a single run names every silent
        // command of the menu.
        std::vector<int> silent;
        const std::vector<int> ids = MenuIds(menu);
        // An empty list would make the test pass without sending anything, so at least six
        // commands are required.
        EXPECT_GT(ids.size(), 5u) << menu;
        for (int id : ids) {
            // Each command starts from a state built afresh, so it can neither lean on what an
            // earlier one did nor be hidden by it.
            Reset();
            setUp();
            // The frame's menu is fetched after setUp, for every command, since the one in place
            // can depend on the window that was just opened.
            HMENU live = GetMenu(GetFrameWindow());
            // A grayed item counts as answered and is not sent at all, so it never reaches the
            // returned list.
            if (GetMenuState(live, static_cast<UINT>(id), MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) continue;
            const std::string before = Observe(dir_);
            // The seam is made after the first Observe and lives for one pass of the loop, so the
            // boxes and prompts it holds come from this command alone.
            RecordingSeam seam;
            CloseAsked = false;
            RefuseClose = id == CMD_EXIT;
            // This has to come after Reset, which takes the hook off.
            SetCloseQueryHook(AskedToClose);
            // The command is sent, not posted, so it has run by the time SendMessageA returns.
            // Pumping inside RunWithDialogs lets a dialog that opens from a posted message be
            // caught as well.
            const std::vector<std::string> dialogs =
                RunWithDialogs([&] { SendMessageA(GetFrameWindow(), WM_COMMAND, static_cast<WPARAM>(id), 0); Pump(); });
            Pump();
            // One sign of life is enough. Observe stands last, so the full text is only built and
            // compared when no dialog, box, prompt or refused close has already settled the
            // matter.
            const bool seen = !dialogs.empty() || !seam.boxes.empty() || !seam.prompts.empty() ||
                              (RefuseClose && CloseAsked) || Observe(dir_) != before;
            if (!seen) silent.push_back(id);
        }
        return silent;
    }

    // Lets the unique_ptr free a figure through DestroyFigure instead of a plain delete.
    struct FigureDeleter {
        void operator()(Figure* f) const { DestroyFigure(f); }
    };
    // Members are destroyed in reverse order, so the folder, declared first, outlives the figure
    // and the settings scope.
    TempDir dir_;
    std::string path_;
    std::unique_ptr<Figure, FigureDeleter> figure_;
    SettingsFileScope settings_;
};

// The empty setUp leaves the frame with no mode window open. Comparing with an empty vector makes
// a failure print the silent ids.
TEST_F(MenuCommandsTest, EveryItemOfTheEmptyFramesMenuAnswers) {
    EXPECT_EQ(std::vector<int>{}, SilentCommands("MenuInit", [] {}));
}

TEST_F(MenuCommandsTest, EveryItemOfTheDirectionMenuAnswersOrIsGrayed) {
    EXPECT_EQ(std::vector<int>{}, SilentCommands("MenuDirect", [] { ASSERT_EQ(0, OpenDirectionWindow("")); }));
    // Nothing to undo: Edit > Undo is grayed, not silent.
    Reset();
    // SilentCommands skips grayed items without saying which they were, so that Undo is among them
    // needs a check of its own, in a newly opened window.
    ASSERT_EQ(0, OpenDirectionWindow(""));
    EXPECT_TRUE(GetMenuState(GetMenu(GetFrameWindow()), CMD_UNDO, MF_BYCOMMAND) & MF_GRAYED);
}

// SculptureState is handed over as a callback and not called once, because the window and its edit
// must be made again for every command.
TEST_F(MenuCommandsTest, EveryItemOfTheSculptureMenuAnswersOrIsGrayed) {
    EXPECT_EQ(std::vector<int>{}, SilentCommands("MenuSculpt", [this] { SculptureState(); }));
}

// --- The Sculpture window's commands and keys, row by row -------------------------------
//
// Every row opens "table_model.seg" afresh (spline A: points 1-3 along x; spline B: point 4
// attached to 2, then 5; spline C: the closed ring 6-9; pivot (10, 10, 0)), prepares a
// selection, runs one command (with its notification code) or one key (with Ctrl and Shift),
// and checks the tool mode, the window's cursor, the message boxes shown and the model
// saved afterwards: unchanged, or equal to a golden segment file in tests/data/golden.
// With KX_WRITE_GOLDEN set the saved models are written there instead of compared.

struct TableRow {
    // Goes into the trace of every failure, so it should be unique enough to find the row.
    std::string name;
    // Runs before the model is saved for comparison, and the boxes and prompts it causes are
    // forgotten. Only its effect on the state carries over to act.
    std::function<void(SculptureWindow*)> setup;
    std::function<void(SculptureWindow*)> act;
    // The tool mode expected after act, as the number GetToolMode gives; 11 is the edit mode that
    // most rows end in.
    int mode;
    // Compared with the window's own cursor name, which can differ from the current one: in the
    // row help_mode the window still says WakeUp while GetCursorName gives Help.
    std::string cursor;
    // Ids of the message boxes shown by act, in order. An empty list means that none may appear.
    std::vector<int> boxes;
    std::string golden;  // "": the model as it was before the action; "fixture": as opened
    // An extra check for what the saved file cannot tell, such as the selection or an open panel.
    // It may be left out, since the test looks for null before calling it.
    std::function<void(SculptureWindow*)> check = nullptr;
};

Segment* Doc(SculptureWindow* w) { return w->Document(); }
// Rows name points by number and look them up when they run, because no window or model exists
// while the table is being built.
ControlPoint* Point(SculptureWindow* w, std::uint32_t n) { return FindCpByNumber(*Doc(w)->ModelSplines(), n); }
// The working splines carry the same numbers as the model's, so one number finds both halves of
// the pair that the selection and the current point need.
ControlPoint* Partner(SculptureWindow* w, std::uint32_t n) { return FindCpByNumber(Doc(w)->workingSplines, n); }
// Sets the current point directly, without a click. Point and partner must be set together. With
// alone, the point is also put into the selection and marked as selected, which gives a selection
// of just the current point if nothing was selected before.
void Current(SculptureWindow* w, std::uint32_t n, bool forward = false, bool alone = false) {
    EditState* s = Doc(w)->editState;
    s->currentPoint = Point(w, n);
    s->currentPartner = Partner(w, n);
    if (forward) s->flags |= EDIT_STEP_FORWARD; else s->flags &= ~EDIT_STEP_FORWARD;
    if (alone) {
        AddToSelection(&s->selection, s->currentPoint, s->currentPartner);
        s->flags |= EDIT_CURRENT_SELECTED;
    }
}
int SelectedCount(SculptureWindow* w) {
    int n = 0;
    for (SelectionNode* s = Doc(w)->editState->selection; s; s = s->next) ++n;
    return n;
}
// The notification code goes into the high word and the id into the low one, as a control sends
// them. Id 10211 with code 1 gives 65536 + 10211 = 75747; code 0 is what a menu item or a plain
// click sends.
void Run(SculptureWindow* w, int id, int code = 0) {
    SendMessageA(w->Handle(), WM_COMMAND, MAKEWPARAM(id, code), 0);
}
// A key as the window gets it, with Ctrl and Shift held around it.
void Press(SculptureWindow* w, int key, bool ctrl = false, bool shift = false) {
    // Messages sent this way do not change what GetKeyState reports, so the window learns of Ctrl
    // and Shift only from these key messages. They are released in the reverse order.
    if (ctrl) SendMessageA(w->Handle(), WM_KEYDOWN, VK_CONTROL, 0);
    if (shift) SendMessageA(w->Handle(), WM_KEYDOWN, VK_SHIFT, 0);
    // The key itself gets no key-up. The row quick_lock relies on this: Key(VK_CONTROL) leaves
    // Ctrl down, so the command that follows runs with it held.
    SendMessageA(w->Handle(), WM_KEYDOWN, static_cast<WPARAM>(key), 0);
    if (shift) SendMessageA(w->Handle(), WM_KEYUP, VK_SHIFT, 0);
    if (ctrl) SendMessageA(w->Handle(), WM_KEYUP, VK_CONTROL, 0);
}
// Types a value into a field of the Info panel and leaves it (the value-changed notification).
void Type(SculptureWindow* w, int id, const char* text) {
    // The panel must already be open, so rows that type run command 1976 in their setup. The text
    // is put into the panel, but the notification goes to the Sculpture window.
    HWND info = GetPanelWindow(kInfoPanel);
    ASSERT_NE(nullptr, info);
    SetEditBoxText(info, id, text);
    Run(w, id, kEditValueChanged);
}
// Chooses an entry of a TopBar list.
void Choose(SculptureWindow* w, int id, int index) {
    // Setting a combo box's selection from code sends no CBN_SELCHANGE, so Run has to send it. The
    // index counts from 0.
    ComboBoxSetCurSel(GetTopBar(), id, index);
    Run(w, id, CBN_SELCHANGE);
}
// Like the helpers below, this only makes a function to be run later. It captures by value,
// because the arguments are gone by the time the row runs.
auto Cmd(int id, int code = 0) {
    return [=](SculptureWindow* w) { Run(w, id, code); };
}
auto Key(int key, bool ctrl = false, bool shift = false) {
    return [=](SculptureWindow* w) { Press(w, key, ctrl, shift); };
}
// The numbers are copied into a vector because the array behind an initializer_list dies with the
// expression, long before the returned function is called. The points are added to the selection
// only; the current point is left alone.
auto Sel(std::initializer_list<std::uint32_t> numbers) {
    std::vector<std::uint32_t> list(numbers);
    return [=](SculptureWindow* w) {
        for (std::uint32_t n : list) AddToSelection(&Doc(w)->editState->selection, Point(w, n), Partner(w, n));
    };
}
auto Cur(std::uint32_t n, bool forward = false, bool alone = false) {
    return [=](SculptureWindow* w) { Current(w, n, forward, alone); };
}
// Joins several steps into one function. The fold over the comma operator runs them from left to
// right, so All(Sel({5}), Key(VK_RIGHT)) first selects point 5 and then nudges it.
template <typename... F>
std::function<void(SculptureWindow*)> All(F... f) {
    return [=](SculptureWindow* w) { (f(w), ...); };
}
// A real function that does nothing, because calling an empty std::function would throw, and the
// test calls setup and act without looking.
const std::function<void(SculptureWindow*)> kNone = [](SculptureWindow*) {};
// Sets the mode directly, without a command or key, so a row can start in a mode without relying
// on the command that normally chooses it.
auto Mode(int mode) {
    return [=](SculptureWindow*) { SetToolMode(mode); };
}
auto Selected(int count) {
    return [=](SculptureWindow* w) { EXPECT_EQ(count, SelectedCount(w)); };
}
// Compares the whole word, so a wrong extra bit fails too. It starts as 0x1FF, three bits each for
// move, scale and rotate: locking x movement clears bit 0 and gives 0x1FE, scale y clears 0x10 and
// gives 0x1EF, rotate z clears 0x100 and gives 0x0FF.
auto Axes(std::uint32_t bits) {
    return [=](SculptureWindow*) { EXPECT_EQ(bits, g_axisLocks); };
}

constexpr int kRight = 1;  // notification code of a right click on a tool button

// The row's seam: setups script its answers (boxes and prompts not scripted are cancelled).
RecordingSeam* g_tableSeam = nullptr;
// The pointer is read when the setup runs, not when the table is built, as the row's seam does not
// exist before then. The texts are used up in the order given.
auto Answer(std::vector<std::string> texts) {
    return [=](SculptureWindow*) {
        for (const std::string& t : texts) g_tableSeam->promptAnswers.push_back(t);
    };
}
// Scripts one confirmation. Without it the same kind of question is cancelled, which is what
// clear_segment_changed_cancel counts on; revert_changed uses it to go through.
auto Yes() {
    return [](SculptureWindow*) { g_tableSeam->boxAnswers.push_back(1); };
}

// No row depends on another. The fixture's nine points explain the counts: all are 9, all but
// point 1 are 8, the ring is 4, and what hangs together with point 1 is 5, since spline B is
// attached to spline A.
std::vector<TableRow> SculptureTable() {
    // The whole closed spline C. Commands that work on a selection use it here, while loose points
    // such as 2 and 7 are refused by cut.
    const auto ring = Sel({6, 7, 8, 9});
    // The whole of spline A. Cut, delete and their keys must all leave the same model, so they
    // share cut_a.seg; when the golden files are being written, the last of these rows is the one
    // that stays.
    const auto splineA = Sel({1, 2, 3});
    return {
        // --- Menu commands ---
        {"prefs", kNone, Cmd(1100), 11, "WakeUp", {}, ""},
        {"undo_move", All(Sel({5}), Key(VK_RIGHT)), Cmd(1110), 11, "WakeUp", {}, "fixture"},
        {"redo_move", All(Sel({5}), Key(VK_RIGHT), Cmd(1110)), Cmd(1111), 11, "WakeUp", {}, "moved_right.seg"},
        {"cut", splineA, Cmd(1112), 11, "WakeUp", {}, "cut_a.seg",
         [](SculptureWindow*) { EXPECT_NE(nullptr, SplineClipboard()); }},
        {"cut_current_point_alone", Cur(2, false, true), Cmd(1112), 11, "WakeUp", {72}, ""},
        {"cut_isolated_points", Sel({2, 7}), Cmd(1112), 11, "WakeUp", {72}, ""},
        {"copy", splineA, Cmd(1114), 11, "WakeUp", {}, "",
         [](SculptureWindow*) { EXPECT_NE(nullptr, SplineClipboard()); }},
        {"paste_empty", [](SculptureWindow*) { ClearSplineClipboard(); }, Cmd(1116), 11, "WakeUp", {257}, ""},
        {"paste_mode", All(splineA, Cmd(1114)), Cmd(1116), 17, "Paste", {}, ""},
        {"paste_return", All(splineA, Cmd(1114), Cmd(1116)), Key(VK_RETURN), 11, "WakeUp", {}, "paste_pivot.seg",
         Selected(3)},
        {"delete", splineA, Cmd(1118), 11, "WakeUp", {}, "cut_a.seg"},
        {"delete_nothing", kNone, Cmd(1118), 11, "WakeUp", {51}, ""},
        {"flip_x", ring, Cmd(1120), 11, "WakeUp", {}, "flip_x.seg"},
        {"flip_y", ring, Cmd(1122), 11, "WakeUp", {}, "flip_y.seg"},
        {"flip_z", ring, Cmd(1124), 11, "WakeUp", {}, "flip_z.seg"},
        {"flip_nothing", kNone, Cmd(1120), 11, "WakeUp", {72}, ""},
        {"snap", All(ring, [](SculptureWindow*) { GetSculptureSettings().gridSpacing = 30; }), Cmd(1125), 11, "WakeUp",
         {}, "snap_30.seg"},
        {"complement_point", Cur(5), Cmd(1126), 11, "WakeUp", {}, "", Selected(1)},
        {"complement_point_none", kNone, Cmd(1126), 11, "WakeUp", {51}, ""},
        {"complement_spline", Cur(7), Cmd(1128), 11, "WakeUp", {}, "", Selected(4)},
        {"group_connected", Cur(1, false, true), Cmd(1130), 11, "WakeUp", {}, "", Selected(5)},
        {"complement_all", Sel({1}), Cmd(1132), 11, "WakeUp", {}, "", Selected(8)},
        {"deselect_all", ring, Cmd(1134), 11, "WakeUp", {}, "", Selected(0)},
        {"select_all", kNone, Cmd(1136), 11, "WakeUp", {}, "", Selected(9)},
        {"clear_segment", kNone, Cmd(1140), 11, "WakeUp", {}, "empty.seg"},
        {"clear_segment_changed_cancel", All(Sel({5}), Key(VK_RIGHT)), Cmd(1140), 11, "WakeUp", {0}, ""},
        {"clear_surface_map", kNone, Cmd(1142), 11, "WakeUp", {}, ""},
        {"clear_patch_colors", kNone, Cmd(1144), 11, "WakeUp", {}, ""},
        {"revert_unchanged", kNone, Cmd(1146), 11, "WakeUp", {}, ""},
        {"revert_changed", All(Sel({5}), Key(VK_RIGHT), Yes()), Cmd(1146), 11, "WakeUp", {0}, "fixture"},
        {"new_window", kNone, Cmd(1170), 11, "WakeUp", {}, "",
         [](SculptureWindow* w) { EXPECT_EQ(2, CountSculptureWindows(Doc(w))); }},
        {"tutorial_help", kNone, Cmd(1962), 11, "WakeUp", {294}, ""},
        {"using_help", kNone, Cmd(1972), 11, "WakeUp", {294}, ""},
        {"contents", kNone, Cmd(1974), 11, "WakeUp", {294}, ""},
        {"info_panel", kNone, Cmd(1976), 11, "WakeUp", {}, "",
         [](SculptureWindow*) { EXPECT_NE(nullptr, GetPanelWindow(kInfoPanel)); }},
        {"tools_panel", kNone, Cmd(1978), 11, "WakeUp", {}, "",
         [](SculptureWindow*) { EXPECT_NE(nullptr, GetPanelWindow(kToolsPanel)); }},
        {"help_mode", kNone, Cmd(9987), 9, "WakeUp", {}, "",
         [](SculptureWindow*) { EXPECT_EQ("Help", GetCursorName()); }},
        {"command_in_help_mode", Cmd(9987), Cmd(1118), 11, "WakeUp", {294}, ""},
        {"flattened_refuses", [](SculptureWindow* w) { Doc(w)->editState->flags |= 0x08; }, Cmd(1118), 11, "WakeUp",
         {289}, ""},
        // --- Tool buttons and fields ---
        {"zoom_mode", kNone, Cmd(10211), 26, "Zoom", {}, ""},
        {"zoom_to_fit", Mode(14), Cmd(10211, kRight), 11, "WakeUp", {}, ""},
        {"move_mode", kNone, Cmd(10212), 14, "Move", {}, ""},
        {"turn_mode", kNone, Cmd(10213), 25, "Turn", {}, ""},
        {"view_list", kNone, [](SculptureWindow* w) { Choose(w, 10214, 4); }, 11, "WakeUp", {}, "",
         [](SculptureWindow* w) { EXPECT_EQ(4, w->ViewNumber()); }},
        {"add_group", All(Sel({1, 5}), Answer({"Arms"})), Cmd(10220), 11, "WakeUp", {}, "",
         [](SculptureWindow* w) {
             // ASSERT here leaves only this check, before the null pointer would be used in the
             // lines below.
             ASSERT_NE(nullptr, Doc(w)->groups);
             EXPECT_EQ("Arms", Doc(w)->groups->name);
             // The outer parentheses are needed: the preprocessor would otherwise split the
             // macro's arguments at the comma inside the braces.
             EXPECT_EQ((std::vector<std::uint32_t>{1, 5}), Doc(w)->groups->members);
         }},
        {"add_group_cancelled", Sel({1, 5}), Cmd(10220), 11, "WakeUp", {}, "",
         [](SculptureWindow* w) { EXPECT_EQ(nullptr, Doc(w)->groups); }},
        {"select_group", All(Sel({1, 5}), Answer({"Arms"}), Cmd(10220), Cmd(1134)),
         [](SculptureWindow* w) { Choose(w, 10222, 0); }, 11, "WakeUp", {}, "", Selected(2)},
        {"remove_group", All(Sel({1, 5}), Answer({"Arms"}), Cmd(10220)), Cmd(10221), 11, "WakeUp", {}, "",
         [](SculptureWindow* w) { EXPECT_EQ(nullptr, Doc(w)->groups); }},
        {"quick_mode", kNone, Cmd(10245), 20, "Quick", {}, ""},
        {"quick_lock", Key(VK_CONTROL), Cmd(10245), 11, "WakeUp", {}, ""},
        {"edit_mode", Mode(14), Cmd(10251), 11, "WakeUp", {}, ""},
        {"add_mode", kNone, Cmd(10252), 1, "Add", {}, ""},
        {"permanent_add_mode", Cur(3, false, true), Cmd(10252, kRight), 2, "Add", {}, "",
         [](SculptureWindow* w) { EXPECT_EQ(nullptr, Doc(w)->editState->currentPoint); }},
        {"break_ring", Cur(7), Cmd(10253), 11, "WakeUp", {}, "break_ring.seg"},
        {"break_refused", Cur(2), Cmd(10253), 11, "WakeUp", {53}, ""},
        {"break_no_point", kNone, Cmd(10253), 11, "WakeUp", {51}, ""},
        {"unattach", Cur(4), Cmd(10253, kRight), 11, "WakeUp", {}, "unattach_4.seg"},
        {"peak", ring, Cmd(10254), 11, "WakeUp", {}, "peak_ring.seg"},
        {"peak_nothing", kNone, Cmd(10254), 11, "WakeUp", {72}, ""},
        {"smooth", All(ring, Cmd(10254)), Cmd(10255), 11, "WakeUp", {}, "fixture"},
        {"group_band", kNone, Cmd(10256), 6, "Group", {}, ""},
        {"group_lasso", kNone, Cmd(10256, kRight), 36, "Group", {}, ""},
        {"hide", Sel({5}), Cmd(10257), 11, "WakeUp", {}, "",
         [](SculptureWindow* w) {
             // Hiding is not kept in the file: the points show it.
             for (std::uint32_t n : {1u, 3u, 6u, 9u}) EXPECT_TRUE(Point(w, n)->flags & CP_HIDDEN) << n;
             // The selected point stays visible and those outside the selection are hidden, so
             // both sides are checked.
             EXPECT_FALSE(Point(w, 5)->flags & CP_HIDDEN);
         }},
        {"hide_nothing", kNone, Cmd(10257), 11, "WakeUp", {72}, ""},
        {"pivot_mode", kNone, Cmd(10258), 18, "Pivot", {}, ""},
        {"cog_mode", kNone, Cmd(10258, kRight), 34, "COG", {}, ""},
        {"normals", Cur(7), Cmd(10259), 11, "WakeUp", {}, ""},
        {"flip_normals", Cur(7), Cmd(10259, kRight), 11, "WakeUp", {}, "flip_normals_ring.seg"},
        {"flip_normals_undone", All(Cur(7), Cmd(10259, kRight)), Key('Z', true), 11, "WakeUp", {}, "fixture"},
        {"flip_normals_redone", All(Cur(7), Cmd(10259, kRight), Key('Z', true)), Key('Y', true), 11, "WakeUp", {},
         "flip_normals_ring.seg"},
        // Points 2 and 4 are one chain: the chain's flags come back once, and Redo turns it again.
        {"flip_normals_chain_redone", All(Cur(2), Cmd(10259, kRight), Key('Z', true)), Key('Y', true), 11, "WakeUp",
         {}, "flip_normals_chain.seg"},
        {"normals_no_point", kNone, Cmd(10259), 11, "WakeUp", {51}, ""},
        {"extrude_mode", ring, Cmd(10260), 31, "Extrude", {}, ""},
        {"extrude_alone", Cur(7, false, true), Cmd(10260), 11, "WakeUp", {72}, ""},
        {"extrude_return", All(ring, Cmd(10260)), Key(VK_RETURN), 11, "WakeUp", {}, "extrude_ring.seg"},
        {"extrude_along_front", ring, Cmd(10260, kRight), 11, "WakeUp", {267}, ""},
        {"extrude_along_top", All(ring, [](SculptureWindow* w) { w->SetViewPoint(4); }), Cmd(10260, kRight), 32,
         "Extrude", {64}, ""},
        {"color_no_material", ring, Cmd(10263), 11, "WakeUp", {96}, ""},
        {"insert", Cur(2), Cmd(10266), 11, "WakeUp", {}, "insert_after_1.seg"},
        {"scale_mode", kNone, Cmd(10267), 22, "Scale", {}, ""},
        {"scale_no_axis", [](SculptureWindow*) { g_axisLocks &= ~0x38u; }, Cmd(10267), 11, "WakeUp", {259}, ""},
        {"rotate_mode", kNone, Cmd(10268), 21, "Rotate", {}, ""},
        {"rotate_no_axis", [](SculptureWindow*) { g_axisLocks &= ~0x1C0u; }, Cmd(10268), 11, "WakeUp", {259}, ""},
        {"next_attached", Cur(2), Cmd(10272), 11, "WakeUp", {}, "",
         [](SculptureWindow* w) { EXPECT_EQ(4u, Doc(w)->editState->currentPoint->number); }},
        {"prev_attached", Cur(4, true), Cmd(10270), 11, "WakeUp", {}, "",
         [](SculptureWindow* w) { EXPECT_EQ(2u, Doc(w)->editState->currentPoint->number); }},
        {"lock_move_x", kNone, Cmd(10273), 11, "WakeUp", {}, "", Axes(0x1FE)},
        {"lock_scale_y", kNone, Cmd(10289), 11, "WakeUp", {}, "", Axes(0x1EF)},
        {"lock_rotate_z", kNone, Cmd(10297), 11, "WakeUp", {}, "", Axes(0x0FF)},
        {"alpha_mode", kNone, Cmd(10280), 3, "Bias", {}, ""},
        {"gamma_mode", kNone, Cmd(10281), 5, "Bias", {}, ""},
        {"magnitude_mode", kNone, Cmd(10282), 10, "Bias", {}, ""},
        {"info_fields", Cmd(1976), kNone, 11, "WakeUp", {}, ""},
        {"number_field", Cmd(1976), [](SculptureWindow* w) { Type(w, 10271, "-3"); }, 11, "WakeUp", {}, "",
         [](SculptureWindow* w) {
             // The sign carries the direction: typing -3 makes point 3 current and sets
             // EDIT_STEP_FORWARD, which starts out clear in a freshly opened window for this check
             // to mean anything.
             EXPECT_EQ(3u, Doc(w)->editState->currentPoint->number);
             EXPECT_TRUE(Doc(w)->editState->flags & EDIT_STEP_FORWARD);
         }},
        {"position_fields", All(Cur(5, false, true), Cmd(1976)),
         [](SculptureWindow* w) {
             SetEditBoxText(GetPanelWindow(kInfoPanel), 10277, "50");
             Run(w, 10277, kEditValueChanged);
         },
         11, "WakeUp", {}, "point_5_at_y50.seg"},
        {"alpha_field", All(Cmd(1976), ring), [](SculptureWindow* w) { Type(w, 10283, "45"); }, 11, "WakeUp", {},
         "ring_alpha_45.seg"},
        {"magnitude_field", All(Cmd(1976), ring), [](SculptureWindow* w) { Type(w, 10285, "150"); }, 11, "WakeUp",
         {}, "ring_magnitude_150.seg"},
        {"scale_field", All(Cmd(1976), ring), [](SculptureWindow* w) { Type(w, 10291, "50"); }, 11, "WakeUp", {},
         "ring_half_x.seg"},
        {"rotate_field", All(Cmd(1976), ring), [](SculptureWindow* w) { Type(w, 10300, "90"); }, 11, "WakeUp", {},
         "ring_turned_z.seg"},
        // --- Keys ---
        {"key_delete", splineA, Key(VK_DELETE), 11, "WakeUp", {}, "cut_a.seg"},
        {"key_backspace", splineA, Key(VK_BACK), 11, "WakeUp", {}, "cut_a.seg"},
        {"key_tab", Cur(1, false, true), Key(VK_TAB), 11, "WakeUp", {}, "", Selected(5)},
        {"key_return_deselects", ring, Key(VK_RETURN), 11, "WakeUp", {}, "", Selected(0)},
        {"key_escape", Mode(14), Key(VK_ESCAPE), 11, "WakeUp", {}, ""},
        {"key_escape_help", Cmd(9987), Key(VK_ESCAPE), 11, "WakeUp", {}, ""},
        {"key_space", kNone, Key(VK_SPACE), 11, "WakeUp", {}, ""},
        {"key_end", kNone, Key(VK_END), 11, "WakeUp", {}, "", Axes(0x1FB)},
        {"key_3", kNone, Key('3'), 11, "WakeUp", {}, "", Axes(0x1FB)},
        {"key_shift_3_grid", kNone, Key('3', false, true), 11, "WakeUp", {}, "",
         [](SculptureWindow*) { EXPECT_TRUE(GetSculptureSettings().flags & 0x01); }},
        {"key_right", Sel({5}), Key(VK_RIGHT), 11, "WakeUp", {}, "moved_right.seg"},
        {"key_up_snapped", All(Sel({5}), [](SculptureWindow*) {
             // With this bit on, an arrow key moves by the grid spacing, here 20, instead of its
             // ordinary step. It is the same bit that key_backslash turns on.
             GetSculptureSettings().flags |= 0x02;
             GetSculptureSettings().gridSpacing = 20;
         }), Key(VK_UP), 11, "WakeUp", {}, "point_5_up_20.seg"},
        {"key_1", kNone, Key('1'), 11, "WakeUp", {}, "", Axes(0x1FE)},
        {"key_2", kNone, Key('2'), 11, "WakeUp", {}, "", Axes(0x1FD)},
        {"key_4", kNone, Key('4'), 11, "WakeUp", {}, "", Axes(0x1F7)},
        {"key_5", kNone, Key('5'), 11, "WakeUp", {}, "", Axes(0x1EF)},
        {"key_6", kNone, Key('6'), 11, "WakeUp", {}, "", Axes(0x1DF)},
        {"key_7", kNone, Key('7'), 11, "WakeUp", {}, "", Axes(0x1BF)},
        {"key_8", kNone, Key('8'), 11, "WakeUp", {}, "", Axes(0x17F)},
        {"key_9", kNone, Key('9'), 11, "WakeUp", {}, "", Axes(0x0FF)},
        {"key_a", kNone, Key('A'), 1, "Add", {}, ""},
        {"key_ctrl_a", kNone, Key('A', true), 11, "WakeUp", {}, "", Selected(9)},
        {"key_c_no_material", ring, Key('C'), 11, "WakeUp", {96}, ""},
        {"key_ctrl_c", splineA, Key('C', true), 11, "WakeUp", {}, "",
         [](SculptureWindow*) { EXPECT_NE(nullptr, SplineClipboard()); }},
        {"key_d", splineA, Key('D'), 11, "WakeUp", {}, "cut_a.seg"},
        {"key_e", ring, Key('E'), 31, "Extrude", {}, ""},
        {"key_g", kNone, Key('G'), 6, "Group", {}, ""},
        {"key_h", Sel({5}), Key('H'), 11, "WakeUp", {}, "",
         [](SculptureWindow* w) {
             // Hiding is not kept in the file: the points show it.
             for (std::uint32_t n : {1u, 3u, 6u, 9u}) EXPECT_TRUE(Point(w, n)->flags & CP_HIDDEN) << n;
             EXPECT_FALSE(Point(w, 5)->flags & CP_HIDDEN);
         }},
        {"key_ctrl_i", kNone, Key('I', true), 11, "WakeUp", {}, "",
         [](SculptureWindow*) { EXPECT_NE(nullptr, GetPanelWindow(kInfoPanel)); }},
        {"key_i", kNone, Key('I'), 11, "WakeUp", {}, "",
         [](SculptureWindow*) { EXPECT_EQ(nullptr, GetPanelWindow(kInfoPanel)); }},
        {"key_k", ring, Key('K'), 11, "WakeUp", {}, "peak_ring.seg"},
        {"key_m", kNone, Key('M'), 14, "Move", {}, ""},
        {"key_o", All(ring, Cmd(10254)), Key('O'), 11, "WakeUp", {}, "fixture"},
        {"key_ctrl_o_nothing", ring, Key('O', true), 11, "WakeUp", {}, ""},
        {"key_p", kNone, Key('P'), 18, "Pivot", {}, ""},
        {"key_q", kNone, Key('Q'), 20, "Quick", {}, ""},
        {"key_r", kNone, Key('R'), 21, "Rotate", {}, ""},
        {"key_s", kNone, Key('S'), 22, "Scale", {}, ""},
        {"key_ctrl_s_nothing", kNone, Key('S', true), 11, "WakeUp", {}, ""},
        {"key_t", kNone, Key('T'), 25, "Turn", {}, ""},
        {"key_ctrl_t", kNone, Key('T', true), 11, "WakeUp", {}, "",
         [](SculptureWindow*) { EXPECT_NE(nullptr, GetPanelWindow(kToolsPanel)); }},
        {"key_u", All(Sel({5}), Key(VK_RIGHT)), Key('U'), 11, "WakeUp", {}, "fixture"},
        {"key_ctrl_v_empty", [](SculptureWindow*) { ClearSplineClipboard(); }, Key('V', true), 11, "WakeUp", {257}, ""},
        {"key_x", Cur(7), Key('X'), 11, "WakeUp", {}, "break_ring.seg"},
        {"key_ctrl_x", splineA, Key('X', true), 11, "WakeUp", {}, "cut_a.seg"},
        {"key_y", Cur(2), Key('Y'), 11, "WakeUp", {}, "insert_after_1.seg"},
        {"key_ctrl_y", All(Sel({5}), Key(VK_RIGHT), Key('Z', true)), Key('Y', true), 11, "WakeUp", {},
         "moved_right.seg"},
        {"key_z", kNone, Key('Z'), 26, "Zoom", {}, ""},
        {"key_ctrl_z", All(Sel({5}), Key(VK_RIGHT)), Key('Z', true), 11, "WakeUp", {}, "fixture"},
        {"key_numpad_0", kNone, Key(VK_NUMPAD0), 11, "WakeUp", {}, "",
         [](SculptureWindow* w) { EXPECT_EQ(5, w->ViewNumber()); }},
        {"key_numpad_5", kNone, Key(VK_NUMPAD5), 11, "WakeUp", {}, "",
         [](SculptureWindow* w) { EXPECT_EQ(4, w->ViewNumber()); }},
        {"key_numpad_7", kNone, Key(VK_NUMPAD7), 11, "WakeUp", {}, "",
         [](SculptureWindow* w) { EXPECT_EQ(6, w->ViewNumber()); }},
        {"key_numpad_1_nothing", kNone, Key(VK_NUMPAD1), 11, "WakeUp", {}, "",
         [](SculptureWindow* w) { EXPECT_EQ(0, w->ViewNumber()); }},
        {"key_semicolon", Cur(5), Key(VK_OEM_1), 11, "WakeUp", {}, "", Selected(1)},
        {"key_comma", Cur(7), Key(VK_OEM_COMMA), 11, "WakeUp", {}, "", Selected(4)},
        {"key_period", Sel({1}), Key(VK_OEM_PERIOD), 11, "WakeUp", {}, "", Selected(8)},
        {"key_quote", All(ring, [](SculptureWindow*) { GetSculptureSettings().gridSpacing = 30; }), Key(VK_OEM_7), 11,
         "WakeUp", {}, "snap_30.seg"},
        {"key_bracket_right", Cur(2), Key(VK_OEM_6), 11, "WakeUp", {}, "",
         [](SculptureWindow* w) { EXPECT_EQ(4u, Doc(w)->editState->currentPoint->number); }},
        {"key_backslash", kNone, Key(VK_OEM_5), 11, "WakeUp", {}, "",
         [](SculptureWindow*) { EXPECT_TRUE(GetSculptureSettings().flags & 0x02); }},
    };
}

// Each row goes through the same steps: reset, open a fresh copy, save, run setup, save, run act,
// compare the state, save again and compare the files. The checks after act are all EXPECT, so one
// failing row does not keep the others from running.
TEST_F(MenuCommandsTest, EveryRowOfTheSculptureCommandAndKeyTables) {
    // Only rows that name a golden file are affected by this. Rows expecting an unchanged model or
    // the fixture are still compared while golden files are written.
    const char* write = std::getenv("KX_WRITE_GOLDEN");
    const std::string golden = std::string(KX_TEST_DATA) + "/golden/";
    const std::string fixture = std::string(KX_TEST_DATA) + "/table_model.seg";
    for (const TableRow& row : SculptureTable()) {
        SCOPED_TRACE(row.name);
        Reset();
        // Reset does not touch the axis locks, and many rows change them, so they are set here for
        // each row.
        g_axisLocks = 0x1FF;
        GetSculptureSettings().flags = 0x04;
        GetSculptureSettings().gridSpacing = 20;
        // Made before the window opens, one for each row, so neither boxes nor scripted answers
        // pass from one row to the next.
        RecordingSeam seam;
        g_tableSeam = &seam;
        path_ = dir_.File("table_model.seg");
        ASSERT_TRUE(WriteFileBytes(path_, ReadFileBytes(fixture)));
        ASSERT_TRUE(OpenSegmentWindow(path_));
        auto* w = static_cast<SculptureWindow*>(FindWindowOfKind(kKindSculpture));
        ASSERT_NE(nullptr, w);
        // Saves the model as it is now without touching its changed marks.
        auto saveAs = [&](const char* name) {
            // The flags are kept and put back so that saving for comparison cannot change whether
            // the model counts as changed. Rows such as revert_changed and
            // clear_segment_changed_cancel depend on that mark to be asked.
            const std::uint16_t flags = Doc(w)->flags;
            EXPECT_EQ(1, WriteModelFile(Doc(w), dir_.File(name), *Doc(w)->ModelSplines()));
            Doc(w)->flags = flags;
            return ReadFileBytes(dir_.File(name));
        };
        // The model as opened, before anything happens to it.
        const std::string opened = saveAs("opened.seg");
        // Setups can open dialogs too, so they run under the same guard as the action.
        RunWithDialogs([&] { row.setup(w); });
        // Taken after setup, so an empty golden means that act changed nothing, whatever setup
        // did. In clear_segment_changed_cancel the setup nudges point 5, and the cancelled clear
        // must leave it nudged.
        const std::string before = saveAs("before.seg");
        // Only what was recorded so far is dropped. The answers scripted by Answer and Yes stay,
        // since act may be the one to use them, as in add_group.
        seam.boxes.clear();
        seam.prompts.clear();
        RunWithDialogs([&] { row.act(w); });
        Pump();
        EXPECT_EQ(row.mode, GetToolMode());
        EXPECT_EQ(row.cursor, w->CursorName());
        EXPECT_EQ(row.boxes, seam.BoxIds());
        // Runs before the final save and while g_tableSeam is still set, so it sees the model just
        // as act left it.
        if (row.check) row.check(w);
        const std::string after = saveAs("after.seg");
        // The seam ends with this pass of the loop, so the pointer must not outlive it.
        g_tableSeam = nullptr;
        if (row.golden.empty()) {
            EXPECT_EQ(before, after);
        } else if (row.golden == "fixture") {
            // Undo, smooth after peak and a confirmed revert have to give back exactly the saved
            // bytes of the opened model, not merely something close to it.
            EXPECT_EQ(opened, after);
        } else if (write) {
            EXPECT_TRUE(WriteFileBytes(golden + row.golden, after));
        } else {
            // The comparison is of whole files, byte by byte, so a change in how segments are
            // written means that the golden files must be written again.
            EXPECT_EQ(ReadFileBytes(golden + row.golden), after) << row.golden;
        }
    }
    // Closes the last row's window, and the line below frees all the axes again, so the tests that
    // follow do not start with a row's locks.
    Reset();
    g_axisLocks = 0x1FF;
}

// CharacterState gives the figure a path in the temporary folder, so a file saved directly in that
// folder would be seen by Observe, along with changes to the view, the current segment and the
// figure's flags.
TEST_F(MenuCommandsTest, EveryItemOfTheCharacterMenuAnswersOrIsGrayed) {
    EXPECT_EQ(std::vector<int>{}, SilentCommands("MenuCharact", [this] { CharacterState(); }));
}

}  // namespace
