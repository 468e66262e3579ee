// The program's folder as the code page holds it: the system's wide name turned into the
// code page once, with no best fit (in 932 the folder A¥B is not A\B, another folder), and
// a folder the code page cannot name still the program's, said so at start. The other
// folders the system names (the temporary folder, the Windows folder, the current folder
// in a whole path) are taken the same way.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifdef _WIN32
#include "foundation/util/windows_system.h"
#endif

#include "foundation/util/code_page.h"
#include "foundation/util/host_files.h"
#include "foundation/util/program_folder.h"
#include "resources/program_strings.h"
#include "testing/environment_scope.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

TEST(ProgramFolder, HoldsTheProgramItself) {
    const std::string& folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(EndsWithSeparator(folder.c_str())) << folder;
    EXPECT_EQ(ProgramFolderNamed(), FolderNaming::kWhole);
    std::string program;
    ASSERT_TRUE(ModuleFileName(nullptr, &program));
    EXPECT_EQ(program.rfind(folder, 0), 0u) << program;
    EXPECT_EQ(HostEntryAt(String(program.c_str())), HostEntry::kFile) << program;
}

#ifdef _WIN32
namespace {

std::wstring Wide(const std::string& name) {
    const int size = MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, &wide[0], size);
    wide.resize(wide.size() - 1);
    return wide;
}

std::wstring CurrentFolder() {
    wchar_t folder[4096] = {};
    GetCurrentDirectoryW(4096, folder);
    return folder;
}

}  // namespace

// Every character converts as it is or the name is refused: ¥ (U+00A5) in 932 and ā in both
// code pages would come back as "\" and "a" by a best fit.
TEST(ProgramFolder, JapaneseNamesConvertWithoutBestFit) {
    const UINT codePage = GetACP();
    if (codePage != 932 && codePage != 1252) GTEST_SKIP() << "code page " << codePage;
    const struct {
        const wchar_t* wide;
        const char* in932;  // null: refused
        const char* in1252;
    } cases[] = {
        {L"C:\\kx\\KX3DPro.exe", "C:\\kx\\KX3DPro.exe", "C:\\kx\\KX3DPro.exe"},
        {L"C:\\A\u00A5B\\KX3DPro.exe", nullptr, "C:\\A\xA5\x42\\KX3DPro.exe"},
        {L"C:\\\u0101\\KX3DPro.exe", nullptr, nullptr},
        {L"C:\\\u30BD\\KX3DPro.exe", "C:\\\x83\x5C\\KX3DPro.exe", nullptr},
        {L"C:\\caf\u00E9\\KX3DPro.exe", nullptr, "C:\\caf\xE9\\KX3DPro.exe"},
    };
    for (const auto& c : cases) {
        const char* expected = codePage == 932 ? c.in932 : c.in1252;
        std::string name = "<untouched>";
        EXPECT_EQ(CodePageName(c.wide, &name), expected != nullptr) << name;
        EXPECT_EQ(name, expected ? expected : "<untouched>");
    }
}

