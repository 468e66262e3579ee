// Settings at start from a "KX3D.ini", and the global, render and quick-render settings
// dialogs driven through their procedures.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "editors/channel/win32/channel_prefs_dialog.h"
#include "choreography/choreography.h"
#include "choreography/render_settings.h"
#include "choreography/win32/direction_window.h"
#include "foundation/frame/frame_commands.h"
#include "foundation/frame/global_settings.h"
#include "foundation/frame/program_settings.h"
#include "program/startup_settings.h"
#include "foundation/frame/settings_dialogs.h"
#include "staging/win32/render_settings_dialog.h"
#include "testing/gui/settings_file.h"
#include "testing/gui/test_windows.h"
#include "foundation/gassist/graphics_assist.h"
#include "foundation/util/code_page.h"
#include "foundation/util/error_log.h"
#include "foundation/util/memory_pool.h"
#include "foundation/views/guide_markers.h"
#include "foundation/windows/dialog_controls.h"
#include "foundation/windows/profile.h"
#include "foundation/windows/system_helpers.h"
#include "foundation/windows/undo_stack.h"
#include "resources/resource_ids.h"
#include "foundation/util/host_files.h"
#include "foundation/util/program_folder.h"
#include "resources/program_strings.h"
#include "testing/environment_scope.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"
#include "testing/temp_folder_scope.h"

namespace {

// A settings dialog made modeless, so its procedure runs without a modal loop.
class OpenDialog {
public:
    OpenDialog(const char* name, DLGPROC procedure)
        : hwnd_(CreateDialogParamA(GetInstance(), name, GetFrameWindow(), procedure, 0)) {}
    ~OpenDialog() {
        if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    }
    HWND operator*() const { return hwnd_; }
    void Click(int id) { SendMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    void Type(int id, const std::string& text) { SetEditBoxText(hwnd_, id, text); }
    std::string Text(int id) {
        std::string out;
        GetEditBoxString(hwnd_, id, &out);
        return out;
    }
    bool Checked(int id) { return GetDlgButtonCheck(hwnd_, id) != 0; }

private:
    HWND hwnd_;
};

std::wstring WideOf(const std::string& name) {
    std::wstring wide;
    WideSystemName(name, &wide);
    return wide;
}

std::string Ini(const char* section, const char* key) {
    std::string value;
    GetProfileString(section, key, "<none>", &value);
    return value;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedChoreography_ = GetChoreography();
        savedLimit_ = GetMemoryLimit();
        savedUndo_ = GetUndoDepthLimit();
    }
    void TearDown() override {
        // The settings go back; the objects stay those of the scene open now: a test that
        // opened a new scene freed the ones the saved copy points to.
        Choreography& c = GetChoreography();
        Choreography restored = savedChoreography_;
        restored.paths = c.paths;
        restored.camera = c.camera;
        restored.cameraTarget = c.cameraTarget;
        restored.lights = c.lights;
        restored.figures = c.figures;
        restored.cameraKeys = c.cameraKeys;
        restored.cameraTargetKeys = c.cameraTargetKeys;
        restored.views = c.views;
        restored.currentPath = c.currentPath;
        restored.currentLight = c.currentLight;
        restored.currentFigure = c.currentFigure;
        c = std::move(restored);
        SetMemoryLimit(savedLimit_);
        SetUndoDepthLimit(savedUndo_);
        SetShowMarkers(true);
        DisableLog();
        EnableAllWindows();
        DestroyAllRegistered();
        Pump();
    }
    Choreography savedChoreography_;
    long long savedLimit_ = 0;
    int savedUndo_ = 5;
};

}  // namespace

