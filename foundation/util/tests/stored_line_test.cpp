// The one rule of the lines a document keeps a path or a name on: a path's line is read back
// whole however long a line the program wrote, a name is made to fit its line on whole
// characters, and a path no line takes back whole is refused, saying which.
#include "foundation/util/stored_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>

#include "foundation/util/windows_system.h"
#undef far
#undef near
#else
#include <unistd.h>
#endif

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/file_stamps.h"
#include "foundation/util/host_files.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/logical_drives.h"
#include "foundation/util/memory_pool.h"
#include "foundation/util/messages.h"
#include "foundation/util/pool_faults.h"
#include "foundation/util/reading_file.h"
#include "foundation/util/stored_path.h"
#include "resources/program_strings.h"
#ifdef _WIN32
#include "testing/refused_sizes.h"
#endif
#include "testing/failing_reads.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"
#include "testing/timings.h"

namespace {

// The lines a stream gives ReadPathLine, and whether each was too long.
struct Read {
    std::vector<std::string> lines;
    std::vector<bool> tooLong;
};

Read ReadAll(const std::string& bytes) {
    Read read;
    std::FILE* f = OpenScratchFile();
    if (!f) return read;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    for (int i = 0; i < 16; ++i) {
        std::string line = "untouched";
        const PathLine got = ReadPathLine(f, &line);
        if (got == PathLine::kEnd) break;
        read.lines.push_back(got == PathLine::kRead ? line : "<too long: " + line + ">");
        read.tooLong.push_back(got == PathLine::kTooLong);
    }
    std::fclose(f);
    return read;
}

// The project list reads in time in step with its lines: eight times the lines in about eight
// times the time, where adding each to the sorted list took time in step with the list (64
// times). Timed in turn and again while other work on the machine slowed one size and not the
// other; a loaded machine's caches, which weigh more on the larger list, stay well inside 24.
TEST(FileNamesOnLines, AProjectListReadsInTimeInStepWithItsLines) {
    RecordingSeam seam;
    TempDir dir;
    const String before = GetProjectListPath();
    const int sizes[2] = {1250, 10000};
    std::string lists[2];
    for (int k = 0; k < 2; ++k) {
        lists[k] = dir.File("big" + std::to_string(k) + ".qpx");
        std::string text;
        for (int i = 0; i < sizes[k]; ++i)
            text += "Project" + std::to_string((i * 7919) % sizes[k]) + ":\tC:\\work\\p" + std::to_string(i) + "\n";
        text += "\n";
        ASSERT_TRUE(WriteFileBytes(lists[k], text));
    }
    int drives[2] = {0, 0};
    auto load = [&](int k) {
        ClearLogicalDrives();
        const double seconds = timings::Seconds([&] { LoadLogicalDrivesFrom(String(lists[k].c_str())); });
        drives[k] = 0;
        for (LogicalDrive* d = GetLogicalDriveList(); d; d = d->next) ++drives[k];
        return seconds;
    };
    const timings::InStep took = timings::TimedInStep([&] { return load(0); }, [&] { return load(1); }, 24);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(drives[k], sizes[k]);
    std::printf("%d lines: %.3f s, %d lines: %.3f s\n", sizes[0], took.small, sizes[1], took.large);
    EXPECT_LT(took.large, 24 * took.small);
    ClearLogicalDrives();
    SetProjectListPath(before);
}

}  // namespace

