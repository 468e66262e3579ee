// "DlgDecalList" under Wine, made modeless and worked by its messages: pictures added and
// listed with their types, fields shown without changing what they show, typed values held
// to their type's range, Remove that leaves the window no freed decal, Up and Down, and
// Replace with a picture that cannot be read; a movie's preview that loops until another
// decal is chosen or the dialog closes.
#include "modelling/win32/decal_list_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/gui/registered_type.h"
#include "testing/gui/settings_file.h"
#include "foundation/util/messages.h"
#include "foundation/util/program_folder.h"
#include "foundation/util/stored_path.h"
#include "foundation/windows/app_handles.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/system_helpers.h"
#include "imaging/image_cache.h"
#include "imaging/win32/movie_writer.h"
#include "imaging/win32/movie_playback.h"
#include "imaging/win32/movie_player.h"
#include "foundation/windows/memory_bitmap.h"
#include "model/patch/surface_map_file.h"
#include "model/segment/edit_state.h"
#include "modelling/decal_list.h"
#include "resources/shape_ids.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"
#include "testing/test_dib.h"
#include "testing/test_pictures.h"


namespace {

class DecalListDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteFileBytes(dir.File("wood.tga"), SolidTestTarga(64, 32, TestRgb{0x30, 0x20, 0x10})));
        ASSERT_TRUE(
            WriteFileBytes(dir.File("glass.tga"), SolidTestTarga(16, 16, TestRgb{0x30, 0x20, 0x10}, 32)));
        ASSERT_TRUE(WriteFileBytes(dir.File("bad.tga"), "no picture"));
        segment.SetModelRecord(NewEmptyModelRecord());
        DecalListTarget target;
        target.segment = &segment;
        target.current = &current;
        target.release = [this] { ++released; };
        SetDecalListTarget(target);
        d = CreateDialogParamA(GetInstance(), "DlgDecalList", GetFrameWindow(), DlgDecalListProc, 0);
        ASSERT_TRUE(d);
    }
    void TearDown() override {
        if (IsWindow(d)) DestroyWindow(d);
        SetDecalListTarget(DecalListTarget{});
        current = nullptr;
        FreePatchMapList(&segment.surfaceMap);
        FreeAllImages();
    }
    void Click(int id) { SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    void Select(int line) {
        ListBoxSetCurSel(d, IDC_DECAL_LIST, line);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_DECAL_LIST, LBN_SELCHANGE), 0);
    }
    void Type(int id, const char* text) {
        SetEditBoxText(d, id, text);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), 0);
    }
    std::string Line(int i) {
        char text[256] = {};
        SendDlgItemMessageA(d, IDC_DECAL_LIST, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        return text;
    }
    std::string Text(int id) {
        char text[256] = {};
        GetDlgItemTextA(d, id, text, sizeof text);
        return text;
    }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(d, id)) != 0; }

    SettingsFileScope settings;
    RecordingSeam seam;
    TempDir dir;
    Segment segment;
    Decal* current = nullptr;
    int released = 0;
    HWND d = nullptr;
};

TEST_F(DecalListDialogTest, AddedPicturesAreListedWithTheirDefaults) {
    // Nothing yet: every field waits for a decal.
    EXPECT_FALSE(Enabled(IDC_DECAL_REMOVE));
    EXPECT_FALSE(Enabled(IDC_DECAL_VALUE));
    EXPECT_EQ(1, SendDlgItemMessageA(d, IDC_DECAL_SHOW_PREVIEW, BM_GETCHECK, 0, 0));
    ASSERT_EQ(1, AddDecalFile(d, dir.File("wood.tga")));
    EXPECT_EQ(segment.surfaceMap, current);
    EXPECT_EQ("wood.tga\tNormal", Line(0));
    EXPECT_EQ("64x32 24-Bit", Text(IDC_DECAL_INFO));
    EXPECT_EQ("100", Text(IDC_DECAL_VALUE));
    EXPECT_EQ("0", Text(IDC_DECAL_WAIT));
    EXPECT_EQ("1", Text(IDC_DECAL_END));
    EXPECT_EQ(1, SendDlgItemMessageA(d, IDC_DECAL_HOLD_LAST, BM_GETCHECK, 0, 0));
    EXPECT_TRUE(Enabled(IDC_DECAL_SET_COLOR));
    EXPECT_FALSE(Enabled(IDC_DECAL_UP));
    EXPECT_FALSE(Enabled(IDC_DECAL_DOWN));
    // A second picture goes after the current one and becomes current; a 32-bit picture
    // has its own transparency.
    ASSERT_EQ(1, AddDecalFile(d, dir.File("glass.tga")));
    EXPECT_EQ("glass.tga\tNormal", Line(1));
    EXPECT_EQ(segment.surfaceMap->next, current);
    EXPECT_FALSE(Enabled(IDC_DECAL_SET_COLOR));
    EXPECT_TRUE(Enabled(IDC_DECAL_UP));
    EXPECT_FALSE(Enabled(IDC_DECAL_DOWN));
    // What cannot be read adds nothing.
    EXPECT_EQ(0, AddDecalFile(d, dir.File("bad.tga")));
    EXPECT_EQ(2, static_cast<int>(SendDlgItemMessageA(d, IDC_DECAL_LIST, LB_GETCOUNT, 0, 0)));
    EXPECT_TRUE(segment.flags & SEG_SURFACE_MAP_CHANGED);
}

