/*
 * Checks how file paths are stored in a short form and turned back into full ones, through a base
 * directory and logical drives, which are names ending in a colon mapped to directories. A typical
 * test sets the base directory, adds drives, calls MakeStoredPath and feeds the result to
 * ResolveStoredPath. Drives, base directory, project list path and string texts are state shared
 * by the whole program, so the fixture resets them before and after its tests. Questions to the
 * user go to a recording seam: a test queues the answers, makes the call and then checks what was
 * asked. The saved project list, path splitting and the error log are checked too.
 */
#include "foundation/util/stored_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/util/code_page.h"
#include "foundation/util/error_log.h"
#include "foundation/util/file_io.h"
#include "foundation/util/logical_drives.h"
#include "foundation/util/tests/test_clock.h"
#include "testing/editor_forms.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

// The expected prompts are built from these texts, so blanks and colons count. Text 28 ends in a
// blank and gives "Project Name for: e:" as it stands, while texts 30 and 756 get ": " added
// before the project name.
const StringTableEntry kTexts[] = {
    {28, "Project Name for: "},  {30, "Unrecognized Project"},
    {301, "KX3D Pro"},           {756, "Name a Project for Path Subset"},
    {757, "Locate this File:"},
};

// Flattens the drive list in list order, so comparing the result checks the sorting as well as the
// contents. The names carry their own colon, as in "Clips:=D:\clips;", and an empty list gives "".
std::string Drives() {
    std::string list;
    for (LogicalDrive* d = GetLogicalDriveList(); d; d = d->next) list += std::string(d->name.Text()) + "=" + d->directory.Text() + ";";
    return list;
}

// Each test starts with no logical drives, no base directory, a project list in a fresh
// folder, the string texts above and a recording seam.
class StoredPaths : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterStringTable(kTexts, sizeof kTexts / sizeof kTexts[0]);
        ClearLogicalDrives();
        // The file does not exist yet. Setting its path here keeps drives that are saved during a
        // test, including those added by answering a prompt, in the temporary folder.
        SetProjectListPath(String(qpx_.c_str()));
        SetBaseDirectory(String());
    }
    void TearDown() override {
        ClearLogicalDrives();
        SetBaseDirectory(String());
        SetProjectListPath(String());
        RegisterStringTable(nullptr, 0);
    }
    // Lists the prompts in the order they were asked, so a comparison catches a question too many
    // as well as one out of turn.
    std::vector<std::string> PromptKinds() const {
        std::vector<std::string> kinds;
        for (const auto& p : seam_.prompts) kinds.push_back(p.kind);
        return kinds;
    }
    // Must stay declared before qpx_, whose initializer calls it: members are initialized in the
    // order of their declaration.
    TempDir dir_;
    std::string qpx_ = dir_.File("PROJECTS.QPX");
    // Answers are used up in order. An empty answer declines a question, and a question with no
    // answer left counts as cancelled.
    RecordingSeam seam_;
};

}  // namespace

// Result 1 means that a drive name was replaced by its directory, 0 that the path came out as
// given. Drive names match in any case, and a backslash after the colon makes no difference:
// "Data:x.seg" and "Data:\x.seg" give the same file.
TEST_F(StoredPaths, ResolveFilePathMapsKnownLogicalDrives) {
    AddLogicalDrive("Data:", "C:\\proj");
    // A disk root keeps its backslash, so joining must not add a second one: "Root:x.seg" and
    // "Root:\x.seg" both become "C:\x.seg".
    AddLogicalDrive("Root:", "C:\\");
    AddLogicalDrive("Deep:", "C:\\deep\\");  // the trailing backslash is dropped
    struct Case {
        const char* path;
        const char* out;
        int result;
    } cases[] = {
        {"C:\\a.seg", "C:\\a.seg", 0},          {"Data:x.seg", "C:\\proj\\x.seg", 1},
        {"Data:\\x.seg", "C:\\proj\\x.seg", 1}, {"data:sub\\x.seg", "C:\\proj\\sub\\x.seg", 1},
        {"Root:\\x.seg", "C:\\x.seg", 1},       {"Root:x.seg", "C:\\x.seg", 1},
        {"Deep:x.seg", "C:\\deep\\x.seg", 1},   {"Data:", "C:\\proj", 1},
        {"x.seg", "x.seg", 0},                  {"", "", 0},
    };
    for (const Case& c : cases) {
        String out;
        EXPECT_EQ(ResolveFilePath(c.path, &out), c.result) << c.path;
        // Text() is used because c_str() can be null for an empty String, and EXPECT_STREQ treats
        // null and "" as different.
        EXPECT_STREQ(out.Text(), c.out) << c.path;
    }
    // Input and output may be the same String, so the path has to be read before the result
    // overwrites it.
    String inPlace("Data:x.seg");
    ResolveFilePath(inPlace, &inPlace);
    EXPECT_STREQ(inPlace.c_str(), "C:\\proj\\x.seg");
    EXPECT_TRUE(seam_.prompts.empty());
}