// Every line end an editor writes ends a line: "\n", "\r\n", and "\r" alone (an editor of an
// older Macintosh, or one told to), mixed in one file too; and the UTF-8 byte-order mark an
// editor puts at the start of a file is no part of its first line, as a ReadingFile opens
// the file, whichever line reader reads it. A mark further on is the line's own, and bytes
// that only begin one are read as they are. Names of both code pages come back byte for
// byte (a character whose second byte is "\" in 932).
TEST(FileNamesOnLines, EveryLineEndAnEditorWritesEndsALineAndAByteOrderMarkIsNoPartOfTheFirst) {
    RecordingSeam seam;
    TempDir dir;
    const std::string bom = "\xEF\xBB\xBF";
    const std::string name = "C:\\" KX_SOFA "\\caf\xE9.seg";
    const struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"line feeds", "a\n" + name + "\n", {"a", name}},
        {"carriage returns and line feeds", "a\r\n" + name + "\r\n", {"a", name}},
        {"carriage returns alone", "a\r" + name + "\r", {"a", name}},
        {"carriage returns alone, the last line unended", "a\r" + name, {"a", name}},
        {"an empty line between carriage returns", "a\r\r" + name + "\r", {"a", "", name}},
        {"every form in one file", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a mark, line feeds", bom + "a\n" + name + "\n", {"a", name}},
        {"a mark, carriage returns and line feeds", bom + "a\r\n" + name + "\r\n", {"a", name}},
        {"a mark, carriage returns alone", bom + "a\r" + name + "\r", {"a", name}},
        {"a mark alone", bom, {}},
        // (In text of the code page's own: the same bytes alone are well-formed UTF-8, which in
        // 932 holds a character the code page has no place for, text_form_test.)
        {"a mark on the second line is its own", "a\n" + bom + "b\n" + name + "\n", {"a", bom + "b", name}},
        {"the start of a mark is read as it is",
         "\xEF\xBB"
         "a\nb\n",
         {"\xEF\xBB"
          "a",
          "b"}},
        {"one byte of a mark",
         "\xEF"
         "a\n",
         {"\xEF"
          "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("lines.txt");
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        std::vector<std::string> byReadLine, byPathLine;
        {
            ReadingFile file(String(path.c_str()));
            ASSERT_TRUE(file);
            char line[kLineSize];
            while (ReadLine(line, sizeof line, file.get())) byReadLine.push_back(line);
        }
        {
            ReadingFile file(String(path.c_str()));
            ASSERT_TRUE(file);
            std::string line;
            PathLine got;
            while ((got = ReadPathLine(file.get(), &line)) == PathLine::kRead) byPathLine.push_back(line);
            EXPECT_EQ(got, PathLine::kEnd);
        }
        EXPECT_EQ(byReadLine, c.lines);
        EXPECT_EQ(byPathLine, c.lines);
    }
    EXPECT_TRUE(seam.boxes.empty());
}

// Whether a file's last line has its line end, as every writer of the program leaves it: a
// text document without one was cut short there.
TEST(FileNamesOnLines, AFileWhoseLastLineHasNoLineEndWasCutThere) {
    TempDir dir;
    const struct Case {
        std::string bytes;
        bool ended;
    } cases[] = {{"a\nb\n", true}, {"a\r\nb\r\n", true}, {"a\rb\r", true},
                 {"", true},       {"a\nb", false},      {"a\nb\n7", false}};
    for (const Case& c : cases) {
        const std::string path = dir.File("cut.txt");
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        ReadingFile file(String(path.c_str()));
        ASSERT_TRUE(file);
        char line[kLineSize];
        while (ReadLine(line, sizeof line, file.get())) {
        }
        EXPECT_EQ(LastLineEnded(file.get()), c.ended) << c.bytes;
        EXPECT_EQ(ReadLine(line, sizeof line, file.get()), nullptr) << "left at the end: " << c.bytes;
    }
}

// A folder standing at a file's name holds no file of the document's: a companion named so is
// no companion to a read, without a word (where the system refuses the open of a folder as it
// refuses one of a file another program holds, and a POSIX system opens it as a stream whose
// reads fail), and a look made to read it finds nothing, while a look at what stands there
// still finds the folder.
TEST(FileNamesOnLines, AFolderAtAFilesNameIsNoFileToRead) {
    RegisterProgramStrings();
    RecordingSeam seam;
    TempDir dir;
    Japanese932Scope japanese;
    const std::string unit = japanese.Active() ? KX_SO : "caf\xE9";
    const std::string folder = dir.File(unit + ".att");
    ASSERT_TRUE(HostMakeFolder(String(folder.c_str())));
    {
        LoadScope scope;
        ReadingFile file(String(folder.c_str()));
        EXPECT_FALSE(file);
        EXPECT_FALSE(file.Refused());
        ReadingFile opened(std::fopen(HostPath(String(folder.c_str())).Text(), "rb"), String(folder.c_str()));
        EXPECT_FALSE(opened);
        EXPECT_FALSE(opened.Refused());
        EXPECT_FALSE(scope.Failed());
    }
    EXPECT_EQ(LookAtFileToRead(String(folder.c_str())), FileLook::kNothing);
    EXPECT_EQ(LookAtFile(String(folder.c_str())), FileLook::kThere);
    EXPECT_TRUE(seam.boxes.empty());
    // A save cannot put its file there: it says so, naming it, counted as a refusal said.
    const LongPathRefusals refused;
    EXPECT_FALSE(NoFolderAtSavedFile(String(folder.c_str())));
    EXPECT_TRUE(refused.Any());
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13542, folder.c_str()).Text());
    EXPECT_TRUE(NoFolderAtSavedFile(String(dir.File("free.att").c_str())));
    EXPECT_EQ(seam.boxes.size(), 1u);
}

// A path's line comes back whole, however long the program wrote it (up to the longest line a
// path takes), "\r\n" and a last line without its end too; a longer one is refused, its rest
// read past, and the lines after it read as they are. Under code page 932 a line of
// characters whose second byte is "\" comes back byte for byte.
TEST(FileNamesOnLines, PathLinesComeBackWholeUpToTheLongestAPathTakes) {
    Japanese932Scope japanese;
    const std::string so = japanese.Active() ? KX_SO : "s\\";
    std::string japaneseLine;
    while (japaneseLine.size() + so.size() <= 600) japaneseLine += so;
    const std::string longest(kPathLineBytes, 'a');
    const std::string past(kPathLineBytes + 1, 'b');
    const Read read = ReadAll(std::string(255, 'x') + "\n" + std::string(256, 'y') + "\r\n" + japaneseLine + "\n" +
                              longest + "\r\n" + past + "\n" + "after\n" + "last");
    const std::vector<std::string> expected = {std::string(255, 'x'), std::string(256, 'y'), japaneseLine,
                                               longest, "<too long: >", "after", "last"};
    EXPECT_EQ(read.lines, expected);
    EXPECT_EQ(read.tooLong, (std::vector<bool>{false, false, false, false, true, false, false}));
}

// A name is cut to its line on whole characters (a lead byte whose second byte would not fit
// goes too, or the name would end in half a character), beside the text that shares its
// line; line ends in it become blanks; a name that fits is left as it is.
TEST(FileNamesOnLines, JapaneseNamesAreCutToTheirLineOnWholeCharacters) {
    Japanese932Scope japanese;
    if (!japanese.Active()) GTEST_SKIP() << "code page 932 only";
    const std::string a254(254, 'a');
    EXPECT_EQ(NameForLine(a254 + KX_SO), a254);  // ソ would end on the 256th byte
    EXPECT_EQ(NameForLine(std::string(253, 'a') + KX_SO + "x"), std::string(253, 'a') + KX_SO);
    EXPECT_EQ(NameForLine(std::string(300, 'a'), 7), std::string(248, 'a'));
    EXPECT_EQ(NameForLine(std::string(247, 'a') + KX_YAMA, 7), std::string(247, 'a'));
    EXPECT_EQ(NameForLine("two\r\nlines"), "two  lines");
    EXPECT_EQ(NameForLine(KX_SOFA), KX_SOFA);
    EXPECT_TRUE(LineHolds(std::string(255, 'a')));
    EXPECT_FALSE(LineHolds(std::string(256, 'a')));
    EXPECT_FALSE(LineHolds("a\nb"));
}

