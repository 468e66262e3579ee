#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <process.h>

#include "foundation/util/windows_system.h"
// (<windows.h> leaves the old pointer words as macros; "far" is a name here.)
#undef far
#undef near
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "foundation/util/file_io.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/pool_faults.h"
#include "foundation/util/stored_path.h"
#include "resources/program_strings.h"
#include "testing/recording_seam.h"
#include "testing/save_fault.h"
#include "testing/temp_dir.h"

namespace {

std::vector<std::string> ReadAllLines(const std::string& path, int size = kLineSize) {
    std::vector<std::string> lines;
    std::FILE* f = FileOpenStream(path.c_str(), "rb");
    if (!f) return {"<cannot open>"};
    std::vector<char> buffer(static_cast<std::size_t>(size));
    while (ReadLine(buffer.data(), size, f)) lines.push_back(buffer.data());
    std::fclose(f);
    return lines;
}

const StringTableEntry kTexts[] = {{29, "Create Directory Error"}, {301, "KX3D Pro"}};

}  // namespace

TEST(ReadLine, KeepsEveryCharacterAndEveryRecordBoundary) {
    TempDir dir;
    const std::string longLine(300, 'x');
    const std::string exact(255, 'y');
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\nb\n", {"a", "b"}},
        {"a\nlast", {"a", "last"}},  // no final newline: the last character stays
        {"\n\n", {"", ""}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"", {}},
        {"z", {"z"}},
        {longLine + "\nnext\n", {std::string(255, 'x'), "next"}},  // the tail is no record
        {exact + "\nnext\n", {exact, "next"}},
        {exact + "\r\nnext", {exact, "next"}},
        {longLine, {std::string(255, 'x')}},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string path = dir.File("lines" + std::to_string(n++) + ".txt");
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        EXPECT_EQ(ReadAllLines(path), c.lines) << c.bytes.size() << " bytes";
    }
    EXPECT_EQ(ReadAllLines(std::string(KX_TEST_DATA) + "/figure_crlf.fig"),
              (std::vector<std::string>{"FIGU 6 0 1 0 0 0", "figure body"}));
}

