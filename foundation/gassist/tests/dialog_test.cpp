/*
 * Drives the graphics-assist dialog and the binding code behind it against fake plug-ins that
 * report their calls into one log in this process. The fixture resets plug-in, flags, detail and
 * log, and a test then binds a plug-in, opens real view windows and the dialog, and sends the
 * messages a user's clicks would cause. Results are read from the log, the flag word and the
 * views' contexts and redraw counts. Tests that compare calls clear the log just before the step
 * they examine, so that earlier binding or listing calls do not count.
 */
#include "foundation/gassist/graphics_assist_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "foundation/gassist/graphics_assist.h"
#include "foundation/gassist/tests/fake_log.h"
#include "foundation/views/view_window.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/window_procs.h"
#include "foundation/windows/window_registry.h"

namespace {

const char* ViewClass() {
    // The initializer of the static runs on the first call only, so the window class is registered
    // once however many views are opened.
    static const char* name = [] {
        WNDCLASSA c{};
        c.style = CS_OWNDC;
        c.lpfnWndProc = WindowProc;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = "KxGassistTestView";
        RegisterClassA(&c);
        return "KxGassistTestView";
    }();
    return name;
}

class TestView : public ViewWindow {
public:
    // Counts redraws and keeps the flag word the last one saw.
    int Redraw(int) override {
        ++redraws;
        // Sampled during the redraw itself, so a test can tell a redraw made before the new flags
        // were stored from one made after.
        flagsAtRedraw = GetGraphicsAssistFlags();
        return 1;
    }
    int redraws = 0;
    std::uint16_t flagsAtRedraw = 0;
};

// A real view window of the Sculpture kind, 200 x 150 client pixels. A pop-up, like an MDI
// child, is sized while it is created.
TestView* OpenView() {
    auto* view = new TestView;
    HWND hwnd = CreateWindowObject(view, kKindSculpture, nullptr, [] {
        RECT r{0, 0, 200, 150};
        // Grows the rectangle from client to outer size. Left and top become negative, so width
        // and height below are differences; the viewport numbers in the tests depend on the client
        // being exactly 200 x 150.
        AdjustWindowRect(&r, WS_POPUP | WS_CAPTION, FALSE);
        return CreateWindowExA(0, ViewClass(), "view", WS_POPUP | WS_CAPTION, 0, 0, r.right - r.left, r.bottom - r.top,
                               nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    });
    return hwnd ? view : nullptr;
}

// A failed ASSERT leaves only this function: the failure is recorded, but the calling test goes
// on.
void Bind(const char* file) {
    ASSERT_EQ(1, LoadGraphicsAssistDriver(String(file)));
    ASSERT_EQ(1, InitGraphicsAssist());
}

class Assist : public ::testing::Test {
protected:
    void SetUp() override {
        UnloadGraphicsAssistDriver();
        SetGraphicsAssistFlags(0);
        // The 4 comes back as the last argument of each context creation, which is why the tests
        // expect "1 1 4".
        SetGraphicsAssistDetail(4, 1.0f);
        // Last, so that calls made by the unloading above do not show up in the test's log.
        ClearFakeLog();
    }
    // Windows go first, while the plug-in is still bound and can take back their contexts;
    // shutting down and unloading follow.
    void TearDown() override {
        if (dialog_) DestroyWindow(dialog_);
        for (TestView* v : views_) DestroyWindow(v->Handle());
        ShutdownGraphicsAssist();
        UnloadGraphicsAssistDriver();
        SetGraphicsAssistFlags(0);
    }
    HWND OpenDialog() {
        // A modeless dialog: the call returns at once and the test can go on sending messages to
        // it.
        dialog_ = CreateDialogParamA(GetModuleHandleA(nullptr), "DlgGraphicsAssist", nullptr, GraphicsAssistDialogProc, 0);
        return dialog_;
    }
    // Sends the notification without clicking the control, so a box changes its tick only if the
    // dialog procedure sets it. SendMessageA returns after the message is handled, so the effects
    // can be checked on the next line.
    void Command(int id, int code = BN_CLICKED) {
        SendMessageA(dialog_, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog_, id)));
    }
    // A combo box sends CBN_SELCHANGE only for a user's own choice, so the notification is sent by
    // hand after selecting.
    void Pick(const char* driver) {
        ASSERT_NE(CB_ERR, ComboBoxSelectString(dialog_, kGaDriverList, driver)) << driver;
        Command(kGaDriverList, CBN_SELCHANGE);
    }
    std::vector<std::string> Listed() {
        std::vector<std::string> items;
        const int n = ComboBoxGetCount(dialog_, kGaDriverList);
        for (int i = 0; i < n; ++i) {
            char text[256] = "";
            SendDlgItemMessageA(dialog_, kGaDriverList, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            items.push_back(text);
        }
        return items;
    }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(dialog_, id)) != 0; }
    bool Checked(int id) { return GetDlgButtonCheck(dialog_, id) != 0; }

    HWND dialog_ = nullptr;
    std::vector<TestView*> views_;
};