TEST_F(DecalListDialogTest, ShownValuesStayAsStoredAndTypedOnesAreHeldToTheirType) {
    ASSERT_EQ(1, AddDecalFile(d, dir.File("wood.tga")));
    // A decal read from a file at 250 percent Normal, and one of a type the list does not
    // offer: showing them changes neither.
    current->parameter = 2.5f;
    Select(0);
    EXPECT_EQ("250", Text(IDC_DECAL_VALUE));
    EXPECT_EQ(2.5f, current->parameter);
    current->kind = 12;
    Select(0);
    EXPECT_EQ(12, current->kind);
    EXPECT_EQ(2.5f, current->parameter);
    current->kind = 0;
    // Typed: Normal holds 250 to 100; Diffuse keeps it.
    Type(IDC_DECAL_VALUE, "250");
    EXPECT_EQ("100", Text(IDC_DECAL_VALUE));
    EXPECT_FLOAT_EQ(1.0f, current->parameter);
    ComboBoxSetCurSel(d, IDC_DECAL_TYPE, 4);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_DECAL_TYPE, CBN_SELCHANGE), 0);
    EXPECT_EQ(10, current->kind);
    EXPECT_EQ("wood.tga\tDiffuse", Line(0));
    Type(IDC_DECAL_VALUE, "250");
    EXPECT_EQ("250", Text(IDC_DECAL_VALUE));
    EXPECT_FLOAT_EQ(2.5f, current->parameter);
    // Sequence fields and the play mode.
    Type(IDC_DECAL_HOLD, "3");
    EXPECT_EQ(3, current->settings[4]);
    Click(IDC_DECAL_PINGPONG);
    EXPECT_EQ(1, current->settings[5]);
    // See-thru gluing flips bit 0 and lets the window rebuild its sprite.
    const int before = released;
    Click(IDC_DECAL_SEE_THRU);
    EXPECT_EQ(1, current->flags & 1);
    EXPECT_EQ(before + 1, released);
}

TEST_F(DecalListDialogTest, RemoveLeavesTheWindowTheNextDecalAndUpDownSwap) {
    ASSERT_EQ(1, AddDecalFile(d, dir.File("wood.tga")));
    ASSERT_EQ(1, AddDecalFile(d, dir.File("glass.tga")));
    Click(IDC_DECAL_UP);
    EXPECT_EQ("glass.tga\tNormal", Line(0));
    EXPECT_FALSE(Enabled(IDC_DECAL_UP));
    EXPECT_TRUE(Enabled(IDC_DECAL_DOWN));
    Select(0);
    const int before = released;
    Click(IDC_DECAL_REMOVE);
    // The window's decal is the successor, and it was told before the decal went.
    ASSERT_NE(nullptr, current);
    EXPECT_EQ(segment.surfaceMap, current);
    EXPECT_EQ("wood.tga\tNormal", Line(0));
    EXPECT_GT(released, before);
    Click(IDC_DECAL_REMOVE);
    EXPECT_EQ(nullptr, current);
    EXPECT_EQ(nullptr, segment.surfaceMap);
    EXPECT_FALSE(Enabled(IDC_DECAL_REMOVE));
}

TEST_F(DecalListDialogTest, ReplaceWithAnUnreadablePictureChangesNothing) {
    ASSERT_EQ(1, AddDecalFile(d, dir.File("wood.tga")));
    Image* before = current->image;
    EXPECT_EQ(0, ReplaceDecalFile(d, dir.File("bad.tga")));
    EXPECT_EQ(before, current->image);
    EXPECT_EQ("64x32 24-Bit", Text(IDC_DECAL_INFO));
    EXPECT_EQ(1, ReplaceDecalFile(d, dir.File("glass.tga")));
    EXPECT_EQ("16x16 32-Bit", Text(IDC_DECAL_INFO));
    EXPECT_EQ("glass.tga\tNormal", Line(0));
}