// A stored path is written whole on its line whatever its length up to what the line's reader
// takes back; past it, or with a line end in it, it is refused with a message that names the
// path, and the save's own message is left out (LongPathRefusals). Without a base directory
// the path is kept as it stands.
TEST(FileNamesOnLines, StoredPathsFitTheirLineOrAreRefusedNamingThem) {
    RegisterProgramStrings();
    RecordingSeam seam;
    ClearLogicalDrives();
    TempDir dir;
    const std::string base = dir.File("scenes");
    SetBaseDirectory(String(base.c_str()));
    struct Case {
        std::string path;
        std::string stored;  // empty: refused
        int why = 0;         // the refusal's message: too long, or a line end in the path
    };
    const std::string deep = "d\\" + std::string(600, 'e') + "\\m.seg";
    const std::string past = std::string(kPathLineBytes, 'p') + ".seg";
    const std::vector<Case> cases = {
        {base + "\\" + deep, deep},
        {base + "\\arm.seg", "arm.seg"},
        {"", ""},
        {base + "\\" + past, "", 13475},
        {base + "\\two\nlines.seg", "", 13477},
        {base + "\\two\r\nlines.seg", "", 13477},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 60));
        seam.boxes.clear();
        LongPathRefusals refused;
        String out("untouched");
        const bool refuse = !c.path.empty() && c.stored.empty();
        EXPECT_EQ(StoredPathForLine(String(c.path.c_str()), &out), !refuse);
        EXPECT_EQ(std::string(out.Text()), c.stored);
        EXPECT_EQ(refused.Any(), refuse);
        ASSERT_EQ(seam.boxes.size(), refuse ? 1u : 0u);
        if (refuse) {
            EXPECT_NE(seam.boxes[0].text.find("[ " + c.path + " ]"), std::string::npos) << seam.boxes[0].text;
            const String why = c.why == 13477 ? ResStringFormat(c.why, c.path.c_str())
                                              : ResStringFormat(c.why, c.path.c_str(),
                                                                int(c.path.size()) - int(base.size()) - 1,
                                                                int(kPathLineBytes));
            EXPECT_EQ(seam.boxes[0].text, why.Text());
        }
    }
    // A setting's value is read back at most a line long.
    EXPECT_TRUE(PathFitsLine(String(std::string(255, 'v').c_str()), kLineTextBytes));
    LongPathRefusals refused;
    EXPECT_FALSE(PathFitsLine(String(std::string(256, 'v').c_str()), kLineTextBytes));
    EXPECT_TRUE(refused.Any());
    SetBaseDirectory(String());
    String kept;
    EXPECT_TRUE(StoredPathForLine(String((base + "\\arm.seg").c_str()), &kept));
    EXPECT_EQ(std::string(kept.Text()), base + "\\arm.seg");
}

// A project list with a line longer than any folder's (5,000 bytes) before other drives: no
// end of the list. The list is refused, naming the file, and the drives in memory stay as they
// were; while the kept list is one that could not be read, no change of the projects writes over
// it (the file stays byte for byte, and the user is told), until a later load reads it. A line
// of 300 bytes is a folder like any other, and the drives after it are read. Western and
// Japanese folders (a character whose second byte is "\" in code page 932).
TEST(FileNamesOnLines, JapaneseAndWesternProjectListsWithALineLongerThanAPathAreRefused) {
    RegisterProgramStrings();
    Japanese932Scope japanese;
    RecordingSeam seam;
    TempDir dir;
    const std::string unit = japanese.Active() ? KX_SO : "s\\";
    const std::string folder = japanese.Active() ? "C:\\" KX_SOFA : "C:\\sofa";
    const std::string list = dir.File(japanese.Active() ? KX_SOFA "/PROJECTS.QPX" : "sofa/PROJECTS.QPX");
    ASSERT_TRUE(CreateDirectoryPath(String(list.c_str())));
    const String before = GetProjectListPath();
    for (const std::size_t bytes : {std::size_t(300), std::size_t(5000)}) {
        SCOPED_TRACE("a line of " + std::to_string(bytes) + " bytes");
        std::string line = "Far:\t" + folder;
        while (line.size() + unit.size() + 3 <= bytes) line += unit;
        line += "end";
        // (As the list is written: sorted, and a blank line at the end.)
        const std::string text = "Apple:\tC:\\apple\n" + line + "\nZebra:\t" + folder + "\\zebra\n\n";
        ASSERT_TRUE(WriteFileBytes(list, text));
        ClearLogicalDrives();
        SetProjectListPath(String(list.c_str()));
        ASSERT_NE(AddLogicalDrive(String("Older:"), String("C:\\older")), nullptr);
        seam.boxes.clear();
        LoadLogicalDrives();
        std::string names;
        for (LogicalDrive* d = GetLogicalDriveList(); d; d = d->next)
            names += std::string(d->name.Text()) + " ";
        if (bytes <= kPathLineBytes) {
            EXPECT_EQ(names, "Apple: Far: Zebra: ");
            EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
            EXPECT_EQ(SaveLogicalDrives(), 1);
            EXPECT_EQ(ReadFileBytes(list), text);  // written back as it was read
            continue;
        }
        EXPECT_EQ(names, "Older: ");
        ASSERT_EQ(seam.boxes.size(), 1u);
        EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13476, list.c_str(), int(kPathLineBytes)).Text());
        EXPECT_TRUE(LastLoadSaidWhy());
        // A file dialog opened meanwhile offers the list as it is, and says nothing again.
        ClearLogicalDrives();
        seam.boxes.clear();
        for (int dialog = 0; dialog < 2; ++dialog) EXPECT_EQ(LogicalDrivesToOffer(), nullptr);
        EXPECT_TRUE(seam.boxes.empty()) << seam.boxes[0].text;
        ASSERT_NE(AddLogicalDrive(String("Older:"), String("C:\\older")), nullptr);
        // A project added, or named while a document is saved, lasts only in memory.
        seam.boxes.clear();
        EXPECT_NE(AddLogicalDriveAndSave(String("New:"), String("C:\\new")), nullptr);
        EXPECT_EQ(SaveLogicalDrives(), 0);
        ASSERT_EQ(seam.boxes.size(), 2u);
        EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13479, list.c_str()).Text());
        EXPECT_EQ(ReadFileBytes(list), text);
        // Another list that cannot be read leaves the kept one as it was, unread.
        const std::string other = dir.File("other.qpx");
        ASSERT_TRUE(WriteFileBytes(other, text));
        LoadLogicalDrivesFrom(String(other.c_str()));
        EXPECT_EQ(std::string(GetProjectListPath().Text()), list);
        EXPECT_EQ(SaveLogicalDrives(), 0);
        // Mended, the list reads, and is written again.
        const std::string mended = "Apple:\tC:\\apple\nZebra:\t" + folder + "\\zebra\n\n";
        ASSERT_TRUE(WriteFileBytes(list, mended));
        LoadLogicalDrives();
        EXPECT_NE(FindLogicalDrive(String("Zebra:")), nullptr);
        EXPECT_EQ(SaveLogicalDrives(), 1);
        EXPECT_EQ(ReadFileBytes(list), mended);
    }
    ClearLogicalDrives();
    SetProjectListPath(before);
}