// A single letter before the colon is a disk and not a project name, so "C:\render\walk.avi" is
// not unknown. Unlike ResolveFilePath, this query must not prompt, even for a name it does not
// find.
TEST_F(StoredPaths, OnlyAProjectNameNoProjectListsIsAnUnknownDrive) {
    ASSERT_NE(AddLogicalDrive("Data:", "C:\\proj"), nullptr);
    const struct {
        const char* path;
        bool unknown;
    } cases[] = {
        {"Anim:preview.avi", true}, {"anim:\\frames\\walk.tga", true}, {"Data:x.seg", false},
        {"DATA:x.seg", false},      {"C:\\render\\walk.avi", false},   {"walk.avi", false},
        {"..\\walk.avi", false},  {"", false},
    };
    for (const auto& t : cases) EXPECT_EQ(IsOnUnknownLogicalDrive(String(t.path)), t.unknown) << t.path;
    EXPECT_TRUE(seam_.prompts.empty()) << "nothing is asked";
}

TEST_F(StoredPaths, UnknownDriveAsksForItsDirectoryThenForTheFile) {
    String out;
    // The answer becomes the directory of a new drive, without its trailing backslash, and the
    // drive is saved at once. Result 2 sets this case apart from a drive that was already known.
    seam_.promptAnswers = {"D:\\clips\\"};
    EXPECT_EQ(ResolveFilePath("Clips:\\walk.seg", &out), 2);
    EXPECT_STREQ(out.c_str(), "D:\\clips\\walk.seg");
    EXPECT_EQ(Drives(), "Clips:=D:\\clips;");
    // One line per drive, with a tab between name and directory, and then an empty line that
    // closes the list.
    EXPECT_EQ(ReadFileBytes(qpx_), "Clips:\tD:\\clips\n\n");
    EXPECT_EQ(seam_.prompts[0].prompt, "Unrecognized Project: Clips:");

    seam_.promptAnswers = {"", "E:\\found\\run.seg"};  // no directory, but the file is found
    // Finding the file alone gives result 1 but adds no drive, so the next call with the same path
    // asks both questions again.
    EXPECT_EQ(ResolveFilePath("Moves:run.seg", &out), 1);
    EXPECT_STREQ(out.c_str(), "E:\\found\\run.seg");
    EXPECT_EQ(seam_.prompts.back().prompt, "Locate this File: (run.seg) ");
    EXPECT_EQ(seam_.prompts.back().offered, "run.seg");

    seam_.promptAnswers = {};  // both cancelled
    // When both questions are cancelled, the output is the path as it was passed in, with result
    // 0.
    EXPECT_EQ(ResolveFilePath("Moves:run.seg", &out), 0);
    EXPECT_STREQ(out.c_str(), "Moves:run.seg");
    // Clips: needed one question. Each of the two Moves: calls asked for the directory first and
    // for the file only after that was declined.
    EXPECT_EQ(PromptKinds(), (std::vector<std::string>{"directory", "directory", "locate", "directory", "locate"}));
    EXPECT_EQ(Drives(), "Clips:=D:\\clips;");
}