TEST_F(SettingsTest, EveryKeyOfTheFileReachesItsValue) {
    SettingsFileScope file("every_key.ini");
    RecordingSeam seam;
    LoadMemoryLimit();
    LoadSettings();
    LoadChannelSettings();

    EXPECT_STREQ(GetTempDirectory().Text(), "C:\\kxtemp");
    EXPECT_STREQ(GetLogFileName().Text(), "C:\\kxtemp\\ERROR.LOG");
    EXPECT_EQ(QuickRenderFlags, kQuickRayTrace | kQuickFlat | kQuickShadows | kQuickReflections | kQuickRayRefine |
                                    kQuickZBlur | kQuickLock);
    EXPECT_EQ(GlobalLightDirection.x, -0.577f);
    EXPECT_EQ(GlobalLightDirection.y, -0.577f);
    EXPECT_EQ(QuickRenderLight.red, 0.7f);
    EXPECT_EQ(QuickRenderLight.intensity, 0.0f);

    const Choreography& c = GetChoreography();
    EXPECT_EQ(c.outputFile, "C:\\renders\\walk.tga");
    EXPECT_EQ(c.renderMode, 4);
    EXPECT_EQ(c.renderFlags, kRenderFlat | kRenderShadows | kRenderReflections | kRenderFrameNumber | kRenderLeftEye);
    EXPECT_EQ(c.renderOptions & 1, 1);
    EXPECT_EQ(c.antiAlias, 0x12);
    EXPECT_EQ(c.sizePreset, 0);
    EXPECT_EQ(c.outputWidth, 400);
    EXPECT_EQ(c.outputHeight, 1);
    EXPECT_EQ(c.pixelAspect, 1.5f);
    EXPECT_EQ(c.frameStep, 0.5f);  // a fractional step is kept
    EXPECT_EQ(c.renderFormat, kFormatTga);
    EXPECT_EQ(c.frameRate, 25);  // GLOBAL FrameRate is read after RENDER's

    EXPECT_EQ(GetSculptureSettings().latheCrossSections, 12);
    EXPECT_EQ(GetSculptureSettings().gridSpacing, 10);
    EXPECT_EQ(GetSculptureSettings().flags, 0x03);
    EXPECT_EQ(GetGraphicsAssistFlags() & GA_USE, 0) << "no plug-in bound: UseGAssist cannot take effect";

    const GlobalSettings& g = GetGlobalSettings();
    EXPECT_FALSE(ShowMarkersOn());
    EXPECT_TRUE(g.perspectiveBirdsEye);
    EXPECT_TRUE(IsLogEnabled());
    EXPECT_EQ(g.multiplier, -3);
    EXPECT_EQ(g.subdivisions, 16);
    EXPECT_EQ(GetGraphicsAssistDetail(), -10);
    EXPECT_EQ(GetGraphicsAssistTolerance(), 0.25f);
    EXPECT_EQ(GetMemoryLimit(), 4194304LL * 1024) << "4 GB in kilobytes does not wrap";
    EXPECT_EQ(GetUndoDepthLimit(), 7);
}