// A read the system fails is no end of the file: ReadPathLine answers kUnreadable, on the line
// that failed and on every line after it, where the end of the file would answer kEnd and its
// reader report the file read whole: a stream that fails part way, its handle taken over by one
// that cannot read (as a drive taken away leaves it).
TEST(FileNamesOnLines, APathLineWhoseReadFailsIsNoEndOfTheFile) {
    TempDir dir;
    const std::string file = dir.File("lines.txt");
    ASSERT_TRUE(WriteFileBytes(file, "first\nsecond\nthird\n"));
    {
        std::FILE* f = std::fopen(file.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::setvbuf(f, nullptr, _IONBF, 0);  // each byte read from the handle as it is taken
        std::string line;
        ASSERT_EQ(ReadPathLine(f, &line), PathLine::kRead);
        EXPECT_EQ(line, "first");
        const int writeOnly = open(file.c_str(), O_WRONLY);
        ASSERT_GE(writeOnly, 0);
        ASSERT_GE(dup2(writeOnly, fileno(f)), 0);
        close(writeOnly);
        for (int i = 0; i < 2; ++i) {
            line = "untouched";
            EXPECT_EQ(ReadPathLine(f, &line), PathLine::kUnreadable);
            EXPECT_EQ(line, "");
        }
        EXPECT_TRUE(RefusesFile(PathLine::kUnreadable));
        std::fclose(f);
    }
    EXPECT_EQ(ReadFileBytes(file), "first\nsecond\nthird\n");
}

// A project list whose reading the system fails is refused as one too long is: the user is
// told which list could not be read, and why; the drives in memory stay as they were, and no
// change of the projects writes over the list. The reads fail on a list another program holds
// locked under Windows, and natively on a list whose reads fail as a drive taken away fails
// them (a folder at the list's name is no list: nothing there).
TEST(FileNamesOnLines, AProjectListWhoseReadFailsIsRefusedNamingIt) {
    RegisterProgramStrings();
    RecordingSeam seam;
    TempDir dir;
    const std::string list = dir.File("PROJECTS.QPX");
    ASSERT_TRUE(WriteFileBytes(list, "Apple:\tC:\\apple\n\n"));
#ifdef _WIN32
    HANDLE locker = CreateFileA(list.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locker, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(LockFile(locker, 0, 0, 0xFFFFFFFF, 0));
    if (std::FILE* probe = std::fopen(list.c_str(), "rb")) {
        std::fgetc(probe);
        const bool failed = std::ferror(probe);
        std::fclose(probe);
        if (!failed) GTEST_SKIP() << "the system reads the list here";
    } else {
        GTEST_SKIP() << "the list does not open as a stream here";
    }
#else
    FailingReads failing(list, 0);
#endif
    const String before = GetProjectListPath();
    ClearLogicalDrives();
    SetProjectListPath(String(list.c_str()));
    ASSERT_NE(AddLogicalDrive(String("Older:"), String("C:\\older")), nullptr);
    seam.boxes.clear();
    LoadLogicalDrives();
    std::string names;
    for (LogicalDrive* d = GetLogicalDriveList(); d; d = d->next) names += std::string(d->name.Text()) + " ";
    EXPECT_EQ(names, "Older: ");
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13482, list.c_str()).Text());
    EXPECT_TRUE(LastLoadSaidWhy());
    seam.boxes.clear();
    EXPECT_EQ(SaveLogicalDrives(), 0);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13479, list.c_str()).Text());