TEST(FilePrimitives, OpenReadWriteSeekDeleteAndExist) {
    TempDir dir;
    String path(dir.File("data.bin").c_str());
    EXPECT_EQ(FileExists(path), 0);
    int out = FileOpen(path, O_WRONLY | O_CREAT | O_TRUNC | O_BINARY);
    ASSERT_GE(out, 0);
    EXPECT_EQ(FileWrite(out, "0123456789", 10), 10);
    EXPECT_EQ(FileClose(out), 0);
    EXPECT_EQ(FileExists(path), 1);
    int in = FileOpen(path, O_RDONLY | O_BINARY);
    ASSERT_GE(in, 0);
    EXPECT_EQ(FileSeek(in, 4, SEEK_SET), 4);
    char buffer[16] = {};
    EXPECT_EQ(FileRead(in, buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "456789");
    FileClose(in);
    EXPECT_EQ(FileOpen(String(dir.File("missing.bin").c_str()), O_RDONLY), -1);
    EXPECT_EQ(DirectoryExists(String(dir.Path().c_str())), 1);
    EXPECT_EQ(DirectoryExists(path), 0);
    EXPECT_EQ(FileDelete(String("")), 0);
    EXPECT_EQ(FileDelete(String()), 0);
    EXPECT_EQ(FileDelete(path), 1);
    EXPECT_EQ(FileExists(path), 0);
    EXPECT_EQ(FileDelete(path), 0);
}

namespace {

namespace fs = std::filesystem;

// Every name in the folder, with its bytes ("<dir>" for a folder).
std::map<std::string, std::string> Folder(const std::string& path) {
    std::map<std::string, std::string> names;
    for (const auto& entry : fs::directory_iterator(path))
        names[entry.path().filename().string()] =
            entry.is_directory() ? std::string("<dir>") : ReadFileBytes(entry.path().string());
    return names;
}

// The unfinished file's name with its closing number replaced: "<...>-<n>.new".
std::string WithNumber(const std::string& unfinished, unsigned n) {
    const std::size_t dash = unfinished.rfind('-');
    return unfinished.substr(0, dash + 1) + std::to_string(n) + ".new";
}

unsigned NumberOf(const std::string& unfinished) {
    const std::size_t dash = unfinished.rfind('-');
    return static_cast<unsigned>(std::stoul(unfinished.substr(dash + 1)));
}

std::string FileNameOf(const String& path) { return fs::path(path.Text()).filename().string(); }

}  // namespace

// A file written beside its target replaces it only when complete; a failed or abandoned
// one leaves the older file and nothing of its own; a directory at the target is never
// opened, replaced or removed.
TEST(ReplacingFile, ReplacesOnlyAfterACompleteWriteAndNeverTouchesADirectory) {
    TempDir dir;
    const String target(dir.File("doc.txt").c_str());
    ASSERT_TRUE(WriteFileBytes(dir.File("doc.txt"), "older"));
    {
        ReplacingFile file;
        ASSERT_TRUE(file.Open(target));
        std::fputs("newer", file.Stream());
        EXPECT_EQ(ReadFileBytes(dir.File("doc.txt")), "older");  // still, while it is written
        const std::string unfinished = FileNameOf(file.Unfinished());
        EXPECT_EQ(unfinished.rfind("doc.txt.~", 0), 0u) << unfinished;
        EXPECT_TRUE(fs::exists(file.Unfinished().Text()));
        file.Fail();
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(Folder(dir.Path()), (std::map<std::string, std::string>{{"doc.txt", "older"}}));
    {
        ReplacingFile file;
        ASSERT_TRUE(file.Open(target));
        std::fputs("abandoned", file.Stream());
    }  // discarded when it goes
    EXPECT_EQ(Folder(dir.Path()), (std::map<std::string, std::string>{{"doc.txt", "older"}}));
    {
        ReplacingFile file;
        ASSERT_TRUE(file.Open(target));
        std::fputs("newer", file.Stream());
        EXPECT_TRUE(file.Commit());
    }
    EXPECT_EQ(Folder(dir.Path()), (std::map<std::string, std::string>{{"doc.txt", "newer"}}));

    // Directories, empty or not, at the target's name.
    ASSERT_TRUE(fs::create_directory(dir.File("folder")));
    ASSERT_TRUE(WriteFileBytes(dir.File("folder/keep.txt"), "mine"));
    ASSERT_TRUE(fs::create_directory(dir.File("empty")));
    ReplacingFile file;
    EXPECT_FALSE(file.Open(String(dir.File("folder").c_str())));
    EXPECT_FALSE(file.Open(String(dir.File("empty").c_str())));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(FileDelete(String(dir.File("empty").c_str())), 0);
    EXPECT_EQ(Folder(dir.Path()), (std::map<std::string, std::string>{
                                      {"doc.txt", "newer"}, {"empty", "<dir>"}, {"folder", "<dir>"}}));
    EXPECT_EQ(ReadFileBytes(dir.File("folder/keep.txt")), "mine");
}

// The unfinished file is made under a name nothing has: a file or folder of the user's at
// "<target>.new", at the names a save of older versions used and at every name this
// process's saves try next stays byte for byte, and the save still goes through.
TEST(ReplacingFile, NeverOpensANameSomethingHas) {
    TempDir dir;
    const String target(dir.File("arm.seg").c_str());
    ASSERT_TRUE(WriteFileBytes(dir.File("arm.seg"), "older"));
    std::map<std::string, std::string> mine = {
        {"arm.seg.new", "user's new"}, {"arm.seg.old", "user's old"}, {"arm.seg.old2", "user's old 2"},
        {"arm.seg.tmp", "user's tmp"}, {"arm.seg~", "user's backup"}};
    // The names the next saves of this process take: learnt from one, then taken first.
    std::string probe;
    {
        ReplacingFile file;
        ASSERT_TRUE(file.Open(target));
        probe = file.Unfinished().Text();
    }
    const unsigned next = NumberOf(probe) + 1;
    for (unsigned n = next; n < next + 6; ++n) mine[FileNameOf(WithNumber(probe, n).c_str())] = "taken " + std::to_string(n);
    for (const auto& m : mine) ASSERT_TRUE(WriteFileBytes(dir.File(m.first), m.second));
    const std::string folderName = FileNameOf(WithNumber(probe, next + 6).c_str());
    ASSERT_TRUE(fs::create_directory(dir.File(folderName)));
    mine[folderName] = "<dir>";
    for (const char* text : {"newer", "newest"}) {
        ReplacingFile file;
        ASSERT_TRUE(file.Open(target));
        EXPECT_EQ(mine.count(FileNameOf(file.Unfinished())), 0u) << file.Unfinished().Text();
        std::fputs(text, file.Stream());
        ASSERT_TRUE(file.Commit());
        std::map<std::string, std::string> expected = mine;
        expected["arm.seg"] = text;
        EXPECT_EQ(Folder(dir.Path()), expected);
    }
}

#ifndef _WIN32
// A name as long as a folder takes still saves: the unfinished file begins with as much of
// it as fits (Windows paths end at 260 characters before a name gets that long).
TEST(ReplacingFile, ANameAsLongAsAFolderTakesStillSaves) {
    TempDir dir;
    for (const std::string& name : {std::string(250, 'a') + ".seg", std::string(218, 'b') + "\xC3\xA9" + std::string(30, 'c')}) {
        ASSERT_TRUE(WriteFileBytes(dir.File(name), "older"));
        for (const char* text : {"newer", "newest"}) {
            ReplacingFile file;
            ASSERT_TRUE(file.Open(String(dir.File(name).c_str())));
            EXPECT_LE(FileNameOf(file.Unfinished()).size(), 255u);
            std::fputs(text, file.Stream());
            ASSERT_TRUE(file.Commit());
            EXPECT_EQ(ReadFileBytes(dir.File(name)), text);
        }
    }
    EXPECT_EQ(Folder(dir.Path()).size(), 2u);
}
#endif

namespace {

// Another process of this program saving `target`, its unfinished file there, for as long as
// this stands: this test program started again in the child's role below.
class SavingProgram {
public:
    SavingProgram(const std::string& target, const std::string& progress) : progress_(progress) {
        const std::string task = target + "|" + progress;
#ifdef _WIN32
        char exe[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, exe, MAX_PATH);
        std::string command = std::string("\"") + exe +
                              "\" --gtest_also_run_disabled_tests --gtest_filter=ReplacingFileChild.*";
        SetEnvironmentVariableA("KX_SAVING_CHILD", task.c_str());
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        if (CreateProcessA(exe, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            process_ = pi.hProcess;
            CloseHandle(pi.hThread);
        }
        SetEnvironmentVariableA("KX_SAVING_CHILD", nullptr);
#else
        setenv("KX_SAVING_CHILD", task.c_str(), 1);
        std::string self = fs::read_symlink("/proc/self/exe").string();
        std::vector<std::string> args = {self, "--gtest_also_run_disabled_tests",
                                         "--gtest_filter=ReplacingFileChild.*"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
        unsetenv("KX_SAVING_CHILD");
#endif
        // Its unfinished file's name, once it has one.
        for (int wait = 0; wait < 6000 && unfinished_.empty(); ++wait) {
            unfinished_ = ReadFileBytes(progress_);
            if (unfinished_.empty() || unfinished_.back() != '\n') {
                unfinished_.clear();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (!unfinished_.empty()) unfinished_.pop_back();
    }
    ~SavingProgram() {
        // The child ends when its progress file goes.
        fs::remove(progress_);
#ifdef _WIN32
        if (process_) {
            WaitForSingleObject(process_, 60000);
            CloseHandle(process_);
        }
#else
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
#endif
    }
    // "<target>.~<id>-<mark>-<n>.new"; empty when the child did not start its save.
    const std::string& Unfinished() const { return unfinished_; }

private:
    std::string progress_, unfinished_;
#ifdef _WIN32
    HANDLE process_ = nullptr;
#else
    pid_t pid_ = 0;
#endif
};

}  // namespace

// The child's role of SavingProgram: opens a save of the target and holds its unfinished
// file until the progress file goes.
TEST(ReplacingFileChild, DISABLED_HoldsAnUnfinishedSave) {
    const char* task = std::getenv("KX_SAVING_CHILD");
    if (!task) GTEST_SKIP() << "started by ReplacingFile.TheNextSaveRemovesWhatAKilledSaveLeft only";
    const std::string text = task;
    const std::string target = text.substr(0, text.find('|')), progress = text.substr(text.find('|') + 1);
    ReplacingFile file;
    ASSERT_TRUE(file.Open(String(target.c_str())));
    ASSERT_TRUE(WriteFileBytes(progress, FileNameOf(file.Unfinished()) + "\n"));
    for (int wait = 0; wait < 6000 && fs::exists(progress); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A file of the form of an unfinished one, left by a process that no longer runs (a
// killed save, also one whose id another process has now), goes at the next save of its
// target; one of a save going on in another process stays, and so does every other file.
TEST(ReplacingFile, TheNextSaveRemovesWhatAKilledSaveLeft) {
    TempDir dir;
    const String target(dir.File("walk.cho").c_str());
    std::string probe;
    {
        ReplacingFile file;
        ASSERT_TRUE(file.Open(target));
        probe = FileNameOf(file.Unfinished());
    }
    // "walk.cho.~<id>-<mark>-<n>.new": this process's id with another mark is a process
    // that had the id before.
    const std::size_t idStart = std::strlen("walk.cho.~"), idEnd = probe.find('-', idStart);
    const std::string id = probe.substr(idStart, idEnd - idStart);
    const std::string mark = probe.substr(idEnd + 1, 8);
    const std::string otherMark = mark == "00000001" ? "00000003" : "00000001";
    const std::string killed = "walk.cho.~" + id + "-" + otherMark + "-7.new";
    // The older file a killed save of several files kept beside its target.
    const std::string keptAside = "walk.cho.~" + id + "-" + otherMark + "-9.old";
    std::map<std::string, std::string> kept = {
        {"walk.cho", "older"},
        {"walk.cho.~" + id + "-" + mark + "-999999.new", "this process's own"},
        {"walk.cho.~" + id + "-" + mark + "-999999.old", "this process's own"},
        {"walk.cho.~" + id + "-" + otherMark + "-7.new.txt", "not of the form"},
        {"walk.cho.~" + id + "-" + otherMark + "-7.old.txt", "not of the form"},
        {"walk.cho.~" + id + "-" + otherMark + "-7.older", "not of the form"},
        {"walk.cho.~" + id + "-" + otherMark + "-x.new", "not of the form"},
        {"walk.cho.~" + id + "-" + otherMark + "-7.new2", "not of the form"},
        {"run.cho.~" + id + "-" + otherMark + "-7.new", "another target's"},
    };
    // Another process saving the target: its unfinished file stays. A file of its id with
    // another mark was left by a process that had the id before it (the system hands ids out
    // again): it goes.
    TempDir elsewhere;
    SavingProgram running(target.Text(), elsewhere.File("progress.txt"));
    const std::string theirs = running.Unfinished();
    ASSERT_EQ(theirs.rfind("walk.cho.~", 0), 0u) << theirs;
    const std::size_t theirIdEnd = theirs.find('-', idStart);
    const std::string theirMark = theirs.substr(theirIdEnd + 1, 8);
    EXPECT_EQ(theirMark.size(), 8u);
    EXPECT_NE(theirs.substr(idStart, theirIdEnd - idStart), id) << "another process";
    kept[theirs] = ReadFileBytes(dir.File(theirs));
    std::string earlierHolder =
        theirs.substr(0, theirIdEnd + 1) + (theirMark == "00000001" ? "00000003" : "00000001");
    earlierHolder += theirs.substr(theirIdEnd + 9);
    for (const auto& k : kept) {
        if (k.first == theirs) continue;
        ASSERT_TRUE(WriteFileBytes(dir.File(k.first), k.second));
    }
    ASSERT_TRUE(WriteFileBytes(dir.File(earlierHolder), "half a scene of a process that ended"));
    ASSERT_TRUE(WriteFileBytes(dir.File(killed), "half a scene"));
    ASSERT_TRUE(WriteFileBytes(dir.File(keptAside), "the scene before"));
    ASSERT_TRUE(fs::create_directory(dir.File("walk.cho.~" + id + "-" + otherMark + "-8.new")));
    kept["walk.cho.~" + id + "-" + otherMark + "-8.new"] = "<dir>";  // a folder is never ours
    ReplacingFile file;
    ASSERT_TRUE(file.Open(target));
    std::fputs("newer", file.Stream());
    ASSERT_TRUE(file.Commit());
    kept["walk.cho"] = "newer";
    EXPECT_EQ(Folder(dir.Path()), kept);
}

// A save the system refuses (natively a full disk, in the Windows build the older file held
// open by another program) fails, keeps the older file and leaves nothing of its own; with
// others saved together, none of them moves.
TEST(ReplacingFile, ASaveTheSystemRefusesKeepsTheOlderFile) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("doc.txt"), "older"));
    ASSERT_TRUE(WriteFileBytes(dir.File("other.txt"), "other older"));
    const std::string big(100000, 'n');
    {
        FailingSave fault(dir.File("doc.txt"), 10);
        ReplacingFile file;
        ASSERT_TRUE(file.Open(String(dir.File("doc.txt").c_str())));
        std::fputs(big.c_str(), file.Stream());
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(Folder(dir.Path()),
              (std::map<std::string, std::string>{{"doc.txt", "older"}, {"other.txt", "other older"}}));
#ifdef _WIN32
    // Saved together: the held file fails them all before any moves.
    {
        FailingSave fault(dir.File("doc.txt"));
        ReplaceTogether together;
        for (const char* name : {"other.txt", "doc.txt"}) {
            ReplacingFile file;
            ASSERT_TRUE(file.Open(String(dir.File(name).c_str())));
            std::fputs("newer", file.Stream());
            EXPECT_TRUE(file.Commit());
        }
        EXPECT_FALSE(together.Commit());
    }
    EXPECT_EQ(Folder(dir.Path()),
              (std::map<std::string, std::string>{{"doc.txt", "older"}, {"other.txt", "other older"}}));
#endif
}

// Files saved together take their places only when every one of them was written.
TEST(ReplaceTogether, MovesEveryFileOrNone) {
    TempDir dir;
    const std::map<std::string, std::string> older = {{"a.act", "old a"}, {"b.mus", "old b"}, {"c.spi", "old c"}};
    for (const auto& f : older) ASSERT_TRUE(WriteFileBytes(dir.File(f.first), f.second));
    auto save = [&](bool failB, bool commit, bool nested) {
        ReplaceTogether together;
        bool ok = true;
        for (const auto& f : older) {
            std::unique_ptr<ReplaceTogether> inner(nested && f.first == "b.mus" ? new ReplaceTogether : nullptr);
            ReplacingFile file;
            EXPECT_TRUE(file.Open(String(dir.File(f.first).c_str())));
            std::fputs(("new " + f.first.substr(0, 1)).c_str(), file.Stream());
            if (failB && f.first == "b.mus") file.Fail();
            ok = file.Commit() && ok;
            EXPECT_EQ(ReadFileBytes(dir.File(f.first)), f.second) << "moved before the others were written";
            if (inner) ok = inner->Commit() && ok;
        }
        return commit ? together.Commit() && ok : false;
    };
    EXPECT_FALSE(save(true, true, false));
    EXPECT_EQ(Folder(dir.Path()), older);
    EXPECT_FALSE(save(false, false, false));  // given up
    EXPECT_EQ(Folder(dir.Path()), older);
    EXPECT_FALSE(save(true, true, true));
    EXPECT_EQ(Folder(dir.Path()), older);
    EXPECT_TRUE(save(false, true, true));
    EXPECT_EQ(Folder(dir.Path()), (std::map<std::string, std::string>{
                                      {"a.act", "new a"}, {"b.mus", "new b"}, {"c.spi", "new c"}}));
    // Without one standing, a file moves at its own Commit.
    auto saveAlone = [&](const char* name, const char* text) {
        ReplacingFile file;
        ASSERT_TRUE(file.Open(String(dir.File(name).c_str())));
        std::fputs(text, file.Stream());
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(ReadFileBytes(dir.File(name)), text) << "waits for a save already committed";
    };
    saveAlone("a.act", "alone");
    // So does a file written after its save committed, and a removal goes at once; a save
    // begun after an outer one committed moves its files itself.
    {
        ReplaceTogether outer;
        ASSERT_TRUE(outer.Commit());
        saveAlone("a.act", "after");
        EXPECT_EQ(FileDeleteWithSave(String(dir.File("c.spi").c_str())), 1);
        EXPECT_FALSE(fs::exists(dir.File("c.spi")));
        ReplaceTogether inner;
        {
            ReplacingFile file;
            ASSERT_TRUE(file.Open(String(dir.File("b.mus").c_str())));
            std::fputs("inner", file.Stream());
            ASSERT_TRUE(file.Commit());
        }
        ASSERT_TRUE(inner.Commit());
        EXPECT_EQ(ReadFileBytes(dir.File("b.mus")), "inner");
    }
    EXPECT_EQ(Folder(dir.Path()), (std::map<std::string, std::string>{{"a.act", "after"}, {"b.mus", "inner"}}));
}

namespace {

// Saves a.act, b.mus and c.spi together ("new a", ...) and commits them.
bool SaveTogether(const TempDir& dir, ReplaceTogether* together) {
    for (const char* name : {"a.act", "b.mus", "c.spi"}) {
        ReplacingFile file;
        if (!file.Open(String(dir.File(name).c_str()))) return false;
        std::fputs((std::string("new ") + name[0]).c_str(), file.Stream());
        if (!file.Commit()) return false;
    }
    return together->Commit();
}

const std::map<std::string, std::string> kAllNew = {{"a.act", "new a"}, {"b.mus", "new b"}, {"c.spi", "new c"}};

}  // namespace

// Files saved together whose move into place the system refuses part way: every file that
// had moved is put back (the older file at its name again, a name that was free freed
// again), the others never move, nothing of the save stays beside them, and the failure
// names the file and why. Then a save that goes through leaves only the new files.
TEST(ReplaceTogether, AMoveRefusedPartWayPutsBackEveryFileThatMoved) {
    TempDir dir;
    // b.mus's name is free; the others hold older files.
    const std::map<std::string, std::string> older = {{"a.act", "old a"}, {"c.spi", "old c"}};
    for (const auto& f : older) ASSERT_TRUE(WriteFileBytes(dir.File(f.first), f.second));
    const char* const order[] = {"a.act", "b.mus", "c.spi"};
    // With links, and on a file system without them (the older files copied aside).
    for (int refused = 1; refused <= 6; ++refused) {
        const bool links = refused <= 3;
        SCOPED_TRACE("move " + std::to_string(refused) + " refused" + (links ? "" : " without links"));
        ReplaceTogether together;
        RefuseLinks(!links);
        RefuseMoveIntoPlace(links ? refused : refused - 3);
        EXPECT_FALSE(SaveTogether(dir, &together));
        RefuseMoveIntoPlace(0);
        RefuseLinks(false);
        EXPECT_EQ(Folder(dir.Path()), older);
        EXPECT_EQ(together.Fault(), ReplaceFault::kRefused);
        const String target = ResolvedFileName(String(dir.File(order[(refused - 1) % 3]).c_str()));
        EXPECT_EQ(together.FailedTarget(), target);
        const std::string text = together.FailureText().Text();
        EXPECT_EQ(text.rfind(std::string("[ ") + target.Text() + " ] could not be replaced: ", 0), 0u) << text;
        const std::string end = "\n\nEvery file at that name is as it was.";
        EXPECT_TRUE(text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0) << text;
    }
    for (bool links : {false, true}) {
        for (const auto& f : older) ASSERT_TRUE(WriteFileBytes(dir.File(f.first), f.second));
        fs::remove(dir.File("b.mus"));
        ReplaceTogether together;
        RefuseLinks(!links);
        EXPECT_TRUE(SaveTogether(dir, &together));
        RefuseLinks(false);
        EXPECT_EQ(together.Fault(), ReplaceFault::kNone);
        EXPECT_EQ(together.FailureText(), String());
        EXPECT_EQ(Folder(dir.Path()), kAllNew);
    }
}

// A target that cannot be replaced stops files saved together before any of them moves,
// and the failure says which and why: a folder at its name; on Windows a read-only file,
// or one another program holds open without letting it be replaced.
TEST(ReplaceTogether, ATargetThatCannotBeReplacedIsNamedBeforeAnythingMoves) {
    struct Case {
        const char* what;
        const char* blocked;
        ReplaceFault fault;
        const char* says;  // around the name
    } cases[] = {
        {"folder", "b.mus", ReplaceFault::kFolderAtName, "A folder stands at [ %s ]."},
#ifdef _WIN32
        {"read-only", "c.spi", ReplaceFault::kReadOnly, "[ %s ] is read-only."},
        {"held open", "a.act", ReplaceFault::kHeldOpen,
         "[ %s ] is open in another program, which does not let it be replaced."},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::map<std::string, std::string> older = {{"a.act", "old a"}, {"b.mus", "old b"}, {"c.spi", "old c"}};
        if (c.fault == ReplaceFault::kFolderAtName) older.erase(c.blocked);
        for (const auto& f : older) ASSERT_TRUE(WriteFileBytes(dir.File(f.first), f.second));
        const std::string blocked = dir.File(c.blocked);
        std::unique_ptr<FailingSave> holder;
        ReplaceTogether together;
        bool ok = true;
        for (const char* name : {"a.act", "b.mus", "c.spi"}) {
            ReplacingFile file;
            ASSERT_TRUE(file.Open(String(dir.File(name).c_str())));
            std::fputs("newer", file.Stream());
            ok = file.Commit() && ok;
        }
        ASSERT_TRUE(ok);
        // The obstacle comes after the files were written, as the commit begins.
        switch (c.fault) {
            case ReplaceFault::kFolderAtName: ASSERT_TRUE(fs::create_directory(blocked)); break;
#ifdef _WIN32
            case ReplaceFault::kReadOnly: fs::permissions(blocked, fs::perms::owner_read, fs::perm_options::replace); break;
            case ReplaceFault::kHeldOpen: holder = std::make_unique<FailingSave>(blocked); break;
#endif
            default: break;
        }
        EXPECT_FALSE(together.Commit());
        holder.reset();
        if (c.fault == ReplaceFault::kFolderAtName) older[c.blocked] = "<dir>";
        EXPECT_EQ(Folder(dir.Path()), older);
        EXPECT_EQ(together.Fault(), c.fault);
        const String target = ResolvedFileName(String(blocked.c_str()));
        char says[512];
        std::snprintf(says, sizeof says, c.says, target.Text());
        EXPECT_EQ(std::string(together.FailureText().Text()), std::string(says) + "\n\nEvery file at that name is as it was.");
        std::error_code ignored;
        fs::permissions(blocked, fs::perms::owner_write, fs::perm_options::add, ignored);
    }
}

namespace {

// Saves a.seg and b.sur ("new a", "new b") and removes c.grp with them, all at one commit
// (given up when commit is false).
bool SaveAndRemoveTogether(const TempDir& dir, ReplaceTogether* together, bool commit = true) {
    for (const char* name : {"a.seg", "b.sur"}) {
        ReplacingFile file;
        if (!file.Open(String(dir.File(name).c_str()))) return false;
        std::fputs((std::string("new ") + name[0]).c_str(), file.Stream());
        if (!file.Commit()) return false;
    }
    if (FileDeleteWithSave(String(dir.File("c.grp").c_str())) != 1) return false;
    EXPECT_EQ(ReadFileBytes(dir.File("c.grp")), "old c") << "removed before the commit";
    return commit && together->Commit();
}

const std::map<std::string, std::string> kOlderSet = {
    {"a.seg", "old a"}, {"b.sur", "old b"}, {"c.grp", "old c"}};

void PutOlderSet(const TempDir& dir) {
    for (const auto& f : kOlderSet) ASSERT_TRUE(WriteFileBytes(dir.File(f.first), f.second));
}

}  // namespace

// A file a save removes (a group file whose last group went) is part of the save's commit:
// it stays until every file saved with it took its name; a refused move, its own removal's
// included, or a save given up leaves it (and every other file) as it was, with nothing of the
// save beside them; the failure names the file and why. Without files saved together it goes
// at once.
TEST(ReplaceTogether, AFileTheSaveRemovesGoesOnlyWithTheCommit) {
    TempDir dir;
    const char* const order[] = {"a.seg", "b.sur", "c.grp"};  // the moves, the removal last
    for (int refused = 1; refused <= 6; ++refused) {
        const bool links = refused <= 3;
        SCOPED_TRACE("move " + std::to_string(refused) + " refused" + (links ? "" : " without links"));
        PutOlderSet(dir);
        ReplaceTogether together;
        RefuseLinks(!links);
        RefuseMoveIntoPlace(links ? refused : refused - 3);
        EXPECT_FALSE(SaveAndRemoveTogether(dir, &together));
        RefuseMoveIntoPlace(0);
        RefuseLinks(false);
        EXPECT_EQ(Folder(dir.Path()), kOlderSet);
        EXPECT_EQ(together.Fault(), ReplaceFault::kRefused);
        const bool removal = (refused - 1) % 3 == 2;
        const String target = ResolvedFileName(String(dir.File(order[(refused - 1) % 3]).c_str()));
        EXPECT_EQ(together.FailedTarget(), target);
        const std::string text = together.FailureText().Text();
        const std::string says = removal ? " ] could not be removed: " : " ] could not be replaced: ";
        EXPECT_EQ(text.rfind(std::string("[ ") + target.Text() + says, 0), 0u) << text;
        const std::string end = "\n\nEvery file at that name is as it was.";
        EXPECT_TRUE(text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0) << text;
    }
#ifdef _WIN32
    // A read-only file to remove stops the save before anything moves.
    {
        PutOlderSet(dir);
        fs::permissions(dir.File("c.grp"), fs::perms::owner_read, fs::perm_options::replace);
        ReplaceTogether together;
        EXPECT_FALSE(SaveAndRemoveTogether(dir, &together));
        fs::permissions(dir.File("c.grp"), fs::perms::owner_write, fs::perm_options::add);
        EXPECT_EQ(Folder(dir.Path()), kOlderSet);
        EXPECT_EQ(together.Fault(), ReplaceFault::kReadOnly);
        const String target = ResolvedFileName(String(dir.File("c.grp").c_str()));
        EXPECT_EQ(std::string(together.FailureText().Text()),
                  std::string("[ ") + target.Text() + " ] is read-only.\n\nEvery file at that name is as it was.");
    }
#endif
    {
        PutOlderSet(dir);
        ReplaceTogether together;
        EXPECT_FALSE(SaveAndRemoveTogether(dir, &together, false));  // given up
    }
    EXPECT_EQ(Folder(dir.Path()), kOlderSet);
    // Joined to an outer save, the removal waits for the outer commit.
    for (bool links : {true, false}) {
        PutOlderSet(dir);
        RefuseLinks(!links);
        ReplaceTogether outer;
        {
            ReplaceTogether inner;
            EXPECT_TRUE(SaveAndRemoveTogether(dir, &inner));
        }
        for (const auto& f : kOlderSet) EXPECT_EQ(ReadFileBytes(dir.File(f.first)), f.second) << f.first;
        EXPECT_TRUE(outer.Commit());
        RefuseLinks(false);
        const std::map<std::string, std::string> saved = {{"a.seg", "new a"}, {"b.sur", "new b"}};
        EXPECT_EQ(Folder(dir.Path()), saved);
    }
    // Nothing saved together: the file goes at once; a folder or a missing file never.
    PutOlderSet(dir);
    EXPECT_EQ(FileDeleteWithSave(String(dir.File("c.grp").c_str())), 1);
    EXPECT_FALSE(fs::exists(dir.File("c.grp")));
    EXPECT_EQ(FileDeleteWithSave(String(dir.File("c.grp").c_str())), 0);
    ASSERT_TRUE(fs::create_directory(dir.File("d.grp")));
    {
        ReplaceTogether together;
        EXPECT_EQ(FileDeleteWithSave(String(dir.File("d.grp").c_str())), 0);
        EXPECT_TRUE(together.Commit());
    }
    EXPECT_TRUE(fs::is_directory(dir.File("d.grp")));
}

// A move refused part way whose putting back the system refuses too: the older file is kept
// under "<target>.older" (the next free of ".older2", ...), a name no later save removes, and
// the failure names both; a file the save was removing is said to be removed. A rename to
// that name the system refuses (another program holds the file) leaves a link or a copy
// there; a file that can take no other name at all keeps the save's own name, marked
// read-only, and a later session's saves pass it by too.
TEST(ReplaceTogether, AnOlderFileThatCannotBePutBackIsKeptWhereTheFailureSays) {
    const struct Case {
        const char* what;
        int refusedMove;      // a.seg, b.sur, then the removals c.grp and d.grp
        const char* notBack;  // the file whose putting back is refused
        const char* says;     // after "[ <file> ]"
        const char* userFile; // a file of the user's at "<notBack>.older", or none
        bool renameRefused;   // the kept file's rename to its ".older" name is refused
        bool noNewName;       // and it can take no new name as a link or a copy either
    } cases[] = {
        {"a replaced file", 2, "a.seg", " could not be put back: it holds the new file.", nullptr, false,
         false},
        {"a removed file", 4, "c.grp", " was removed and could not be put back.", nullptr, false, false},
        {"the first such name taken", 2, "a.seg", " could not be put back: it holds the new file.",
         "the user's", false, false},
        {"its rename refused", 2, "a.seg", " could not be put back: it holds the new file.", nullptr, true,
         false},
        {"a removed file's rename refused", 4, "c.grp", " was removed and could not be put back.", nullptr,
         true, false},
        {"no other name at all", 2, "a.seg", " could not be put back: it holds the new file.", nullptr, true,
         true},
    };
    for (bool links : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (links ? "" : ", without links"));
            TempDir dir;
            PutOlderSet(dir);
            ASSERT_TRUE(WriteFileBytes(dir.File("d.grp"), "old d"));
            std::map<std::string, std::string> expected = kOlderSet;
            expected["d.grp"] = "old d";
            std::string kept = dir.File(c.notBack) + (c.userFile ? ".older2" : ".older");
            if (c.userFile) {
                ASSERT_TRUE(WriteFileBytes(dir.File(c.notBack) + ".older", c.userFile));
                expected[std::string(c.notBack) + ".older"] = c.userFile;
            }
            const std::string older = expected[c.notBack];
            if (std::string(c.notBack) == "a.seg")
                expected["a.seg"] = "new a";
            else
                expected.erase(c.notBack);
            ReplaceTogether together;
            RefuseLinks(!links);
            EXPECT_FALSE(SaveAndRemoveTogether(dir, &together, false));
            EXPECT_EQ(FileDeleteWithSave(String(dir.File("d.grp").c_str())), 1);
            RefuseMoveIntoPlace(c.refusedMove);
            RefusePutBack(1);  // the last file that moved is the first put back
            RefuseNamesForKeptFiles(c.renameRefused, c.noNewName);
            EXPECT_FALSE(together.Commit());
            RefuseMoveIntoPlace(0);
            RefusePutBack(0);
            RefuseNamesForKeptFiles(false, false);
            RefuseLinks(false);
            if (c.noNewName) {
                // The save's own name for it, the one name in the folder of that form.
                for (const auto& f : Folder(dir.Path()))
                    if (f.first.find(".~") != std::string::npos) kept = dir.File(f.first);
                ASSERT_NE(kept.find(".~"), std::string::npos) << "the older file is gone";
                EXPECT_TRUE(HostIsReadOnly(String(kept.c_str())));
            }
            expected[fs::path(kept).filename().string()] = older;
            EXPECT_EQ(Folder(dir.Path()), expected);
            const String target = ResolvedFileName(String(dir.File(c.notBack).c_str()));
            const std::string text = together.FailureText().Text();
            // (Named in the target's folder as the target is.)
            const std::string keptName =
                std::string(target.Text(), target.Length() - std::strlen(c.notBack)) +
                fs::path(kept).filename().string();
            const std::string told = std::string("\n\n[ ") + target.Text() + " ]" + c.says +
                                     " The older file is kept as [ " + keptName + " ].";
            EXPECT_NE(text.find(told), std::string::npos) << text;
            EXPECT_EQ(text.find("Every file at that name is as it was."), std::string::npos) << text;
            // The next save of that file leaves the kept copy where the failure said it is, in
            // this session and in a later one (which takes what this one left as a dead
            // process's).
            for (bool later : {false, true}) {
                if (later) StartSaveSessionForTests();
                ReplacingFile file;
                ASSERT_TRUE(file.Open(String(dir.File(c.notBack).c_str())));
                std::fputs("saved again", file.Stream());
                ASSERT_TRUE(file.Commit());
                EXPECT_EQ(ReadFileBytes(kept), older) << (later ? "a later session" : "this session");
            }
            HostMakeWritable(String(kept.c_str()));
        }
    }
}

namespace {

// The file another program saves at a.seg while a save of ours moves its files into place.
std::string g_appearing;

void PutAnotherProgramsFile(const String& target) {
    if (std::string(target.FileName().Text()) == "a.seg") {
        ASSERT_TRUE(WriteFileBytes(g_appearing, "theirs"));
    }
}

}  // namespace

// A file another program puts at a name the save found free, just before the save's file
// takes it, is kept like any older file: a commit that fails later (b.sur's move refused, with
// links and without) leaves it at its name, not the name freed again; one that succeeds
// replaces it with nothing of it left beside.
TEST(ReplaceTogether, AFileThatAppearsAtAFreeNameComesBackWhenTheCommitFails) {
    TempDir dir;
    g_appearing = dir.File("a.seg");
    const struct {
        const char* what;
        int refused;  // the move refused (0: none)
        bool links;
    } cases[] = {
        {"b.sur's move refused", 2, true},
        {"b.sur's move refused, without links", 2, false},
        {"every move done", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& f : Folder(dir.Path())) fs::remove(dir.File(f.first));
        ASSERT_TRUE(WriteFileBytes(dir.File("b.sur"), "old b"));
        bool saved;
        {
            ReplaceTogether together;
            for (const char* name : {"a.seg", "b.sur"}) {
                ReplacingFile file;
                ASSERT_TRUE(file.Open(String(dir.File(name).c_str())));
                std::fputs((std::string("new ") + name[0]).c_str(), file.Stream());
                ASSERT_TRUE(file.Commit());
            }
            BeforeFreeNameIsTakenForTests(PutAnotherProgramsFile);
            RefuseLinks(!c.links);
            RefuseMoveIntoPlace(c.refused);
            saved = together.Commit();
            BeforeFreeNameIsTakenForTests(nullptr);
            RefuseLinks(false);
            RefuseMoveIntoPlace(0);
        }
        EXPECT_EQ(saved, c.refused == 0);
        const std::map<std::string, std::string> failed = {{"a.seg", "theirs"}, {"b.sur", "old b"}};
        const std::map<std::string, std::string> done = {{"a.seg", "new a"}, {"b.sur", "new b"}};
        EXPECT_EQ(Folder(dir.Path()), saved ? done : failed);
    }
}

namespace {

// A save's end run with memory refused from a moment on: `save` opens and writes its files,
// calls `refuse` once they are written, ends the save (a writer's file changing hands, its
// commit, files saved together) and says whether it reported the files saved.
struct RefusedSaveEnd {
    const char* what;
    std::function<bool(const TempDir& dir, const std::function<void()>& refuse)> save;
    bool movesNothing;  // a save that fails whatever memory it is given
};

// The files this process holds open: natively the entries of /proc/self/fd; -1 where it
// cannot be told (Windows hands no such list to a test).
int OpenFiles() {
#ifdef _WIN32
    return -1;
#else
    std::error_code error;
    int n = 0;
    for (fs::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) ++n;
    return error ? -1 : n;
#endif
}

// Opens `name` in dir and writes "new <first letter>".
void OpenWritten(const TempDir& dir, const char* name, ReplacingFile* file) {
    ASSERT_TRUE(file->Open(String(dir.File(name).c_str())));
    std::fputs((std::string("new ") + name[0]).c_str(), file->Stream());
}

// a.seg and b.sur written and committed together, c.grp removed with them.
bool SaveSetTogether(const TempDir& dir, const std::function<void()>& refuse) {
    ReplacingFile files[2];
    OpenWritten(dir, "a.seg", &files[0]);
    OpenWritten(dir, "b.sur", &files[1]);
    const String removed(dir.File("c.grp").c_str());
    refuse();
    bool ok = files[0].Commit();
    ok = files[1].Commit() && ok;
    return FileDeleteWithSave(removed) == 1 && ok;
}

}  // namespace

// Memory refused to a save's end while a recovery point is armed (the n-th request, or every
// one from the n-th on, for each request the end makes), so the refusal leaves by an exception
// past the file's move to another writer, its commit, the files saved together, their moves
// and their putting back: every target holds its whole older file or, where the save says so,
// its whole newer one, and nothing of the save stays beside them.
TEST(ReplaceTogether, MemoryRefusedAtAnyRequestOfTheEndLeavesOlderOrNewerFilesAndNothingElse) {
    const std::map<std::string, std::string> oneNew = {{"a.seg", "new a"}, {"b.sur", "old b"}, {"c.grp", "old c"}};
    const std::map<std::string, std::string> setNew = {{"a.seg", "new a"}, {"b.sur", "new b"}};
    const std::map<std::string, std::string> freeNames = {{"c.grp", "old c"}};
    const struct {
        RefusedSaveEnd end;
        const std::map<std::string, std::string>* newer;
        const std::map<std::string, std::string>* older = &kOlderSet;
    } cases[] = {
        {{"a file moved to another writer and committed",
          [](const TempDir& dir, const std::function<void()>& refuse) {
              ReplacingFile file;
              OpenWritten(dir, "a.seg", &file);
              refuse();
              ReplacingFile moved(std::move(file));
              ReplacingFile slot;
              slot = std::move(moved);
              return slot.Commit();
          },
          false},
         &oneNew},
        {{"a file given up",
          [](const TempDir& dir, const std::function<void()>& refuse) {
              ReplacingFile file;
              OpenWritten(dir, "a.seg", &file);
              refuse();
              return false;
          },
          true},
         &oneNew},
        {{"files saved together",
          [](const TempDir& dir, const std::function<void()>& refuse) {
              ReplaceTogether together;
              return SaveSetTogether(dir, refuse) && together.Commit();
          },
          false},
         &setNew},
        {{"files saved together without links",
          [](const TempDir& dir, const std::function<void()>& refuse) {
              RefuseLinks(true);
              ReplaceTogether together;
              return SaveSetTogether(dir, refuse) && together.Commit();
          },
          false},
         &setNew},
        {{"files joined to an outer save",
          [](const TempDir& dir, const std::function<void()>& refuse) {
              ReplaceTogether outer;
              bool ok;
              {
                  ReplaceTogether inner;
                  ok = SaveSetTogether(dir, refuse) && inner.Commit();
              }
              return outer.Commit() && ok;
          },
          false},
         &setNew},
        {{"files saved together whose second move is refused",
          [](const TempDir& dir, const std::function<void()>& refuse) {
              ReplaceTogether together;
              RefuseMoveIntoPlace(2);
              return SaveSetTogether(dir, refuse) && together.Commit();
          },
          true},
         &setNew},
        {{"files saved together at names nothing was at",
          [](const TempDir& dir, const std::function<void()>& refuse) {
              fs::remove(dir.File("a.seg"));
              fs::remove(dir.File("b.sur"));
              ReplaceTogether together;
              return SaveSetTogether(dir, refuse) && together.Commit();
          },
          false},
         &setNew,
         &freeNames},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end.what);
        TempDir dir;
        // The requests the end makes when none is refused.
        PutOlderSet(dir);
        const bool saved = c.end.save(dir, [] { SetPoolFaults(PoolFaultMode::kCount); });
        const long long requests = CountedPoolRequests();
        SetPoolFaults(PoolFaultMode::kOff);
        RefuseMoveIntoPlace(0);
        RefuseLinks(false);
        EXPECT_EQ(saved, !c.end.movesNothing);
        EXPECT_EQ(Folder(dir.Path()), c.end.movesNothing ? *c.older : *c.newer);
        // (An end that asks for nothing is still run once with every request refused.)
        for (PoolFaultMode mode : {PoolFaultMode::kNth, PoolFaultMode::kFromNth}) {
            for (long long n = 1; n <= std::max(requests, 1LL); ++n) {
                SCOPED_TRACE((mode == PoolFaultMode::kNth ? "request " : "every request from ") + std::to_string(n) +
                             " of " + std::to_string(requests));
                for (const auto& f : Folder(dir.Path())) fs::remove(dir.File(f.first));
                PutOlderSet(dir);
                const int open = OpenFiles();
                bool result = false, thrown = false;
                {
                    const OutOfMemoryGuard recovery;
                    try {
                        result = c.end.save(dir, [&] { SetPoolFaults(mode, n); });
                    } catch (const std::bad_alloc&) {
                        thrown = true;
                    }
                    SetPoolFaults(PoolFaultMode::kOff);
                }
                RefuseMoveIntoPlace(0);
                RefuseLinks(false);
                EXPECT_FALSE(result && thrown);
                EXPECT_EQ(Folder(dir.Path()), result ? *c.newer : *c.older);
                // (A copy of the older file refused memory half way closes what it opened.)
                EXPECT_EQ(OpenFiles(), open);
            }
        }
    }
}

// A writer that hands its file to a library writing by name (the movie writer) still
// replaces the target only at Commit.
TEST(ReplacingFile, AFileHandedOverIsFinishedOrRemovedByName) {
    TempDir dir;
    const String target(dir.File("walk.avi").c_str());
    ASSERT_TRUE(WriteFileBytes(dir.File("walk.avi"), "older movie"));
    for (bool commit : {false, true}) {
        ReplacingFile file;
        ASSERT_TRUE(file.Open(target));
        ASSERT_TRUE(file.HandOver());
        EXPECT_FALSE(file.IsOpen());
        ASSERT_TRUE(WriteFileBytes(file.Unfinished().Text(), "newer movie"));
        if (commit) {
            EXPECT_TRUE(file.Commit());
        } else {
            file.Discard();
        }
        EXPECT_EQ(Folder(dir.Path()),
                  (std::map<std::string, std::string>{{"walk.avi", commit ? "newer movie" : "older movie"}}));
    }
}

// Offsets past 2 GB reach a stream whole (a long is 32 bits on Windows); only the position
// moves, so no large file is made.
TEST(FilePrimitives, StreamSeeksTakeOffsetsPast2GB) {
    TempDir dir;
    std::FILE* f = std::fopen(dir.File("sparse.bin").c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    const std::int64_t far = (std::int64_t(1) << 32) + 12345;
    EXPECT_EQ(FileStreamSeek(f, far, SEEK_SET), 0);
    EXPECT_EQ(FileStreamTell(f), far);
    EXPECT_EQ(FileStreamSeek(f, -far, SEEK_CUR), 0);
    EXPECT_EQ(FileStreamTell(f), 0);
    std::fclose(f);
}

TEST(FilePrimitives, CreateDirectoryPathMakesEachMissingLevel) {
    TempDir dir;
    RecordingSeam seam;
    auto cwd = std::filesystem::current_path();
    String file((dir.Path() + "new1\\new2\\file.seg").c_str());
    EXPECT_EQ(CreateDirectoryPath(file), 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "new1/new2"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "new1/new2/file.seg"));
    EXPECT_EQ(CreateDirectoryPath(file), 1);  // already there
    EXPECT_EQ(std::filesystem::current_path(), cwd);
    // A relative path gets its first level too.
    std::filesystem::current_path(dir.Path());
    int relative = CreateDirectoryPath("rel1\\rel2\\file.seg");
    std::filesystem::current_path(cwd);
    EXPECT_EQ(relative, 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "rel1/rel2"));
    // An empty path (a render's temporary folder left unset) names nothing to make; no byte
    // past its end is read.
    EXPECT_EQ(CreateDirectoryPath(String("")), 1);
    EXPECT_EQ(CreateDirectoryPath(String()), 1);
    EXPECT_TRUE(seam.boxes.empty());
}

TEST(FilePrimitives, CreateDirectoryPathReportsTheDirectoryItCannotMake) {
    TempDir dir;
    RecordingSeam seam;
    RegisterStringTable(kTexts, 2);
    ASSERT_TRUE(WriteFileBytes(dir.File("blocker"), "a file, not a directory"));
    EXPECT_EQ(CreateDirectoryPath(String((dir.Path() + "blocker\\sub\\file.seg").c_str())), 0);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text, "Create Directory Error [ " + dir.Path() + "blocker ].");
    EXPECT_EQ(seam.boxes[0].kind, 0);
    EXPECT_EQ(seam.boxes[0].caption, "KX3D Pro");
    RegisterProgramStrings();  // the program's texts again for the tests that follow
}

TEST(ByteOrder, FieldsSwapInPlace) {
    unsigned char b32[4] = {1, 2, 3, 4};
    BigEndian32(b32);
    EXPECT_EQ(std::memcmp(b32, "\x04\x03\x02\x01", 4), 0);
    unsigned char b16[2] = {1, 2};
    BigEndian16(b16);
    EXPECT_EQ(b16[0], 2);
    std::uint32_t value = 0x11223344;
    LittleEndian32(&value);  // little-endian file order is host order here
    EXPECT_EQ(value, 0x11223344u);
    unsigned char source[3] = {7, 8, 9}, target[3] = {};
    CopyBytes(source, target, 3);
    EXPECT_EQ(std::memcmp(source, target, 3), 0);
    FillBytes(target, 0xEE, 2);
    EXPECT_EQ(target[1], 0xEE);
    EXPECT_EQ(target[2], 9);
}

namespace {

// Files of this process the scratch streams may leave in the temporary folder.
int ScratchFilesLeft() {
    namespace fs = std::filesystem;
#ifdef _WIN32
    const std::string mine = "kx3d-" + std::to_string(_getpid()) + "-";
#else
    const std::string mine = "kx3d-" + std::to_string(getpid()) + "-";
#endif
    int n = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path(), ec))
        n += entry.path().filename().string().rfind(mine, 0) == 0;
    return n;
}

}  // namespace

