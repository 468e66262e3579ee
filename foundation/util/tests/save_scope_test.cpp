// A save fails whole when memory runs out: once a pool request of a save was refused (quietly,
// a name comes back empty), the save asks nothing, writes and removes nothing, in the current
// folder least of all, its files saved together take no names, and Low Memory is said once as
// it ends; a refusal after its files took their names fails nothing.
#include "foundation/util/save_scope.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/util/file_io.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/pool_faults.h"
#include "foundation/util/write_approval.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

// Writes a file of the save through a ReplacingFile, as every writer does.
bool SaveFile(const std::string& path, const char* text) {
    ReplacingFile file;
    if (!file.Open(String(path.c_str()))) return false;
    std::fputs(text, file.Stream());
    return file.Commit();
}

// Refuses the next pool request and makes it: the name comes back empty, as in a window
// command.
String RefusedName(const char* text) {
    SetPoolFaults(PoolFaultMode::kNth, 1);
    String name(text);
    SetPoolFaults(PoolFaultMode::kOff);
    return name;
}

TEST(SaveScope, ARefusedRequestFailsTheSaveWhichAsksAndWritesNothingMoreAndSaysLowMemoryOnce) {
    namespace fs = std::filesystem;
    RecordingSeam seam;
    TempDir dir, current;
    const fs::path cwd = fs::current_path();
    fs::current_path(current.Path());
    ASSERT_TRUE(WriteFileBytes(dir.File("arm.seg"), "older"));
    {
        SaveScope save;
        ReplaceTogether together;
        EXPECT_TRUE(SaveFile(dir.File("arm.seg"), "newer"));
        EXPECT_FALSE(save.Failed());
        // The folder joined to a name memory refused is the current folder.
        const String folder = RefusedName("a folder");
        EXPECT_TRUE(folder.IsEmpty());
        EXPECT_TRUE(save.Failed());
        EXPECT_TRUE(InFailedSave());
        {
            // A save within it fails with it.
            SaveScope inner;
            EXPECT_TRUE(inner.Failed());
        }
        // Nothing is asked, written, made or removed, inside a save's folders or out.
        const WriteScope scope(String(dir.Path().c_str()));
        EXPECT_EQ(ShowMessage(String("Write into this folder?"), 3), -1);
        EXPECT_EQ(ApproveWrite(String("arm.sur")), 0);
        EXPECT_EQ(ApproveWrite(String(dir.File("arm.sur").c_str())), 0);
        EXPECT_FALSE(SaveFile("arm.col", "newer"));
        EXPECT_EQ(CreateDirectoryPath(String("maps/arm.tga")), 0);
        EXPECT_EQ(FileDelete(String(dir.File("arm.seg").c_str())), 0);
        // The file written before takes no name.
        EXPECT_FALSE(together.Commit());
        EXPECT_EQ(together.Fault(), ReplaceFault::kPoolRefused);
        EXPECT_TRUE(together.FailureText().IsEmpty());
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    }
    EXPECT_FALSE(InFailedSave());
    ASSERT_EQ(seam.BoxIds(), std::vector<int>{kLowMemoryMessageId});
    EXPECT_EQ(ReadFileBytes(dir.File("arm.seg")), "older");
    EXPECT_EQ(FilesBelow(dir.Path()), std::vector<std::string>{"arm.seg"});
    EXPECT_TRUE(fs::is_empty(current.Path()));
    fs::current_path(cwd);
}

