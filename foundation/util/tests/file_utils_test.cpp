/*
 * Exercises the file helpers against real files in temporary folders: listing a folder, copying
 * with and without status messages, and checking a file's first word. Nearly every case writes its
 * own input, calls the helper, then checks both the returned code and what is left on disk. The
 * status copy also runs against a recording seam and a registered string table, which it needs for
 * its progress text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/util/file_utils.h"
#include "foundation/util/user_seam.h"
#include "testing/recording_seam.h"
#include "testing/save_fault.h"
#include "testing/temp_dir.h"

TEST(FileFinder, ListsEntriesInNameOrderWithDotEntries) {
    TempDir dir;
    FileFinder finder;
    EXPECT_EQ(finder.First(String((dir.Path() + "missing").c_str())), 1);
    // After a failed First there is no entry to go on to, so Next answers 1, the same as at the
    // end of a list.
    EXPECT_EQ(finder.Next(), 1);
    ASSERT_TRUE(WriteFileBytes(dir.File("b.fig"), "FIGU"));
    ASSERT_TRUE(WriteFileBytes(dir.File("a.act"), "ACTI"));
    std::filesystem::create_directory(dir.File("poses"));
    ASSERT_EQ(finder.First(String(dir.Path().c_str())), 0);
    std::vector<std::string> seen;
    // First already stands on an entry, so the name is taken before Next is called; a plain while
    // loop would lose "./".
    do seen.push_back(std::string(finder.Name().Text()) + (finder.IsDirectory() ? "/" : ""));
    while (finder.Next() == 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"./", "../", "a.act", "b.fig", "poses/"}));
    EXPECT_EQ(finder.Next(), 1);
    finder.Close();
    EXPECT_EQ(finder.Name().c_str(), nullptr);
}

TEST(CopyFileBlocks, CopiesWholeFilesAndCutsLongerTargets) {
    TempDir dir;
    String target(dir.File("target.bin").c_str());
    // The sizes cover an empty file, a single byte, one byte short of 1024, exact multiples of it,
    // and a length that leaves a partial tail (3001 = 2 * 1024 + 953).
    for (std::size_t size : {0u, 1u, 1023u, 1024u, 2048u, 3001u}) {
        std::string bytes;
        // The size shifts the pattern's start: 1023 begins at byte value 255, 3001 at 185.
        for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(i * 7 + size);
        ASSERT_TRUE(WriteFileBytes(dir.File("source.bin"), bytes));
        ASSERT_TRUE(WriteFileBytes(dir.File("target.bin"), std::string(5000, 'z')));  // longer, stale
        EXPECT_EQ(CopyFileBlocks(String(dir.File("source.bin").c_str()), target), kCopyDone) << size;
        EXPECT_EQ(ReadFileBytes(dir.File("target.bin")), bytes) << size;
    }
}

TEST(CopyFileBlocks, FailuresAreReportedAndLeaveNoPartialCopy) {
    TempDir dir;
    String source(dir.File("source.bin").c_str());
    ASSERT_TRUE(WriteFileBytes(dir.File("source.bin"), "payload"));
    EXPECT_EQ(CopyFileBlocks(String(dir.File("none.bin").c_str()), String(dir.File("t1.bin").c_str())), kCopyNoSource);
    EXPECT_FALSE(std::filesystem::exists(dir.File("t1.bin")));
    EXPECT_EQ(CopyFileBlocks(source, String((dir.Path() + "no/such/dir/t.bin").c_str())), kCopyNoTarget);
    // Copying a file onto itself keeps it.
    EXPECT_EQ(CopyFileBlocks(source, source), kCopyDone);
    EXPECT_EQ(ReadFileBytes(dir.File("source.bin")), "payload");
    // A source that opens but cannot be read (a directory on POSIX hosts) is a failure,
    // not an empty copy.
    std::filesystem::create_directory(dir.File("folder"));
    // Hosts differ in where this fails: one that refuses to open a folder reports no source, one
    // that opens it fails at the read.
    int result = CopyFileBlocks(String(dir.File("folder").c_str()), String(dir.File("t2.bin").c_str()));
    EXPECT_TRUE(result == kCopyFailed || result == kCopyNoSource) << result;
    EXPECT_FALSE(std::filesystem::exists(dir.File("t2.bin")));
    // Nor does such a failure cost an older file at the target's name anything.
    ASSERT_TRUE(WriteFileBytes(dir.File("t3.bin"), "older"));
    result = CopyFileBlocks(String(dir.File("folder").c_str()), String(dir.File("t3.bin").c_str()));
    EXPECT_TRUE(result == kCopyFailed || result == kCopyNoSource) << result;
    EXPECT_EQ(ReadFileBytes(dir.File("t3.bin")), "older");
    EXPECT_TRUE(UnfinishedFiles(dir.Path()).empty());
}

TEST(CopyFileWithStatus, CopiesIntoNewFoldersButNeverOverwrites) {
    TempDir dir;
    RecordingSeam seam;
    static const StringTableEntry kTexts[] = {{770, "Copying: ["}, {771, "]..."}};
    RegisterStringTable(kTexts, 2);
    ASSERT_TRUE(WriteFileBytes(dir.File("arm.pre"), "preview"));
    ASSERT_TRUE(WriteFileBytes(dir.File("old.pre"), "old"));
    String source(dir.File("arm.pre").c_str());
    // An existing target also answers 1, so the code alone does not tell whether anything was
    // copied; the old bytes and the empty progress list do.
    EXPECT_EQ(CopyFileWithStatus(source, String(dir.File("old.pre").c_str())), 1);
    EXPECT_EQ(ReadFileBytes(dir.File("old.pre")), "old");
    EXPECT_TRUE(seam.progress.empty());
    // The folder "saved" does not exist yet, and the backslash must act as a separator on every
    // host, since the copy is read back through a forward slash.
    EXPECT_EQ(CopyFileWithStatus(source, String((dir.Path() + "saved\\copy.pre").c_str())), 1);
    EXPECT_EQ(ReadFileBytes(dir.Path() + "saved/copy.pre"), "preview");
    // The closing " " replaces the message once the copy is over.
    EXPECT_EQ(seam.progress, (std::vector<std::string>{"Copying: [arm.pre]...", " "}));
    EXPECT_EQ(seam.busyCalls, 2);
    EXPECT_EQ(seam.busyDepth, 0);
    EXPECT_EQ(CopyFileWithStatus(String(dir.File("gone.pre").c_str()), String(dir.File("x.pre").c_str())), 0);
    RegisterStringTable(nullptr, 0);
}

TEST(FileHasMagic, ComparesTheFirstWordExactly) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("empty.fig"), ""));
    ASSERT_TRUE(WriteFileBytes(dir.File("blank.fig"), "\nFIGU 6\n"));
    // The word must match in case and whole length ("FIG" does not match "FIGU"), and a leading
    // line break is not skipped.
    struct Case {
        std::string path;
        const char* word;
        int result;
    } cases[] = {
        {KX_TEST_DATA "/figure_crlf.fig", "FIGU", 1},
        {KX_TEST_DATA "/figure_crlf.fig", "figu", 0},
        {KX_TEST_DATA "/figure_crlf.fig", "FIG", 0},
        {dir.File("empty.fig"), "FIGU", 0},
        {dir.File("blank.fig"), "FIGU", 0},
        {dir.File("missing.fig"), "FIGU", 0},
        // An editor's byte-order mark is no part of the first word.
        {dir.File("marked.fig"), "FIGU", 1},
    };
    // The literal is split because a hex escape takes in every hex digit after it: joined, \xBF
    // would swallow the F of FIGU.
    ASSERT_TRUE(WriteFileBytes(dir.File("marked.fig"),
                               "\xEF\xBB\xBF"
                               "FIGU 6 0 1 0 0 0\rbody\r"));
    for (const Case& c : cases) EXPECT_EQ(FileHasMagic(String(c.path.c_str()), c.word), c.result) << c.path << " " << c.word;
}