TEST_F(Assist, LifeOfAPluginWithAView) {
    Bind("fakevalid.gas");
    SetGraphicsAssistFlags(GA_USE);
    // Not put into views_, because the test destroys this view itself and TearDown would destroy
    // it a second time.
    TestView* view = OpenView();
    ASSERT_NE(nullptr, view);
    ASSERT_NE(nullptr, view->AssistContext());
    SetWindowPos(view->Handle(), nullptr, 0, 0, 300, 260, SWP_NOMOVE | SWP_NOZORDER);
    DestroyWindow(view->Handle());
    ShutdownGraphicsAssist();
    const std::vector<int> slots = FakeSlots();
    // Load, init, capabilities; create then size; another size; destroy; exit.
    ASSERT_GE(slots.size(), 7u);
    // Version (20) is asked before init (0), capabilities (19) after it, and the context (2) is
    // created only when the view opens.
    EXPECT_EQ((std::vector<int>{20, 0, 19, 2}), std::vector<int>(slots.begin(), slots.begin() + 4));
    EXPECT_EQ(11, slots[4]);
    EXPECT_EQ((std::vector<int>{3, 1}), std::vector<int>(slots.end() - 2, slots.end()));
    // Everything between the creation and the last two calls must be a viewport call; how many
    // there are is left open.
    for (std::size_t i = 4; i + 2 < slots.size(); ++i) EXPECT_EQ(11, slots[i]);
    EXPECT_EQ("1 1 4", FakeArguments(2)[0]);
    // The first viewport is the drawing rectangle inside the ruler strips: right of the
    // 5-pixel left strip, rows counted from the client's bottom.
    EXPECT_EQ("1 1001 5 0 195 145", FakeArguments(11)[0]);
}

TEST_F(Assist, ListsOnlyUsablePlugins) {
    OpenDialog();
    ASSERT_NE(nullptr, dialog_);
    std::vector<std::string> items = Listed();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ("None", items[0]);
    EXPECT_EQ(0, ComboBoxGetCurSel(dialog_, kGaDriverList));
    // Compared as sets, so the order of the plug-ins after "None" does not matter.
    EXPECT_EQ((std::set<std::string>{"fakevalid", "fakeother", "fakepartial", "fakeinitfail", "fakenocontext"}),
              std::set<std::string>(items.begin() + 1, items.end()));
    EXPECT_FALSE(Enabled(kGaBoxUse));
    DestroyWindow(dialog_);
    dialog_ = nullptr;

    // With a plug-in bound: "None", that plug-in (selected), then the others, each once.
    Bind("fakevalid.gas");
    // Drops the init and capability calls made by Bind, which the loop below would reject.
    ClearFakeLog();
    OpenDialog();
    items = Listed();
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ("None", items[0]);
    EXPECT_EQ("fakevalid", items[1]);
    EXPECT_EQ(1, ComboBoxGetCurSel(dialog_, kGaDriverList));
    EXPECT_EQ(1, std::count(items.begin(), items.end(), "fakevalid"));
    // "None" and the five usable plug-ins, with the bound one among them and not added on top.
    EXPECT_EQ(6u, items.size());
    // Listing calls only the type and version entries of the candidates.
    for (const std::string& line : FakeLog()) {
        // Reads the number after the first blank: "valid 20" gives 20.
        const int slot = std::atoi(line.substr(line.find(' ') + 1).c_str());
        EXPECT_TRUE(slot == 18 || slot == 20) << line;
    }
    EXPECT_TRUE(Enabled(kGaBoxUse));
}