// A refusal that leaves the save by the exception (a recovery point armed) is told by whoever
// catches it; one after the save's files took their names fails nothing and is not told, and
// a save begun later is a save of its own.
TEST(SaveScope, ARefusalPassingByTheExceptionOrAfterTheFilesTookTheirNamesIsNotToldByTheSave) {
    RecordingSeam seam;
    TempDir dir;
    bool thrown = false;
    try {
        SaveScope save;
        const OutOfMemoryGuard recovery;
        SetPoolFaults(PoolFaultMode::kNth, 1);
        String lost("a name");
        SetPoolFaults(PoolFaultMode::kOff);
    } catch (const std::bad_alloc&) {
        thrown = true;
    }
    SetPoolFaults(PoolFaultMode::kOff);
    EXPECT_TRUE(thrown);
    EXPECT_TRUE(seam.boxes.empty());

    {
        SaveScope save;
        {
            ReplaceTogether together;
            EXPECT_TRUE(SaveFile(dir.File("arm.seg"), "newer"));
            EXPECT_TRUE(together.Commit());
        }
        save.Done();
        EXPECT_TRUE(RefusedName("a stamp's name").IsEmpty());
        EXPECT_FALSE(InFailedSave());
        {
            // The next save of the same command starts afresh.
            SaveScope next;
            EXPECT_FALSE(next.Failed());
            EXPECT_TRUE(SaveFile(dir.File("arm.sur"), "newer"));
        }
    }
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    EXPECT_EQ(ReadFileBytes(dir.File("arm.seg")), "newer");
    EXPECT_EQ(ReadFileBytes(dir.File("arm.sur")), "newer");

    // A save of files together is a save of its own: its commit, done, ends it.
    {
        ReplaceTogether together;
        EXPECT_TRUE(SaveFile(dir.File("arm.col"), "newer"));
        EXPECT_TRUE(together.Commit());
        EXPECT_TRUE(RefusedName("a stamp's name").IsEmpty());
    }
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
}

}  // namespace

namespace {

// Whether a file of a commit took a free name after a pool request of the save was refused.
bool g_movedAfterRefusal = false;
int g_moves = 0;
void NoteMoveAfterRefusal(const String&) {
    if (g_moves++ == 0 && InFailedSave()) g_movedAfterRefusal = true;
}

// A request the pools refuse quietly while the commit itself looks at its names (whether a
// folder or a read-only file stands there, whether two are one) fails the commit as one
// refused before it: nothing moves after such a refusal, or the save says Low Memory.
TEST(SaveScope, ARefusalWhileTheCommitLooksAtItsNamesMovesNothing) {
    int movedAfterRefusal = 0, toldNothing = 0, runs = 0;
    for (long long n = 1; n < 400; ++n) {
        RecordingSeam seam;
        TempDir dir;
        bool saved = false;
        long long refused = 0;
        g_movedAfterRefusal = false;
        g_moves = 0;
        BeforeFreeNameIsTakenForTests(NoteMoveAfterRefusal);
        {
            ReplaceTogether together;
            ASSERT_TRUE(SaveFile(dir.File("arm.seg"), "newer"));
            ASSERT_TRUE(SaveFile(dir.File("arm.sur"), "newer"));
            SetPoolFaults(PoolFaultMode::kNth, n);
            saved = together.Commit();
            refused = FailedOnPurpose();
            SetPoolFaults(PoolFaultMode::kOff);
        }
        BeforeFreeNameIsTakenForTests(nullptr);
        if (refused == 0) break;  // past the commit's requests
        ++runs;
        if (g_movedAfterRefusal && saved) {
            ++movedAfterRefusal;
            if (seam.boxes.empty()) ++toldNothing;
            std::printf("request %lld refused before the first file moved; the commit succeeded, %zu boxes\n", n,
                        seam.boxes.size());
        }
    }
    EXPECT_GT(runs, 0);
    EXPECT_EQ(movedAfterRefusal, 0) << "of " << runs << " runs; " << toldNothing << " of them said nothing";
}

}  // namespace

namespace {

// A file written on its own (no files saved with it) in a save that met a refused request
// takes no name either: the rule is the commit's, whichever commit it is.
TEST(SaveScope, AFileCommittedOnItsOwnInAFailedSaveTakesNoName) {
    RecordingSeam seam;
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("arm.seg"), "older"));
    bool committed = false;
    {
        SaveScope save;
        ReplacingFile file;
        ASSERT_TRUE(file.Open(String(dir.File("arm.seg").c_str())));
        std::fputs("newer", file.Stream());
        EXPECT_TRUE(RefusedName("a name").IsEmpty());
        EXPECT_TRUE(save.Failed());
        committed = file.Commit();
    }
    EXPECT_FALSE(committed);
    EXPECT_EQ(ReadFileBytes(dir.File("arm.seg")), "older");
}

}  // namespace