// Sorting ignores case: by plain character codes "anim:" would come last, after "Temp:", but it is
// expected first. The drives are added out of order to show this.
TEST_F(StoredPaths, ProjectListIsSortedAndReadsBackByteForByte) {
    ASSERT_NE(AddLogicalDrive("Temp:", "C:\\KX3D\\Temp"), nullptr);
    ASSERT_NE(AddLogicalDrive("anim:", "C:\\KX3D\\Anim"), nullptr);
    // Saving writes the whole list, so the two drives added before without saving reach the file
    // too.
    ASSERT_NE(AddLogicalDriveAndSave("My Work:", "C:\\Users\\me\\My Projects\\"), nullptr);
    // Refused in turn: a name without a colon, a single letter that would hide a disk, a name
    // already taken in another case, a name with a colon inside, and an empty name.
    for (const char* bad : {"Data", "D:", "ANIM:", "a:b:", ""}) EXPECT_EQ(AddLogicalDrive(bad, "C:\\x"), nullptr) << bad;
    EXPECT_EQ(AddLogicalDrive("Empty:", ""), nullptr);
    const std::string expected =
        "anim:\tC:\\KX3D\\Anim\nMy Work:\tC:\\Users\\me\\My Projects\nTemp:\tC:\\KX3D\\Temp\n\n";
    EXPECT_EQ(ReadFileBytes(qpx_), expected);
    // A directory with blanks comes back whole.
    LoadLogicalDrivesFrom(String(qpx_.c_str()));
    EXPECT_EQ(Drives(), "anim:=C:\\KX3D\\Anim;My Work:=C:\\Users\\me\\My Projects;Temp:=C:\\KX3D\\Temp;");
    // A lookup ignores case but needs the whole name, blanks included, so "Work:" does not find
    // "My Work:".
    ASSERT_NE(FindLogicalDrive("MY WORK:"), nullptr);
    EXPECT_EQ(FindLogicalDrive("Work:"), nullptr);
    EXPECT_EQ(SaveLogicalDrives(), 1);
    EXPECT_EQ(ReadFileBytes(qpx_), expected);
    // Removing the last drive lasts: the empty list is written.
    while (GetLogicalDriveList()) RemoveLogicalDrive(GetLogicalDriveList());
    EXPECT_EQ(SaveLogicalDrives(), 1);
    // An empty list is just the closing empty line.
    EXPECT_EQ(ReadFileBytes(qpx_), "\n");
    LoadLogicalDrivesFrom(String(qpx_.c_str()));
    EXPECT_EQ(Drives(), "");
}

TEST_F(StoredPaths, ProjectListWrittenByHandKeepsTheValidLines) {
    LoadLogicalDrivesFrom(String(KX_TEST_DATA "/projects_by_hand.qpx"));
    EXPECT_EQ(Drives(), "Data:=C:\\proj;My Projects:=C:\\Users\\me\\My Projects;Temp:=C:\\KX3D\\Temp;");
    // Loading replaces the drives in memory instead of adding to them, so a missing file leaves
    // the list empty.
    LoadLogicalDrivesFrom(String(dir_.File("missing.qpx").c_str()));
    EXPECT_EQ(Drives(), "");
}