TEST_F(Assist, PatchesAndPolygonsExcludeEachOther) {
    Bind("fakevalid.gas");
    OpenDialog();
    EXPECT_TRUE(Enabled(kGaBoxPatches));
    EXPECT_TRUE(Enabled(kGaBoxPolygons));
    Command(kGaBoxPatches);
    EXPECT_TRUE(Checked(kGaBoxPatches));
    EXPECT_FALSE(Enabled(kGaBoxPolygons));
    // The second click takes the tick off, which must release the other box.
    Command(kGaBoxPatches);
    EXPECT_TRUE(Enabled(kGaBoxPolygons));
    Command(kGaBoxPolygons);
    EXPECT_FALSE(Enabled(kGaBoxPatches));
    // OK: polygons on, so the plug-in does not take the projection.
    Command(IDOK);
    // The mask keeps three bits, so equality proves that polygons are on and the other two off,
    // whatever the remaining flags are.
    EXPECT_EQ(GA_USE_POLYGONS, GetGraphicsAssistFlags() & (GA_USE_POLYGONS | GA_USE_PATCHES | GA_DRIVER_XFORM));
}

TEST_F(Assist, SwitchingPluginsRecreatesEveryContext) {
    Bind("fakevalid.gas");
    SetGraphicsAssistFlags(GA_USE | GA_USE_SPLINES | GA_USE_3DLINES);
    // Opened after GA_USE is set, so both views already hold contexts, 1001 and 1002, when the
    // dialog appears.
    views_ = {OpenView(), OpenView()};
    OpenDialog();
    ClearFakeLog();
    // The same plug-in again changes nothing.
    Pick("fakevalid");
    EXPECT_TRUE(FakeLog().empty());

    Pick("fakeother");
    // The order is what counts: both contexts go back to the old plug-in and it is shut down
    // before the new one gets its first call.
    EXPECT_EQ((std::vector<std::string>{"valid 3 1001", "valid 3 1002", "valid 1", "other 20", "other 0", "other 19",
                                        "other 18"}),
              FakeLog());
    // Between the choice and OK the views have no context at all; OK creates the new ones.
    for (TestView* v : views_) EXPECT_EQ(nullptr, v->AssistContext());
    // The new plug-in draws no splines or lines: their flags and boxes go.
    EXPECT_FALSE(Enabled(kGaBoxSplines));
    EXPECT_FALSE(Checked(kGaBoxSplines));
    EXPECT_FALSE(GetGraphicsAssistFlags() & (GA_USE_SPLINES | GA_USE_3DLINES));
    ClearFakeLog();
    for (TestView* v : views_) v->redraws = 0;
    Command(IDOK);
    // For each view a context is created and then given its viewport, one view after the other.
    EXPECT_EQ((std::vector<int>{2, 11, 2, 11}), FakeSlots());
    // Each view is drawn again, once, through the new plug-in and with every box applied.
    for (TestView* v : views_) {
        EXPECT_NE(nullptr, v->AssistContext());
        EXPECT_EQ(1, v->redraws);
        EXPECT_EQ(GetGraphicsAssistFlags(), v->flagsAtRedraw);
    }
    EXPECT_STREQ("fakeother.gas", GetGraphicsAssistDriverName().Text());
}

TEST_F(Assist, CancelAfterASwitchLeavesNoStaleContext) {
    Bind("fakevalid.gas");
    SetGraphicsAssistFlags(GA_USE);
    views_ = {OpenView(), OpenView()};
    OpenDialog();
    Pick("fakeother");
    ClearFakeLog();
    for (TestView* v : views_) v->redraws = 0;
    // Cancel does not bring the old plug-in back; the views get contexts from the newly chosen
    // one.
    Command(IDCANCEL);
    // rfind with position 0 can match only at the start, so 0 means that the line begins with
    // "other ".
    for (const std::string& line : FakeLog()) EXPECT_EQ(0u, line.rfind("other ", 0)) << line;
    for (TestView* v : views_) {
        EXPECT_NE(nullptr, v->AssistContext());
        EXPECT_EQ(1, v->redraws);  // drawn by the plug-in bound now
    }
    EXPECT_EQ((std::vector<std::string>{"1 1 4", "1 1 4"}), FakeArguments(2));
}