namespace {

// Three files written and committed together with a fourth removed by the same save, each pool
// request of the save refused in turn and every request from the n-th on, quietly and with a
// recovery point armed: the save is either done (every file new, the removed one gone) or
// failed with every file as it was, the one to remove still there, saying Low Memory when
// refused quietly; never done with the removed file still there.
TEST(SaveScope, ACommitOfThreeFilesAndARemovalIsWholeOrNoneUnderEveryRefusal) {
    const std::map<std::string, std::string> older = {
        {"a.seg", "old a"}, {"b.sur", "old b"}, {"c.col", "old c"}, {"d.grp", "old d"}};
    const std::map<std::string, std::string> newer = {{"a.seg", "new a"}, {"b.sur", "new b"}, {"c.col", "new c"}};
    const auto save = [&](PoolFaultMode mode, long long n, bool armed, long long* counted, bool* threw,
                          RecordingSeam* seam, const TempDir& dir) {
        for (const auto& [name, bytes] : older) EXPECT_TRUE(WriteFileBytes(dir.File(name), bytes));
        bool done = false;
        SetPoolFaults(mode, n);
        try {
            std::unique_ptr<OutOfMemoryGuard> recovery(armed ? new OutOfMemoryGuard : nullptr);
            ReplaceTogether together;
            bool ok = true;
            for (const char* name : {"a.seg", "b.sur", "c.col"})
                ok = SaveFile(dir.File(name), (std::string("new ") + name[0]).c_str()) && ok;
            ok = FileDeleteWithSave(String(dir.File("d.grp").c_str())) == 1 && ok;
            done = together.Commit() && ok;
        } catch (const std::bad_alloc&) {
            *threw = true;
        }
        if (counted) *counted = CountedPoolRequests();
        SetPoolFaults(PoolFaultMode::kOff);
        (void)seam;
        return done;
    };
    long long requests = 0;
    {
        RecordingSeam seam;
        TempDir dir;
        bool threw = false;
        ASSERT_TRUE(save(PoolFaultMode::kCount, 0, false, &requests, &threw, &seam, dir));
        ASSERT_EQ(FilesBelow(dir.Path()), (std::vector<std::string>{"a.seg", "b.sur", "c.col"}));
    }
    ASSERT_GT(requests, 10);
    int failed = 0;
    for (const PoolFaultMode mode : {PoolFaultMode::kNth, PoolFaultMode::kFromNth}) {
        for (const bool armed : {false, true}) {
            for (long long n = 1; n <= requests; ++n) {
                SCOPED_TRACE(std::string(armed ? "a recovery point armed, " : "quietly, ") +
                             (mode == PoolFaultMode::kNth ? "request " : "every request from ") + std::to_string(n) +
                             " of " + std::to_string(requests) + " refused");
                RecordingSeam seam;
                TempDir dir;
                bool threw = false;
                const bool done = save(mode, n, armed, nullptr, &threw, &seam, dir);
                std::map<std::string, std::string> now;
                for (const std::string& name : FilesBelow(dir.Path())) now[name] = ReadFileBytes(dir.File(name));
                if (done) {
                    EXPECT_EQ(now, newer) << "done with the removed file still there, or a file not new";
                    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
                } else {
                    ++failed;
                    EXPECT_EQ(now, older);
                    if (!threw) {
                        EXPECT_EQ(seam.BoxIds(), std::vector<int>{kLowMemoryMessageId});
                    }
                }
                if (HasFailure()) return;
            }
        }
    }
    EXPECT_GT(failed, 0);
}

}  // namespace