#ifdef _WIN32
    UnlockFile(locker, 0, 0, 0xFFFFFFFF, 0);
    CloseHandle(locker);
#endif
    EXPECT_EQ(ReadFileBytes(list), "Apple:\tC:\\apple\n\n");
    ClearLogicalDrives();
    SetProjectListPath(before);
}

// The project list read is the list its lines added one by one make: sorted by upper-cased
// name (a character of two bytes whole, its second byte never folded), the first line of a
// name kept and a later one in another case passed by, a line of no drive passed by (and a
// name whose first line held no folder a drive takes still had from a later line). Japanese
// names under code page 932: 山 (8E 52) and 屍 (8E 72) are two drives, ソ's "\" no separator.
TEST(FileNamesOnLines, AProjectListReadKeepsTheFirstOfEachNameInTheOrderOfAdding) {
    Japanese932Scope japanese;
    RecordingSeam seam;
    TempDir dir;
    struct Case {
        const char* what;
        bool japanese;
        std::string lines;
        std::string drives;  // "name=folder " for each drive of the list, in order
    };
    const Case cases[] = {
        {"sorted, the first of a name kept", false,
         "beta:\tC:\\b1\nAlpha:\tC:\\a1\nBETA:\tC:\\b2\nalpha:\tC:\\a2\nGamma:\tC:\\g\\\n\n",
         "Alpha:=C:\\a1 beta:=C:\\b1 Gamma:=C:\\g "},
        {"upper-cased order around the letters", false,
         "_x:\tC:\\u\nax:\tC:\\a\n[x:\tC:\\k\nAX:\tC:\\A\nzz:\tC:\\z\n",
         "ax:=C:\\a zz:=C:\\z [x:=C:\\k _x:=C:\\u "},
        {"lines of no drive passed by", false,
         "noColon\tC:\\n\nbad:\t\nx:\tC:\\short\nDup:\tC:\\one\ttwo\n\n"
         "dup:\tC:\\ok\nSpaced:  C:\\s p\nDUP:\tC:\\no\n",
         "dup:=C:\\ok Spaced:=C:\\s p "},
        {"Japanese names", true,
         KX_SHIKABANE "a:\tC:\\" KX_SOFA "\n" KX_YAMA "a:\tC:\\" KX_YAMA "\n" KX_SO "b:\tC:\\" KX_SO
         "\n" KX_SO "B:\tC:\\other\nKx:\tC:\\k\n",
         "Kx:=C:\\k " KX_SO "b:=C:\\" KX_SO " " KX_YAMA "a:=C:\\" KX_YAMA " " KX_SHIKABANE
         "a:=C:\\" KX_SOFA " "},
    };
    const String before = GetProjectListPath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.japanese && !japanese.Active()) continue;
        const std::string list = dir.File("list.qpx");
        ASSERT_TRUE(WriteFileBytes(list, c.lines));
        ClearLogicalDrives();
        seam.boxes.clear();
        LoadLogicalDrivesFrom(String(list.c_str()));
        EXPECT_TRUE(seam.boxes.empty());
        std::string drives;
        for (LogicalDrive* d = GetLogicalDriveList(); d; d = d->next)
            drives += std::string(d->name.Text()) + "=" + d->directory.Text() + " ";
        EXPECT_EQ(drives, c.drives);
    }
    ClearLogicalDrives();
    SetProjectListPath(before);
}

// A project list whose reading the pools refuse at any request, a recovery point armed (the
// refusal leaves the read by OutOfMemory) or not, keeps the list in memory as it was, or holds
// the file's list whole: never an empty list that the next change would write over the file.
TEST(FileNamesOnLines, AProjectListReadThatThePoolsRefuseKeepsTheListAsItWas) {
    RegisterProgramStrings();
    RecordingSeam seam;
    TempDir dir;
    const std::string list = dir.File("PROJECTS.QPX");
    ASSERT_TRUE(WriteFileBytes(list, "Apple:\tC:\\apple\nZebra:\tC:\\zebra\n\n"));
    const String before = GetProjectListPath();
    for (const bool armed : {true, false}) {
        SCOPED_TRACE(armed ? "a recovery point armed" : "refused quietly");
        long long n = 1, refusals = 0;
        for (; n < 1000; ++n) {
            ClearLogicalDrives();
            SetProjectListPath(String(list.c_str()));
            ASSERT_NE(AddLogicalDrive(String("Older:"), String("C:\\older")), nullptr);
            SetPoolFaults(PoolFaultMode::kNth, n);
            if (armed)
                RunWithMemoryRecovery([] { LoadLogicalDrives(); });
            else
                LoadLogicalDrives();
            const long long failed = FailedOnPurpose();
            SetPoolFaults(PoolFaultMode::kOff);
            std::string names;
            for (LogicalDrive* d = GetLogicalDriveList(); d; d = d->next)
                names += std::string(d->name.Text()) + " ";
            if (failed == 0) {
                EXPECT_EQ(names, "Apple: Zebra: ");
                break;
            }
            ++refusals;
            if (names != "Older: " && names != "Apple: Zebra: ") {
                ADD_FAILURE() << "request " << n << " refused: the list holds \"" << names << "\"";
                break;
            }
        }
        EXPECT_GT(refusals, 0);
        EXPECT_LT(n, 1000);
    }
    ClearLogicalDrives();
    SetProjectListPath(before);
}

#ifdef _WIN32
namespace {

std::string DriveNames() {
    std::string names;
    for (LogicalDrive* d = GetLogicalDriveList(); d; d = d->next) names += std::string(d->name.Text()) + " ";
    return names;
}

}  // namespace