TEST_F(DecalListDialogTest, ShowPreviewIsKeptInTheSettings) {
    Click(IDC_DECAL_SHOW_PREVIEW);
    std::string value;
    GetProfileString("SCULPTURE", "ShowDecalPreview", "", &value);
    EXPECT_EQ("OFF", value);
    Click(IDC_DECAL_SHOW_PREVIEW);
    GetProfileString("SCULPTURE", "ShowDecalPreview", "", &value);
    EXPECT_EQ("ON", value);
}

// What the Edit button starts, recorded in place of the program.
struct Launch {
    std::string program, parameters;
};
std::vector<Launch> g_launches;
bool g_launchStarts = true;
bool RecordLaunch(HWND, const std::string& program, const std::string& parameters, const std::string&) {
    g_launches.push_back({program, parameters});
    return g_launchStarts;
}

// The Edit button of decals read from a surface map of the test folder: only a picture the
// program read, of a kind it reads by both its extension and its content, is handed to the
// program registered for it (a page of script or a batch file would run); otherwise
// nothing starts and a message says why. The types are registered as a system would have
// them, and the start is recorded, so nothing really runs.
TEST_F(DecalListDialogTest, EditHandsOnlyAPictureTheProgramReadToItsProgram) {
    const std::string targa = SolidTestTarga(8, 8, TestRgb{1, 2, 3});
    ASSERT_TRUE(WriteFileBytes(dir.File("script.hta"), "<html><script>alert(1)</script></html>"));
    ASSERT_TRUE(WriteFileBytes(dir.File("run.bat"), "@echo off\r\necho ran\r\n"));
    ASSERT_TRUE(WriteFileBytes(dir.File("targa.hta"), targa));  // a picture under another kind's name
    ASSERT_TRUE(WriteFileBytes(dir.File("changed.tga"), targa));
    RegisteredType tga(".tga", "KxTargaPicture", "\"C:\\kx\\paint.exe\" \"%1\"");
    RegisteredType hta(".hta", "KxHtmlApplication", "\"C:\\kx\\mshta.exe\" \"%1\"");
    RegisteredType bat(".bat", "KxBatchFile", "\"%1\" %*");
    const ProgramStarter previous = SetProgramStarter(RecordLaunch);
    struct Restore {
        ProgramStarter starter;
        ~Restore() {
            SetProgramStarter(starter);
            g_launchStarts = true;
        }
    } restore{previous};

    const struct {
        const char* what;
        const char* stored;  // the decal's picture as the surface map names it
        int message;         // the text the Edit button shows (0: none, the program started)
        bool starts = true;  // what the recorded start answers
    } cases[] = {
        {"a Targa picture the program read", "wood.tga", 0},
        {"a page of script", "script.hta", IDS_DECAL_NOT_READ},
        {"a batch file", "run.bat", IDS_DECAL_NOT_READ},
        {"a file that is not there", "gone.tga", IDS_DECAL_NOT_READ},
        {"a device", "CON.tga", IDS_DECAL_NOT_READ},
        {"a share the user declined", "\\\\host\\share\\x.tga", IDS_DECAL_NOT_READ},
        {"a picture named as a page of script", "targa.hta", IDS_DECAL_NOT_PICTURE},
        {"a picture since replaced by another file", "changed.tga", IDS_DECAL_NOT_ITS_KIND},
        {"a picture whose program does not start", "wood.tga", IDS_DECAL_NO_EDITOR, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFileBytes(dir.File("changed.tga"), targa));
        const std::string text =
            std::string("SURF 5 0 1 0 0 0\n0\n1\n") + c.stored + "\n0 0 0\n0 0 1 0\n0 1 1 1 1 0\n0\n";
        ASSERT_TRUE(WriteFileBytes(dir.File("t.sur"), text));
        std::FILE* f = std::fopen(dir.File("t.sur").c_str(), "rb");
        ASSERT_TRUE(f);
        {
            BaseDirectoryScope base(String(dir.Path().c_str()));
            seam.boxAnswers = {0};  // a share's question declined
            EXPECT_EQ(1, ReadSurfaceMap(f, &segment.surfaceMap));
        }
        std::fclose(f);
        ASSERT_TRUE(segment.surfaceMap);
        ASSERT_TRUE(WriteFileBytes(dir.File("changed.tga"), "no longer a picture"));
        // The dialog opened on the decal and its Edit button clicked.
        DestroyWindow(d);
        d = CreateDialogParamA(GetInstance(), "DlgDecalList", GetFrameWindow(), DlgDecalListProc, 0);
        ASSERT_TRUE(d);
        Select(0);
        seam.boxes.clear();
        g_launches.clear();
        g_launchStarts = c.starts;
        Click(IDC_DECAL_EDIT);
        if (c.message == 0) {
            EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
            // The whole path of the picture that was read, for a program started elsewhere.
            char full[MAX_PATH] = {};
            ASSERT_GT(GetFullPathNameA(dir.File(c.stored).c_str(), sizeof full, full, nullptr), 0u);
            ASSERT_EQ(g_launches.size(), 1u);
            EXPECT_NE(g_launches[0].program, "");
            EXPECT_EQ(g_launches[0].parameters, "\"" + std::string(full) + "\"");
        } else {
            EXPECT_EQ(g_launches.size(), c.starts ? 0u : 1u);
            ASSERT_EQ(seam.boxes.size(), 1u);
            EXPECT_EQ(seam.boxes[0].text.rfind(ResString(c.message).Text(), 0), 0u) << seam.boxes[0].text;
            EXPECT_NE(seam.boxes[0].text.find(std::string(c.stored) + "]"), std::string::npos)
                << seam.boxes[0].text;
        }
        current = nullptr;
        FreePatchMapList(&segment.surfaceMap);
        FreeAllImages();
    }
}

