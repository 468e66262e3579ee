// Names outside ASCII through every question the file layer asks: a file named in Japanese
// (code page 932: ソ is 83 5C, its second byte a backslash; 山 8E 52 and 屍 8E 72 differ
// only by the case of a second byte) or in a Western code page (Œuvre, “quote”, café in
// 1252) is seen, kept, removed, listed, split and compared like any other. Under Wine the
// tests run in both code pages (the runner sets the locale); natively, names are UTF-8
// bytes or code page 932 taken as Windows takes it (SimulateCodePageForTests).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include "foundation/util/windows_system.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_name_checks.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/file_utils.h"
#include "foundation/util/host_files.h"
#include "foundation/util/logical_drives.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/pool_faults.h"
#include "foundation/util/stored_path.h"
#include "resources/program_strings.h"
#include "testing/recording_seam.h"
#ifdef _WIN32
#include "testing/refused_sizes.h"
#endif
#include "testing/save_fault.h"
#include "testing/temp_dir.h"

namespace {

// Code page 932 bytes.
const std::string kArm = "\x98\x72";                               // 腕
const std::string kMountain = "\x8E\x52";                          // 山
const std::string kCorpse = "\x8E\x72";                            // 屍
const std::string kSofa = "\x83\x5C\x83\x74\x83\x40";              // ソファ
const std::string kShow = "\x95\x5C";                              // 表
const std::string kSo = "\x83\x5C";                                // ソ
const std::string kWideA = "\x82\x60", kWideSmallA = "\x82\x81";  // Ａ ａ
// UTF-8, for native names.
const std::string kArmUtf8 = "\xE8\x85\x95", kShowUtf8 = "\xE8\xA1\xA8";

// The code page names are taken in: the system's on Windows; natively 932 when simulated,
// else 0 (UTF-8, every name literal).
int g_codePage = 0;

int SystemCodePage() {
#ifdef _WIN32
    return static_cast<int>(GetACP());
#else
    return 0;
#endif
}

std::string Repeat(const std::string& text, int n) {
    std::string all;
    for (int i = 0; i < n; ++i) all += text;
    return all;
}

struct Named {
    const char* what;
    std::string name;  // a file or folder name, no extension
};

// The names this code page holds: ASCII always, then its own script's, then a name near the
// longest a folder takes (250 bytes as the disk keeps it, in UTF-8 under Wine).
std::vector<Named> Names() {
    std::vector<Named> names = {{"ASCII", "arm"}};
    switch (g_codePage) {
        case 932:
            names.push_back({"arm (kanji)", kArm});
            names.push_back({"mountain", kMountain});
            names.push_back({"corpse, the mountain's twin", kCorpse});
            names.push_back({"sofa, 5C second", kSofa});
            names.push_back({"show, 5C second", kShow});
            names.push_back({"sofa then a letter", kSofa + "x"});
#ifdef _WIN32
            names.push_back({"long (82 kanji)", Repeat(kShow, 82)});
#else
            names.push_back({"long (123 kanji)", Repeat(kShow, 123)});
#endif
            break;
        case 1252:
            names.push_back({"Oeuvre", "\x8Cuvre"});
            names.push_back({"quote", "\x93quote\x94"});
            names.push_back({"cafe", "caf\xE9"});
            names.push_back({"long (123 e-acute)", Repeat("\xE9", 123)});
            break;
        default:
            names.push_back({"arm (UTF-8)", kArmUtf8});
            names.push_back({"long (82 kanji, UTF-8)", Repeat(kShowUtf8, 82)});
            break;
    }
    return names;
}

// The folder's entries, as FileFinder lists them (no "." and "..").
std::set<std::string> Listed(const std::string& folder, std::set<std::string>* folders = nullptr) {
    std::set<std::string> names;
    FileFinder finder;
    for (int r = finder.First(folder.c_str()); r == 0; r = finder.Next()) {
        const std::string name = finder.Name().Text();
        if (name == "." || name == "..") continue;
        names.insert(name);
        if (folders && finder.IsDirectory()) folders->insert(name);
    }
    finder.Close();
    return names;
}

bool Save(const std::string& path, const std::string& text) {
    ReplacingFile file;
    if (!file.Open(path.c_str())) return false;
    std::fputs(text.c_str(), file.Stream());
    return file.Commit();
}

std::string Read(const std::string& path) {
    std::FILE* f = FileOpenStream(path.c_str(), "rb");
    if (!f) return "<none>";
    std::string text;
    char buffer[256];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

// The names in the folder the program leaves while saving: "<target>.~...new" or ".old".
std::vector<std::string> LeftOver(const std::string& folder) {
    std::vector<std::string> left;
    for (const std::string& name : Listed(folder))
        if (name.find(".~") != std::string::npos) left.push_back(name);
    return left;
}

// Every name in the folder as the system's own wide calls list it (natively the folder as
// it is), nothing left out: what other programs see there. Names in the code page, "?" for a
// character it cannot hold.
std::set<std::string> RawNames(const std::string& folder) {
    std::set<std::string> names;
#ifdef _WIN32
    std::string exact = folder;
    while (!exact.empty() && EndsWithSeparator(exact.c_str())) exact.pop_back();
    const int size = MultiByteToWideChar(CP_ACP, 0, exact.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, exact.c_str(), -1, &wide[0], size);
    wide.resize(static_cast<std::size_t>(size - 1));
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW((L"\\\\?\\" + wide + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        char name[1024];
        const int n =
            WideCharToMultiByte(CP_ACP, 0, found.cFileName, -1, name, sizeof name, nullptr, nullptr);
        if (n > 0 && std::strcmp(name, ".") && std::strcmp(name, "..")) names.insert(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
#else
    if (DIR* dir = opendir(HostPath(folder.c_str()).Text())) {
        while (const dirent* e = readdir(dir))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.insert(e->d_name);
        closedir(dir);
    }
#endif
    return names;
}

// A file put in `folder` (which the file layer reaches) under `name` by another program,
// whose calls reach past the file layer's limit (the system's wide calls with their long-path
// prefix; natively a call relative to the folder).
bool PutFileBeside(const std::string& folder, const std::string& name, const std::string& bytes) {
#ifdef _WIN32
    std::string exact = folder + name;
    const int size = MultiByteToWideChar(CP_ACP, 0, exact.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, exact.c_str(), -1, &wide[0], size);
    wide.resize(static_cast<std::size_t>(size - 1));
    std::FILE* f = _wfopen((L"\\\\?\\" + wide).c_str(), L"wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
#else
    const int dir = open(HostPath(folder.c_str()).Text(), O_RDONLY | O_DIRECTORY);
    if (dir < 0) return false;
    const int f = openat(dir, name.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0666);
    close(dir);
    if (f < 0) return false;
    const bool ok = write(f, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(f) == 0 && ok;
#endif
}

// A path in `base` (which ends in a separator) exactly `units` long as the system counts a
// path (SystemUnits), made of `fill` characters: folders of 80 (no name passes what a folder
// takes in any form, UTF-8 included), then a file name, padded with ASCII to the length.
std::string PathOfLength(const std::string& base, std::size_t units, const std::string& fill) {
    const std::size_t unit = SystemUnits(fill.c_str()), part = 80 * unit, nameMost = part + 15;
    std::size_t rest = units - SystemUnits(base.c_str());
    std::string path = base;
    while (rest > nameMost) {
        const std::size_t over = rest - nameMost;
        const std::string folder =
            over >= part + 3 ? Repeat(fill, 80) : std::string(over >= 2 ? over - 1 : 1, 'd');
        path += folder + "\\";
        rest -= SystemUnits(folder.c_str()) + 1;
    }
    const std::size_t whole = std::min<std::size_t>(rest / unit, 80);
    return path + Repeat(fill, static_cast<int>(whole)) + std::string(rest - whole * unit, 'a');
}

// The text between "kept as [ " and " ]" of a failure.
std::string KeptAs(const std::string& failure) {
    const std::string lead = "The older file is kept as [ ";
    const std::size_t at = failure.find(lead);
    if (at == std::string::npos) return std::string();
    const std::size_t from = at + lead.size(), to = failure.find(" ].", from);
    return to == std::string::npos ? std::string() : failure.substr(from, to - from);
}

// A tree of the file layer, in one code page.
class FileNames : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        g_codePage = GetParam() < 0 ? SystemCodePage() : GetParam();
        SimulateCodePageForTests(g_codePage);  // (Windows takes its own)
        RegisterProgramStrings();  // the texts a user reads (another test may have put its own)
    }
    void TearDown() override { SimulateCodePageForTests(0); }

    // A path of the program: "\" between folders (the native host takes it too).
    std::string In(const std::string& name) const { return dir_.Path() + name; }
    std::string In(const std::string& folder, const std::string& name) const {
        return dir_.Path() + folder + "\\" + name;
    }
    // What a save is tried on, and a line saying which: a file of every name, with
    // `inFolders` a file in a folder of every name too, and a path at the system's limit (of
    // kanji too in 932).
    std::vector<std::pair<std::string, std::string>> SaveTargets(bool inFolders) const {
        std::vector<std::pair<std::string, std::string>> targets;
        for (const Named& n : Names()) {
            targets.push_back({n.what, In(n.name + ".seg")});
            if (inFolders) targets.push_back({std::string(n.what) + ", the folder's name", In(n.name, "x.seg")});
        }
        targets.push_back({"at the path limit", PathOfLength(In("deep") + "\\", kLongestPath, "a")});
        if (g_codePage == 932)
            targets.push_back(
                {"at the path limit, kanji", PathOfLength(In("deep2") + "\\", kLongestPath, kShow)});
        return targets;
    }

    TempDir dir_;
    RecordingSeam seam_;
};

}  // namespace

TEST_P(FileNames, AFileIsSeenKeptReplacedMovedAndRemovedByItsName) {
    for (const Named& n : Names()) {
        SCOPED_TRACE(n.what);
        const std::string path = In(n.name + ".seg");
        ASSERT_TRUE(Save(path, "older")) << "the first save";
        EXPECT_EQ(FileExists(path.c_str()), 1);
        EXPECT_EQ(DirectoryExists(path.c_str()), 0);
        EXPECT_EQ(HostEntryAt(ResolvedFileName(path.c_str())), HostEntry::kFile);
        EXPECT_EQ(Listed(dir_.Path()).count(n.name + ".seg"), 1u) << "listed under the name it opens by";
        // Saved again: the name keeps one file, nothing left beside it.
        ASSERT_TRUE(Save(path, "newer"));
        EXPECT_EQ(Read(path), "newer");
        EXPECT_EQ(LeftOver(dir_.Path()), std::vector<std::string>());
        // A file given another name beside it (a stopped movie kept next to the older one).
        {
            ReplacingFile file;
            ASSERT_TRUE(file.Open(path.c_str()));
            std::fputs("aside", file.Stream());
            EXPECT_TRUE(file.MoveAside(In(n.name + " kept.seg").c_str()));
        }
        EXPECT_EQ(Read(In(n.name + " kept.seg")), "aside");
        EXPECT_EQ(Read(path), "newer");
        // Removed: gone for every question.
        EXPECT_EQ(FileDelete(path.c_str()), 1);
        EXPECT_EQ(FileDelete(In(n.name + " kept.seg").c_str()), 1);
        EXPECT_EQ(FileExists(path.c_str()), 0);
        EXPECT_EQ(Listed(dir_.Path()).size(), 0u);
    }
}

TEST_P(FileNames, AFolderIsMadeListedAndHoldsWhatIsInsideItOnly) {
    for (const Named& n : Names()) {
        SCOPED_TRACE(n.what);
        const std::string folder = In(n.name), inside = In(n.name, "x.seg");
        ASSERT_EQ(CreateDirectoryPath(inside.c_str()), 1);
        EXPECT_EQ(DirectoryExists(folder.c_str()), 1);
        EXPECT_EQ(seam_.boxes.size(), 0u) << "no folder was refused";
        ASSERT_TRUE(Save(inside, "in the folder"));
        std::set<std::string> folders;
        const std::set<std::string> listed = Listed(dir_.Path(), &folders);
        EXPECT_EQ(folders.count(n.name), 1u) << "listed as a folder";
        EXPECT_EQ(Listed(folder), std::set<std::string>{"x.seg"});
        // The file's path splits at its real separators only.
        EXPECT_EQ(std::string(String(inside.c_str()).FileName().Text()), "x.seg");
        EXPECT_EQ(std::string(NormalPath(String(inside.c_str()).Directory().Text()).Text()),
                  std::string(NormalPath(folder.c_str()).Text()));
        EXPECT_TRUE(IsInFolderTree(inside.c_str(), folder.c_str()));
        // Beside the folder is not in it ("...\ソx.seg" is not "...\ソ\x.seg").
        EXPECT_FALSE(IsInFolderTree(In(n.name + "x.seg").c_str(), folder.c_str()));
        EXPECT_EQ(FileDelete(inside.c_str()), 1);
    }
}

TEST_P(FileNames, FilesSavedTogetherAreAllNewOrAllAsTheyWereWhenAMoveIsRefused) {
    for (const Named& n : Names()) {
        SCOPED_TRACE(n.what);
        // The segment and its colours are there; its group file is not.
        const std::string seg = In(n.name + ".seg"), col = In(n.name + ".col"), grp = In(n.name + ".grp");
        for (int refused = 1; refused <= 3; ++refused) {
            SCOPED_TRACE("move refused: " + std::to_string(refused));
            ASSERT_TRUE(Save(seg, "older seg"));
            ASSERT_TRUE(Save(col, "older col"));
            bool saved;
            std::string failure;
            {
                ReplaceTogether together;
                for (const std::string& target : {seg, col, grp}) ASSERT_TRUE(Save(target, "newer"));
                RefuseMoveIntoPlace(refused);
                saved = together.Commit();
                RefuseMoveIntoPlace(0);
                failure = together.FailureText().Text();
            }
            EXPECT_FALSE(saved);
            EXPECT_EQ(Read(seg), "older seg");
            EXPECT_EQ(Read(col), "older col");
            EXPECT_EQ(FileExists(grp.c_str()), 0) << "a name that was free is free again";
            EXPECT_NE(failure.find("Every file at that name is as it was."), std::string::npos) << failure;
            EXPECT_EQ(LeftOver(dir_.Path()), std::vector<std::string>());
        }
        EXPECT_EQ(FileDelete(seg.c_str()), 1);
        EXPECT_EQ(FileDelete(col.c_str()), 1);
    }
}

TEST_P(FileNames, TheNextSaveRemovesWhatAKilledSaveOfItsOwnNameLeftAndNothingElse) {
    // A process that no longer runs (ids are multiples of four on Windows; this one is odd
    // and past any pid a test machine hands out).
    const std::string dead = "4194301-0badf00d-";
    for (const Named& n : Names()) {
        SCOPED_TRACE(n.what);
        const std::string target = n.name + ".seg";
        ASSERT_TRUE(Save(In(target), "older"));
        // What a killed save of this target left, and of its neighbours.
        std::string stem = target;
        {
            ReplacingFile probe;
            ASSERT_TRUE(probe.Open(In(target).c_str()));
            const std::string unfinished = String(probe.Unfinished()).FileName().Text();
            stem = unfinished.substr(0, unfinished.rfind(".~"));
        }
        EXPECT_EQ(stem, target.substr(0, stem.size())) << "the stem is the name's start";
        EXPECT_EQ(stem.size(), WholeCharsWithin(target.c_str(), stem.size())) << "no character cut";
        const std::vector<std::string> ours = {stem + ".~" + dead + "1.new", stem + ".~" + dead + "2.old"};
        // (Neighbours of a name near the longest have no room for their own additions.)
        std::vector<std::string> theirs;
        if (target.size() < 100) theirs = {n.name + "x.seg.~" + dead + "1.new", "x" + target + ".~" + dead + "1.new"};
        if (n.name == kMountain) theirs.push_back(kCorpse + ".seg.~" + dead + "1.new");
        if (n.name == kCorpse) theirs.push_back(kMountain + ".seg.~" + dead + "1.new");
        for (const std::string& name : ours) ASSERT_TRUE(Save(In(name), "left")) << name;
        for (const std::string& name : theirs) ASSERT_TRUE(Save(In(name), "somebody's")) << name;
        ASSERT_TRUE(Save(In(target), "newer"));
        const std::set<std::string> listed = Listed(dir_.Path());
        for (const std::string& name : ours) EXPECT_EQ(listed.count(name), 0u) << "not removed";
        for (const std::string& name : theirs) EXPECT_EQ(listed.count(name), 1u) << "removed another target's file";
        for (const std::string& name : theirs) FileDelete(In(name).c_str());
        FileDelete(In(target).c_str());
    }
}

TEST_P(FileNames, EachDocumentsFileKeepsAStampOfItsOwn) {
    if (g_codePage != 932) GTEST_SKIP() << "the twins are names of code page 932";
    ForgetFileStamps();
    const std::string mountain = In(kMountain + ".seg"), corpse = In(kCorpse + ".seg");
    ASSERT_TRUE(Save(mountain, "mountain"));
    ASSERT_TRUE(Save(corpse, "corpse"));
    KeepFileStamp(mountain.c_str());
    KeepFileStamp(corpse.c_str());
    // Another program rewrites one of them (longer: the size tells at once).
    ASSERT_TRUE(WriteFileBytes(corpse, "corpse, rewritten by another program"));
    EXPECT_FALSE(ChangedSinceKept(mountain.c_str()));
    EXPECT_TRUE(ChangedSinceKept(corpse.c_str()));
    ForgetFileStamps();
}

// Maps of paths (the attached figures a scene's nodes borrow) key each path so that two
// keys are one exactly when SameFilePath takes the two paths as one: either slash, case as
// the file system folds it, whole characters (a second byte 5C is no separator).
TEST_P(FileNames, PathKeysAreOneExactlyWhenThePathsAreOne) {
    struct Pair {
        std::string a, b;
        bool same;
    };
    std::vector<Pair> pairs = {
        {"a/b/c.fig", "a\\b\\c.fig", true},
        {"Robot\\ARM.FIG", "robot/arm.fig", true},
        {"a/b.fig", "a/b.fi", false},
        {"a/b.fig", "a/b.fig/", false},
        {"", "", true},
        {"a\\b", "ab", false},
    };
    if (g_codePage == 932) {
        pairs.push_back({"x\\" + kSo + "\\y", "x/" + kSo + "/y", true});
        pairs.push_back({"x\\" + kSo, "x\\\x83/", false});  // the second byte 5C is part of the character
        pairs.push_back({kMountain + "/x", kCorpse + "/x", false});
    }
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.a + " | " + p.b);
        EXPECT_EQ(SameFilePath(p.a.c_str(), p.b.c_str()), p.same);
        EXPECT_EQ(FilePathKey(p.a.c_str()) == FilePathKey(p.b.c_str()), p.same);
    }
}

TEST_P(FileNames, TwinsAreTwoFilesAndTwoFolders) {
    if (g_codePage != 932) GTEST_SKIP() << "the twins are names of code page 932";
    ASSERT_EQ(CreateDirectoryPath(In(kMountain, "x.seg").c_str()), 1);
    ASSERT_EQ(CreateDirectoryPath(In(kCorpse, "x.seg").c_str()), 1);
    ASSERT_TRUE(Save(In(kMountain, "x.seg"), "mountain"));
    ASSERT_TRUE(Save(In(kCorpse, "x.seg"), "corpse"));
    EXPECT_EQ(Read(In(kMountain, "x.seg")), "mountain");
    EXPECT_FALSE(IsInFolderTree(In(kMountain, "x.seg").c_str(), In(kCorpse).c_str()));
    EXPECT_FALSE(IsInFolderTree(In(kCorpse, "x.seg").c_str(), In(kMountain).c_str()));
    EXPECT_FALSE(SameFileName(kMountain.c_str(), kCorpse.c_str()));
    EXPECT_NE(FileNameKey(kMountain.c_str()), FileNameKey(kCorpse.c_str()));
    EXPECT_FALSE(SameFilePath(In(kMountain, "x.seg").c_str(), In(kCorpse, "x.seg").c_str()));
    EXPECT_NE(FilePathKey(In(kMountain, "x.seg").c_str()), FilePathKey(In(kCorpse, "x.seg").c_str()));
    EXPECT_FALSE(String(kMountain.c_str()) == String(kCorpse.c_str()));
    String upper(kCorpse.c_str());
    upper.MakeUpper();
    EXPECT_EQ(std::string(upper.Text()), kCorpse) << "a second byte is no letter";
}

#ifdef _WIN32
// The system folds case on whole characters: a name in another case is the same file, to
// the system and to every comparison of the program.
TEST_P(FileNames, ANameInAnotherCaseIsTheSameFileAsTheSystemSays) {
    std::vector<std::pair<std::string, std::string>> pairs = {{"Arm", "aRM"}};
    if (g_codePage == 932) pairs.push_back({kWideA + kArm, kWideSmallA + kArm});
    if (g_codePage == 1252) pairs.push_back({"\x8Cuvre", "\x9Cuvre"}), pairs.push_back({"CAF\xC9", "caf\xE9"});
    for (const auto& [one, other] : pairs) {
        SCOPED_TRACE(one);
        ASSERT_TRUE(Save(In(one + ".seg"), "one"));
        ASSERT_EQ(FileExists(In(other + ".seg").c_str()), 1) << "the system takes it as the same file";
        EXPECT_TRUE(SameFileName((one + ".seg").c_str(), (other + ".seg").c_str()));
        EXPECT_EQ(FileNameKey(one.c_str()), FileNameKey(other.c_str()));
        EXPECT_TRUE(SameFilePath(In(one + ".seg").c_str(), In(other + ".seg").c_str()));
        EXPECT_EQ(FilePathKey(In(one + ".seg").c_str()), FilePathKey(In(other + ".seg").c_str()));
        EXPECT_TRUE(IsInFolderTree(In(one, "x.seg").c_str(), In(other).c_str()));
        EXPECT_EQ(FileDelete(In(other + ".seg").c_str()), 1);
    }
}

// A name another program gave that the code page cannot hold opens for no one here: the
// listing leaves it out, and says so, without failing.
TEST_P(FileNames, AListingLeavesOutANameTheCodePageCannotHold) {
    ASSERT_TRUE(Save(In("arm.seg"), "arm"));
    const std::string folder = dir_.Path();
    std::wstring wideFolder(folder.begin(), folder.end());  // the test's folder is ASCII
    const std::wstring alien = wideFolder + L"\u0101\uD55C.seg";  // ā and a Hangul syllable
    const HANDLE file = CreateFileW(alien.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    std::vector<HostListed> entries;
    int unnamed = 0;
    EXPECT_TRUE(HostListFolder(folder.c_str(), "*", &entries, &unnamed));
    EXPECT_EQ(unnamed, 1);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "arm.seg");
    EXPECT_EQ(Listed(folder), std::set<std::string>{"arm.seg"});
    DeleteFileW(alien.c_str());
}
#endif

TEST_P(FileNames, TheStartFolderFindsItsProjectList) {
    const String before = GetProjectListPath();
    char cwd[4096] = "";
#ifdef _WIN32
    GetCurrentDirectoryA(sizeof cwd, cwd);
#else
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
#endif
    for (const Named& n : Names()) {
        SCOPED_TRACE(n.what);
        const std::string list = In(n.name, "PROJECTS.QPX");
        ASSERT_EQ(CreateDirectoryPath(list.c_str()), 1);
        ASSERT_TRUE(WriteFileBytes(HostPath(list.c_str()).Text(), "Data:\tC:\\data\n"));
#ifdef _WIN32
        ASSERT_TRUE(SetCurrentDirectoryA(In(n.name).c_str()));
#else
        ASSERT_EQ(chdir(HostPath(In(n.name).c_str()).Text()), 0);
#endif
        SetProjectListPath(String());
        LoadLogicalDrives();
        EXPECT_EQ(std::string(NormalPath(GetProjectListPath().Text()).Text()), std::string(NormalPath(list.c_str()).Text()));
        EXPECT_NE(FindLogicalDrive("Data:"), nullptr) << "the list was read";
        ClearLogicalDrives();
    }
#ifdef _WIN32
    SetCurrentDirectoryA(cwd);
#else
    ASSERT_EQ(chdir(cwd), 0);
#endif
    SetProjectListPath(before);
}

TEST_P(FileNames, StoredPathsAreMadeAndResolvedOnWholeCharacters) {
    // A document in one folder names files in it and beside it.
    std::vector<std::pair<std::string, std::string>> pairs = {{"scenes", "models"}};
    if (g_codePage == 932) {
        pairs.push_back({kSo, kShow});
        pairs.push_back({kMountain, kCorpse});  // the twins: beside, not inside
        pairs.push_back({kSofa, kSofa + "x"});
    } else if (g_codePage == 1252) {
        pairs.push_back({"\x8Cuvre", "caf\xE9"});
    }
    for (const auto& [home, other] : pairs) {
        SCOPED_TRACE(home + " / " + other);
        SetBaseDirectory(In(home).c_str());
        const std::string file = Names().back().name + ".seg";
        String stored;
        ASSERT_EQ(MakeStoredPath(In(home, file).c_str(), &stored), 1);
        EXPECT_EQ(std::string(stored.Text()), file);
        ASSERT_EQ(MakeStoredPath(In(other, "x.seg").c_str(), &stored), 1);
        EXPECT_EQ(std::string(stored.Text()), "..\\" + other + "\\x.seg");
        String resolved = stored;
        ASSERT_EQ(ResolveStoredPath(kPathStyleNative, &resolved), 1);
        EXPECT_EQ(std::string(NormalPath(resolved.Text()).Text()), std::string(NormalPath(In(other, "x.seg").c_str()).Text()));
        SetBaseDirectory(String());
    }
    EXPECT_EQ(seam_.prompts.size(), 0u) << "no project was asked for";
}

// A name that ends in the first byte of a character of two (a line or a name cut short)
// is refused by every call: the system's "A" calls would drop the byte and reach the user's
// "ab", the C library's opens would make "ab・". Opens, saves and folders made say why;
// questions and removals find nothing there.
TEST_P(FileNames, ANameEndingInHalfACharacterReachesNoFile) {
    if (g_codePage != 932) GTEST_SKIP() << "characters of two bytes are code page 932's";
    const std::string half = "\x83";  // ソ's first byte
    ASSERT_TRUE(Save(In("ab"), "the user's"));
    ASSERT_EQ(CreateDirectoryPath(In("cd", "x.seg").c_str()), 1);
    ASSERT_TRUE(Save(In("cd", "x.seg"), "in the user's folder"));
    const std::string file = In("ab" + half), folder = In("cd" + half);
    const String name(file.c_str());
    struct Operation {
        const char* what;
        std::function<bool()> refused;
        bool says;  // an act: the user is told why
    };
    const Operation operations[] = {
        {"exists", [&] { return FileExists(name) == 0; }, false},
        {"folder exists", [&] { return DirectoryExists(folder.c_str()) == 0; }, false},
        {"the system's entry", [&] { return HostEntryAt(name) == HostEntry::kNothing; }, false},
        {"list",
         [&] {
             FileFinder finder;
             return finder.First(folder.c_str()) == 1;
         },
         false},
        {"list on the system",
         [&] {
             std::vector<HostListed> e;
             return !HostListFolder(folder.c_str(), "*", &e);
         },
         false},
        {"open to read", [&] { return FileOpenStream(name, "rb") == nullptr; }, true},
        {"open a handle", [&] { return FileOpen(name, O_RDONLY | O_BINARY) == -1; }, true},
        {"open to write", [&] { return FileOpenStream(name, "wb") == nullptr; }, true},
        {"save", [&] { return !Save(file, "newer"); }, true},
        {"delete", [&] { return FileDelete(name) == 0; }, false},
        {"remove on the system", [&] { return !HostRemoveFile(name); }, false},
        {"delete with a save",
         [&] {
             ReplaceTogether together;
             const bool refused = FileDeleteWithSave(name) == 0;
             return together.Commit() && refused;
         },
         false},
        {"keep a file under it",
         [&] {
             ReplacingFile aside;
             return aside.Open(In("ef.seg").c_str()) && !aside.MoveAside(name);
         },
         true},
        {"make its folders", [&] { return CreateDirectoryPath(name) == 0; }, true},
        {"make it a folder", [&] { return !HostMakeFolder(folder.c_str()); }, false},
    };
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.what);
        seam_.boxes.clear();
        EXPECT_TRUE(op.refused());
        EXPECT_EQ(Read(In("ab")), "the user's");
        EXPECT_EQ(Listed(In("cd")), std::set<std::string>{"x.seg"});
        EXPECT_EQ(RawNames(dir_.Path()), (std::set<std::string>{"ab", "cd"}));
        ASSERT_EQ(seam_.boxes.size(), op.says ? 1u : 0u);
        if (op.says) {
            EXPECT_NE(seam_.boxes[0].text.find("A name ends in half a character: [ " + In("ab") +
                                               " ] and then the byte 83"),
                      std::string::npos)
                << seam_.boxes[0].text;
        }
    }
    // A device name is no exception: the byte the "A" calls drop would open NUL.
    EXPECT_EQ(CheckFileName(In("NUL\x81").c_str()), kFileNameHalfChar);
    EXPECT_TRUE(IsDeviceName("NUL\x81"));
    EXPECT_FALSE(IsSoundNamePart(("ab" + half).c_str()));
    EXPECT_TRUE(EndsInHalfChar(("ab" + half).c_str()));
    EXPECT_FALSE(EndsInHalfChar(("ab" + kSo).c_str()));
    EXPECT_FALSE(EndsInHalfChar("ab"));
}