// A project list an editor saved: with the UTF-8 byte-order mark before its first line (which
// is no part of the first project's name), with carriage returns alone ending its lines, or
// both. It reads as the list written with line feeds; a project added then writes every
// project again, each on a line ended by a line feed, and no mark.
TEST_F(StoredPaths, AProjectListAnEditorSavedReadsAsWrittenAndIsKeptWhole) {
    // Temp: comes first so that a byte-order mark would stick to its name. A blank may stand for
    // the tab, an empty line in the middle does not end the reading, a line without a colon is
    // dropped, and a trailing backslash is removed.
    const std::string lines[] = {"Temp:\tC:\\KX3D\\Temp", "Data: C:\\proj", "", "nocolon\tC:\\x",
                                 "My Projects:\tC:\\Users\\me\\My Projects\\"};
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    // The first form has no mark and plain line feeds, so the editors' forms are held to the same
    // expectations as the program's own file.
    std::vector<EditorForm> forms = {{"as the program writes it", "", "\n"}};
    forms.insert(forms.end(), std::begin(kEditorForms), std::end(kEditorForms));
    for (const EditorForm& f : forms) {
        SCOPED_TRACE(f.what);
        ASSERT_TRUE(WriteFileBytes(qpx_, InEditorForm(text + "\n", f)));
        ClearLogicalDrives();
        LoadLogicalDrives();
        EXPECT_EQ(Drives(), "Data:=C:\\proj;My Projects:=C:\\Users\\me\\My Projects;Temp:=C:\\KX3D\\Temp;");
        ASSERT_NE(FindLogicalDrive("Temp:"), nullptr);
        // Adding one drive rewrites the file from memory: Anim: is sorted to the front, and the
        // line without a colon is gone.
        ASSERT_NE(AddLogicalDriveAndSave("Anim:", "C:\\KX3D\\Anim"), nullptr);
        EXPECT_EQ(ReadFileBytes(qpx_),
                  "Anim:\tC:\\KX3D\\Anim\nData:\tC:\\proj\nMy Projects:\tC:\\Users\\me\\My Projects\n"
                  "Temp:\tC:\\KX3D\\Temp\n\n");
    }
    // The bad line was skipped without a message or a question.
    EXPECT_TRUE(seam_.boxes.empty());
    EXPECT_TRUE(seam_.prompts.empty());
}

TEST_F(StoredPaths, StartUpReadsTheProjectListOfTheCurrentDirectory) {
    ASSERT_TRUE(WriteFileBytes(dir_.File("PROJECTS.QPX"), "Anim:\tC:\\KX3D\\Anim\n\n"));
    auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
    // With no path set, loading looks for PROJECTS.QPX in the current directory and keeps that
    // file as the project list from then on.
    SetProjectListPath(String());
    LoadLogicalDrives();
    // The old directory is put back before the checks, so the later loads succeed only if the
    // list's path no longer depends on the current directory.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(Drives(), "Anim:=C:\\KX3D\\Anim;");
    String listPath = GetProjectListPath();
    EXPECT_EQ(listPath.FileName(), String("PROJECTS.QPX"));
    // Loading again (with drives in memory) reads the same file, wherever the program is now.
    ASSERT_TRUE(WriteFileBytes(dir_.File("PROJECTS.QPX"), "Temp:\tC:\\T\n\n"));
    LoadLogicalDrives();
    EXPECT_EQ(Drives(), "Temp:=C:\\T;");
    ClearLogicalDrives();  // an empty list in another current directory still reads that file
    LoadLogicalDrives();
    EXPECT_EQ(Drives(), "Temp:=C:\\T;");
    String name, directory;
    // The name comes back as the drive spells it, "Temp:", and not as the path does.
    EXPECT_EQ(ResolveLogicalDriveParts("temp:x.tga", &name, &directory), 1);
    EXPECT_STREQ(name.c_str(), "Temp:");
    EXPECT_STREQ(directory.c_str(), "C:\\T");
    EXPECT_EQ(ResolveLogicalDriveParts("C:\\x.tga", &name, &directory), 0);
    // Only the directory is asked for here. ResolveFilePath would go on to ask for the file as
    // well.
    EXPECT_EQ(ResolveLogicalDriveParts("Other:x.tga", &name, &directory), 0);  // asked, cancelled
    EXPECT_EQ(PromptKinds(), (std::vector<std::string>{"directory"}));
}

