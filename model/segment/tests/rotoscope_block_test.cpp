/*
 * Reads and writes the rotoscope block of a document, which holds the pictures of six view slots.
 * The reader pulls text through a callback, one line per call: a keyword line, then for a slot
 * either the empty-slot word or three lines with the picture name, its placement and scale, and
 * five frame numbers with a mode. The tests feed it good and damaged text, write slots to a
 * temporary file and compare bytes, and read single entries whose names pass through a resolver. A
 * failed read must leave the caller's slots or entry as they were.
 */
#include "model/segment/rotoscope_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace {

// Hands out the lines of text one by one, as a document reader would.
struct Lines {
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Splits at the newline and drops it, but keeps a carriage return, so the reader under test
    // has to cope with that itself. A newline at the end adds no empty line: "a\nb\n" gives 2
    // lines.
    explicit Lines(const std::string& text) {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    // The returned function holds a pointer to this object and advances its position. The object
    // must outlive it, and successive reads carry on where the last one stopped.
    std::function<bool(std::string*)> Next() {
        return [this](std::string* line) {
            if (at >= lines.size()) return false;
            *line = lines[at++];
            return true;
        };
    }
};

// Puts the given text in the first slot and fills the other five as empty. The text must end with
// a newline, or it would run into the next slot's line.
std::string Block(const std::string& first) {
    std::string text = "ROTOSCOPES\n" + first;
    for (int i = 1; i < 6; ++i) text += "norotoscope\n";
    return text;
}

std::string WrittenBlock(const ViewRotoscopes* slots) {
    TempDir dir;
    const std::string path = dir.File("block.txt");
    // Opened in binary mode, so newlines reach the file unchanged and the bytes can be compared on
    // every platform.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    EXPECT_TRUE(WriteRotoscopeBlock(f, slots));
    std::fclose(f);
    return ReadFileBytes(path);
}

TEST(RotoscopeBlock, ReadsWhatDocumentsWriteAndRefusesDamage) {
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        bool present;
        const char* picture;  // of the first slot
    };
    // The out-of-range rows lie beyond the width of their field: 99999999999 and 4294967296 (2 to
    // the 32nd) do not fit 32 bits, and 40000 exceeds the 16-bit maximum of 32767. The name
    // "norotoscope 2.tga" shows that the empty-slot word counts only when it is the whole line.
    const Case cases[] = {
        {"no pictures", "NOROTOSCOPES\n", true, false, ""},
        {"keyword in any case", "nOrOtOsCoPeS\r\n", true, false, ""},
        {"name with blanks", Block("C:\\my pictures\\front view.tga\n1 2 0.5\n0 1 30 1 1 2\n"), true, true,
         "C:\\my pictures\\front view.tga"},
        {"name starting with the empty-slot word", Block("norotoscope 2.tga\n0 0 1\n0 1 1 1 1 0\n"), true, true,
         "norotoscope 2.tga"},
        {"empty slots in any case", Block("NoRotoscope\r\n"), true, true, ""},
        {"\\r\\n line ends", Block("front.tga\r\n1 2 0.5\r\n0 1 30 1 1 2\r\n"), true, true, "front.tga"},
        {"truncated after the name", "ROTOSCOPES\nfront.tga\n", false, false, ""},
        {"five slots only", "ROTOSCOPES\nnorotoscope\nnorotoscope\nnorotoscope\nnorotoscope\nnorotoscope\n", false,
         false, ""},
        {"empty file", "", false, false, ""},
        {"neither keyword", "ROTOSCOPE\n", false, false, ""},
        {"blank name", Block("   \n0 0 1\n0 1 1 1 1 0\n"), false, false, ""},
        {"scale missing", Block("a.tga\n1 2\n0 1 1 1 1 0\n"), false, false, ""},
        {"scale not finite", Block("a.tga\n1 2 inf\n0 1 1 1 1 0\n"), false, false, ""},
        {"scale not a number", Block("a.tga\n1 2 nan\n0 1 1 1 1 0\n"), false, false, ""},
        {"placement out of range", Block("a.tga\n99999999999 2 1\n0 1 1 1 1 0\n"), false, false, ""},
        {"placement not a number", Block("a.tga\nx 2 1\n0 1 1 1 1 0\n"), false, false, ""},
        {"frame out of range", Block("a.tga\n1 2 1\n0 1 4294967296 1 1 0\n"), false, false, ""},
        {"mode out of range", Block("a.tga\n1 2 1\n0 1 1 1 1 40000\n"), false, false, ""},
        {"mode missing", Block("a.tga\n1 2 1\n0 1 1 1 1\n"), false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lines lines(c.text);
        ViewRotoscopes slots;
        // A marker value: it must survive a refused block and be replaced by a block that reads,
        // even where the first slot is empty.
        slots[0].picture = "kept.tga";
        bool present = false;
        ASSERT_EQ(ReadRotoscopeBlock(lines.Next(), &slots, &present), c.ok);
        if (!c.ok) {
            EXPECT_EQ(slots[0].picture, "kept.tga");  // a damaged block leaves the slots alone
            continue;
        }
        EXPECT_EQ(present, c.present);
        if (present) {
            EXPECT_EQ(slots[0].picture, c.picture);
            for (int i = 1; i < 6; ++i) EXPECT_TRUE(slots[i].picture.empty());
        }
    }
}

// Uses the extreme values of the integer fields and a scale of 0.25, which a float holds exactly,
// so the comparisons after the round trip can be exact.
TEST(RotoscopeBlock, KeepsEveryFieldAndWritesTheSameBytesBack) {
    ViewRotoscopes slots;
    slots[1].picture = "side view.tga";
    // Written as a subtraction because 2147483648 does not fit an int before the minus sign is
    // applied.
    slots[1].placement[0] = -2147483647 - 1;
    slots[1].placement[1] = 2147483647;
    slots[1].scale = 0.25f;
    const std::int32_t frames[5] = {-5, 70000, 2147483647, 3, 4};
    for (int i = 0; i < 5; ++i) slots[1].frames[i] = frames[i];
    slots[1].mode = -32768;
    slots[4].picture = "top.tga";

    const std::string text = WrittenBlock(&slots);
    const std::string head = "ROTOSCOPES\nnorotoscope\nside view.tga\n-2147483648 2147483647 0.25\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    Lines lines(text);
    ViewRotoscopes back;
    bool present = false;
    ASSERT_TRUE(ReadRotoscopeBlock(lines.Next(), &back, &present));
    EXPECT_TRUE(present);
    // The reader must stop exactly at the end of the block, since a document could go on with
    // other lines there.
    EXPECT_EQ(lines.at, lines.lines.size());
    EXPECT_EQ(back[1].picture, "side view.tga");
    EXPECT_EQ(back[1].placement[0], slots[1].placement[0]);
    EXPECT_EQ(back[1].placement[1], slots[1].placement[1]);
    EXPECT_EQ(back[1].scale, 0.25f);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(back[1].frames[i], frames[i]);
    EXPECT_EQ(back[1].mode, -32768);
    EXPECT_EQ(WrittenBlock(&back), text);

    EXPECT_EQ(WrittenBlock(nullptr), "NOROTOSCOPES\n");
    const ViewRotoscopes empty;
    // Six empty slots are written like no slots at all, with the short keyword and no slot lines.
    EXPECT_EQ(WrittenBlock(&empty), "NOROTOSCOPES\n");
}

// Two entries of three lines follow each other in one text, so the second read starts at the
// fourth line. The resolver may rewrite the name in place; when it returns false, the read fails
// and the entry keeps its old picture.
TEST(RotoscopeBlock, OneEntryResolvesItsNameOrFails) {
    Lines lines("pics/front.tga\n0 0 1\n0 1 1 1 1 0\nmissing.tga\n0 0 1\n0 1 1 1 1 0\n");
    const auto resolve = [](std::string* name) {
        if (*name == "missing.tga") return false;
        *name = "C:\\base\\" + *name;
        return true;
    };
    Rotoscope r;
    ASSERT_TRUE(ReadRotoscope(lines.Next(), &r, resolve));
    EXPECT_EQ(r.picture, "C:\\base\\pics/front.tga");
    Rotoscope untouched;
    untouched.picture = "kept.tga";
    EXPECT_FALSE(ReadRotoscope(lines.Next(), &untouched, resolve));
    EXPECT_EQ(untouched.picture, "kept.tga");
}

}  // namespace