// The settings file is the profile functions' format both ways: the program reads a file
// edited by hand as Windows reads it, and Windows reads what the program writes. A
// dialog's keys (a SettingsSave) are written in one step when it ends, read as written
// meanwhile, and nothing is left beside the file.
TEST_F(SettingsTest, TheSettingsFileIsReadAndWrittenAsTheProfileFunctionsDo) {
    SettingsFileScope file;
    const std::string text =
        "; edited by hand\r\n[GLOBAL]\r\nFrameRate=30\r\n  ShowMarkers = ON  \r\nerrorlog=OFF\r\n"
        "Quoted=\"C:\\my renders\\\"\r\nEmpty=\r\n;Commented=1\r\n\r\n[ render ]\r\nFilename=Anim:walk.avi\r\n"
        "\r\n[GLOBAL]\r\nFrameRate=24\r\n";
    ASSERT_TRUE(WriteFileBytes(file.Path(), text));
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, SettingsFileName().c_str());
    auto windows = [](const char* section, const char* key) {
        char value[256] = {};
        GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, SettingsFileName().c_str());
        return std::string(value);
    };
    const std::pair<const char*, const char*> keys[] = {
        {"GLOBAL", "FrameRate"}, {"global", "showmarkers"}, {"GLOBAL", "ErrorLog"}, {"GLOBAL", "Quoted"},
        {"GLOBAL", "Empty"},     {"GLOBAL", "Commented"},   {"RENDER", "Filename"}, {"RENDER", "FrameRate"},
        {"NONE", "FrameRate"}};
    for (const auto& k : keys) EXPECT_EQ(Ini(k.first, k.second), windows(k.first, k.second)) << k.first << " " << k.second;
    EXPECT_EQ(Ini("GLOBAL", "ShowMarkers"), "ON");
    {
        SettingsSave save;
        EXPECT_EQ(WriteProfileString("GLOBAL", "FrameRate", "25"), 1);
        EXPECT_EQ(WriteProfileString("STATE", "ToolPanel", "1 700 40"), 1);
        EXPECT_EQ(DeleteProfileKey("GLOBAL", "errorlog"), 1);
        EXPECT_EQ(ReadFileBytes(file.Path()), text) << "written before the dialog's keys were all set";
        EXPECT_EQ(Ini("GLOBAL", "FrameRate"), "25");
        EXPECT_EQ(Ini("GLOBAL", "ErrorLog"), "<none>");
    }
    EXPECT_EQ(windows("GLOBAL", "FrameRate"), "25");
    EXPECT_EQ(windows("STATE", "ToolPanel"), "1 700 40");
    EXPECT_EQ(windows("GLOBAL", "ErrorLog"), "<none>");
    EXPECT_EQ(windows("RENDER", "Filename"), "Anim:walk.avi");
    EXPECT_EQ(ReadFileBytes(file.Path()),
              "; edited by hand\r\n[GLOBAL]\r\nFrameRate=25\r\n  ShowMarkers = ON  \r\n"
              "Quoted=\"C:\\my renders\\\"\r\nEmpty=\r\n;Commented=1\r\n\r\n[ render ]\r\nFilename=Anim:walk.avi\r\n"
              "\r\n[GLOBAL]\r\nFrameRate=24\r\n\r\n[STATE]\r\nToolPanel=1 700 40\r\n");
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((file.Path() + ".~*").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << found.cFileName;
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

// A value longer than the profile's 256-byte buffer is cut between characters. Run on a
// Western system and again on a Japanese one (code page 932), where ソ is 83 5C: a cut that
// leaves its lead byte alone would be another text, and a path cut so would name another file.
TEST(Language, JapaneseSettingAtTheBuffersEdgeKeepsWholeCharacters) {
    SettingsFileScope file;
    const bool japanese = GetACP() == 932;
    const std::string so = "\x83\x5C";
    const struct {
        std::string value;
        std::size_t kept932, kept1252;  // bytes read back
    } cases[] = {
        {std::string(254, 'a') + so + "x", 254, 255},  // the 255th byte is a lead byte
        {std::string(253, 'a') + so + "x", 255, 255},  // ソ ends on the 255th byte
        {std::string(300, 'a'), 255, 255},
    };
    std::string text = "[GLOBAL]\r\n";
    for (std::size_t i = 0; i < std::size(cases); ++i) text += "Long" + std::to_string(i) + "=" + cases[i].value + "\r\n";
    ASSERT_TRUE(WriteFileBytes(file.Path(), text));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string key = "Long" + std::to_string(i);
        const std::string expected = cases[i].value.substr(0, japanese ? cases[i].kept932 : cases[i].kept1252);
        EXPECT_EQ(Ini("GLOBAL", key.c_str()), expected) << key;
        char buffer[256] = {};
        EXPECT_EQ(GetProfileStringBuf("GLOBAL", key, "", buffer), 1);
        EXPECT_EQ(std::string(buffer), expected) << key;
    }
}

// The system's temporary folder becomes the program's by the name the code page holds, never
// by a best fit (under 932 the folder A¥B would be A\B, another folder): its whole name, or
// its short name, which reaches the same folder. One with neither (here a folder named in TMP
// that does not exist, so it has no short name) is said once at start and the Windows
// folder's Temp folder serves, unless the settings name a TempPath.
class LanguageSettings : public SettingsTest {};