// A path on the base directory's disk is stored relative to it, one on another disk through a
// drive that covers it, and one that already names a drive stays as it is. "C:\other\x.seg" shares
// only "C:" with the three parts of the base, so it climbs two: "..\..\other\x.seg".
TEST_F(StoredPaths, MakeAndResolveRoundTrip) {
    SetBaseDirectory("C:\\proj\\scenes");
    AddLogicalDrive("Scenes:", "D:\\work\\scenes");
    AddLogicalDrive("Proj:", "C:\\proj");
    AddLogicalDrive("Data:", "C:\\data");
    struct Case {
        const char* path;
        const char* stored;
        const char* resolved;  // ResolveStoredPath of stored
    } cases[] = {
        {"C:\\proj\\scenes\\robot\\arm.seg", "robot\\arm.seg", "C:\\proj\\scenes\\robot\\arm.seg"},
        {"c:\\PROJ\\scenes\\arm.seg", "arm.seg", "C:\\proj\\scenes\\arm.seg"},
        // Beside the base directory: "..\" even though Proj: covers it.
        {"C:\\proj\\models\\arm.seg", "..\\models\\arm.seg", "C:\\proj\\models\\arm.seg"},
        {"arm.seg", "arm.seg", "C:\\proj\\scenes\\arm.seg"},  // a bare name, read from the base
        {"D:\\work\\scenes\\robot\\arm.seg", "Scenes:robot\\arm.seg", "D:\\work\\scenes\\robot\\arm.seg"},
        {"C:\\other\\x.seg", "..\\..\\other\\x.seg", "C:\\other\\x.seg"},
        {"Data:x.seg", "Data:x.seg", "C:\\data\\x.seg"},
        {"C:\\proj\\scenes\\a.b\\c", "a.b\\c", "C:\\proj\\scenes\\a.b\\c"},
    };
    for (const Case& c : cases) {
        String stored;
        EXPECT_EQ(MakeStoredPath(c.path, &stored), 1) << c.path;
        EXPECT_STREQ(stored.Text(), c.stored) << c.path;
        // Resolves in place what was just stored. The part shared with the base comes back in the
        // base's spelling, so "c:\PROJ" returns as "C:\proj".
        EXPECT_EQ(ResolveStoredPath(kPathStyleNative, &stored), 1) << c.path;
        EXPECT_STREQ(stored.Text(), c.resolved) << c.path;
    }
    EXPECT_TRUE(seam_.prompts.empty());
}

TEST_F(StoredPaths, ADriveDirectoryCoversOnlyWholeParts) {
    SetBaseDirectory("C:\\proj\\scenes");
    AddLogicalDrive("Pro:", "C:\\pro");  // a text prefix of C:\project, not its folder
    String stored;
    MakeStoredPath("C:\\project\\x.seg", &stored);
    // The base's own "C:\proj" is a text prefix of "C:\project" too. Only "C:" is a shared whole
    // part, which makes two steps up and not one.
    EXPECT_STREQ(stored.c_str(), "..\\..\\project\\x.seg");
    ResolveStoredPath(kPathStyleNative, &stored);
    EXPECT_STREQ(stored.c_str(), "C:\\project\\x.seg");
}

TEST_F(StoredPaths, APathOnAnotherDiskAsksForAProjectName) {
    SetBaseDirectory("C:\\proj\\scenes");
    String stored;
    // No relative path leads to another disk, so the user is asked to name the disk as a drive.
    // The name offered comes from its letter.
    seam_.promptAnswers = {"E-Drive:"};
    EXPECT_EQ(MakeStoredPath("e:\\dir\\file.seg", &stored), 1);
    // The first path keeps the backslash after the drive name, while the later one is stored as
    // "E-Drive:other\y.seg". Resolving accepts both forms.
    EXPECT_STREQ(stored.c_str(), "E-Drive:\\dir\\file.seg");
    ASSERT_EQ(seam_.prompts.size(), 1u);
    EXPECT_EQ(seam_.prompts[0].prompt, "Project Name for: e:");
    EXPECT_EQ(seam_.prompts[0].offered, "E-Drive:");
    EXPECT_EQ(ReadFileBytes(qpx_), "E-Drive:\te:\n\n");
    // The new drive serves the next path without asking.
    EXPECT_EQ(MakeStoredPath("E:\\other\\y.seg", &stored), 1);
    EXPECT_STREQ(stored.c_str(), "E-Drive:other\\y.seg");
    EXPECT_EQ(seam_.prompts.size(), 1u);
    ResolveStoredPath(kPathStyleNative, &stored);
    // The disk letter is now the one saved with the drive, "e:", although the path was passed in
    // with "E:".
    EXPECT_STREQ(stored.c_str(), "e:\\other\\y.seg");
}