// The system refusing memory to a project list's read, each request in turn (the drives, the
// names looked up, their sorting): the list is read whole (a sort refused room sorts in place),
// or stays as it was, with the file it is kept in; it is never read in part.
TEST(FileNamesOnLines, AProjectListReadTheSystemRefusesMemoryIsReadWholeOrNotAtAll) {
    RegisterProgramStrings();
    RecordingSeam seam;
    TempDir dir;
    const std::string list = dir.File("list.qpx");
    const std::string older = dir.File("older.qpx");
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "P" + std::to_string((i * 7) % 40) + ":\tC:\\p" + std::to_string(i) + "\n";
    text += "p3:\tC:\\again\n\n";
    ASSERT_TRUE(WriteFileBytes(list, text));
    const String before = GetProjectListPath();
    auto start = [&] {
        ClearLogicalDrives();
        SetProjectListPath(String(older.c_str()));
        ASSERT_NE(AddLogicalDrive(String("Older:"), String("C:\\older")), nullptr);
    };
    auto load = [&] {
        try {
            LoadLogicalDrivesFrom(String(list.c_str()));
        } catch (const std::bad_alloc&) {
            // Refused before the read began: the list is to be as it was.
        }
    };
    start();
    long requests = 0;
    {
        const RefuseRequests count(0, false);
        load();
        requests = count.Requests();
    }
    const std::string whole = DriveNames();
    ASSERT_EQ(whole.substr(0, 14), "P0: P10: P11: ");
    ASSERT_EQ(std::count(whole.begin(), whole.end(), ' '), 40);
    ASSERT_GT(requests, 40);
    for (long n = 1; n <= requests + 1; ++n) {
        start();
        {
            const RefuseRequests refuse(n, false);
            load();
        }
        const std::string got = DriveNames();
        ASSERT_TRUE(got == whole || got == "Older: ") << "request " << n << ": " << got;
        EXPECT_EQ(std::string(GetProjectListPath().Text()), got == whole ? list : older);
    }
    EXPECT_EQ(ReadFileBytes(list), text);
    ClearLogicalDrives();
    SetProjectListPath(before);
}
#endif

// A file whose reads the system fails, met by any line reader (the line reader, the reader of
// path lines, a read of the reader's own): at its first read and part way (natively also inside
// a line), the first failure refuses the file once, naming it, however many reads meet it after;
// the read it is part of fails and has said why; and a save asks before it writes over the file
// (its stamp is marked unread). A missing file is no refusal.
TEST(FileNamesOnLines, AFileWhoseReadsTheSystemFailsIsRefusedOnceByWhicheverReaderMeetsIt) {
    RegisterProgramStrings();
    RecordingSeam seam;
    TempDir dir;
    std::string text;
    for (int i = 0; text.size() < 6000; ++i) text += "line " + std::to_string(i) + "\n";
    const std::string file = dir.File("lines.txt");
    ASSERT_TRUE(WriteFileBytes(file, text));
    const struct {
        const char* what;
        bool (*next)(std::FILE*);
    } readers[] = {
        {"ReadLine",
         [](std::FILE* f) {
             char line[kLineSize];
             return ReadLine(line, sizeof line, f) != nullptr;
         }},
        {"ReadPathLine",
         [](std::FILE* f) {
             std::string line;
             return ReadPathLine(f, &line) == PathLine::kRead;
         }},
        {"a read of its own", [](std::FILE* f) { return std::fgetc(f) != EOF; }},
    };
    std::vector<std::size_t> goods = {0, 4096};
#ifndef _WIN32
    goods.push_back(4100);  // inside a line
#endif
    for (const auto& r : readers)
        for (const std::size_t good : goods) {
            SCOPED_TRACE(std::string(r.what) + ", the reads failing from byte " + std::to_string(good));
            seam.boxes.clear();
            std::size_t read = 0;
            {
                LoadScope scope;
                KeepFileStamp(String(file.c_str()));
                FailingReads failing(file, good);
                ASSERT_TRUE(failing.Ready());
                {
                    ReadingFile reading{String(file.c_str())};
                    ASSERT_TRUE(reading);
                    while (r.next(reading.get())) ++read;
                    for (int again = 0; again < 3; ++again) EXPECT_FALSE(r.next(reading.get()));
                    EXPECT_TRUE(reading.Refused());
                }
                EXPECT_TRUE(scope.Failed());
            }
            EXPECT_TRUE(LastLoadSaidWhy());
            EXPECT_FALSE(LastLoadRanOutOfMemory());
            ASSERT_EQ(seam.boxes.size(), 1u);
            EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13482, file.c_str()).Text());
            if (good == 0) {
                EXPECT_EQ(read, 0u);
            }
            // A save over the file asks first; No leaves it.
            seam.boxes.clear();
            seam.boxAnswers = {0};
            EXPECT_EQ(ApproveReplacing(String(file.c_str())), 0);
            ASSERT_EQ(seam.boxes.size(), 1u);
            EXPECT_EQ(seam.boxes[0].text.rfind(ResString(13478).Text(), 0), 0u) << seam.boxes[0].text;
            seam.boxAnswers.clear();
            EXPECT_EQ(ReadFileBytes(file), text);
        }
    // Read whole once the reads go through: nothing said, and the stamp kept anew.
    seam.boxes.clear();
    {
        LoadScope scope;
        KeepFileStamp(String(file.c_str()));
        ReadingFile reading{String(file.c_str())};
        char line[kLineSize];
        int lines = 0;
        while (ReadLine(line, sizeof line, reading.get())) ++lines;
        EXPECT_FALSE(reading.Refused());
        EXPECT_FALSE(scope.Failed());
        EXPECT_GT(lines, 500);
    }
    EXPECT_EQ(ApproveReplacing(String(file.c_str())), 1);
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
    // A missing file opens as nothing, quietly.
    {
        LoadScope scope;
        ReadingFile missing{String(dir.File("missing.txt").c_str())};
        EXPECT_FALSE(missing);
        EXPECT_FALSE(missing.Refused());
        EXPECT_FALSE(scope.Failed());
    }
    EXPECT_TRUE(seam.boxes.empty()) << seam.boxes.front().text;
}