TEST_F(LanguageSettings, JapaneseTemporaryFolderIsTakenWithoutBestFit) {
    const UINT codePage = GetACP();
    if (codePage != 932 && codePage != 1252) GTEST_SKIP() << "code page " << codePage;
    RegisterProgramStrings();
    const TempFolderScope keepTemp(GetTempDirectory().Text());
    const String keepLog = GetLogFileName();
    TempDir dir;
    const std::wstring base = WideOf(dir.Path());
    ASSERT_TRUE(CreateDirectoryW((base + L"A\u00A5B").c_str(), nullptr));
    FILE* probe = _wfopen((base + L"A\u00A5B\\probe.txt").c_str(), L"wb");
    ASSERT_TRUE(probe);
    std::fclose(probe);
    std::string windows;
    ASSERT_EQ(WindowsFolder(&windows), FolderNaming::kWhole);
    const struct {
        const char* what;
        const wchar_t* tmp;       // the folder TMP and TEMP name
        const char* tempPath;     // NETWORK TempPath (null: none)
        const char* held1252;     // the folder's name in 1252 when it holds it
        bool said;                // the message comes
    } cases[] = {
        {"A\xA5\x42", L"A\u00A5B", nullptr, "A\xA5\x42", false},
        {"a folder with no short name", L"\u0101rm", nullptr, nullptr, true},
        {"the same with a TempPath", L"\u0101rm", "C:\\kxtemp", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsFileScope file;
        if (c.tempPath) {
            ASSERT_TRUE(WriteFileBytes(file.Path(), std::string("[NETWORK]\r\nTempPath=") + c.tempPath + "\r\n"));
        }
        const std::wstring folder = base + c.tmp + L"\\";
        EnvironmentScope tmp(L"TMP", folder), temp(L"TEMP", folder);
        RecordingSeam seam;
        LoadSettings();
        const std::string taken = GetTempDirectory().Text();
        EXPECT_EQ(taken.find("A\\B"), std::string::npos) << taken;
        EXPECT_EQ(std::string(GetLogFileName().Text()), taken + "\\ERROR.LOG");
        if (c.tempPath) {
            EXPECT_EQ(taken, c.tempPath);
        } else if (c.said) {
            EXPECT_EQ(taken, windows + "Temp");
        } else if (codePage == 1252 && c.held1252) {
            EXPECT_EQ(taken, dir.Path() + c.held1252);
        } else {
            EXPECT_EQ(HostEntryAt(String((taken + "\\probe.txt").c_str())), HostEntry::kFile) << taken;
        }
        ASSERT_EQ(seam.boxes.size(), c.said ? 1u : 0u);
        if (c.said) {
            const std::string& text = seam.boxes[0].text;
            EXPECT_NE(text.find("?rm"), std::string::npos) << text;
            EXPECT_NE(text.find("[ " + windows + "Temp ]"), std::string::npos) << text;
        }
    }
    SetLogFileName(keepLog);
    DeleteFileW((base + L"A\u00A5B\\probe.txt").c_str());
    RemoveDirectoryW((base + L"A\u00A5B").c_str());
}

// Two folders whose names the code page cannot hold can share a short name under Wine (a
// hash of the long name), which opens whichever the folder lists first. With TMP naming
// either, the program's temporary files and its log go to that very folder, or the program
// says at start that it cannot use it and keeps them in the Windows folder's Temp.
TEST_F(LanguageSettings, JapaneseTemporaryFoldersSharingAShortNameAreNotTakenForEachOther) {
    const UINT codePage = GetACP();
    if (codePage != 932 && codePage != 1252) GTEST_SKIP() << "code page " << codePage;
    RegisterProgramStrings();
    const TempFolderScope keepTemp(GetTempDirectory().Text());
    const String keepLog = GetLogFileName();
    TempDir dir;
    const std::wstring names[] = {L"\uAC00\uAC01\uAC02\uAC01\uAC4A", L"\uAC00\uAC01\uAC02\uAC40\uAC00"};
    std::wstring folders[2], shortNames[2];
    for (int i = 0; i < 2; ++i) {
        folders[i] = WideOf(dir.Path()) + names[i] + L"\\";
        ASSERT_TRUE(CreateDirectoryW(folders[i].c_str(), nullptr));
        FILE* probe = _wfopen((folders[i] + L"probe" + std::to_wstring(i) + L".txt").c_str(), L"wb");
        ASSERT_TRUE(probe);
        std::fclose(probe);
        wchar_t shortName[MAX_PATH] = {};
        GetShortPathNameW(folders[i].c_str(), shortName, MAX_PATH);
        shortNames[i] = shortName;
    }
    if (shortNames[0] != shortNames[1]) GTEST_SKIP() << "the two folders have short names of their own here";
    std::string windows;
    ASSERT_EQ(WindowsFolder(&windows), FolderNaming::kWhole);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        SettingsFileScope file;
        EnvironmentScope tmp(L"TMP", folders[i]), temp(L"TEMP", folders[i]);
        RecordingSeam seam;
        LoadSettings();
        const std::string taken = GetTempDirectory().Text();
        EXPECT_EQ(std::string(GetLogFileName().Text()), taken + "\\ERROR.LOG");
        if (seam.boxes.empty()) {
            EXPECT_EQ(HostEntryAt(String((taken + "\\probe" + std::to_string(i) + ".txt").c_str())), HostEntry::kFile)
                << taken;
        } else {
            ASSERT_EQ(seam.boxes.size(), 1u);
            EXPECT_EQ(taken, windows + "Temp");
            EXPECT_NE(seam.boxes[0].text.find("[ " + windows + "Temp ]"), std::string::npos) << seam.boxes[0].text;
        }
    }
    SetLogFileName(keepLog);
    for (int i = 0; i < 2; ++i) {
        DeleteFileW((folders[i] + L"probe" + std::to_wstring(i) + L".txt").c_str());
        RemoveDirectoryW(folders[i].c_str());
    }
}