TEST_F(StoredPaths, DecliningTheNameOffersTheFoldersProjectAndCancelEnds) {
    SetBaseDirectory("C:\\proj\\scenes");
    String stored;
    // The empty answer declines naming the whole disk. The second question then offers the file's
    // folder, with a project name made from it: "models" becomes "Models:".
    seam_.promptAnswers = {"", "F:\\models"};
    EXPECT_EQ(MakeStoredPath("F:\\models\\arm.seg", &stored), 1);
    EXPECT_STREQ(stored.c_str(), "Models:arm.seg");
    EXPECT_EQ(PromptKinds(), (std::vector<std::string>{"text", "directory"}));
    EXPECT_EQ(seam_.prompts[1].prompt, "Name a Project for Path Subset: Models:");
    EXPECT_EQ(seam_.prompts[1].offered, "F:\\models");
    // Cancelling both questions stores the path as it stands instead of asking forever.
    seam_.prompts.clear();
    seam_.promptAnswers = {};
    // The result is still 1: a full path is a valid stored form, and it resolves to itself below.
    EXPECT_EQ(MakeStoredPath("G:\\x\\file.seg", &stored), 1);
    EXPECT_STREQ(stored.c_str(), "G:\\x\\file.seg");
    EXPECT_EQ(PromptKinds(), (std::vector<std::string>{"text", "directory"}));
    String resolved(stored);
    EXPECT_EQ(ResolveStoredPath(kPathStyleNative, &resolved), 1);
    EXPECT_STREQ(resolved.c_str(), "G:\\x\\file.seg");
}

// Without a base directory both calls return 0, but they treat their String differently:
// MakeStoredPath empties the output, while ResolveStoredPath leaves the path untouched.
TEST_F(StoredPaths, WithoutABaseDirectoryNothingIsStoredOrResolved) {
    String stored("old");
    EXPECT_EQ(MakeStoredPath("C:\\x\\a.seg", &stored), 0);
    // The output must be an empty text and not null, so a caller can read it even after a failure.
    ASSERT_NE(stored.c_str(), nullptr);
    EXPECT_STREQ(stored.c_str(), "");
    String path("a\\b.seg");
    EXPECT_EQ(ResolveStoredPath(kPathStyleNative, &path), 0);
    EXPECT_STREQ(path.c_str(), "a\\b.seg");
}

TEST_F(StoredPaths, ResolveStoredPathStyles) {
    SetBaseDirectory("C:\\proj\\scenes");
    AddLogicalDrive("Data:", "C:\\data");
    // On failure the path keeps its text except for its separators: in the absolute style
    // "sub/x.seg" gives 0 but still becomes "sub\x.seg". "..\.." fails because climbing two of the
    // base's three parts leaves only the disk. In the colon style a leading "*" marks a path
    // relative to the base; without it the first part is a drive name, as in "Data:sub:x.seg".
    struct Case {
        int style;
        const char* path;
        const char* out;
        int result;
    } cases[] = {
        {kPathStyleNative, "..\\..\\x.seg", "C:\\x.seg", 1},
        {kPathStyleNative, "..\\..", "..\\..", 0},
        {kPathStyleNative, "sub\\x.seg", "C:\\proj\\scenes\\sub\\x.seg", 1},
        {kPathStyleNative, "arm", "C:\\proj\\scenes\\arm", 1},  // bare: a file of the base directory
        {kPathStyleAbsolute, "arm", "C:\\proj\\scenes\\arm", 1},
        {kPathStyleNative, "", "", 1},
        {kPathStyleNative, "C:\\x\\y.seg", "C:\\x\\y.seg", 1},
        {kPathStyleNative, "Data:\\sub\\x.seg", "C:\\data\\sub\\x.seg", 1},
        {kPathStyleNative, "Gone:x.seg", "Gone:x.seg", 0},
        {kPathStyleAbsolute, "C:/proj/x.seg", "C:\\proj\\x.seg", 1},
        {kPathStyleAbsolute, "sub/x.seg", "sub\\x.seg", 0},
        {kPathStyleSlashes, "sub/x.seg", "C:\\proj\\scenes\\sub\\x.seg", 1},
        {kPathStyleColons, "*sub:x.seg", "C:\\proj\\scenes\\sub\\x.seg", 1},
        {kPathStyleColons, "Data:sub:x.seg", "C:\\data\\sub\\x.seg", 1},
    };
    for (const Case& c : cases) {
        String path(c.path);
        EXPECT_EQ(ResolveStoredPath(c.style, &path), c.result) << c.style << " " << c.path;
        EXPECT_STREQ(path.Text(), c.out) << c.style << " " << c.path;
    }
    String path("Data:x.seg"), name, directory;
    ResolveStoredPathParts(kPathStyleNative, &path, &name, &directory);
    EXPECT_STREQ(name.c_str(), "Data:");
    EXPECT_STREQ(directory.c_str(), "C:\\data");
    path = "C:\\x.seg";
    ResolveStoredPathParts(kPathStyleNative, &path, &name, &directory);
    // A path on no logical drive gets this fixed name in place of a drive's.
    EXPECT_STREQ(name.c_str(), "BOGUS");
}