TEST_F(Assist, OkWithNothingChangedTouchesNoContext) {
    Bind("fakevalid.gas");
    SetGraphicsAssistFlags(GA_USE);
    views_ = {OpenView()};
    OpenDialog();
    ClearFakeLog();
    Command(IDOK);
    EXPECT_TRUE(FakeLog().empty());
    // Switching the use box off hands every context back.
    DestroyWindow(dialog_);
    // A new dialog takes its boxes from the current flags, so the use box starts ticked and the
    // one click below clears it.
    OpenDialog();
    ClearFakeLog();
    views_[0]->redraws = 0;
    Command(kGaBoxUse);
    Command(IDOK);
    // Only the context is deleted; with no slot 1 in the log, the plug-in has not been shut down.
    EXPECT_EQ(std::vector<int>{3}, FakeSlots());
    EXPECT_EQ(nullptr, views_[0]->AssistContext());
    // The program draws the view itself again at once.
    EXPECT_EQ(1, views_[0]->redraws);
    EXPECT_EQ(0, views_[0]->flagsAtRedraw & GA_USE);
}

TEST_F(Assist, PluginThatFailsToStartLeavesAssistOff) {
    Bind("fakevalid.gas");
    SetGraphicsAssistFlags(GA_USE);
    OpenDialog();
    Pick("fakeinitfail");
    // The failed choice does not fall back to the plug-in that was bound before.
    EXPECT_STREQ("None", GetGraphicsAssistDriverName().Text());
    EXPECT_FALSE(Enabled(kGaBoxUse));
    EXPECT_FALSE(GetGraphicsAssistFlags() & GA_USE);
    Command(IDOK);
    // OK must not put the use flag back from the state the dialog had when it opened.
    EXPECT_FALSE(GetGraphicsAssistFlags() & GA_USE);
}

TEST_F(Assist, MakeDefaultWritesTheBoxesAndThePlugin) {
    Bind("fakevalid.gas");
    SetGraphicsAssistFlags(GA_USE | GA_USE_PATCHES);
    OpenDialog();
    Command(kGaMakeDefault);
    std::string value;
    GetProfileString("GRAPHICSASSIST", "UseGAssist", "", &value);
    EXPECT_EQ("YES", value);
    GetProfileString("GRAPHICSASSIST", "UseSpline", "", &value);
    EXPECT_EQ("NO", value);
    GetProfileString("GRAPHICSASSIST", "UsePatch", "", &value);
    EXPECT_EQ("YES", value);
    GetProfileString("GRAPHICSASSIST", "GAssistDriver", "", &value);
    EXPECT_EQ("fakevalid.gas", value);
    // Stored entries outlast the test, so they are removed, including the two that are not checked
    // above.
    for (const char* key : {"UseGAssist", "Use3DLine", "UseSpline", "UsePatch", "UsePolygon", "GAssistDriver"})
        DeleteProfileKey("GRAPHICSASSIST", key);
}

TEST_F(Assist, StartUpBindsTheStoredPlugin) {
    WriteProfileString("GRAPHICSASSIST", "GAssistDriver", "fakeother.gas");
    StartGraphicsAssist();
    // The same sequence as an explicit bind; no context is created because no view is open.
    EXPECT_EQ((std::vector<int>{20, 0, 19}), FakeSlots());
    EXPECT_STREQ("fakeother.gas", GetGraphicsAssistDriverName().Text());
    EXPECT_EQ(0x0Du, GetGraphicsAssistCapabilities());
    ShutdownGraphicsAssist();

    // A stored plug-in that is refused leaves none bound; so does none stored at all.
    WriteProfileString("GRAPHICSASSIST", "GAssistDriver", "fakeversion2.gas");
    StartGraphicsAssist();
    EXPECT_STREQ("None", GetGraphicsAssistDriverName().Text());
    EXPECT_FALSE(GraphicsAssistBound());
    DeleteProfileKey("GRAPHICSASSIST", "GAssistDriver");
    StartGraphicsAssist();
    EXPECT_STREQ("None", GetGraphicsAssistDriverName().Text());
}

}  // namespace
