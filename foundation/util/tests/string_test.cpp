/*
 * Pins down how String behaves at its edges, above all the difference between the empty String,
 * whose c_str() is null, and an empty text, whose c_str() points at "". The tests go from
 * construction, comparison and number formatting through appending, slicing and path splitting to
 * the memory underneath. Tables of cases drive the comparison, number and path tests, and Show
 * labels the traces so that a null and a "" can be told apart in a failure. The last tests share
 * PoolA and the counted memory total and limit with the rest of the process, so they measure
 * against a starting value and put the limit back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/util/memory_pool.h"
#include "foundation/util/text_string.h"

namespace {

// "<null>" for the empty String, the text otherwise.
std::string Show(const String& s) { return s.c_str() ? std::string("\"") + s.c_str() + "\"" : "<null>"; }

}  // namespace

TEST(String, EmptyStringAndEmptyTextAreDifferent) {
    String none(static_cast<const char*>(nullptr)), text(""), def;
    EXPECT_EQ(none.c_str(), nullptr);
    EXPECT_EQ(def.c_str(), nullptr);
    ASSERT_NE(text.c_str(), nullptr);
    EXPECT_EQ(none.Length(), 0u);
    EXPECT_EQ(text.Length(), 0u);
    EXPECT_STREQ(none.Text(), "");
    EXPECT_NE(String('\0').c_str(), nullptr);  // the character 0 gives an empty text
    EXPECT_EQ(String('\0').Length(), 0u);
    EXPECT_EQ(String(String()).c_str(), nullptr);
    EXPECT_NE(String(String("")).c_str(), nullptr);
}

// Equality ignores case ("ABC" equals "abc"), yet a null String and "" are unequal, with null
// below every text in the table, "" included.
TEST(String, EqualityAndOrderTreatEmptyStringAsSmallestAndDistinct) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
        bool greater;  // a > b
    } cases[] = {
        {nullptr, nullptr, true, false}, {nullptr, "", false, false}, {"", nullptr, false, true},
        {"", "", true, false},           {"ABC", "abc", true, false}, {"b", "A", false, true},
        {"A", "b", false, false},        {"abc", "abd", false, false}, {"abcd", "abc", false, true},
        {nullptr, "x", false, false},    {"x", nullptr, false, true},  {"Data:", "DATA:", true, false},
    };
    for (const Case& c : cases) {
        String a(c.a), b(c.b);
        SCOPED_TRACE(Show(a) + " vs " + Show(b));
        EXPECT_EQ(a == b, c.equal);
        EXPECT_EQ(a != b, !c.equal);
        // Compares with the raw pointer as well, which is null in some rows and must then match
        // only the empty String.
        EXPECT_EQ(a == c.b, c.equal);
        EXPECT_EQ(a > b, c.greater);
    }
}

// Unlike operator==, CompareText tells "A" (65) from "a" (97) and counts a null String and "" as
// equal, so the two comparisons can't be swapped for one another.
TEST(String, CompareTextIsCaseSensitiveAndSafeOnEmptyStrings) {
    EXPECT_EQ(CompareText("a", "b"), -1);
    EXPECT_EQ(CompareText("b", "a"), 1);
    EXPECT_EQ(CompareText("A", "a"), -1);
    EXPECT_EQ(CompareText(String("abc"), String("abc")), 0);
    // As an unsigned byte \xe9 is 233, above 'e' at 101; as a signed char it would be -23 and the
    // result would flip to -1.
    EXPECT_EQ(CompareText(String("\xe9"), "e"), 1);  // unsigned bytes
    EXPECT_EQ(CompareText(String(), String("")), 0);
    EXPECT_EQ(CompareText(String(), "a"), -1);
    EXPECT_EQ(CompareText(String("a"), String()), 1);
}

TEST(String, NumbersFormatLikePrintf) {
    struct Case {
        String value;
        const char* text;
    } cases[] = {
        {String(0.5f), "0.5"},          {String(1.0f), "1"},          {String(-2.25f), "-2.25"},
        {String(123456789.0f), "1.23457e+08"}, {String(0.1), "0.1"}, {String(short(-32768)), "-32768"},
        {String(2147483647L), "2147483647"},   {String(42), "42"},    {String('x'), "x"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.value.c_str(), c.text);
}

TEST(String, BuildingAllocatesExactTextsAndKeepsEmptiness) {
    String s;
    s += String();
    EXPECT_EQ(s.c_str(), nullptr);  // appending nothing to nothing is still nothing
    // Appending "" is not a no-op here: it turns the empty String into an empty text, so c_str()
    // stops being null.
    s += "";
    ASSERT_NE(s.c_str(), nullptr);
    s += "abc";
    s += String("def");
    EXPECT_STREQ(s.c_str(), "abcdef");
    // "abcdef" needs six characters and a terminator, so its block must be the size the pool gives
    // for 7 bytes, with no slack left over from the appends.
    EXPECT_EQ(PoolA().BlockSizeOf(s.c_str()), BlockPool::BlockSizeFor(7));
    EXPECT_STREQ((String("x") + "y" + String("z")).c_str(), "xyz");
    EXPECT_STREQ((String() + "y").c_str(), "y");
    s = s;  // self-assignment keeps the text
    EXPECT_STREQ(s.c_str(), "abcdef");
    s = String();
    EXPECT_EQ(s.c_str(), nullptr);
    String moved(String("moved"));
    String target("old");
    target = std::move(moved);
    EXPECT_STREQ(target.c_str(), "moved");
    // A moved-from String must be left as the empty String, not holding its old text.
    EXPECT_EQ(moved.c_str(), nullptr);
}

// Counts past the end are clamped to the whole text, and an index at or past the length reads as
// 0: the text has 9 characters, so both s[9] and s[1000] give 0.
TEST(String, LeftRightUpperAndIndexStayInsideTheText) {
    String s("Hello.seg");
    EXPECT_STREQ(s.Left(5).c_str(), "Hello");
    EXPECT_STREQ(s.Right(3).c_str(), "seg");
    EXPECT_STREQ(s.Left(0).c_str(), "");
    EXPECT_STREQ(s.Left(99).c_str(), "Hello.seg");
    EXPECT_STREQ(s.Right(99).c_str(), "Hello.seg");
    EXPECT_EQ(String().Left(3).c_str(), nullptr);
    EXPECT_EQ(s[1], 'e');
    EXPECT_EQ(s[9], 0);
    EXPECT_EQ(s[1000], 0);
    EXPECT_EQ(String()[0], 0);
    s.MakeUpper();
    EXPECT_STREQ(s.c_str(), "HELLO.SEG");
    String none;
    none.MakeUpper();
    EXPECT_EQ(none.c_str(), nullptr);
    // A writable array, since the spaces are replaced in place.
    char text[] = "my new file";
    ReplaceSpacesWithUnderscores(text);
    EXPECT_STREQ(text, "my_new_file");
}

// A backslash or slash before the file name is dropped from the directory, but a colon stays:
// "C:\\a.seg" gives "C:" and "Data:a.seg" gives "Data:". No dot in the file name gives a null
// extension, while a trailing dot gives "". BaseName of a null path is "", where the other parts
// stay null.
TEST(String, PathOperations) {
    struct Case {
        const char* path;
        const char* directory;  // nullptr: the empty String
        const char* fileName;
        const char* extension;
        const char* withoutExtension;
        const char* baseName;
    } cases[] = {
        {"C:\\dir\\a.seg", "C:\\dir", "a.seg", "seg", "C:\\dir\\a", "a"},
        {"C:\\a.seg", "C:", "a.seg", "seg", "C:\\a", "a"},
        {"Data:a.seg", "Data:", "a.seg", "seg", "Data:a", "a"},
        {"Clips:a.seg", "Clips:", "a.seg", "seg", "Clips:a", "a"},
        {"a.seg", "", "a.seg", "seg", "a", "a"},
        {"C:\\x\\arm.seg", "C:\\x", "arm.seg", "seg", "C:\\x\\arm", "arm"},
        // A dot in a directory name is not an extension.
        {"C:\\my.dir\\file", "C:\\my.dir", "file", nullptr, "C:\\my.dir\\file", "file"},
        {"Data:my.dir\\file", "Data:my.dir", "file", nullptr, "Data:my.dir\\file", "file"},
        {"/tmp/my.dir/file", "/tmp/my.dir", "file", nullptr, "/tmp/my.dir/file", "file"},
        {"/tmp/x/a.tar.gz", "/tmp/x", "a.tar.gz", "gz", "/tmp/x/a.tar", "a.tar"},
        {"name.", "", "name.", "", "name", "name"},
        {"C:\\dir\\", "C:\\dir", "", nullptr, "C:\\dir\\", ""},
        {"", "", "", nullptr, "", ""},
        {nullptr, nullptr, nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        String path(c.path);
        SCOPED_TRACE(Show(path));
        // Comparing through Show makes a null result differ from "", which the table relies on.
        EXPECT_EQ(Show(path.Directory()), Show(String(c.directory)));
        EXPECT_EQ(Show(path.FileName()), Show(String(c.fileName)));
        EXPECT_EQ(Show(path.Extension()), Show(String(c.extension)));
        EXPECT_EQ(Show(path.WithoutExtension()), Show(String(c.withoutExtension)));
        EXPECT_EQ(Show(path.BaseName()), Show(String(c.baseName)));
        // StripFileName changes the String itself, so it works on a copy and must end up equal to
        // what Directory returns.
        String stripped(c.path);
        stripped.StripFileName();
        EXPECT_EQ(Show(stripped), Show(String(c.directory)));
    }
}

// An empty directory adds no separator, so the name stays relative; an empty part still adds one,
// leaving "C:\\x\\".
TEST(String, JoinPathAndAppendPathPart) {
    EXPECT_STREQ(JoinPath(String(), "a.seg").c_str(), "a.seg");
    EXPECT_STREQ(JoinPath("", "a.seg").c_str(), "a.seg");
    EXPECT_STREQ(JoinPath("C:\\x", "a.seg").c_str(), "C:\\x\\a.seg");
    String s("C:\\x");
    s.AppendPathPart(String());
    EXPECT_STREQ(s.c_str(), "C:\\x\\");
}

TEST(String, StringsGiveTheirTextsBackToThePool) {
    long long before = GetCountedTotal();
    std::size_t freeBefore = PoolA().FreeBytes();
    {
        std::vector<String> texts;
        for (int i = 0; i < 3000; ++i) texts.push_back(String("segment ") + String(i));
        // Frees 1500 texts lying between ones still held, so Check sees the pool with used and
        // free blocks mixed.
        for (int i = 0; i < 3000; i += 2) texts[i] = String();
        EXPECT_TRUE(PoolA().Check());
    }
    // The vector is gone by now, so the counted total and the free bytes must both be back at
    // their starting values.
    EXPECT_TRUE(PoolA().Check());
    EXPECT_EQ(GetCountedTotal(), before);
    EXPECT_EQ(PoolA().FreeBytes(), freeBefore);
}

TEST(String, AppendThatRunsOutOfMemoryLeavesTheStringUnchanged) {
    String s("keep");
    long long limit = GetMemoryLimit();
    SetMemoryLimit(GetCountedTotal());  // no new chunk may be made
    std::string huge(40000, 'x');  // needs a chunk of its own
    s += huge.c_str();
    // Restored before the check, because the limit outlives this test and would starve later ones.
    SetMemoryLimit(limit);
    EXPECT_STREQ(s.c_str(), "keep");
}
