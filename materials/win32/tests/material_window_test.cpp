// The Material window under Wine's null driver: opened and closed from the frame's command,
// its place and shown state in the window layout, the rows of a segment, every editor
// field driven through its edit box (text set, then the focus moved away) and its slider
// (WM_HSCROLL) for every kind of node, the saved trees against golden files, Change Type,
// turbulence, Add and Remove with their dialogs, the picker, the frame and scale boxes,
// the swatch, and the channels handed to the Channel window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "editors/channel/win32/channel_window.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/frame/frame_bars.h"
#include "foundation/frame/program_settings.h"
#include "foundation/frame/settings_words.h"
#include "foundation/windows/cursors.h"
#include "foundation/windows/window_registry.h"
#include "imaging/abort_poll.h"
#include "testing/gui/dialog_driver.h"
#include "testing/gui/settings_file.h"
#include "testing/gui/test_windows.h"
#include "foundation/frame/window_layout.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/system_helpers.h"
#include "materials/material_file.h"
#include "materials/material_list.h"
#include "materials/material_lookup.h"
#include "materials/material_tree_edit.h"
#include "materials/noise.h"
#include "materials/procedural_attributes.h"
#include "materials/segment/segment_materials.h"
#include "materials/win32/material_window.h"
#include "model/channel/channel_eval.h"
#include "model/patch/color_map.h"
#include "model/segment/segment.h"
#include "resources/channel_ids.h"
#include "resources/material_ids.h"
#include "testing/failing_reads.h"
#include "foundation/util/messages.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

std::string Windows(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

Attribute* Node(short type, std::initializer_list<std::pair<int, float>> keys = {}) {
    Attribute* a = CreateAttribute(type);
    for (const auto& k : keys) SetParameterKey(a->parameters, k.first, 1.0f, k.second);
    a->SetFrame(1.0f);
    return a;
}

Attribute* Color(float r, float g, float b) { return Node(kAttrBasic, {{0, r}, {1, g}, {2, b}}); }

// A Checker of a red and a blue operand.
struct CheckerTree {
    Attribute* checker;
    Attribute* red;
    Attribute* blue;
};
CheckerTree RedBlueChecker() {
    CheckerTree tree{Node(kAttrChecker), Color(255, 0, 0), Color(0, 0, 255)};
    tree.checker->AppendChild(tree.red);
    tree.checker->AppendChild(tree.blue);
    return tree;
}

class MaterialWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(InitNoiseTables(), 0);
        SetFrameCommandHook(RunMaterialFrameCommand);
        InstallMaterialWindow();
        // A mode's menu, with the Material window's item.
        SetMenu(GetFrameWindow(), LoadMenuA(GetInstance(), "MenuDirect"));
        SetToolMode(11);
        SetMaterialPanelPosition(0, 0);
        segment_.name = Windows(dir_.File("arm.seg"));
    }
    void TearDown() override {
        CloseMaterialPanel();
        ForgetSegmentMaterials(&segment_);
        FreeAttrRefList(&segment_.attributes);
        FreeColorMapList(&segment_.colorMap);
        ClearMaterialList();
        SetMaterialChannelReceiver(nullptr);
        SetFrameCommandHook(nullptr);
        SetToolMode(11);
        DestroyAllRegistered();
        Pump();
    }

    // --- The segment ---
    AttrRef* Reference(Attribute* root, const std::string& file) {
        root->name = Windows(dir_.File(file)).c_str();
        AttrRef* ref = AcquireMaterial(root);
        AttrRef** slot = &segment_.attributes;
        while (*slot) slot = &(*slot)->next;
        *slot = ref;
        return ref;
    }
    ColorMapNode* PlainColor(const char* name, float r, float g, float b) {
        return AddColorEntryRgb(name, r, g, b);
    }
    ColorMapNode* AddColorEntryRgb(const char* name, float r, float g, float b) {
        ColorMapNode* e = AddColorEntry(&segment_, name, false, 1);
        e->rgb[0] = r;
        e->rgb[1] = g;
        e->rgb[2] = b;
        segment_.flags = 0;
        return e;
    }
    // One root of every pattern (and the leaf below them), a wave, a blobby, a fixed-value
    // material and a plain colour.
    void MakeEveryKind() {
        Attribute* checker = Node(kAttrChecker);
        Attribute* noise = Node(kAttrNoise);
        noise->AppendChild(Color(255, 0, 0));
        noise->AppendChild(Color(0, 255, 0));
        Attribute* gradient = Node(kAttrGradient);
        Attribute* sphere = Node(kAttrSpherical);
        sphere->AppendChild(Color(0, 0, 255));
        sphere->AppendChild(Color(255, 255, 0));
        gradient->AppendChild(sphere);
        gradient->AppendChild(Color(9, 9, 9));
        checker->AppendChild(noise);
        checker->AppendChild(gradient);
        AddTurbulence(checker);
        Reference(checker, "checker.mat");
        Reference(Node(kAttrWave), "wave.mat");
        auto* blobby = static_cast<BlobbyAttribute*>(Node(kAttrBlobby));
        blobby->AppendChild(Color(1, 2, 3));
        blobby->BindBlobMaterial();
        Reference(blobby, "blobby.mat");
        SurfaceAttrValues values;
        values.red = 0.5f;
        AttrRef* fixed = FindOrLoadMaterial("default", &values, 1);
        AttrRef** slot = &segment_.attributes;
        while (*slot) slot = &(*slot)->next;
        *slot = fixed;
        PlainColor("grey", 0.5f, 0.5f, 0.5f);
    }

    // --- The window ---
    MaterialWindow* W() { return GetMaterialPanelObject(); }
    HWND Hwnd() { return GetMaterialPanelHwnd(); }
    void Open() {
        SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_MATERIAL_PANEL, 0);
        ASSERT_NE(W(), nullptr);
        ShowSegmentMaterials(&segment_);
    }
    int ClientHeight() {
        RECT r;
        GetClientRect(Hwnd(), &r);
        return r.bottom;
    }
    void Command(int id, int code = 0) {
        SendMessageA(Hwnd(), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(FindDlgControl(Hwnd(), id)));
        Pump();
    }
    // A click on a list entry, as the list reports it.
    void ClickRow(int index) {
        SendDlgItemMessageA(Hwnd(), IDC_MAT_LIST, LB_SETCURSEL, index, 0);
        Command(IDC_MAT_LIST, LBN_SELCHANGE);
    }
    // A value typed into an edit box: the box gets the focus and a key, its text is set,
    // and the focus moves on (the box then reports its changed value).
    void TypeIn(int id, const std::string& text) {
        HWND edit = FindDlgControl(Hwnd(), id);
        ASSERT_NE(edit, nullptr) << id;
        ASSERT_TRUE(IsWindowVisible(edit) && IsWindowEnabled(edit)) << id;
        SetFocus(edit);
        SendMessageA(edit, WM_KEYDOWN, VK_END, 0);
        SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SetFocus(Hwnd());
        Pump();
    }
    void Scroll(int bar, int code, int thumb = 0) {
        SendMessageA(Hwnd(), WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(thumb)),
                     reinterpret_cast<LPARAM>(FindDlgControl(Hwnd(), bar)));
        Pump();
    }
    std::string EditText(int id) {
        std::string text;
        GetEditBoxString(Hwnd(), id, &text);
        return text;
    }
    std::string TypeBoxText() {
        std::string text;
        ComboBoxGetSelectedText(Hwnd(), IDC_MAT_TYPE, &text);
        return text;
    }
    int RowOf(short type, int from = 0) {
        for (int i = from; i < W()->RowCount(); ++i)
            if (W()->RowAt(i)->GetTypeCode() == type) return i;
        return -1;
    }
    // What the current row keeps for a field, in the field's unit.
    float Stored(const EditorField& f) {
        const MaterialRow& row = W()->CurrentRow()->Row();
        if (row.kind == kRowPatchColor) return row.entry->rgb[f.channel] * 255.0f;
        if (row.node->GetType() == kAttrBase)
            return BasicFieldToChannel(f.channel, GetBasicField(static_cast<BaseAttribute*>(row.node)->values, f.channel));
        return ParameterValue(row.node->parameters, f.channel, GetMaterialFrame());
    }
    static std::string Formatted(const EditorField& f, float v) {
        char text[32];
        if (f.format == FieldFormat::Whole) {
            std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
        } else {
            std::snprintf(text, sizeof text, f.format == FieldFormat::Tenths ? "%.1f" : "%.2f", v);
        }
        return text;
    }

    Segment segment_;
    TempDir dir_;
};