TEST(ScratchFile, EachStreamKeepsItsOwnBytesAndLeavesNothingBehind) {
    const int before = ScratchFilesLeft();
    std::vector<std::FILE*> streams;
    for (int i = 0; i < 40; ++i) {
        std::FILE* f = OpenScratchFile();
        ASSERT_NE(f, nullptr) << i;
        streams.push_back(f);
        // Binary: a line end stays one byte, as the documents are written.
        std::fprintf(f, "stream %d\n%s", i, std::string(std::size_t(i), 'x').c_str());
    }
#ifdef _WIN32
    // Named files in the temporary folder while they are open (so the count below sees them).
    EXPECT_EQ(ScratchFilesLeft() - before, 40);
#endif
    for (int i = 0; i < 40; ++i) {
        std::FILE* f = streams[std::size_t(i)];
        const std::string mine = "stream " + std::to_string(i) + "\n" + std::string(std::size_t(i), 'x');
        EXPECT_EQ(std::ftell(f), long(mine.size())) << i;
        std::rewind(f);
        std::string text(mine.size() + 8, '\0');
        text.resize(std::fread(&text[0], 1, text.size(), f));
        EXPECT_EQ(text, mine) << i;
        std::fclose(f);
    }
    EXPECT_EQ(ScratchFilesLeft(), before);
}
