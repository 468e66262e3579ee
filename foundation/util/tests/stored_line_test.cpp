// The one rule of the lines a document keeps a path or a name on: a path's line is read back
// whole however long a line the program wrote, a name is made to fit its line on whole
// characters, and a path no line takes back whole is refused, saying which.
#include "foundation/util/stored_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/util/code_page.h"
#include "foundation/util/file_io.h"
#include "foundation/util/load_scope.h"
#include "foundation/util/logical_drives.h"
#include "foundation/util/messages.h"
#include "foundation/util/stored_path.h"
#include "resources/program_strings.h"
#include "testing/japanese_names.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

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

}  // namespace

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