// An open or a look the system cannot answer (natively a name that loops through its own link;
// under Windows a file another program holds without sharing it) is a refusal, never a file
// that is not there: the open says the file could not be read and fails the read; the look
// answers "no answer". What is not there is nothing, what is there is there.
TEST(FileNamesOnLines, AnOpenOrALookTheSystemCannotAnswerIsARefusalNotAMissingFile) {
    RegisterProgramStrings();
    RecordingSeam seam;
    TempDir dir;
    const std::string there = dir.File("there.txt");
    ASSERT_TRUE(WriteFileBytes(there, "there\n"));
    EXPECT_EQ(LookAtFile(String(there.c_str())), FileLook::kThere);
    EXPECT_EQ(LookAtFile(String(dir.File("missing.txt").c_str())), FileLook::kNothing);
    EXPECT_EQ(LookAtFile(String(dir.File("missing/below.txt").c_str())), FileLook::kNothing);
#ifdef _WIN32
    const std::string refused = there;
    HANDLE holder = CreateFileA(there.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
#else
    const std::string refused = dir.File("loop.txt");
    ASSERT_EQ(symlink(refused.c_str(), refused.c_str()), 0);
    EXPECT_EQ(LookAtFile(String(refused.c_str())), FileLook::kNoAnswer);
#endif
    seam.boxes.clear();
    {
        LoadScope scope;
        ReadingFile reading{String(refused.c_str())};
        EXPECT_FALSE(reading);
        EXPECT_TRUE(reading.Refused());
        EXPECT_TRUE(scope.Failed());
    }
    EXPECT_TRUE(LastLoadSaidWhy());
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text, ResStringFormat(13482, refused.c_str()).Text());
#ifdef _WIN32
    CloseHandle(holder);
#endif
}

// A stream a reader opened itself and hands to a ReadingFile is closed whatever memory the
// ReadingFile is refused as it takes the stream over (the pools' refusal leaves by an
// exception where a recovery point is armed): nothing is left open, so the file can be
// replaced or removed afterwards, also under Windows, where an open file cannot.
TEST(FileNamesOnLines, AStreamHandedToAReadingFileIsClosedWhateverMemoryItIsRefused) {
    RegisterProgramStrings();
    RecordingSeam seam;
    TempDir dir;
    const std::string file = dir.File("list.txt");
    ASSERT_TRUE(WriteFileBytes(file, "one\ntwo\n"));
    const String path(file.c_str());
#ifndef _WIN32
    const auto openFiles = [] {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n += !entry.is_directory();
        return n;
    };
    const int before = openFiles();
#endif
    int refused = 0;
    for (long long n = 1; n < 50; ++n) {
        SetPoolFaults(PoolFaultMode::kNth, n);
        int lines = 0;
        const bool ran = RunWithMemoryRecovery([&] {
            ReadingFile reading(std::fopen(file.c_str(), "rb"), path);
            char line[kLineSize];
            while (ReadLine(line, sizeof line, reading.get())) ++lines;
        });
        SetPoolFaults(PoolFaultMode::kOff);
        if (ran) {
            EXPECT_EQ(lines, 2);
            break;
        }
        ++refused;
#ifndef _WIN32
        EXPECT_EQ(openFiles(), before) << "refused at request " << n;
#endif
    }
    EXPECT_GT(refused, 0);
    EXPECT_EQ(std::remove(file.c_str()), 0) << "the file is still held open";
}

namespace {

// The records a reader of records takes from the bytes (each line, read by ReadLine, where
// EndOfRecords says another follows), and how their reading ended.
struct Records {
    std::vector<std::string> lines;
    RecordsEnd end = RecordsEnd::kEnd;
};

Records ReadRecords(const std::string& path, LastLine last) {
    Records read;
    ReadingFile file(String(path.c_str()));
    if (!file) return read;
    char line[kLineSize];
    while ((read.end = EndOfRecords(file.get(), last)) == RecordsEnd::kMore && ReadLine(line, sizeof line, file.get()))
        read.lines.push_back(line);
    // Nothing is read past the end.
    if (read.end == RecordsEnd::kEnd) {
        EXPECT_EQ(ReadLine(line, sizeof line, file.get()), nullptr);
    }
    return read;
}

}  // namespace