// A path longer than the system's limit (259 characters on Windows, counted in UTF-16
// units, so a kanji is one) is refused by every call before anything is written: the
// system's "A" calls stop there and the C library's opens would go on, so one name would be
// two files. Up to the limit every call reaches it, and a save there writes its unfinished
// file and keeps its older copy aside under names cut to fit, and puts it back.
TEST_P(FileNames, EveryCallGivesOneAnswerForAPathAtTheSystemsLimit) {
    std::vector<std::string> fills = {"a"};
    if (g_codePage == 932) fills.push_back(kShow);
    if (g_codePage == 1252) fills.push_back("\xE9");
    int n = 0;
    for (const std::string& fill : fills) {
        for (const std::size_t length :
             {kLongestPath - 30, kLongestPath, kLongestPath + 1, kLongestPath + 2}) {
            SCOPED_TRACE(fill + " " + std::to_string(length));
            const std::string base = In("p" + std::to_string(n++)) + "\\";
            const std::string path = PathOfLength(base, length, fill);
            const String name(path.c_str());
            ASSERT_EQ(SystemUnits(path.c_str()), length);
            const std::string folder = std::string(name.Directory().Text()) + "\\";
            const std::string file = name.FileName().Text();
            ASSERT_EQ(CreateDirectoryPath((folder + "x").c_str()), 1);
            const std::string other = base + "other.seg";
            ASSERT_TRUE(Save(other, "other"));
            seam_.boxes.clear();
            if (length > kLongestPath) {
                EXPECT_EQ(CheckFileName(path.c_str()), kFileNameTooLong);
                {
                    // Saved with another file: refused before anything is written, and the
                    // save given up.
                    ReplaceTogether together;
                    ASSERT_TRUE(Save(other, "newer other"));
                    EXPECT_FALSE(Save(path, "newer"));
                }
                EXPECT_EQ(Read(other), "other");
                ASSERT_EQ(seam_.boxes.size(), 1u);
                EXPECT_EQ(seam_.boxes[0].text,
                          "[ " + path + " ] is longer than the " + std::to_string(kLongestPath) +
                              " characters the system takes in a path: nothing is read or written there.");
                EXPECT_EQ(RawNames(folder), std::set<std::string>()) << "something was written";
                // Put there by another program: no call of the file layer sees it or takes it.
                ASSERT_TRUE(PutFileBeside(folder, file, "another program's"));
                EXPECT_EQ(FileExists(name), 0);
                EXPECT_EQ(DirectoryExists(name), 0);
                EXPECT_EQ(FileOpenStream(name, "rb"), nullptr);
                EXPECT_EQ(FileDelete(name), 0);
                std::vector<HostListed> entries;
                int unnamed = 0;
                EXPECT_TRUE(HostListFolder(folder.c_str(), "*", &entries, &unnamed));
                EXPECT_EQ(entries.size(), 0u);
                EXPECT_EQ(unnamed, 1);
                EXPECT_EQ(RawNames(folder), std::set<std::string>{file}) << "removed";
                continue;
            }
            // Saved, saved again, seen, listed, nothing left beside it.
            ASSERT_TRUE(Save(path, "older"));
            ASSERT_TRUE(Save(path, "newer")) << "the unfinished file's name does not fit";
            EXPECT_EQ(Read(path), "newer");
            EXPECT_EQ(FileExists(name), 1);
            EXPECT_EQ(Listed(folder), std::set<std::string>{file});
            EXPECT_EQ(RawNames(folder), std::set<std::string>{file});
            // Saved with a file beside the folders, whose move is refused after this one moved:
            // this one's older copy comes back.
            {
                ReplaceTogether together;
                ASSERT_TRUE(Save(path, "newest"));
                ASSERT_TRUE(Save(other, "newest other"));
                RefuseMoveIntoPlace(2);
                EXPECT_FALSE(together.Commit());
                RefuseMoveIntoPlace(0);
                EXPECT_EQ(std::string(together.FailedTarget().Text()), other);
                EXPECT_NE(
                    std::string(together.FailureText().Text()).find("Every file at that name is as it was."),
                    std::string::npos);
            }
            EXPECT_EQ(Read(path), "newer");
            EXPECT_EQ(Read(other), "other");
            EXPECT_EQ(RawNames(folder), std::set<std::string>{file});
            EXPECT_EQ(FileDelete(name), 1);
            EXPECT_EQ(seam_.boxes.size(), 0u);
        }
    }
    // A folder whose path leaves no room beside a file for its unfinished one: refused, said
    // so, nothing written.
    const std::string deep = PathOfLength(In("deep") + "\\", kLongestPath - 4, "a");
    ASSERT_EQ(CreateDirectoryPath((deep + "\\x").c_str()), 1);
    seam_.boxes.clear();
    EXPECT_FALSE(Save(deep + "\\abc", "newer"));
    ASSERT_EQ(seam_.boxes.size(), 1u);
    EXPECT_EQ(seam_.boxes[0].text.rfind("[ " + deep + "\\abc ] cannot be saved safely", 0), 0u)
        << seam_.boxes[0].text;
    EXPECT_EQ(RawNames(deep + "\\"), std::set<std::string>());
}