// The render file name the settings keep is read back at most a line long: Make Default with
// a longer one (the file dialog gives up to twice a system path) says which and writes no
// setting of the dialog; one that fits reads back whole, Japanese characters whose second
// byte is "\" too; an older settings file's longer name, which would come back cut and name
// another file, gives way to the default at start, as a TempPath too long does to the
// system's temporary folder.
TEST_F(LanguageSettings, JapaneseRenderFileNamesReadBackWholeOrAreRefused) {
    RegisterProgramStrings();
    const bool japanese = GetACP() == 932;
    std::string longest = "C:\\renders\\";
    const std::string letter = japanese ? "\x83\x5C" : "\xC9";  // ソ or É
    while (longest.size() + letter.size() + 4 <= 255) longest += letter;
    longest += ".avi";
    const std::string past = "C:\\renders\\" + std::string(250, 'r') + ".avi";
    Choreography& c = GetChoreography();
    for (const std::string& name : {longest, past}) {
        SCOPED_TRACE(name.size());
        SettingsFileScope file;
        ASSERT_TRUE(WriteFileBytes(file.Path(), "[RENDER]\r\nRenderMode=WIREFRAME\r\n"));
        RecordingSeam seam;
        c.outputFile = name;
        {
            OpenDialog dialog("DlgRenderSettings", RenderSettingsDlgProc);
            dialog.Click(13623);  // VGA
            dialog.Click(IDC_MAKE_DEFAULT);
            dialog.Click(IDCANCEL);
        }
        const bool fits = name.size() <= 255;
        EXPECT_EQ(Ini("RENDER", "Filename"), fits ? name : "<none>");
        EXPECT_EQ(Ini("RENDER", "OutputSizePreset"), fits ? "HIRES" : "<none>");
        ASSERT_EQ(seam.boxes.size(), fits ? 0u : 1u);
        if (!fits) {
            EXPECT_NE(seam.boxes[0].text.find("[ " + name + " ]"), std::string::npos) << seam.boxes[0].text;
        }
        Choreography read;
        ReadRenderSettings(ProfileSource(), [](const std::string& s) { return s; }, &read);
        EXPECT_EQ(read.outputFile, fits ? name : std::string("Anim:preview.avi"));
    }
    // An older settings file kept the longer name whole; a TempPath typed longer than a
    // value holds would be another folder cut short too: the system's temporary folder serves.
    const TempFolderScope keepTemp(GetTempDirectory().Text());
    const String keepLog = GetLogFileName();
    SettingsFileScope file;
    const std::string longTemp = "C:\\" + std::string(300, 't');
    ASSERT_TRUE(WriteFileBytes(file.Path(), "[NETWORK]\r\nTempPath=" + longTemp + "\r\n[RENDER]\r\nFilename=" + past +
                                                "\r\n"));
    EXPECT_TRUE(ProfileValueTooLong("RENDER", "Filename"));
    RecordingSeam seam;
    LoadSettings();
    EXPECT_NE(c.outputFile, past.substr(0, 255));
    EXPECT_EQ(FileNameOf(c.outputFile), "preview.avi") << c.outputFile;
    const std::string temp = GetTempDirectory().Text();
    EXPECT_NE(temp.rfind("C:\\ttt", 0), 0u) << temp;
    EXPECT_EQ(HostEntryAt(String(temp.c_str())), HostEntry::kFolder) << temp;
    SetLogFileName(keepLog);
}