// What an editor leaves after the last record is the end of the file, for every reader: one
// or more blank lines, lines of blanks, a Ctrl-Z (with whatever it leaves after it, never
// read). A last line that lost its line end was cut there where it could be cut (a number, a
// name, a path) and is whole where it is a closing word the reader read whole; a file of
// carriage returns alone is whole at its last byte. A blank line amid the records is no end:
// no writer leaves one. A record whose line begins with blanks is read from its start.
TEST(FileNamesOnLines, WhatAnEditorLeavesAfterTheLastRecordIsTheEndOfTheFile) {
    RecordingSeam seam;
    TempDir dir;
    const std::vector<std::string> ab = {"a", "b"};
    const struct Case {
        const char* what;
        std::string bytes;
        LastLine last;
        std::vector<std::string> lines;
        RecordsEnd end;
    } cases[] = {
        {"as the program writes it", "a\nb\n", LastLine::kCouldBeCut, ab, RecordsEnd::kEnd},
        {"one blank line", "a\nb\n\n", LastLine::kCouldBeCut, ab, RecordsEnd::kEnd},
        {"two blank lines of CR LF", "a\r\nb\r\n\r\n\r\n", LastLine::kCouldBeCut, ab, RecordsEnd::kEnd},
        {"a line of blanks without its end", "a\nb\n  \t ", LastLine::kCouldBeCut, ab, RecordsEnd::kEnd},
        {"lines of blanks", "a\nb\n   \n\t\r\n", LastLine::kCouldBeCut, ab, RecordsEnd::kEnd},
        {"a Ctrl-Z after a line feed", "a\nb\n\x1A", LastLine::kCouldBeCut, ab, RecordsEnd::kEnd},
        {"a Ctrl-Z after CR LF", "a\r\nb\r\n\x1A", LastLine::kCouldBeCut, ab, RecordsEnd::kEnd},
        {"what follows a Ctrl-Z", "a\nb\n\x1A" "c\n\n\nd", LastLine::kCouldBeCut, ab, RecordsEnd::kEnd},
        {"a Ctrl-Z ending the last line", "a\nb\x1A", LastLine::kCouldBeCut, ab, RecordsEnd::kEnd},
        {"a blank line, then a Ctrl-Z", "a\nb\n\n\x1A" "c", LastLine::kCouldBeCut, ab, RecordsEnd::kEnd},
        {"carriage returns alone", "a\rb\r", LastLine::kCouldBeCut, ab, RecordsEnd::kEnd},
        {"the last line's end dropped", "a\nb", LastLine::kCouldBeCut, ab, RecordsEnd::kCutShort},
        {"carriage returns alone, the last dropped", "a\rb", LastLine::kCouldBeCut, ab, RecordsEnd::kCutShort},
        {"a closing word's end dropped", "a\nb", LastLine::kClosing, ab, RecordsEnd::kEnd},
        {"a blank line amid the records", "a\n\nb\n", LastLine::kCouldBeCut, {"a"}, RecordsEnd::kCutShort},
        {"a line of blanks amid the records", "a\n \t\nb\n", LastLine::kCouldBeCut, {"a"}, RecordsEnd::kCutShort},
        {"a record beginning with blanks", "a\n  b\n", LastLine::kCouldBeCut, {"a", "  b"}, RecordsEnd::kEnd},
        {"nothing", "", LastLine::kCouldBeCut, {}, RecordsEnd::kEnd},
        {"a Ctrl-Z alone", "\x1A", LastLine::kCouldBeCut, {}, RecordsEnd::kEnd},
        {"a blank line alone", "\n", LastLine::kCouldBeCut, {}, RecordsEnd::kEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("records.txt");
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        const Records read = ReadRecords(path, c.last);
        EXPECT_EQ(read.lines, c.lines);
        EXPECT_EQ(read.end, c.end);
    }
    EXPECT_TRUE(seam.boxes.empty());
}

// A file whose closing line ("END") was read whole is whole whatever its own line end: nothing
// but an editor's end may follow it; anything else makes it no whole file.
TEST(FileNamesOnLines, AClosingLineReadWholeIsTheEndWhateverItsLineEnd) {
    RecordingSeam seam;
    TempDir dir;
    const struct Case {
        std::string bytes;
        PathLine after;
    } cases[] = {{"x\nEND\n", PathLine::kEnd},      {"x\nEND", PathLine::kEnd},
                 {"x\r\nEND\r\n\r\n", PathLine::kEnd}, {"x\rEND\r", PathLine::kEnd},
                 {"x\nEND\n\x1A", PathLine::kEnd},  {"x\nEND\x1A", PathLine::kEnd},
                 {"x\nEND\n  \n", PathLine::kEnd},  {"x\nEND\n7\n", PathLine::kRead},
                 {"x\nEND\n\n7", PathLine::kRead}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::string path = dir.File("closed.txt");
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        ReadingFile file(String(path.c_str()));
        ASSERT_TRUE(file);
        char line[kLineSize];
        ASSERT_NE(ReadLine(line, sizeof line, file.get()), nullptr);
        ASSERT_NE(ReadLine(line, sizeof line, file.get()), nullptr);
        EXPECT_STREQ(line, "END");
        EXPECT_EQ(AfterClosingLine(file.get()), c.after);
    }
    EXPECT_TRUE(seam.boxes.empty());
}

// A Ctrl-Z ends a file's text for every line reader, and stays its end: nothing past it is
// read by this read or a later one.
TEST(FileNamesOnLines, ACtrlZEndsTheTextForEveryLineReader) {
    RecordingSeam seam;
    TempDir dir;
    const std::string path = dir.File("marked.txt");
    ASSERT_TRUE(WriteFileBytes(path, "a\r\nb\x1A" "c\nd\n"));
    ReadingFile file(String(path.c_str()));
    ASSERT_TRUE(file);
    char line[kLineSize];
    ASSERT_NE(ReadLine(line, sizeof line, file.get()), nullptr);
    EXPECT_STREQ(line, "a");
    std::string path2;
    ASSERT_EQ(ReadPathLine(file.get(), &path2), PathLine::kRead);
    EXPECT_EQ(path2, "b");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ReadLine(line, sizeof line, file.get()), nullptr);
        EXPECT_EQ(ReadPathLine(file.get(), &path2), PathLine::kEnd);
    }
    EXPECT_TRUE(OnlyEndRemains(file.get()));
    EXPECT_FALSE(file.Refused());
}