#ifdef _WIN32
namespace {

// The commit's look at a read-only file among its names is what keeps it (the system's move
// replaces one without a word under Wine): a request refused quietly in that look must not
// let the file be replaced.
TEST(SaveScope, AReadOnlyFileIsNotReplacedWhenTheCommitsLookIsRefusedMemory) {
    namespace fs = std::filesystem;
    int replaced = 0, runs = 0;
    for (long long n = 1; n < 400; ++n) {
        RecordingSeam seam;
        TempDir dir;
        ASSERT_TRUE(WriteFileBytes(dir.File("arm.seg"), "older"));
        fs::permissions(dir.File("arm.seg"), fs::perms::owner_read, fs::perm_options::replace);
        bool saved = false;
        long long refused = 0;
        {
            ReplaceTogether together;
            ASSERT_TRUE(SaveFile(dir.File("arm.seg"), "newer"));
            SetPoolFaults(PoolFaultMode::kNth, n);
            saved = together.Commit();
            refused = FailedOnPurpose();
            SetPoolFaults(PoolFaultMode::kOff);
        }
        const std::string now = ReadFileBytes(dir.File("arm.seg"));
        fs::permissions(dir.File("arm.seg"), fs::perms::owner_write, fs::perm_options::add);
        if (refused == 0) {
            EXPECT_FALSE(saved);
            EXPECT_EQ(now, "older");
            break;
        }
        ++runs;
        if (now != "older") {
            ++replaced;
            std::printf("request %lld refused: the read-only file was replaced, the commit %s, %zu boxes\n", n,
                        saved ? "succeeded" : "failed", seam.boxes.size());
        }
    }
    EXPECT_GT(runs, 0);
    EXPECT_EQ(replaced, 0) << "of " << runs << " runs";
}

}  // namespace
#endif

namespace {

// The folders a save makes for its files are its own until it is through: one that ends
// otherwise leaves none of them empty, deepest first, but never takes a folder that was there
// before or one that holds anything. (In code page 932 a folder's name may end in a byte that
// is a separator elsewhere: ソ is 83 5C.)
TEST(SaveScope, TheEmptyFoldersASaveMadeGoWhenItIsNotThroughJapanese) {
    namespace fs = std::filesystem;
    enum class End { kFailed, kFailedWithAFileInside, kThrough, kNoSave };
    struct Case {
        const char* what;
        End end;
        bool oldStays, firstStays, secondStays;
    };
    const Case cases[] = {
        {"a save that failed", End::kFailed, true, false, false},
        {"a save that failed, a file in its first folder", End::kFailedWithAFileInside, true, true, false},
        {"a save that is through", End::kThrough, true, true, true},
        {"no save standing", End::kNoSave, true, true, true},
    };
    Japanese932Scope japanese;
    const std::string name = japanese.Active() ? KX_SOFA : "sofa";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSeam seam;
        TempDir dir;
        ASSERT_TRUE(fs::create_directory(dir.File("old")));
        const std::string first = "old/" + name,
                          second = first + "/" + name + (japanese.Active() ? KX_SO : "so");
        const auto folderAt = [&](const std::string& folder) {
            return DirectoryExists(String(dir.File(folder).c_str())) == 1;
        };
        {
            std::unique_ptr<SaveScope> save(c.end == End::kNoSave ? nullptr : new SaveScope);
            ASSERT_EQ(CreateDirectoryPath(String(dir.File(second + "/arm.seg").c_str())), 1);
            ASSERT_TRUE(folderAt(second));
            if (c.end == End::kFailedWithAFileInside) {
                ASSERT_TRUE(WriteFileBytes(dir.File(first + "/user.txt"), "x"));
            }
            if (c.end == End::kThrough) save->Done();
        }
        EXPECT_EQ(folderAt("old"), c.oldStays);
        EXPECT_EQ(folderAt(first), c.firstStays);
        EXPECT_EQ(folderAt(second), c.secondStays);
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
    }
}

}  // namespace