TEST_F(SettingsTest, MissingFileGivesTheDefaults) {
    SettingsFileScope file;
    RecordingSeam seam;
    LoadSettings();
    EXPECT_TRUE(seam.prompts.empty()) << "no question before the frame exists";
    EXPECT_FALSE(GetTempDirectory().IsEmpty());
    EXPECT_EQ(GetChoreography().outputFile, "Anim:preview.avi");
    EXPECT_EQ(QuickRenderFlags, kQuickZBuffer | kQuickPhong | kQuickDecals);
    EXPECT_EQ(GlobalLightDirection.z, 1.0f);
    EXPECT_EQ(GetChoreography().frameRate, 30);
    EXPECT_EQ(GetChoreography().sizePreset, 2);
    EXPECT_EQ(GetSculptureSettings().flags, 0x04);
    EXPECT_TRUE(ShowMarkersOn());
    EXPECT_EQ(GetGraphicsAssistDetail(), 2);
}

TEST_F(SettingsTest, GlobalMakeDefaultWritesWhatStartReadsBack) {
    SettingsFileScope file;
    GetChoreography().frameRate = 30;
    OpenDialog dialog("DlgGlobalSettings", GlobalSettingsDlgProc);
    ASSERT_NE(*dialog, nullptr);
    dialog.Type(IDC_GS_MEMORY, "65536");
    dialog.Type(IDC_GS_FRAME_RATE, "12");  // typed, not applied: Make Default keeps 30
    dialog.Click(IDC_GS_SHOW_MARKERS);
    dialog.Click(IDC_GS_PERSPECTIVE);
    dialog.Click(IDC_GS_ERROR_LOG);
    dialog.Click(IDC_GS_SUBDIV_64);
    dialog.Click(IDC_GS_VARIABLE);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(*dialog, IDC_GS_SUBDIV_64)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(*dialog, IDC_GS_DENSITY)));
    SendMessageA(*dialog, WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0), reinterpret_cast<LPARAM>(GetDlgItem(*dialog, IDC_GS_DENSITY)));
    EXPECT_EQ(dialog.Text(IDC_GS_DENSITY_TEXT), "3");
    SendMessageA(*dialog, WM_HSCROLL, MAKEWPARAM(SB_BOTTOM, 0), reinterpret_cast<LPARAM>(GetDlgItem(*dialog, IDC_GS_DENSITY)));
    EXPECT_EQ(dialog.Text(IDC_GS_DENSITY_TEXT), "5");
    dialog.Click(IDC_MAKE_DEFAULT);

    EXPECT_EQ(Ini("MEMORY", "MaxMemory"), "65536");
    EXPECT_EQ(Ini("GLOBAL", "FrameRate"), "30");
    const GlobalSettings g = ReadGlobalSettings(ProfileSource());
    EXPECT_EQ(g.frameRate, 30);
    EXPECT_FALSE(g.showMarkers);
    EXPECT_TRUE(g.perspectiveBirdsEye);
    EXPECT_TRUE(g.errorLog);
    EXPECT_EQ(g.multiplier, 5);
    EXPECT_EQ(g.subdivisions, 64);
    EXPECT_TRUE(g.variable);
}

