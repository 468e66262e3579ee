// The program's folder as the code page holds it: the system's wide name turned into the
// code page once, with no best fit (in 932 the folder A¥B is not A\B, another folder), and
// a folder the code page cannot name still the program's, said so at start.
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
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

TEST(ProgramFolder, HoldsTheProgramItself) {
    const std::string& folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(EndsWithSeparator(folder.c_str())) << folder;
    EXPECT_EQ(ProgramFolderNamed(), ProgramFolderNaming::kWhole);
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
            EXPECT_EQ(ProgramFolderNamed(), ProgramFolderNaming::kWhole);
            EXPECT_EQ(ProgramFolder(), dir.Path() + c.whole1252 + "\\");
            EXPECT_TRUE(seam.boxes.empty());
        } else {
            EXPECT_NE(ProgramFolderNamed(), ProgramFolderNaming::kWhole);
            ASSERT_EQ(seam.boxes.size(), 1u);
            const std::string& said = seam.boxes[0].text;
            EXPECT_NE(said.find(c.shown), std::string::npos) << said;
            EXPECT_EQ(said.find("A\\B"), std::string::npos) << said;
            if (ProgramFolderNamed() == ProgramFolderNaming::kShortName) {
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
    EXPECT_EQ(ProgramFolderNamed(), ProgramFolderNaming::kWhole);
    EXPECT_TRUE(seam.boxes.empty());
    SetCurrentDirectoryW(before.c_str());
}
#endif
