// A save fails whole when memory runs out: once a pool request of a save was refused (quietly,
// a name comes back empty), the save asks nothing, writes and removes nothing, in the current
// folder least of all, its files saved together take no names, and Low Memory is said once as
// it ends; a refusal after its files took their names fails nothing.
#include "foundation/util/save_scope.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "foundation/util/file_io.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/pool_faults.h"
#include "foundation/util/write_approval.h"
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