// The code pages a test of names runs in: the system's under Windows; natively code page 932
// as Windows takes it, then the host's own UTF-8 names.
std::vector<int> CodePagesToTry() {
#ifdef _WIN32
    return {0};
#else
    return {932, 0};
#endif
}

// Bare names of the code page in force: in 932 ソ and 表, whose second byte is "\" (83 5C and
// 95 5C); elsewhere names outside ASCII that no byte of makes a separator.
std::vector<std::string> BareNamesOutsideAscii() {
    // Asks the code page in force instead of the number tried, so a Windows system that runs in
    // 932 gets these names too. A scan byte by byte would take the second byte of 83 5C for a
    // separator and cut the name.
    if (IsLeadByte('\x83')) return {"\x83\x5C", "\x95\x5C", "\x83\x5C\x83\x74\x83\x40"};  // ソ, 表, ソファ
    return {"caf\xE9", "\xE3\x82\xBD"};  // café in 1252; ソ in UTF-8
}

// A bare name of an older document is a file of the document's folder in every path style,
// whatever its characters; storing one keeps it bare and asks nothing.
TEST_F(StoredPaths, JapaneseBareNamesAreFilesOfTheDocumentsFolderInEveryStyle) {
    for (int codePage : CodePagesToTry()) {
        // Has to come before the names are chosen, since that choice depends on the lead bytes of
        // the code page in force.
        SimulateCodePageForTests(codePage);
        SetBaseDirectory("C:\\proj\\scenes");
        std::vector<std::string> names = BareNamesOutsideAscii();
        // A plain ASCII name goes through the same steps for comparison.
        names.insert(names.begin(), "arm");
        for (const std::string& name : names) {
            SCOPED_TRACE(std::to_string(codePage) + " " + name);
            for (int style : {kPathStyleAbsolute, kPathStyleNative, kPathStyleColons, kPathStyleSlashes}) {
                String path(name.c_str());
                EXPECT_EQ(ResolveStoredPath(style, &path), 1) << "style " << style;
                EXPECT_EQ(std::string(path.Text()), "C:\\proj\\scenes\\" + name) << "style " << style;
            }
            // Tried with and without an extension, since a name without one must not be mistaken
            // for a folder or a project.
            for (const std::string& file : {name, name + ".seg"}) {
                String stored;
                EXPECT_EQ(MakeStoredPath(file.c_str(), &stored), 1);
                EXPECT_EQ(std::string(stored.Text()), file);
                EXPECT_EQ(ResolveStoredPath(kPathStyleNative, &stored), 1);
                EXPECT_EQ(std::string(stored.Text()), "C:\\proj\\scenes\\" + file);
            }
            // Inside a folder of that name, and a colon-separated path through it.
            String inside((name + "\\x.seg").c_str());
            EXPECT_EQ(ResolveStoredPath(kPathStyleNative, &inside), 1);
            EXPECT_EQ(std::string(inside.Text()), "C:\\proj\\scenes\\" + name + "\\x.seg");
            String colons(("*" + name + ":x.seg").c_str());
            EXPECT_EQ(ResolveStoredPath(kPathStyleColons, &colons), 1);
            EXPECT_EQ(std::string(colons.Text()), "C:\\proj\\scenes\\" + name + "\\x.seg");
        }
        EXPECT_EQ(PromptKinds(), std::vector<std::string>()) << "no project was asked for";
        SetBaseDirectory(String());
    }
    SimulateCodePageForTests(0);
}