// A save of several files whose move is refused part way, and the putting back of a file
// that had moved refused too: the older file is kept under "<name>.older", cut short where a
// name near the longest a folder takes (in UTF-8 on Wine's Unix disk) or a path near the
// system's limit leaves no room for the addition. The failure names it as it is on the disk,
// and a later session's save of that file leaves it there.
TEST_P(FileNames, AnOlderFileThatCannotBePutBackIsKeptUnderANameThatFits) {
    const auto targets = SaveTargets(false);
    const std::string other = In("other.col");
    for (const auto& [what, path] : targets) {
        SCOPED_TRACE(what);
        const String name(path.c_str());
        ASSERT_EQ(CreateDirectoryPath(name), 1);
        ASSERT_TRUE(Save(path, "older"));
        ASSERT_TRUE(Save(other, "older other"));
        std::string failure;
        {
            ReplaceTogether together;
            ASSERT_TRUE(Save(path, "newer"));
            ASSERT_TRUE(Save(other, "newer other"));
            RefuseMoveIntoPlace(2);
            RefusePutBack(1);
            EXPECT_FALSE(together.Commit());
            RefuseMoveIntoPlace(0);
            RefusePutBack(0);
            failure = together.FailureText().Text();
        }
        EXPECT_EQ(Read(path), "newer");
        EXPECT_EQ(Read(other), "older other");
        const std::string kept = KeptAs(failure);
        ASSERT_NE(kept, "") << failure;
        EXPECT_EQ(CheckFileName(kept.c_str()), kFileNameSound) << kept;
        EXPECT_EQ(std::string(String(kept.c_str()).Directory().Text()), std::string(name.Directory().Text()));
        const std::string keptName = String(kept.c_str()).FileName().Text();
        EXPECT_EQ(keptName.substr(keptName.size() - 6), ".older");
        EXPECT_EQ(Read(kept), "older");
        StartSaveSessionForTests();
        ASSERT_TRUE(Save(path, "a later session's"));
        EXPECT_EQ(Read(kept), "older") << "a later session's save removed the kept copy";
        for (const std::string& left : RawNames(std::string(name.Directory().Text()) + "\\"))
            EXPECT_EQ(left.find(".~"), std::string::npos) << left << " left beside it";
        EXPECT_EQ(FileDelete(kept.c_str()), 1);
        EXPECT_EQ(FileDelete(name), 1);
    }
}