TEST_F(MaterialWindowTest, CtrlMOpensAndClosesTheWindowAndItsMenuItemFollows) {
    auto itemText = [] {
        char text[64] = {};
        GetMenuStringA(GetMenu(GetFrameWindow()), CMD_MATERIAL_PANEL, text, sizeof text, MF_BYCOMMAND);
        return std::string(text);
    };
    EXPECT_EQ(itemText(), "Show &Material Panel\tCtrl+M");
    SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_MATERIAL_PANEL, 0);
    ASSERT_NE(Hwnd(), nullptr);
    char caption[64] = {};
    GetWindowTextA(Hwnd(), caption, sizeof caption);
    EXPECT_STREQ(caption, "Materials");
    EXPECT_EQ(GetWindow(Hwnd(), GW_OWNER), GetFrameWindow());
    EXPECT_EQ(itemText(), "Hide &Material Panel\tCtrl+M");
    EXPECT_TRUE(IsMaterialPanelShown());
    // No segment: only the upper half, the list empty.
    RECT client;
    GetClientRect(Hwnd(), &client);
    EXPECT_EQ(client.right, 218);
    EXPECT_EQ(client.bottom, 171);
    EXPECT_EQ(SendDlgItemMessageA(Hwnd(), IDC_MAT_LIST, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(EditText(IDC_MAT_FRAME), "1");
    // A menu installed later shows the item as it stands.
    SetMenu(GetFrameWindow(), LoadMenuA(GetInstance(), "MenuDirect"));
    UpdateFloatingPanelMenus();
    EXPECT_EQ(itemText(), "Hide &Material Panel\tCtrl+M");
    // Moved, then closed with Ctrl+M: the place is remembered and the item flips back.
    SetWindowPos(Hwnd(), nullptr, 40, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SendMessageA(GetFrameWindow(), WM_COMMAND, CMD_MATERIAL_PANEL, 0);
    EXPECT_EQ(Hwnd(), nullptr);
    EXPECT_FALSE(IsMaterialPanelShown());
    EXPECT_EQ(itemText(), "Show &Material Panel\tCtrl+M");
    short left = 0, top = 0;
    GetMaterialPanelPosition(&left, &top);
    EXPECT_EQ(left, 40);
    EXPECT_EQ(top, 50);
    // A place beyond the screen is pulled back inside it.
    SetMaterialPanelPosition(30000, 30000);
    ToggleMaterialPanel();
    RECT r;
    GetWindowRect(Hwnd(), &r);
    EXPECT_EQ(r.left, GetSystemMetrics(SM_CXFULLSCREEN) - 219);
    EXPECT_EQ(r.top, GetSystemMetrics(SM_CYFULLSCREEN) - 410);
}

TEST_F(MaterialWindowTest, PlaceAndShownStateLiveInTheWindowLayout) {
    SettingsFileScope settings;
    ToggleMaterialPanel();
    SetWindowPos(Hwnd(), nullptr, 61, 72, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SaveWindowState();
    char line[64] = {};
    GetPrivateProfileStringA("STATE", "MaterialPanel", "", line, sizeof line, SettingsFileName().c_str());
    EXPECT_STREQ(line, "1 61 72");
    // A fresh start: the layout is read, and the window opens where it was.
    CloseMaterialPanel();
    SetMaterialPanelPosition(0, 0);
    SetPanelFlag(kMaterialPanel, 0);
    LoadWindowState();
    OpenSavedFloatingPanels();
    ASSERT_NE(Hwnd(), nullptr);
    RECT r;
    GetWindowRect(Hwnd(), &r);
    EXPECT_EQ(r.left, 61);
    EXPECT_EQ(r.top, 72);
    // Closed, it stays closed at the next start.
    CloseMaterialPanel();
    SaveWindowState();
    GetPrivateProfileStringA("STATE", "MaterialPanel", "", line, sizeof line, SettingsFileName().c_str());
    EXPECT_STREQ(line, "0 61 72");
    LoadWindowState();
    OpenSavedFloatingPanels();
    EXPECT_EQ(Hwnd(), nullptr);
}

// A document window that swaps the frame's menu and panels as the mode windows do.
class DocumentKind : public Window {
public:
    DocumentKind() {
        SetKind(kKindDirection);
        SetMenuName("MenuDirect");
    }
    void OnMdiActivate(bool activated, Window* activatedObject, Window* deactivatedObject) override {
        SwitchFrameOnActivation(this, activated, activated ? this : activatedObject, deactivatedObject, PanelHooks{});
    }
    bool UsesGraphicsAssist() override { return true; }
};

HWND OpenDocumentKind() {
    auto* w = new DocumentKind();
    return CreateWindowObject(w, w->Kind(), nullptr, [&] {
        return CreateMdiChild(GetDirectClassName(), "doc", 0, 0, 200, 150, SW_SHOWNORMAL, w);
    });
}

// The window shows a document's materials: it closes with the last document window and opens
// again with the next one, and the window layout written meanwhile keeps it open. Closed by
// the user, it stays closed.
TEST_F(MaterialWindowTest, ClosesWithTheLastDocumentWindowAndOpensWithTheNext) {
    HWND first = OpenDocumentKind();
    ASSERT_NE(first, nullptr);
    ToggleMaterialPanel();
    ASSERT_NE(Hwnd(), nullptr);
    DestroyMdiChild(first);
    Pump();
    EXPECT_EQ(Hwnd(), nullptr);
    EXPECT_EQ(GetPanelFlag(kMaterialPanel), 1u) << "the layout still says open";
    HWND next = OpenDocumentKind();
    ASSERT_NE(next, nullptr);
    Pump();
    EXPECT_NE(Hwnd(), nullptr);
    // Closed by the user, the next document window does not bring it back.
    CloseMaterialPanel();
    DestroyMdiChild(next);
    Pump();
    HWND third = OpenDocumentKind();
    Pump();
    EXPECT_EQ(Hwnd(), nullptr);
    DestroyMdiChild(third);
    Pump();
    SetMenu(GetFrameWindow(), LoadMenuA(GetInstance(), "MenuDirect"));
}

// A preview whose drawing is refused memory ends as one the user ends: the Material window
// takes its keys and the Preview button again, every window takes input, the polls look at
// the queue, the arrow is the windows' own again and the quick-render settings are the user's.
TEST_F(MaterialWindowTest, APreviewRefusedMemoryGivesEverythingBack) {
    PlainColor("grey", 0.5f, 0.5f, 0.5f);
    Open();
    HWND doc = OpenDocumentKind();
    ASSERT_NE(doc, nullptr);
    Window* view = FindWindowObject(doc);
    ASSERT_NE(view, nullptr);
    const std::uint32_t settings = kQuickZBuffer | 0x100;
    QuickRenderFlags = settings;
    Command(IDC_MAT_PREVIEW);
    ASSERT_TRUE(IsMaterialPreviewArmed());
    static std::uint32_t drawnWith;
    EXPECT_THROW(RunMaterialPreview(view,
                                    [](Window*) -> bool {
                                        drawnWith = QuickRenderFlags;
                                        throw std::bad_alloc();
                                    }),
                 std::bad_alloc);
    EXPECT_EQ(drawnWith & kQuickRayTrace, kQuickRayTrace);
    EXPECT_FALSE(IsMaterialPreviewRunning());
    EXPECT_FALSE(IsMaterialPreviewArmed());
    EXPECT_EQ(QuickRenderFlags, settings);
    EXPECT_EQ(IsAbortWatchOn(), 0);
    EXPECT_TRUE(IsWindowEnabled(GetFrameWindow()));
    EXPECT_TRUE(IsWindowEnabled(doc));
    EXPECT_TRUE(IsWindowEnabled(FindDlgControl(Hwnd(), IDC_MAT_PICKER)));
    EXPECT_EQ(GetDlgButtonCheck(Hwnd(), IDC_MAT_PREVIEW), 0);
    // A key waiting in the queue stops a long operation again.
    PostMessageA(Hwnd(), WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(UserAbortRequested(), 1);
    Pump();
    // The windows' own cursors show again.
    SetNamedCursor(nullptr, "Snooze");
    EXPECT_NE(GetCurrentCursor(), nullptr);
    SetNamedCursor(nullptr, "WakeUp");
    // The Preview button arms the preview again, and it runs.
    Command(IDC_MAT_PREVIEW);
    EXPECT_TRUE(IsMaterialPreviewArmed());
    EXPECT_TRUE(RunMaterialPreview(view, [](Window*) { return false; }));
    EXPECT_FALSE(IsMaterialPreviewRunning());
    EXPECT_EQ(QuickRenderFlags, settings);
    DestroyMdiChild(doc);
    Pump();
}

TEST_F(MaterialWindowTest, RowsOfASegmentAndTheEditorHeightOfEach) {
    MakeEveryKind();
    Open();
    // Checker, its operands and their children, the turbulence, wave, blobby and its blobs'
    // material, the fixed values, the heading and the plain colour.
    ASSERT_EQ(W()->RowCount(), 16);
    EXPECT_EQ(W()->CurrentRowIndex(), 0);
    EXPECT_EQ(TypeBoxText(), "Checker");
    EXPECT_EQ(ClientHeight(), 432);
    const struct {
        short type;
        int height;
    } cases[] = {{kAttrNoise, 395},      {kAttrGradient, 432}, {kAttrSpherical, 506}, {kAttrBasic, 473},
                 {kAttrTurbulence, 432}, {kAttrWave, 463},     {kAttrBlobby, 497},    {kAttrBase, 473},
                 {kRowPlainColor, 219},  {kRowHeading, 171}};
    for (const auto& c : cases) {
        const int row = RowOf(c.type);
        ASSERT_GE(row, 0) << c.type;
        ClickRow(row);
        EXPECT_EQ(ClientHeight(), c.height) << c.type;
        EXPECT_EQ(W()->CurrentRowIndex(), row);
    }
    // On the heading every node command is off, but a material can still be added.
    EXPECT_FALSE(IsWindowEnabled(FindDlgControl(Hwnd(), IDC_MAT_TYPE)));
    EXPECT_FALSE(IsWindowEnabled(FindDlgControl(Hwnd(), IDC_MAT_REMOVE)));
    EXPECT_TRUE(IsWindowEnabled(FindDlgControl(Hwnd(), IDC_MAT_ADD)));
    EXPECT_FALSE(IsWindowVisible(FindDlgControl(Hwnd(), IDC_MAT_AMBIANCE)));
    // Save is for roots; the fixed values cannot be removed or saved.
    ClickRow(RowOf(kAttrBase));
    EXPECT_FALSE(IsWindowEnabled(FindDlgControl(Hwnd(), IDC_MAT_SAVE)));
    EXPECT_FALSE(IsWindowEnabled(FindDlgControl(Hwnd(), IDC_MAT_REMOVE)));
    ClickRow(RowOf(kAttrNoise));
    EXPECT_FALSE(IsWindowEnabled(FindDlgControl(Hwnd(), IDC_MAT_SAVE)));
    EXPECT_FALSE(IsWindowEnabled(FindDlgControl(Hwnd(), IDC_MAT_SCALE)));
    ClickRow(RowOf(kAttrWave));
    EXPECT_TRUE(IsWindowEnabled(FindDlgControl(Hwnd(), IDC_MAT_SAVE)));
    EXPECT_TRUE(IsWindowEnabled(FindDlgControl(Hwnd(), IDC_MAT_SCALE)));
    EXPECT_EQ(EditText(IDC_MAT_SCALE), "100.0");
    // The preview draws a view of the current segment.
    EXPECT_TRUE(IsWindowEnabled(FindDlgControl(Hwnd(), IDC_MAT_PREVIEW)));
}

TEST_F(MaterialWindowTest, EveryFieldKeysItsChannelFromTheBoxAndFromTheSlider) {
    MakeEveryKind();
    Open();
    TypeIn(IDC_MAT_FRAME, "3");
    ASSERT_EQ(GetMaterialFrame(), 3.0f);
    int fields = 0;
    for (int i = 0; i < W()->RowCount(); ++i) {
        if (W()->RowAt(i)->GetRowKind() == kRowHeading) continue;
        ClickRow(i);
        const short type = W()->CurrentRow()->GetTypeCode();
        ASSERT_EQ(ClientHeight(), EditorClientHeight(type)) << type;
        for (EditorGroup g : EditorGroupsFor(type)) {
            for (const EditorField* f : GroupFields(g)) {
                SCOPED_TRACE("type " + std::to_string(type) + " field " + std::to_string(f->edit));
                ++fields;
                // The box stores what is typed, as typed, on the field's channel.
                const float typed = f->format == FieldFormat::Whole ? 77.0f : f->slider ? f->low + 0.3f * (f->high - f->low) + 0.25f : 12.5f;
                TypeIn(f->edit, Formatted(*f, typed));
                EXPECT_NEAR(Stored(*f), typed, 1e-3);
                EXPECT_EQ(EditText(f->edit), Formatted(*f, typed));
                if (!f->slider) continue;
                int low = -1, high = -1;
                GetScrollRangeCtl(Hwnd(), f->slider, &low, &high);
                EXPECT_EQ(low, f->low);
                EXPECT_EQ(high, f->high);
                // The slider: thumb, a step right, a page left, both ends, clamped at each.
                const int quarter = f->low + (f->high - f->low) / 4;
                const struct {
                    int code, thumb;
                    float expected;
                } moves[] = {
                    {SB_THUMBTRACK, quarter, static_cast<float>(quarter)},
                    {SB_LINERIGHT, 0, quarter + 1.0f},
                    {SB_PAGELEFT, 0, quarter - 9.0f},
                    {SB_RIGHT, 0, static_cast<float>(f->high)},
                    {SB_LINERIGHT, 0, static_cast<float>(f->high)},
                    {SB_LEFT, 0, static_cast<float>(f->low)},
                    {SB_PAGELEFT, 0, static_cast<float>(f->low)},
                    {SB_THUMBPOSITION, (f->low + f->high) / 2 + 3, (f->low + f->high) / 2 + 3.0f},
                };
                for (const auto& m : moves) {
                    Scroll(f->slider, m.code, m.thumb);
                    EXPECT_NEAR(Stored(*f), m.expected, 1e-3) << m.code;
                    EXPECT_EQ(GetScrollPosition(Hwnd(), f->slider), static_cast<int>(m.expected)) << m.code;
                    EXPECT_EQ(EditText(f->edit), Formatted(*f, m.expected)) << m.code;
                }
                // The end of scrolling stores nothing new.
                Scroll(f->slider, SB_ENDSCROLL);
                EXPECT_NEAR(Stored(*f), (f->low + f->high) / 2 + 3.0f, 1e-3);
            }
        }
    }
    // Checker 7, Noise 6, Gradient 7, Spherical 9, Turbulence 7, Wave 8, Blobby 12, seven
    // colour leaves (six) and the fixed values 10 each, the plain colour 3.
    EXPECT_EQ(fields, 7 + 6 + 7 + 9 + 7 + 8 + 12 + 7 * 10 + 3);
    // Edited roots are marked to be saved.
    EXPECT_TRUE(segment_.attributes->material->attribute->flags & kAttrModified);
    EXPECT_TRUE(segment_.flags & SEG_COLOR_MAP_CHANGED);
    // What was keyed is written as the golden files have it.
    for (AttrRef* r = segment_.attributes; r; r = r->next) {
        Attribute* root = r->material->attribute;
        if (root->GetType() == kAttrBase) continue;
        const std::string file = std::string(root->name.BaseName().Text()) + ".mat";
        root->name = Windows(dir_.File("out_" + file)).c_str();
        ASSERT_EQ(WriteMaterialFile(root), 1);
        EXPECT_EQ(ReadFileBytes(dir_.File("out_" + file)), ReadFileBytes(std::string(KX_TEST_DATA) + "/table_" + file))
            << file;
    }
}

}  // namespace

namespace {

// Chooses a text in the Type box as the user does.
void ChooseType(HWND hwnd, const char* text) {
    ComboBoxSelectString(hwnd, IDC_MAT_TYPE, text);
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDC_MAT_TYPE, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(FindDlgControl(hwnd, IDC_MAT_TYPE)));
    Pump();
}

TEST_F(MaterialWindowTest, CheckerBecomesGradientKeepingItsOperands) {
    const CheckerTree tree = RedBlueChecker();
    Attribute *checker = tree.checker, *red = tree.red, *blue = tree.blue;
    AttrRef* ref = Reference(checker, "skin.mat");
    Open();
    ClickRow(0);
    ChooseType(Hwnd(), "Gradient");
    Attribute* made = ref->material->attribute;
    ASSERT_EQ(made->GetType(), kAttrGradient);
    EXPECT_EQ(made->firstChild, red);
    EXPECT_EQ(made->firstChild->nextSibling, blue);
    EXPECT_TRUE(made->flags & kAttrModified);
    // The new node stays selected, with its own editor.
    EXPECT_EQ(W()->CurrentRow()->Row().node, made);
    EXPECT_EQ(TypeBoxText(), "Gradient");
    EXPECT_EQ(ClientHeight(), 432);
    EXPECT_TRUE(IsWindowVisible(FindDlgControl(Hwnd(), IDC_MAT_EDGE)));
    // An operand offers no whole-surface types; choosing its own type changes nothing.
    ClickRow(1);
    for (const char* refused : {"Blobby", "Wave"})
        EXPECT_EQ(SendDlgItemMessageA(Hwnd(), IDC_MAT_TYPE, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(refused)),
                  CB_ERR);
    ChooseType(Hwnd(), "Attribute");
    EXPECT_EQ(made->firstChild, red);
    // Into "Attribute": the operands go with the old node.
    ClickRow(0);
    ChooseType(Hwnd(), "Attribute");
    EXPECT_EQ(ref->material->attribute->GetType(), kAttrBasic);
    EXPECT_EQ(ref->material->attribute->firstChild, nullptr);
    EXPECT_EQ(W()->RowCount(), 2);  // the root and the heading
}

TEST_F(MaterialWindowTest, TurbulenceIsAddedOnceAndRemovedButOperandsStay) {
    Attribute* checker = Node(kAttrChecker);
    AttrRef* ref = Reference(checker, "bare.mat");
    Open();
    // A checker read without children still takes a turbulence.
    EXPECT_TRUE(IsWindowEnabled(FindDlgControl(Hwnd(), IDC_MAT_TURBULENCE)));
    Command(IDC_MAT_TURBULENCE);
    ASSERT_NE(checker->FindTurbulence(), nullptr);
    EXPECT_EQ(W()->RowCount(), 3);
    EXPECT_FALSE(IsWindowEnabled(FindDlgControl(Hwnd(), IDC_MAT_TURBULENCE)));
    // Remove on the turbulence takes it off; on an operand nothing happens.
    checker->AppendChild(Color(1, 1, 1));
    ShowSegmentMaterials(&segment_);
    ClickRow(2);
    ASSERT_EQ(W()->CurrentRow()->GetTypeCode(), kAttrBasic);
    Command(IDC_MAT_REMOVE);
    EXPECT_NE(checker->firstChild, nullptr);
    ClickRow(1);
    ASSERT_EQ(W()->CurrentRow()->GetTypeCode(), kAttrTurbulence);
    Command(IDC_MAT_REMOVE);
    EXPECT_EQ(checker->FindTurbulence(), nullptr);
    EXPECT_EQ(checker->firstChild->GetType(), kAttrBasic);
    EXPECT_EQ(W()->CurrentRowIndex(), 0);
    // Remove on the root takes the reference off the segment.
    Command(IDC_MAT_REMOVE);
    EXPECT_EQ(segment_.attributes, nullptr);
    EXPECT_EQ(W()->RowCount(), 1);
    // The material stays loaded (its changes can still be saved).
    EXPECT_EQ(GetMaterialList()->attribute, checker);
    (void)ref;
}

TEST_F(MaterialWindowTest, OpenMaterialListsTheFolderSortedAndAddsTheChoice) {
    Reference(Color(1, 1, 1), "first.mat");
    const std::string folder = dir_.Path() + "Material";
    std::filesystem::create_directory(folder);
    for (const char* name : {"skin.mat", "Arm.MAT", "zebra.Mat", "notes.txt", "apple.mat"})
        WriteFileBytes(folder + "/" + name, "not read here");
    std::filesystem::create_directory(folder + "/sub.mat");
    RecordingSeam seam;
    Open();
    std::vector<std::string> listed;
    std::string label;
    DriveDialogs({{"Open Material",
                   [&](HWND d) {
                       listed = DialogListItems(d, IDC_ADD_LIST);
                       label = DialogText(d, IDC_ADD_LABEL);
                       SendDlgItemMessageA(d, IDC_ADD_LIST, LB_SETCURSEL, 3, 0);
                       DialogCommand(d, IDOK);
                   }}},
                 [&] { Command(IDC_MAT_ADD); });
    EXPECT_EQ(listed, (std::vector<std::string>{"apple", "Arm", "skin", "zebra"}));
    EXPECT_EQ(label, "&Available Materials:");
    // The chosen material comes right after the current one and is selected; its file did
    // not read, so it stands as a plain material under that name.
    ASSERT_NE(segment_.attributes->next, nullptr);
    EXPECT_EQ(std::string(segment_.attributes->next->material->attribute->name.Text()), Windows(folder) + "\\zebra.Mat");
    EXPECT_EQ(W()->CurrentRowIndex(), 1);
    EXPECT_EQ(seam.boxes.size(), 1u);  // "Can't Read Material File: [...zebra.Mat]"
    seam.boxes.clear();
    // Cancel adds nothing; New... with a name that exists asks first.
    DriveDialogs({{"Open Material", [](HWND d) { DialogCommand(d, IDCANCEL); }}}, [&] { Command(IDC_MAT_ADD); });
    seam.promptAnswers = {"skin", "leg"};
    seam.boxAnswers = {0};  // Cancel: back to the dialog
    DriveDialogs({{"Open Material", [](HWND d) { DialogCommand(d, IDC_ADD_NEW); }},
                  {"Open Material", [](HWND d) { DialogCommand(d, IDC_ADD_NEW); }}},
                 [&] { Command(IDC_MAT_ADD); });
    EXPECT_EQ(seam.BoxIds(), std::vector<int>{27});
    int count = 0;
    for (AttrRef* r = segment_.attributes; r; r = r->next) ++count;
    EXPECT_EQ(count, 3);
    EXPECT_EQ(std::string(W()->CurrentRow()->Row().node->name.Text()), Windows(folder) + "\\leg.mat");
}

// Open Material... of a material whose reads the system fails (a drive taken away, a share
// that went away): the user is told once which file could not be read, not again that it
// could not be read as a material; it stands as a plain material under its name, as a file
// that does not read does, and is not marked for saving, so nothing writes over the file.
TEST_F(MaterialWindowTest, AMaterialWhoseReadsTheSystemFailsIsToldOnceAndNotMarkedForSaving) {
    Reference(Color(1, 1, 1), "first.mat");
    const std::string folder = dir_.Path() + "Material";
    std::filesystem::create_directory(folder);
    BasicAttribute* skin = BasicAttribute::CreatePlain(Windows(folder + "/skin.mat").c_str());
    ASSERT_EQ(1, WriteMaterialFile(skin));
    delete skin;
    const std::string bytes = ReadFileBytes(folder + "/skin.mat");
    RecordingSeam seam;
    Open();
    {
        FailingReads failing(folder + "/skin.mat", 0);
        DriveDialogs({{"Open Material",
                       [&](HWND d) {
                           SendDlgItemMessageA(d, IDC_ADD_LIST, LB_SETCURSEL, 0, 0);
                           DialogCommand(d, IDOK);
                       }}},
                     [&] { Command(IDC_MAT_ADD); });
        EXPECT_GT(failing.Opened(), 0);
    }
    ASSERT_EQ(seam.boxes.size(), 1u) << seam.boxes.back().text;
    EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13482, (Windows(folder) + "\\skin.mat").c_str()).Text());
    ASSERT_NE(segment_.attributes->next, nullptr);
    const Attribute* added = segment_.attributes->next->material->attribute;
    EXPECT_EQ(std::string(added->name.Text()), Windows(folder) + "\\skin.mat");
    EXPECT_EQ(added->flags & kAttrModified, 0);
    EXPECT_EQ(ReadFileBytes(folder + "/skin.mat"), bytes);
}

TEST_F(MaterialWindowTest, PatchColourAddedAsSimpleColorThenMadeAMaterialAndBack) {
    Open();
    ASSERT_EQ(W()->RowCount(), 1);  // the heading
    RecordingSeam seam;
    seam.promptAnswers = {"Skin Tone"};
    DriveDialogs({{"Type Of Material To Add", [](HWND d) { DialogCommand(d, IDOK); }}}, [&] { Command(IDC_MAT_ADD); });
    ASSERT_EQ(W()->RowCount(), 2);
    EXPECT_EQ(W()->CurrentRowIndex(), 1);
    EXPECT_EQ(W()->CurrentRow()->GetRowKind(), kRowPatchColor);
    EXPECT_EQ(segment_.colorMap->name, "Skin Tone");
    EXPECT_TRUE(segment_.flags & SEG_COLOR_MAP_CHANGED);
    // Its R, G and B boxes set the colour.
    TypeIn(IDC_MAT_RED, "255");
    TypeIn(IDC_MAT_GREEN, "128");
    EXPECT_FLOAT_EQ(segment_.colorMap->rgb[0], 1.0f);
    EXPECT_FLOAT_EQ(segment_.colorMap->rgb[1], 128.0f / 255.0f);
    // Made a Checker: a material file in the Material folder, with new operands.
    ChooseType(Hwnd(), "Checker");
    ColorMapNode* entry = segment_.colorMap;
    ASSERT_FALSE(entry->IsPlainColor());
    EXPECT_EQ(entry->materialPath, Windows(dir_.Path() + "Material\\Skin Tone.mat"));
    Attribute* root = static_cast<MaterialListNode*>(entry->material)->attribute;
    EXPECT_EQ(root->GetType(), kAttrChecker);
    EXPECT_EQ(W()->CurrentRow()->Row().node, root);
    EXPECT_EQ(W()->RowCount(), 4);
    // Back to a simple colour: the material's colour, named after its file.
    ChooseType(Hwnd(), "Simple Color");
    EXPECT_TRUE(entry->IsPlainColor());
    EXPECT_EQ(entry->name, "Skin Tone");
    EXPECT_EQ(W()->CurrentRow()->GetRowKind(), kRowPatchColor);
    // Removed from the colour map.
    Command(IDC_MAT_REMOVE);
    EXPECT_EQ(segment_.colorMap, nullptr);
    EXPECT_EQ(W()->RowCount(), 1);
}

TEST_F(MaterialWindowTest, SavedMaterialReloadsAndWritesTheSameText) {
    Attribute* checker = Node(kAttrChecker, {{3, 7.5f}});
    checker->AppendChild(Color(200, 10, 0));
    checker->AppendChild(Color(0, 10, 200));
    AddTurbulence(checker);
    Reference(checker, "Material\\skin.mat");
    Open();
    TypeIn(IDC_MAT_X_SCALE, "12.5");
    const std::string folder = Windows(dir_.Path() + "Material");
    DriveDialogs({{"Save Material",
                   [&](HWND d) {
                       SetEditBoxText(d, 1152, folder + "\\saved");  // no extension: ".mat" is added
                       DialogCommand(d, IDOK);
                   }}},
                 [&] { Command(IDC_MAT_SAVE); });
    const std::string saved = ReadFileBytes(dir_.Path() + "Material/saved.mat");
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(std::string(checker->name.Text()), folder + "\\saved.mat");
    EXPECT_FALSE(checker->flags & kAttrModified);
    // Read back as a new material and written again: the same text.
    Attribute* back = ReadMaterialRef(String((folder + "\\saved.mat").c_str()));
    ASSERT_NE(back, nullptr);
    back->name = (folder + "\\again.mat").c_str();
    ASSERT_EQ(WriteMaterialFile(back), 1);
    EXPECT_EQ(ReadFileBytes(dir_.Path() + "Material/again.mat"), saved);
    delete back;
    // Cancelling the dialog writes nothing.
    DriveDialogs({{"Save Material", [](HWND d) { DialogCommand(d, IDCANCEL); }}}, [&] { Command(IDC_MAT_SAVE); });
    EXPECT_EQ(std::string(checker->name.Text()), folder + "\\saved.mat");
}

TEST_F(MaterialWindowTest, FrameAndScaleBoxes) {
    Attribute* a = Color(0, 0, 0);
    AttrRef* ref = Reference(a, "plain.mat");
    SetParameterKey(a->parameters, 5, 4, 60);  // ambiance 60 from frame 4
    Open();
    Command(IDC_MAT_PREVIOUS_FRAME);
    EXPECT_EQ(GetMaterialFrame(), 1.0f);
    EXPECT_EQ(EditText(IDC_MAT_FRAME), "1");
    TypeIn(IDC_MAT_FRAME, "-5");
    EXPECT_EQ(GetMaterialFrame(), 1.0f);
    TypeIn(IDC_MAT_FRAME, "3.7");
    EXPECT_EQ(GetMaterialFrame(), 3.0f);
    EXPECT_EQ(EditText(IDC_MAT_FRAME), "3");
    Command(IDC_MAT_NEXT_FRAME);
    EXPECT_EQ(GetMaterialFrame(), 4.0f);
    EXPECT_EQ(EditText(IDC_MAT_AMBIANCE), "60.00");  // the editor shows the new frame
    TypeIn(IDC_MAT_SCALE, "50");
    EXPECT_EQ(ref->weight, 0.5f);
    EXPECT_EQ(EditText(IDC_MAT_SCALE), "50.0");
    Command(IDC_MAT_GLOBAL_AXIS);
    EXPECT_EQ(ref->word & 1u, 1u);
    EXPECT_EQ(GetDlgButtonCheck(Hwnd(), IDC_MAT_GLOBAL_AXIS), 1);
}

TEST_F(MaterialWindowTest, PickerSelectsThePatchColourOfTheSegment) {
    Reference(Color(1, 1, 1), "first.mat");
    PlainColor("grey", 0.5f, 0.5f, 0.5f);
    ColorMapNode* red = PlainColor("red", 1, 0, 0);
    Open();
    Command(IDC_MAT_PICKER);
    EXPECT_EQ(GetToolMode(), TOOL_MATERIAL_PICKER);
    EXPECT_EQ(GetDlgButtonCheck(Hwnd(), IDC_MAT_PICKER), 1);
    PickSegmentMaterial(&segment_, red);
    EXPECT_EQ(W()->CurrentRow()->GetColorEntry(), red);
    EXPECT_EQ(EditText(IDC_MAT_RED), "255");
    // A picked segment opens the window when it is closed.
    CloseMaterialPanel();
    EXPECT_NE(GetToolMode(), TOOL_MATERIAL_PICKER);
    PickSegmentMaterial(&segment_, red);
    ASSERT_NE(W(), nullptr);
    EXPECT_EQ(W()->CurrentRow()->GetColorEntry(), red);
    // A segment that goes away is let go of.
    ForgetSegmentMaterials(&segment_);
    EXPECT_EQ(W()->RowCount(), 0);
    EXPECT_EQ(ClientHeight(), 171);
}

TEST_F(MaterialWindowTest, SwatchButtonShowsTheNodeColourClamped) {
    Reference(Color(300, 128, -4), "bright.mat");
    Open();
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 40, 40);
    HGDIOBJ old = SelectObject(dc, bitmap);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = IDC_MAT_SWATCH;
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = FindDlgControl(Hwnd(), IDC_MAT_SWATCH);
    item.hDC = dc;
    item.rcItem = RECT{0, 0, 28, 22};
    SendMessageA(Hwnd(), WM_DRAWITEM, IDC_MAT_SWATCH, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(GetPixel(dc, 10, 10) & 0xFFFFFF, RGB(255, 128, 0));
    EXPECT_EQ(GetPixel(dc, 0, 0) & 0xFFFFFF, RGB(0, 0, 0));  // its frame
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

Attribute* g_receivedNode = nullptr;
std::string g_receivedCaption;
size_t g_receivedRows = 0;

TEST_F(MaterialWindowTest, ChannelButtonHandsTheNodeToTheChannelWindow) {
    Attribute* wave = Node(kAttrWave);
    Reference(wave, "sea.mat");
    SetMaterialChannelReceiver(nullptr);
    Open();
    // Nobody to receive the channels: the button is grayed.
    EXPECT_FALSE(IsWindowEnabled(FindDlgControl(Hwnd(), IDC_MAT_CHANNELS)));
    SetMaterialChannelReceiver([](Attribute* node, const std::string& caption,
                                  const std::vector<MaterialChannelCategory>& table, Window*) {
        g_receivedNode = node;
        g_receivedCaption = caption;
        g_receivedRows = table.size();
    });
    ClickRow(0);
    ASSERT_TRUE(IsWindowEnabled(FindDlgControl(Hwnd(), IDC_MAT_CHANNELS)));
    Command(IDC_MAT_CHANNELS);
    EXPECT_EQ(g_receivedNode, wave);
    EXPECT_EQ(g_receivedCaption, "Material Channel");
    EXPECT_EQ(g_receivedRows, 9u);
}

ChannelWindow* MaterialChannelWindow() { return static_cast<ChannelWindow*>(FindWindowOfKind(kKindChannel)); }

std::string ComboText(HWND window, int id) {
    char text[128] = {};
    GetDlgItemTextA(window, id, text, sizeof text);
    return text;
}

// The channel button opens the Channel window on the node's channels, its lists the material
// categories and the nodes of the tree; edits there come back into the editor, and the
// window closes before the tree changes shape or another material becomes current.
TEST_F(MaterialWindowTest, ChannelWindowShowsTheMaterialsChannelsAndFollowsTheMaterialWindow) {
    const CheckerTree tree = RedBlueChecker();
    Attribute *checker = tree.checker, *red = tree.red, *blue = tree.blue;
    Reference(checker, "tiles.mat");
    Reference(Color(0, 255, 0), "green.mat");
    Open();
    ClickRow(1);  // the red operand
    ASSERT_EQ(W()->CurrentRow()->Row().node, red);
    ASSERT_TRUE(IsWindowEnabled(FindDlgControl(Hwnd(), IDC_MAT_CHANNELS)));
    Command(IDC_MAT_CHANNELS);
    Pump();
    ChannelWindow* c = MaterialChannelWindow();
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(c->Set(), red->parameters);
    EXPECT_EQ(c->SourceKind(), kKindMaterials);
    EXPECT_EQ(c->FindSource(), GetMaterialPanelObject());
    // The Attribute category with the tree's two colour nodes, the red one shown.
    ChannelEditor& editor = c->Editor();
    EXPECT_EQ(editor.Table().size(), 9u);
    EXPECT_EQ(editor.Row(), 0);
    EXPECT_EQ(editor.ObjectIndex(), 0);
    ASSERT_EQ(editor.Objects().size(), 2u);
    EXPECT_EQ(editor.Objects()[1].set, blue->parameters);
    EXPECT_EQ(ComboText(c->Handle(), IDC_CHANNEL_KINDS), "Attribute");
    EXPECT_EQ(std::string(editor.ChannelNames()[0].c_str()), "Red");
    // The Checker category finds the root.
    ASSERT_TRUE(editor.SelectObjectKind(1));
    EXPECT_EQ(editor.Set(), checker->parameters);
    ASSERT_TRUE(editor.SelectObjectKind(0));

    // A key moved in the Channel window: the editor shows the new red, the material is
    // marked changed.
    checker->flags = 0;
    editor.SelectChannel(0);
    Channel* redChannel = editor.CurrentChannel();
    ASSERT_NE(nullptr, redChannel);
    ASSERT_NE(nullptr, redChannel->first);
    // Clicked on in the graph, then its value typed.
    const ChannelView& view = editor.View();
    const LPARAM at = MAKELPARAM(view.Column(0), view.Row(255));
    SendMessageA(c->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(c->Handle(), WM_LBUTTONUP, 0, at);
    SetEditBoxText(c->Handle(), IDC_CHANNEL_VALUE, "128");
    SendMessageA(c->Handle(), WM_COMMAND, MAKEWPARAM(IDC_CHANNEL_VALUE, kEditValueChanged), 0);
    EXPECT_EQ(redChannel->first->vectors[1], 128.0f);
    EXPECT_EQ(EditText(IDC_MAT_RED), "128");
    EXPECT_NE(0, checker->flags & kAttrModified);
    // A key typed in the Material window reaches the curve.
    TypeIn(IDC_MAT_GREEN, "64");
    EXPECT_EQ(EvaluateChannel(&red->parameters->channels[1], 1.0f), 64.0f);

    // Another row of the same tree keeps the Channel window; the other material's closes it.
    ClickRow(2);
    EXPECT_NE(nullptr, MaterialChannelWindow());
    ClickRow(3);
    EXPECT_EQ(nullptr, MaterialChannelWindow());

    // Opened again: a change of type closes it before the node goes.
    ClickRow(0);
    Command(IDC_MAT_CHANNELS);
    ASSERT_NE(nullptr, MaterialChannelWindow());
    ChooseType(Hwnd(), "Gradient");
    EXPECT_EQ(nullptr, MaterialChannelWindow());

    // And the Material window takes its Channel windows with it.
    ClickRow(0);
    Command(IDC_MAT_CHANNELS);
    ASSERT_NE(nullptr, MaterialChannelWindow());
    CloseMaterialPanel();
    EXPECT_EQ(nullptr, MaterialChannelWindow());
}

}  // namespace
