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
#include "foundation/util/logical_drives.h"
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
        bool tooLong = true;
        const bool got = ReadPathLine(f, &line, &tooLong);
        if (!got && !tooLong) break;
        read.lines.push_back(got ? line : "<too long: " + line + ">");
        read.tooLong.push_back(tooLong);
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
    };
    const std::string deep = "d\\" + std::string(600, 'e') + "\\m.seg";
    const std::string past = std::string(kPathLineBytes, 'p') + ".seg";
    const std::vector<Case> cases = {
        {base + "\\" + deep, deep},
        {base + "\\arm.seg", "arm.seg"},
        {"", ""},
        {base + "\\" + past, ""},
        {base + "\\two\nlines.seg", ""},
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