// Needs no fixture: these functions work on the text alone, without drives, base directory or
// prompts.
TEST(PathParts, CountCompareAndSlice) {
    EXPECT_EQ(CountPathParts("C:\\proj\\scene"), 3);
    // Leading, doubled and trailing backslashes make no empty parts, so only "server" and "share"
    // count.
    EXPECT_EQ(CountPathParts("\\\\server\\\\share\\"), 2);
    EXPECT_EQ(CountPathParts(""), 0);
    // Parts are compared whole and in any case: "C:\pro" and "C:\proj" share only "C:". Forward
    // slashes separate parts as well, so "/tmp/a/b" and "/tmp/a/c/d" share "tmp" and "a".
    struct Case {
        const char* a;
        const char* b;
        int common;
    } cases[] = {
        {"C:\\proj", "C:\\proj\\scenes\\x.seg", 2}, {"C:\\proj\\scenes", "C:\\proj\\models\\a", 2},
        {"C:\\pro", "C:\\proj", 1},                  {"c:\\PROJ", "C:\\proj", 2},
        {"C:\\proj", "D:\\proj", 0},                 {"", "C:", 0},
        {"/tmp/a/b", "/tmp/a/c/d", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(CountCommonPathParts(c.a, c.b), c.common) << c.a << " | " << c.b;
    EXPECT_STREQ(PathAfterParts("C:\\proj\\scenes\\robot\\arm.seg", 3), "robot\\arm.seg");
    // A drive name counts as one part even with no backslash after its colon.
    EXPECT_STREQ(PathAfterParts("Data:x.seg", 1), "x.seg");
    // Null, not "", when nothing follows the given parts, so a caller has to check before using
    // the result.
    EXPECT_EQ(PathAfterParts("C:\\proj", 2), nullptr);
    // The result runs from the match to the end of the text and keeps the text's own spelling.
    EXPECT_STREQ(FindTextNoCase("C:\\Proj\\Scenes", "proj"), "Proj\\Scenes");
    EXPECT_EQ(FindTextNoCase("C:\\x", "y"), nullptr);
}

TEST_F(StoredPaths, ErrorLogAddsOneLinePerCallWhileOn) {
    // A clock that stands still lets the log be compared byte for byte. The day is padded with a
    // blank to two places: "Jan  5".
    SetLogClock([] { return MakeLocalTime(2026, 1, 5, 1, 9, 7, 3); });
    std::string log = dir_.File("ERROR.LOG");
    SetLogFileName(log.c_str());
    DisableLog();
    AppendLog("not written");
    // While the log is off, a call does not even create the file.
    EXPECT_FALSE(FileExists(log.c_str()));
    EnableLog();
    AppendLog("Can't find image file: [a.tga]");
    AppendLog(String("second"));
    // Each call adds its text, five blanks, the time and a line feed after what is already there.
    EXPECT_EQ(ReadFileBytes(log),
              "Can't find image file: [a.tga]     Mon Jan  5 09:07:03 2026\nsecond     Mon Jan  5 09:07:03 2026\n");
    // A log on a logical drive goes through the drive.
    AddLogicalDrive("Temp:", dir_.Path().c_str());
    SetLogFileName("Temp:other.log");
    AppendLog("third");
    EXPECT_EQ(ReadFileBytes(dir_.File("other.log")), "third     Mon Jan  5 09:07:03 2026\n");
    SetLogFileName(String());
    // The log is still on but has no file name, so this only shows that the call returns.
    AppendLog("nowhere");
    // TearDown does not reset the log, so the test switches it off and removes its clock itself.
    DisableLog();
    SetLogClock(nullptr);
    SetTempDirectory("C:\\temp");
    EXPECT_STREQ(GetTempDirectory().c_str(), "C:\\temp");
    ClearTempDirectory();
    // A cleared directory reads as null, unlike the empty text that MakeStoredPath leaves on
    // failure.
    EXPECT_EQ(GetTempDirectory().c_str(), nullptr);
}