TEST_F(SettingsTest, FrameRateChangeRetimesTheChoreography) {
    SettingsFileScope file;
    Choreography& c = GetChoreography();
    c.frameRate = 30;
    c.length = 30;
    {
        OpenDialog dialog("DlgGlobalSettings", GlobalSettingsDlgProc);
        EXPECT_EQ(dialog.Text(IDC_GS_FRAME_RATE), "30");
        dialog.Type(IDC_GS_FRAME_RATE, "15");
        dialog.Click(IDOK);
    }
    EXPECT_EQ(c.frameRate, 15);
    EXPECT_EQ(c.length, 60);
    EXPECT_FALSE(c.changed) << "no Direction window: nothing marked";
    EXPECT_EQ(Ini("GLOBAL", "FrameRate"), "<none>") << "OK alone writes nothing";
    ASSERT_EQ(OpenDirectionWindow(""), 0);
    EXPECT_EQ(c.frameRate, 15) << "a new choreography takes the rate in force";
    c.length = 60;
    {
        OpenDialog dialog("DlgGlobalSettings", GlobalSettingsDlgProc);
        dialog.Type(IDC_GS_FRAME_RATE, "30");
        dialog.Click(IDOK);
    }
    EXPECT_EQ(c.length, 30);
    EXPECT_TRUE(c.changed) << "the open choreography is marked changed";
    CloseDocumentWindows();
    c.frameRate = 15;
    c.length = 60;
    for (const char* bad : {"0", "-4"}) {
        OpenDialog dialog("DlgGlobalSettings", GlobalSettingsDlgProc);
        dialog.Type(IDC_GS_FRAME_RATE, bad);
        SendMessageA(*dialog, WM_CLOSE, 0, 0);  // closing applies, like OK
        EXPECT_EQ(c.frameRate, 15) << bad;
        EXPECT_EQ(c.length, 60) << bad;
    }
    {
        OpenDialog dialog("DlgGlobalSettings", GlobalSettingsDlgProc);
        dialog.Type(IDC_GS_FRAME_RATE, "30");
        dialog.Click(IDCANCEL);
        EXPECT_EQ(c.frameRate, 15);
    }
}

TEST_F(SettingsTest, ComputedMemoryBeyondFourGigabytesSurvivesOk) {
    OpenDialog dialog("DlgGlobalSettings", GlobalSettingsDlgProc);
    dialog.Click(IDC_GS_COMPUTE);
    const std::string shown = dialog.Text(IDC_GS_MEMORY);
    EXPECT_EQ(shown, std::to_string(TotalPhysicalKilobytes()));
    dialog.Type(IDC_GS_MEMORY, "8388608");  // 8 GB
    dialog.Click(IDOK);
    EXPECT_EQ(GetMemoryLimit(), 8388608LL * 1024);
}

// -1 (what the dialog shows when nothing is set) and 0 typed and taken with OK are "not
// set", as at start-up: the default limit, not one that refuses every allocation.
TEST_F(SettingsTest, MemoryLimitOfMinusOneOrZeroIsTheDefault) {
    const long long before = GetMemoryLimit();
    for (const char* typed : {"-1", "0"}) {
        SetMemoryLimit(1234 * 1024);
        OpenDialog dialog("DlgGlobalSettings", GlobalSettingsDlgProc);
        dialog.Type(IDC_GS_MEMORY, typed);
        dialog.Click(IDOK);
        EXPECT_EQ(GetMemoryLimit(), kDefaultMemoryLimit) << typed;
    }
    SetMemoryLimit(before);
}