// Names the system gives in UTF-16, taken in the code page only as they are: a picture read
// by a name relative to the current folder (which the program may have entered by its wide
// name) and the command registered for its kind. Under 932 a folder A¥B has no such name (a
// best fit would make it A\B, another folder): the Edit button starts nothing and says why.
// In 1252, which holds ¥, both are handed over whole.
TEST_F(DecalListDialogTest, JapaneseFolderEditHandsOverOnlyNamesTheCodePageHolds) {
    const UINT codePage = GetACP();
    if (codePage != 932 && codePage != 1252) GTEST_SKIP() << "code page " << codePage;
    RegisteredType tga(".tga", "KxTargaPicture", "");
    const ProgramStarter previous = SetProgramStarter(RecordLaunch);
    std::wstring base, before(4096, L'\0');
    ASSERT_TRUE(WideSystemName(dir.Path(), &base));
    before.resize(GetCurrentDirectoryW(4096, &before[0]));
    const std::wstring folder = base + L"A\u00A5B";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW((base + L"wood.tga").c_str(), (folder + L"\\wood.tga").c_str(), TRUE));
    struct Restore {
        ProgramStarter starter;
        std::wstring current, folder;
        ~Restore() {
            SetProgramStarter(starter);
            SetCurrentDirectoryW(current.c_str());
            DeleteFileW((folder + L"\\wood.tga").c_str());
            RemoveDirectoryW(folder.c_str());
        }
    } restore{previous, before, folder};
    const std::string heldFolder = dir.Path() + "A\xA5\x42";  // 1252; \x42 is B

    const struct {
        const char* what;
        std::wstring current;             // the current folder, holding wood.tga
        const wchar_t* editor;            // the program registered for .tga
        std::string program, parameters;  // what starts in 1252
        int message932;                   // what 932 says instead
    } cases[] = {
        {"the picture in A\xA5\x42", folder, L"C:\\kx\\paint.exe", "C:\\kx\\paint.exe",
         "\"" + heldFolder + "\\wood.tga\"", 13511},
        {"the editor in A\xA5\x42", base, L"C:\\kx\\A\u00A5B\\paint.exe", "C:\\kx\\A\xA5\x42\\paint.exe",
         "\"" + dir.Path() + "wood.tga\"", IDS_DECAL_NO_EDITOR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HKEY command;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\KxTargaPicture\\shell\\open\\command",
                                0, KEY_WRITE, &command),
                  ERROR_SUCCESS);
        const std::wstring text = L"\"" + std::wstring(c.editor) + L"\" \"%1\"";
        RegSetValueExW(command, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(command);
        ASSERT_TRUE(SetCurrentDirectoryW(c.current.c_str()));
        ASSERT_EQ(1, AddDecalFile(d, "wood.tga"));
        seam.boxes.clear();
        g_launches.clear();
        Click(IDC_DECAL_EDIT);
        if (codePage == 932) {
            EXPECT_TRUE(g_launches.empty()) << g_launches[0].program << " " << g_launches[0].parameters;
            ASSERT_EQ(seam.boxes.size(), 1u);
            EXPECT_EQ(seam.boxes[0].text.rfind(ResString(c.message932).Text(), 0), 0u) << seam.boxes[0].text;
            EXPECT_EQ(seam.boxes[0].text.find("A\\B"), std::string::npos) << seam.boxes[0].text;
        } else {
            EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
            ASSERT_EQ(g_launches.size(), 1u);
            EXPECT_EQ(g_launches[0].program, c.program);
            EXPECT_EQ(g_launches[0].parameters, c.parameters);
        }
        current = nullptr;
        FreePatchMapList(&segment.surfaceMap);
        FreeAllImages();
    }
}