namespace {

// Where another program's file appears while a save moves its files into place.
std::string g_appearing;

// Writes "theirs" there as another program would (not through a save of ours).
void PutAnotherProgramsFile(const String&) {
    std::FILE* f = std::fopen(HostPath(String(g_appearing.c_str())).Text(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("theirs", f);
    std::fclose(f);
}

}  // namespace

// A file another program puts at a name the save found free (of every name, in a folder of
// every name, at the path limit), just before the save's file takes it, comes back when the
// commit fails after (the second file's move refused): the name is not freed again, and
// nothing of the save stays beside it.
TEST_P(FileNames, AFileThatAppearsAtAFreeNameComesBackWhenTheSaveFails) {
    const auto targets = SaveTargets(true);
    const std::string other = In("other.col");
    for (const auto& [what, path] : targets) {
        SCOPED_TRACE(what);
        const String name(path.c_str());
        ASSERT_EQ(CreateDirectoryPath(name), 1);
        ASSERT_TRUE(Save(other, "older other"));
        g_appearing = path;
        {
            ReplaceTogether together;
            ASSERT_TRUE(Save(path, "newer"));
            ASSERT_TRUE(Save(other, "newer other"));
            BeforeFreeNameIsTakenForTests(PutAnotherProgramsFile);
            RefuseMoveIntoPlace(2);
            EXPECT_FALSE(together.Commit());
            BeforeFreeNameIsTakenForTests(nullptr);
            RefuseMoveIntoPlace(0);
        }
        EXPECT_EQ(Read(path), "theirs");
        EXPECT_EQ(Read(other), "older other");
        for (const std::string& in : {std::string(name.Directory().Text()) + "\\", dir_.Path()})
            for (const std::string& left : RawNames(in))
                EXPECT_EQ(left.find(".~"), std::string::npos) << left << " left beside it";
        EXPECT_EQ(FileDelete(name), 1);
    }
}

// Memory refused to the end of files saved together (every request from the n-th on, for
// each n, while a recovery point is armed), for a file of every name, a file in a folder of
// every name and a path at the system's limit: the files are all new or all as they were
// and nothing of the save stays beside them, its own names turned, cut and removed on whole
// characters without asking for memory.
TEST_P(FileNames, FilesSavedTogetherWhileMemoryIsRefusedAreAllNewOrAllAsTheyWere) {
    const auto targets = SaveTargets(true);
    const std::string other = In("other.col"), gone = In("gone.grp");
    for (const auto& [what, path] : targets) {
        SCOPED_TRACE(what);
        const String name(path.c_str()), removed(gone.c_str());
        ASSERT_EQ(CreateDirectoryPath(name), 1);
        const std::string folder = std::string(name.Directory().Text()) + "\\";
        auto save = [&](PoolFaultMode mode, long long n) {
            ReplaceTogether together;
            ReplacingFile files[2];
            if (!files[0].Open(name) || !files[1].Open(other.c_str())) return false;
            std::fputs("newer", files[0].Stream());
            std::fputs("newer other", files[1].Stream());
            SetPoolFaults(mode, n);
            bool ok = files[0].Commit();
            ok = files[1].Commit() && ok;
            ok = FileDeleteWithSave(removed) == 1 && ok;
            return together.Commit() && ok;
        };
        auto putOlder = [&] {
            ASSERT_TRUE(Save(path, "older"));
            ASSERT_TRUE(Save(other, "older other"));
            ASSERT_TRUE(Save(gone, "older gone"));
        };
        putOlder();
        ASSERT_TRUE(save(PoolFaultMode::kCount, 0));
        const long long requests = CountedPoolRequests();
        SetPoolFaults(PoolFaultMode::kOff);
        for (long long n = 1; n <= requests; ++n) {
            SCOPED_TRACE("every request from " + std::to_string(n) + " of " + std::to_string(requests));
            putOlder();
            bool saved = false;
            {
                const OutOfMemoryGuard recovery;
                try {
                    saved = save(PoolFaultMode::kFromNth, n);
                } catch (const std::bad_alloc&) {
                }
                SetPoolFaults(PoolFaultMode::kOff);
            }
            EXPECT_EQ(Read(path), saved ? "newer" : "older");
            EXPECT_EQ(Read(other), saved ? "newer other" : "older other");
            EXPECT_EQ(FileExists(gone.c_str()), saved ? 0 : 1);
            for (const std::string& in : {folder, dir_.Path()})
                for (const std::string& left : RawNames(in))
                    EXPECT_EQ(left.find(".~"), std::string::npos) << left << " left beside it";
        }
        EXPECT_EQ(FileDelete(name), 1);
    }
}

namespace {

// A file written aside for `target`, holding `text`, handed over as a movie's writer hands it
// to the library that writes it.
bool WriteAside(ReplacingFile& file, const std::string& target, const char* text) {
    if (!file.Open(target.c_str())) return false;
    std::fputs(text, file.Stream());
    return file.HandOver();
}

bool RemoveEmptyFolder(const String& resolved) {
#ifdef _WIN32
    return RemoveDirectoryA(resolved.Text()) != 0;
#else
    return ::rmdir(HostPath(resolved).Text()) == 0;
#endif
}

// Runs a step of keeping with every memory request refused: the pools', quietly (as the
// program's Render Frames meets them) or with a recovery point armed, and on Windows every one
// of the system's on the thread.
template <class Step>
bool KeptWithoutMemory(bool armed, Step&& step) {
    auto refused = [&] {
        bool kept = false;
        SetPoolFaults(PoolFaultMode::kFromNth, 1);
        {
#ifdef _WIN32
            const RefuseRequests system(1, true);
#endif
            kept = step();
        }
        SetPoolFaults(PoolFaultMode::kOff);
        return kept;
    };
    if (!armed) return refused();
    const OutOfMemoryGuard recovery;
    return refused();
}

}  // namespace

// Work already written (a movie's frames) takes a name asking for no memory: at names of every
// kind, the path at the system's limit among them, with every request refused (the pools',
// quietly and armed, and on Windows the system's: a wide copy of the name in the look at what
// stands there was refused, and the movie went). A free name is taken only while free; a file
// there is replaced only when asked, a read-only one (which Wine's move replaced without a
// word) or a folder never, and the reason is said; a copy is made only where nothing stands,
// the unfinished file going after it; the last way keeps the file where it was written,
// read-only, which a later session's save of the target leaves alone. The work is never
// removed by a keeping that fails.
TEST_P(FileNames, WorkAlreadyWrittenIsKeptWithoutMemoryNeverOverAReadOnlyFileOrAFolder) {
    for (const auto& [what, target] : SaveTargets(false)) {
        for (const bool armed : {false, true}) {
            SCOPED_TRACE(what + (armed ? ", the pools armed" : ", the pools quiet"));
            ASSERT_EQ(CreateDirectoryPath(target.c_str()), 1);
            const String resolved = ResolvedFileName(target.c_str());
            ASSERT_GT(resolved.Length(), 0u);
            const std::string folder = std::string(resolved.Directory().Text()) + "\\";
            auto nothingLeft = [&] {
                for (const std::string& left : RawNames(folder))
                    EXPECT_EQ(left.find(".~"), std::string::npos) << left << " left beside it";
            };
            // The look at a name asks for no memory: its length is the same.
            const std::size_t length = PathLength(resolved.Text());
            EXPECT_TRUE(KeptWithoutMemory(armed, [&] { return PathLength(resolved.Text()) == length; }));
            // A free name is taken; one taken since is not, unless replacing is asked.
            {
                ReplacingFile file;
                ASSERT_TRUE(WriteAside(file, target, "first"));
                EXPECT_TRUE(KeptWithoutMemory(armed, [&] { return file.KeepAs(resolved.Text(), false); }));
                EXPECT_FALSE(file.Holds());
            }
            EXPECT_EQ(Read(target), "first");
            {
                ReplacingFile file;
                ASSERT_TRUE(WriteAside(file, target, "second"));
                KeepFault fault = KeepFault::kNone;
                EXPECT_FALSE(
                    KeptWithoutMemory(armed, [&] { return file.KeepAs(resolved.Text(), false, &fault); }));
                EXPECT_EQ(fault, KeepFault::kTaken);
                EXPECT_TRUE(file.Holds());
                EXPECT_EQ(Read(target), "first");
                EXPECT_TRUE(KeptWithoutMemory(armed, [&] { return file.KeepAs(resolved.Text(), true); }));
            }
            EXPECT_EQ(Read(target), "second");
            nothingLeft();
            // A read-only file is never replaced, asked or not (written for another name of the
            // folder, whose path has room beside a target at the limit).
            const std::string other = folder + "x.seg";
            ASSERT_TRUE(HostMakeReadOnly(resolved));
            for (const bool replace : {false, true}) {
                ReplacingFile file;
                ASSERT_TRUE(WriteAside(file, other, "third"));
                KeepFault fault = KeepFault::kNone;
                EXPECT_FALSE(
                    KeptWithoutMemory(armed, [&] { return file.KeepAs(resolved.Text(), replace, &fault); }));
                EXPECT_EQ(fault, KeepFault::kReadOnly);
                EXPECT_EQ(Read(target), "second");
                EXPECT_TRUE(HostIsReadOnly(resolved));
                // A copy takes the name only where nothing stands: kept there once it is free,
                // the unfinished file gone after it.
                EXPECT_FALSE(
                    KeptWithoutMemory(armed, [&] { return file.KeepCopyAs(resolved.Text(), &fault); }));
                EXPECT_EQ(fault, KeepFault::kReadOnly);
                HostMakeWritable(resolved);
                EXPECT_EQ(FileDelete(target.c_str()), 1);
                EXPECT_TRUE(KeptWithoutMemory(armed, [&] { return file.KeepCopyAs(resolved.Text()); }));
                EXPECT_FALSE(file.Holds());
                EXPECT_EQ(Read(target), "third");
                EXPECT_TRUE(Save(target, "second"));
                ASSERT_TRUE(HostMakeReadOnly(resolved));
            }
            HostMakeWritable(resolved);
            nothingLeft();
            // A folder is never replaced.
            EXPECT_EQ(FileDelete(target.c_str()), 1);
            ASSERT_TRUE(HostMakeFolder(resolved));
            {
                ReplacingFile file;
                ASSERT_TRUE(WriteAside(file, other, "fourth"));
                KeepFault fault = KeepFault::kNone;
                EXPECT_FALSE(
                    KeptWithoutMemory(armed, [&] { return file.KeepAs(resolved.Text(), true, &fault); }));
                EXPECT_EQ(fault, KeepFault::kFolder);
                EXPECT_EQ(DirectoryExists(target.c_str()), 1);
                // Kept where it was written: read-only, and still there after a later
                // session's save of the same name.
                EXPECT_TRUE(KeptWithoutMemory(armed, [&] { return file.KeepWhereItIs(); }));
                const String kept = file.Unfinished();
                EXPECT_FALSE(file.Holds());
                file.Discard();
                StartSaveSessionForTests();
                EXPECT_TRUE(Save(other, "fifth"));
                EXPECT_EQ(Read(kept.Text()), "fourth");
                EXPECT_TRUE(HostIsReadOnly(kept));
                HostMakeWritable(kept);
                EXPECT_TRUE(HostRemoveFile(kept));
                EXPECT_EQ(FileDelete(other.c_str()), 1);
            }
            EXPECT_TRUE(RemoveEmptyFolder(resolved));
            nothingLeft();
        }
    }
}

// A finished movie replaces only the older movie it saw when it began (its file's number,
// length and write time), asking for no memory: a file another program (another instance's
// movie of the same name) put at the name since is kept, and the work is not moved (kTaken);
// a name left free meanwhile is taken; where nothing stood at the start, a file there now is
// never replaced. A look at the work's file the system refuses keeps the work where it was
// written: it is no "gone".
TEST_P(FileNames, WorkReplacesOnlyTheOlderFileItSawAndARefusedLookKeepsIt) {
    for (const auto& [what, target] : SaveTargets(false)) {
        for (const bool armed : {false, true}) {
            SCOPED_TRACE(what + (armed ? ", the pools armed" : ", the pools quiet"));
            ASSERT_EQ(CreateDirectoryPath(target.c_str()), 1);
            const String resolved = ResolvedFileName(target.c_str());
            ASSERT_GT(resolved.Length(), 0u);
            const std::string other = std::string(resolved.Directory().Text()) + "\\x.seg";
            struct Case {
                const char* what;
                bool olderAtStart;
                int meanwhile;  // 0 nothing, 1 another file saved at the name, 2 the name emptied
                bool kept;
            } cases[] = {{"the older file as it was", true, 0, true},
                         {"another file saved there since", true, 1, false},
                         {"the name emptied since", true, 2, true},
                         {"nothing there at the start, a file since", false, 1, false}};
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                if (c.olderAtStart) {
                    ASSERT_TRUE(Save(target, "older"));
                } else if (FileExists(target.c_str())) {
                    ASSERT_EQ(FileDelete(target.c_str()), 1);
                }
                FileSeen older;
                ASSERT_TRUE(SeeFile(resolved.Text(), &older));
                EXPECT_EQ(older.there, c.olderAtStart);
                ReplacingFile file;
                ASSERT_TRUE(WriteAside(file, other, "new"));
                if (c.meanwhile == 1) {
                    ASSERT_TRUE(Save(target, "another's"));
                }
                if (c.meanwhile == 2) {
                    ASSERT_EQ(FileDelete(target.c_str()), 1);
                }
                KeepFault fault = KeepFault::kNone;
                EXPECT_EQ(KeptWithoutMemory(armed, [&] { return file.KeepOver(resolved.Text(), older, &fault); }),
                          c.kept);
                EXPECT_EQ(Read(target), c.kept ? "new" : "another's");
                EXPECT_EQ(file.Holds(), !c.kept);
                if (!c.kept) {
                    EXPECT_EQ(fault, KeepFault::kTaken);
                }
            }
            // The system refuses the look at the work's file: it is kept where it was written.
            {
                ReplacingFile file;
                ASSERT_TRUE(WriteAside(file, other, "written"));
                RefuseLooksAtWorkForTests(true);
                const bool kept = KeptWithoutMemory(armed, [&] { return file.KeepWhereItIs(); });
                RefuseLooksAtWorkForTests(false);
                EXPECT_TRUE(kept);
                EXPECT_FALSE(file.Holds());
                const String left = file.Unfinished();
                EXPECT_EQ(Read(left.Text()), "written");
                HostMakeWritable(left);
                EXPECT_TRUE(HostRemoveFile(left));
            }
            EXPECT_EQ(FileDelete(target.c_str()), 1);
        }
    }
}

// Two names of one save that are one file on the disk (one name twice, a removal of a file
// the save writes; on Windows a name in another case, with a trailing dot or blank, a long
// name and its short name): the second would replace or remove what the first put there.
// The save fails before anything moves, names the file and says why; every file is as it was
// and nothing of the save is left beside them. Natively, names in two cases are two files,
// and so are two links of one file everywhere: each is saved.
TEST_P(FileNames, TwoNamesOfOneFileFailTheSaveBeforeAnythingMoves) {
#ifdef _WIN32
    const bool folds = true;
#else
    const bool folds = false;
#endif
    struct Case {
        std::string what, first, second;
        bool removal;  // the second is removed with the save
        bool oneFile;
        bool link;  // the second is made a link of the first before the save
    };
    std::vector<Case> cases = {
        {"one name twice", "arm.seg", "arm.seg", false, true, false},
        {"a file the save writes and removes", "arm.seg", "arm.seg", true, true, false},
        {"two links of one file", "arm.seg", "link.seg", false, false, true},
        {"another case", "Arm.seg", "aRM.seg", false, folds, false},
    };
#ifdef _WIN32
    cases.push_back({"a trailing dot", "arm.seg", "arm.seg.", false, true, false});
    cases.push_back({"a trailing blank", "arm.seg", "arm.seg ", false, true, false});
    {
        // The short name the system gives a long one (Wine makes one up where the disk keeps none).
        TempDir probe;
        const std::string full = probe.Path() + "a long model name.seg";
        char shortName[MAX_PATH] = {};
        if (WriteFileBytes(full, "x") && GetShortPathNameA(full.c_str(), shortName, MAX_PATH) > 0) {
            const std::string shortFile = String(shortName).FileName().Text();
            if (shortFile != "a long model name.seg")
                cases.push_back({"a long name and its short name", "a long model name.seg", shortFile, false,
                                 true, false});
        }
    }
#endif
    if (g_codePage == 932)
        cases.push_back({"wide letters in two cases", kWideA + kArm + ".seg", kWideSmallA + kArm + ".seg",
                         false, folds, false});
    if (g_codePage == 1252)
        cases.push_back({"accents in two cases", "CAF\xC9.seg", "caf\xE9.seg", false, true, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string first = dir.Path() + c.first, second = dir.Path() + c.second;
        ASSERT_TRUE(Save(first, "older"));
        if (c.link) {
#ifdef _WIN32
            ASSERT_TRUE(CreateHardLinkA(second.c_str(), first.c_str(), nullptr));
#else
            ASSERT_EQ(link(first.c_str(), second.c_str()), 0);
#endif
        }
        const std::set<std::string> before = RawNames(dir.Path());
        ReplaceTogether together;
        ASSERT_TRUE(Save(first, "first"));
        if (c.removal) {
            ASSERT_EQ(FileDeleteWithSave(second.c_str()), 1);
        } else {
            ASSERT_TRUE(Save(second, "second"));
        }
        EXPECT_EQ(together.Commit(), !c.oneFile);
        const std::set<std::string> both = {c.first, c.second};
        EXPECT_EQ(RawNames(dir.Path()), c.oneFile ? before : both);
        if (!c.oneFile) {
            EXPECT_EQ(Read(first), "first");
            EXPECT_EQ(Read(second), "second");
            continue;
        }
        EXPECT_EQ(Read(first), "older");
        EXPECT_EQ(together.Fault(), ReplaceFault::kNamedTwice);
        const std::string named = ResolvedFileName(second.c_str()).Text();
        EXPECT_EQ(
            std::string(together.FailureText().Text()),
            "[ " + named +
                " ] is named twice by this save: two of its files would be one file on the disk, and the "
                "second would replace what the first put there. Nothing was saved.\n\nEvery file at that "
                "name is as it was.");
    }
}

// A line longer than the reader's buffer is cut on a whole character: a character of two
// bytes that does not fit goes with the rest of the line, which is skipped as before.
TEST_P(FileNames, ALongLineIsCutOnAWholeCharacter) {
    if (g_codePage != 932) GTEST_SKIP() << "characters of two bytes are code page 932's";
    const struct Case {
        const char* what;
        std::string bytes;
        int size;
        std::vector<std::string> lines;
    } cases[] = {
        {"a kanji across the edge",
         std::string(254, 'x') + kShow + "\nnext\n",
         kLineSize,
         {std::string(254, 'x'), "next"}},
        {"a kanji ending at the edge",
         std::string(253, 'x') + kShow + "\nnext\n",
         kLineSize,
         {std::string(253, 'x') + kShow, "next"}},
        {"5C second bytes", Repeat(kSo, 128) + "tail\nnext\n", kLineSize, {Repeat(kSo, 127), "next"}},
        {"the edge then CR LF",
         "x" + Repeat(kSo, 127) + "\r\nnext",
         kLineSize,
         {"x" + Repeat(kSo, 127), "next"}},
        {"a small buffer", "abc" + kShow + kShow + "\n" + kSo + "\n", 7, {"abc" + kShow, kSo}},
        {"a line that ends in half a character", "ab\x83\n", kLineSize, {"ab\x83"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = In("lines" + std::to_string(n++) + ".txt");
        ASSERT_TRUE(WriteFileBytes(HostPath(path.c_str()).Text(), c.bytes));
        std::FILE* f = FileOpenStream(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::vector<std::string> lines;
        std::vector<char> buffer(static_cast<std::size_t>(c.size));
        while (ReadLine(buffer.data(), c.size, f)) lines.push_back(buffer.data());
        std::fclose(f);
        EXPECT_EQ(lines, c.lines);
    }
}

// The superscript digits that make COM and LPT devices are characters of 1252; in 932 the
// same byte B9 is the kana ｹ, and "COMｹ.tga" is a file like any other.
TEST_P(FileNames, ASuperscriptDigitMakesADeviceOnlyWhereTheCodePageHasIt) {
    const bool superscripts = g_codePage != 932;  // (native UTF-8 hosts keep 1252's bytes too)
    for (const std::string& name :
         {std::string("COM\xB9.tga"), std::string("LPT\xB2"), std::string("com\xB3.seg")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(IsDeviceName(name.c_str()), superscripts);
        seam_.boxes.clear();
        EXPECT_EQ(Save(In(name), "picture"), !superscripts);
        EXPECT_EQ(seam_.boxes.size(), superscripts ? 1u : 0u);
        if (!superscripts) {
            EXPECT_EQ(Read(In(name)), "picture");
            EXPECT_EQ(FileDelete(In(name).c_str()), 1);
        }
    }
    EXPECT_TRUE(IsDeviceName("COM1.tga"));
    EXPECT_FALSE(IsDeviceName(("COM" + kShow).c_str()));
}

// A code the code page leaves unassigned (85 40 in 932), or a first byte whose second is
// none of the code page's, becomes "・" in every open: the file layer's comparisons take
// such names as the system does.
TEST_P(FileNames, ACodeTheCodePageLeavesUnassignedIsComparedAsTheSystemOpensIt) {
    if (g_codePage != 932) GTEST_SKIP() << "characters of two bytes are code page 932's";
    const std::string dot = "\x81\x45";  // ・
    for (const std::string& code :
         {std::string("\x85\x40"), std::string("\x81\x7F"), std::string("\xEF\x40")}) {
        SCOPED_TRACE(code);
        const std::string one = "ef" + code + ".seg", other = "ef" + dot + ".seg";
        ASSERT_TRUE(Save(In(one), "one"));
        const bool oneFile = FileExists(In(other).c_str()) == 1;
#ifdef _WIN32
        EXPECT_TRUE(oneFile) << "the system takes both as one name";
#endif
        EXPECT_EQ(SameFileName(one.c_str(), other.c_str()), oneFile);
        EXPECT_EQ(FileNameKey(one.c_str()) == FileNameKey(other.c_str()), oneFile);
        EXPECT_EQ(SameFilePath(In(one).c_str(), In(other).c_str()), oneFile);
        EXPECT_EQ(FilePathKey(In(one).c_str()) == FilePathKey(In(other).c_str()), oneFile);
        EXPECT_EQ(FileDelete(In(one).c_str()), 1);
    }
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(SystemCodePage, FileNames, ::testing::Values(-1));
#else
INSTANTIATE_TEST_SUITE_P(Hosts, FileNames, ::testing::Values(0, 932), [](const ::testing::TestParamInfo<int>& info) {
    return info.param ? "CodePage932" : "Utf8";
});
#endif