TEST_F(SettingsTest, RenderDialogVgaIsHiresAndMotIsStoredAsAvi) {
    SettingsFileScope file;
    Choreography& c = GetChoreography();
    c.renderFormat = kFormatMot;
    c.frameStep = 0.5f;
    c.outputFile = "C:\\renders\\walk.mot";
    {
        OpenDialog dialog("DlgRenderSettings", RenderSettingsDlgProc);
        EXPECT_EQ(dialog.Text(IDC_RS_STEP), "0.5");
        dialog.Click(13623);  // VGA
        EXPECT_EQ(dialog.Text(IDC_RS_WIDTH), "640");
        EXPECT_EQ(dialog.Text(IDC_RS_ASPECT), "1.000");
        dialog.Click(IDC_MAKE_DEFAULT);
        dialog.Click(IDOK);
    }
    EXPECT_EQ(Ini("RENDER", "OutputSizePreset"), "HIRES");
    EXPECT_EQ(Ini("RENDER", "RenderFormat"), "AVI");
    EXPECT_EQ(Ini("RENDER", "Filename"), "C:\\renders\\walk.mot");
    EXPECT_EQ(c.renderFormat, kFormatMot) << "OK keeps the MOT choice";
    EXPECT_EQ(c.sizePreset, 4);
    EXPECT_EQ(c.frameStep, 0.5f) << "a fractional step is not stored as 0";

    Choreography read;
    ReadRenderSettings(ProfileSource(), [](const std::string& s) { return s; }, &read);
    EXPECT_EQ(read.sizePreset, 4);
    EXPECT_EQ(read.outputWidth, 640);
    EXPECT_EQ(read.outputHeight, 480);
    EXPECT_EQ(read.frameStep, 0.5f);
    EXPECT_EQ(read.renderFormat, kFormatAvi);

    // Focusing a size edit makes the size custom; the close box discards.
    {
        OpenDialog dialog("DlgRenderSettings", RenderSettingsDlgProc);
        EXPECT_TRUE(dialog.Checked(13623));
        SendMessageA(*dialog, WM_COMMAND, MAKEWPARAM(IDC_RS_WIDTH, EN_SETFOCUS), 0);
        EXPECT_FALSE(dialog.Checked(13623));
        dialog.Type(IDC_RS_WIDTH, "100");
        SendMessageA(*dialog, WM_CLOSE, 0, 0);
    }
    EXPECT_EQ(c.sizePreset, 4);
    EXPECT_EQ(c.outputWidth, 640);
    {
        OpenDialog dialog("DlgRenderSettings", RenderSettingsDlgProc);
        SendMessageA(*dialog, WM_COMMAND, MAKEWPARAM(IDC_RS_WIDTH, EN_SETFOCUS), 0);
        dialog.Type(IDC_RS_WIDTH, "100");
        dialog.Type(IDC_RS_STEP, "0");  // a step of 0 would never advance: the old one stays
        dialog.Click(IDOK);
    }
    EXPECT_EQ(c.sizePreset, 0);
    EXPECT_EQ(c.outputWidth, 100);
    EXPECT_EQ(c.frameStep, 0.5f);
}

TEST_F(SettingsTest, QuickRenderDialogRoundTrip) {
    SettingsFileScope file;
    QuickRenderFlags = kQuickZBuffer | kQuickPhong | kQuickDecals;
    GlobalLightDirection = {0.0f, 0.0f, 1.0f};
    {
        OpenDialog dialog("DlgQuickRenderSettings", QuickRenderSettingsDlgProc);
        EXPECT_TRUE(dialog.Checked(IDC_QR_FAST));
        EXPECT_TRUE(dialog.Checked(13603));  // centre light
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(*dialog, IDC_QR_FLAT)) || !IsWindowVisible(*dialog));
        dialog.Click(IDC_QR_PHOTO);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(*dialog, IDC_QR_FLAT)));
        dialog.Click(IDC_QR_SHADOWS);
        dialog.Click(IDC_QR_RAY_STILL);
        dialog.Click(13601);  // top right
        dialog.Click(IDC_QR_LOCK);
        dialog.Click(IDC_QR_MAKE_DEFAULT);
        SendMessageA(*dialog, WM_CLOSE, 0, 0);  // the close box applies here
    }
    const std::uint32_t expected = kQuickRayTrace | kQuickPhong | kQuickShadows | kQuickRayHigh | kQuickDecals |
                                   kQuickLock;
    EXPECT_EQ(QuickRenderFlags, expected);
    EXPECT_EQ(GlobalLightDirection.x, 0.577f);
    EXPECT_EQ(ReadQuickRenderFlags(ProfileSource()), expected);
    EXPECT_EQ(Ini("QUICKRENDER", "DefaultLightSource"), "TOPRIGHT");
}