// A folder the code page cannot name is still the program's: it becomes the current folder
// (a bare name reaches the project list in it), the program goes on by the folder's short
// name where it has one, and a message says so, naming the folder with "?" where the code
// page has no character, never with a look-alike.
TEST(ProgramFolder, JapaneseFolderTheCodePageCannotNameIsSaidAndStillReached) {
    const UINT codePage = GetACP();
    if (codePage != 932 && codePage != 1252) GTEST_SKIP() << "code page " << codePage;
    RegisterProgramStrings();
    const std::wstring before = CurrentFolder();
    TempDir dir;
    const struct {
        const wchar_t* folder;
        const char* shown;      // in the message: the folder's name as the code page shows it
        const char* whole1252;  // its name in 1252 when that holds it
    } cases[] = {
        {L"A\u00A5B", "A?B", "A\xA5\x42"},  // \x42 is B
        {L"\u0101rm", "?rm", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const std::wstring folder = Wide(dir.Path()) + c.folder + L"\\";
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        const std::wstring list = folder + L"PROJECTS.QPX";
        if (FILE* f = _wfopen(list.c_str(), L"wb")) {
            std::fputs("Data:\tC:\\data\n", f);
            std::fclose(f);
        }
        RecordingSeam seam;
        EnterProgramFolderOf(folder + L"KX3DPro.exe");
        EXPECT_EQ(CurrentFolder() + L"\\", folder);
        FILE* bare = std::fopen("PROJECTS.QPX", "rb");
        EXPECT_NE(bare, nullptr) << "the project list is reached by its bare name";
        if (bare) std::fclose(bare);
        const bool holds = codePage == 1252 && c.whole1252;
        if (holds) {
            EXPECT_EQ(ProgramFolderNamed(), FolderNaming::kWhole);
            EXPECT_EQ(ProgramFolder(), dir.Path() + c.whole1252 + "\\");
            EXPECT_TRUE(seam.boxes.empty());
        } else {
            EXPECT_NE(ProgramFolderNamed(), FolderNaming::kWhole);
            ASSERT_EQ(seam.boxes.size(), 1u);
            const std::string& said = seam.boxes[0].text;
            EXPECT_NE(said.find(c.shown), std::string::npos) << said;
            EXPECT_EQ(said.find("A\\B"), std::string::npos) << said;
            if (ProgramFolderNamed() == FolderNaming::kShortName) {
                const std::string shortName = ProgramFolder().substr(0, ProgramFolder().size() - 1);
                EXPECT_NE(said.find(shortName), std::string::npos) << said;
                EXPECT_EQ(HostEntryAt(String((ProgramFolder() + "PROJECTS.QPX").c_str())), HostEntry::kFile);
            } else {
                EXPECT_EQ(ProgramFolder(), "");
            }
        }
        SetCurrentDirectoryW(before.c_str());
        DeleteFileW(list.c_str());
        RemoveDirectoryW(folder.c_str());
    }
    // The test program's own folder again.
    RecordingSeam seam;
    EnterProgramFolder();
    EXPECT_EQ(ProgramFolderNamed(), FolderNaming::kWhole);
    EXPECT_TRUE(seam.boxes.empty());
    SetCurrentDirectoryW(before.c_str());
}

// The folders the system names (the temporary folder from TMP and TEMP, a whole path made
// in the current folder) in a real folder of each name: one the code page holds comes back
// whole; one it cannot hold never comes back as its look-alike. The temporary folder goes on
// by its short name, which reaches the same folder, or elsewhere when it has none; the whole
// path is refused.
TEST(ProgramFolder, JapaneseSystemFoldersAreTakenWithoutBestFit) {
    const UINT codePage = GetACP();
    if (codePage != 932 && codePage != 1252) GTEST_SKIP() << "code page " << codePage;
    const std::wstring before = CurrentFolder();
    TempDir dir;
    const struct {
        const wchar_t* folder;
        const char* in932;  // its name in the code page (null: not held)
        const char* in1252;
        const char* bestFit;  // what a best fit would make of it
    } cases[] = {
        {L"A\u00A5B", nullptr, "A\xA5\x42", "A\\B"},  // \x42 is B
        {L"\u0101rm", nullptr, nullptr, "arm"},
        {L"\u30BD", "\x83\x5C", nullptr, "?"},
        {L"caf\u00E9", nullptr, "caf\xE9", "cafe"},
    };
    for (const auto& c : cases) {
        const char* held = codePage == 932 ? c.in932 : c.in1252;
        SCOPED_TRACE(c.bestFit);
        const std::wstring folder = Wide(dir.Path()) + c.folder + L"\\";
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        const std::wstring probe = folder + L"probe.txt";
        if (FILE* f = _wfopen(probe.c_str(), L"wb")) std::fclose(f);
        const std::string lookAlike = dir.Path() + c.bestFit;

        {
            EnvironmentScope tmp(L"TMP", folder), temp(L"TEMP", folder);
            std::string name;
            std::wstring system;
            const FolderNaming naming = SystemTempFolder(&name, &system);
            EXPECT_EQ(system, folder);
            EXPECT_EQ(name.find(lookAlike), std::string::npos) << name;
            if (held) {
                EXPECT_EQ(naming, FolderNaming::kWhole);
                EXPECT_EQ(name, dir.Path() + held + "\\");
            } else if (naming == FolderNaming::kShortName) {
                EXPECT_EQ(HostEntryAt(String((name + "probe.txt").c_str())), HostEntry::kFile) << name;
            } else {
                EXPECT_EQ(naming, FolderNaming::kUnnamed);
                EXPECT_EQ(HostEntryAt(String(name.c_str())), HostEntry::kFolder) << name;
            }
        }

        ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
        std::string whole = "<untouched>";
        EXPECT_EQ(WholePathName("probe.txt", &whole), held != nullptr) << whole;
        EXPECT_EQ(whole, held ? dir.Path() + held + "\\probe.txt" : "<untouched>");
        SetCurrentDirectoryW(before.c_str());

        DeleteFileW(probe.c_str());
        RemoveDirectoryW(folder.c_str());
    }
    // The Windows folder, where the settings file lives, is named whole here.
    std::string windows;
    EXPECT_EQ(WindowsFolder(&windows), FolderNaming::kWhole);
    EXPECT_TRUE(EndsWithSeparator(windows.c_str())) << windows;
    EXPECT_EQ(HostEntryAt(String((windows + "system32").c_str())), HostEntry::kFolder) << windows;
}

// Under Wine a short name is a hash of the long name, which two names the code page cannot
// hold can share; an open of it reaches whichever the folder lists first. With TMP naming
// either of two such folders, the temporary folder is the one TMP names (a probe file of its
// own is there) or none of its names is taken; so is the current folder.
TEST(ProgramFolder, JapaneseFoldersSharingAShortNameAreNeverTakenForEachOther) {
    const UINT codePage = GetACP();
    if (codePage != 932 && codePage != 1252) GTEST_SKIP() << "code page " << codePage;
    const std::wstring before = CurrentFolder();
    TempDir dir;
    // Hangul, which neither code page holds; the two names hash alike under Wine.
    const std::wstring names[] = {L"\uAC00\uAC01\uAC02\uAC01\uAC4A", L"\uAC00\uAC01\uAC02\uAC40\uAC00"};
    std::wstring folders[2], shortNames[2];
    for (int i = 0; i < 2; ++i) {
        folders[i] = Wide(dir.Path()) + names[i] + L"\\";
        ASSERT_TRUE(CreateDirectoryW(folders[i].c_str(), nullptr));
        const std::wstring probe = folders[i] + L"probe" + std::to_wstring(i) + L".txt";
        if (FILE* f = _wfopen(probe.c_str(), L"wb")) std::fclose(f);
        wchar_t shortName[MAX_PATH] = {};
        GetShortPathNameW(folders[i].c_str(), shortName, MAX_PATH);
        shortNames[i] = shortName;
    }
    if (shortNames[0] != shortNames[1]) GTEST_SKIP() << "the two folders have short names of their own here";
    int named = 0;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::string probe = "probe" + std::to_string(i) + ".txt";
        EnvironmentScope tmp(L"TMP", folders[i]), temp(L"TEMP", folders[i]);
        std::string name;
        const FolderNaming naming = SystemTempFolder(&name);
        if (naming == FolderNaming::kShortName) {
            ++named;
            EXPECT_EQ(HostEntryAt(String((name + probe).c_str())), HostEntry::kFile) << name;
        } else {
            EXPECT_EQ(naming, FolderNaming::kUnnamed);
            EXPECT_EQ(HostEntryAt(String((name + probe).c_str())), HostEntry::kNothing) << name;
        }
        EXPECT_EQ(SameShortName(folders[i]).empty(), naming != FolderNaming::kShortName);
        ASSERT_TRUE(SetCurrentDirectoryW(folders[i].c_str()));
        const String current = HostCurrentFolder();
        if (!current.IsEmpty()) {
            EXPECT_EQ(HostEntryAt(String((std::string(current.Text()) + "\\" + probe).c_str())), HostEntry::kFile)
                << current.Text();
        }
        SetCurrentDirectoryW(before.c_str());
    }
    // The one the short name reaches keeps it.
    EXPECT_EQ(named, 1);
    for (int i = 0; i < 2; ++i) {
        DeleteFileW((folders[i] + L"probe" + std::to_wstring(i) + L".txt").c_str());
        RemoveDirectoryW(folders[i].c_str());
    }
}
#endif