// The grey of the middle of the decal preview square as the movie drawn there shows it.
int SquareMiddle(HWND square) {
    RECT r{};
    GetClientRect(square, &r);
    MemoryBitmap bitmap(r.right, r.bottom);
    DrawMovieInWindowOn(bitmap.Dc());
    GdiFlush();
    return static_cast<int>(bitmap.Bits()[(r.bottom / 2) * r.right + r.right / 2] & 0xFF);
}

TEST_F(DecalListDialogTest, AMoviePreviewLoopsUntilAnotherDecalIsChosenOrTheDialogCloses) {
    // A sound movie of the program's own writer, each of its three frames a grey of its own, ten a
    // second.
    for (int frame = 1; frame <= 3; ++frame) {
        std::vector<std::uint8_t> dib = TestDib(32, 24, static_cast<std::uint8_t>(0x40 * frame));
        ASSERT_EQ(AppendAviFrame(frame, 1, 3, 1, 10, dir.File("spin.avi"),
                                 reinterpret_cast<const BITMAPINFOHEADER*>(dib.data())),
                  1);
    }
    ASSERT_EQ(1, AddDecalFile(d, dir.File("wood.tga")));
    // A movie decal as the cache holds one the movie reader read (the square plays only a
    // picture that was read).
    Image read;
    read.fileName = dir.File("spin.avi");
    read.width = 32;
    read.height = 24;
    read.flags = kImageLoaded;
    auto* movie = new Decal;
    movie->imagePath = dir.File("spin.avi");
    movie->image = &read;
    movie->next = segment.surfaceMap;
    segment.surfaceMap = movie;
    // Opened again on the two decals: the movie first, the picture second.
    DestroyWindow(d);
    d = CreateDialogParamA(GetInstance(), "DlgDecalList", GetFrameWindow(), DlgDecalListProc, 0);
    ASSERT_TRUE(d);
    ASSERT_EQ("spin.avi\tNormal", Line(0));
    struct Restore {
        ~Restore() { SetPlaybackClockForTests(false); }
    } restore;
    std::uint64_t now = 3000000;
    SetPlaybackClockForTests(true, now);
    ShowWindow(d, SW_SHOWNA);
    auto paint = [&] { RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN); };
    const HWND square = GetDlgItem(d, IDC_DECAL_PREVIEW);

    Select(0);
    paint();
    EXPECT_TRUE(IsMoviePlaying());
    // (Its frames are read on a thread of their own.)
    FinishMovieReadsForTests();
    EXPECT_EQ(SquareMiddle(square), 0x40);
    // Its frames in turn, and after the last the first again.
    for (const auto& [milliseconds, grey] : {std::pair<int, int>{100, 0x80}, {200, 0xC0}, {300, 0x40}}) {
        SetPlaybackClockForTests(true, now + static_cast<std::uint64_t>(milliseconds));
        StepMovieInWindowForTests();
        EXPECT_EQ(SquareMiddle(square), grey) << milliseconds << " ms";
    }
    // The square painted over meanwhile shows the movie still.
    paint();
    EXPECT_TRUE(IsMoviePlaying());
    EXPECT_EQ(SquareMiddle(square), 0x40);

    // Another decal stops the movie, and the square shows that decal's picture.
    Select(1);
    paint();
    EXPECT_FALSE(IsMoviePlaying());

    // Chosen again it plays again; closing the dialog stops it.
    Select(0);
    paint();
    EXPECT_TRUE(IsMoviePlaying());
    Click(IDOK);
    EXPECT_FALSE(IsMoviePlaying());
    EXPECT_TRUE(seam.boxes.empty());
}

}  // namespace
