/*
 * Checks the text form of a channel set by writing sets, reading them back and comparing the text
 * byte for byte. The sets pass through files in a temporary directory. The reader takes its memory
 * from CountingMemory, so the tests can see whether a failed read loses a block and can make an
 * allocation fail. kGolden is the text of Fixture's set and also feeds the truncation, bad target
 * and memory tests. After a failed read the tests still free whatever the holder got before they
 * check the count.
 */
#include "model/channel/channel_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/util/code_page.h"
#include "model/channel/channel_eval.h"
#include "model/channel/path.h"
#include "model/channel/tests/channel_fixtures.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

std::string Data(const char* name) { return std::string(KX_TEST_DATA) + "/" + name; }

std::string WriteToText(const ChannelSet* set, const TempDir& dir) {
    const std::string path = dir.File("out.txt");
    // Binary mode keeps line ends as they were written, so the comparison with kGolden holds on
    // Windows too.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_EQ(WriteChannelSet(f, set), 1);
    std::fclose(f);
    return ReadFileBytes(path);
}

// Reads a block from text into *holder with counted memory; returns the reader's result.
int ReadFromText(const std::string& text, ChannelSet** holder, Path* paths, const TempDir& dir) {
    const std::string path = dir.File("in.txt");
    WriteFileBytes(path, text);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    const int ok = ReadChannelSet(f, holder, paths, nullptr, CountingMemory::Alloc);
    std::fclose(f);
    return ok;
}

// A figure's set riding path2, with keys of every form and a target with a key.
struct Fixture {
    // The set points into this array, so both live in the fixture; the destructor frees the set
    // while the paths still exist.
    Path paths[2] = {};
    ChannelSet* set = nullptr;
    Fixture() {
        paths[0].name = "path1";
        paths[1].name = "path2";
        paths[0].next = &paths[1];
        set = NewChannelSetWith(String("Figure1"), 2, 1, nullptr, CountingMemory::Alloc, CountingMemory::Free);
        set->path = &paths[1];
        set->viewLong = 7;
        set->viewRange[1] = 2.5f;
        set->channels[1].flags = 3;
        FillChannel(set, 0, {{0, 1.5f, true}, {9, -2, false}, {20, 1e6f, true}}, CountingMemory::Alloc,
                    CountingMemory::Free);
        ControlPoint* k = set->channels[0].first->next;
        // Neither flag reaches the text: this key's flag line in kGolden is 0, since it is not
        // smooth.
        k->flags |= CP_HIDDEN | CP_SELECTED;
        k->alphaIn = -0.0f;  // still the short form
        // An angle other than 0 or a magnitude other than 1 turns the short "0" into three
        // numbers, alpha, gamma and magnitude: here "0 12.5 1", and "0 0 2" for the next key.
        k->gammaOut = 12.5f;
        k->next->magnitudeIn = 2;
        // Angles and magnitudes act through the stored tangents, which FillChannel computed before
        // they were set.
        UpdateChannelTangents(set, 0);
        set->target = NewChannelSetWith(String("CHARACTER TARGET"), 1, 3, GetDefaultChannelValues(),
                                        CountingMemory::Alloc, CountingMemory::Free);
        SetChannelKeyWithAlloc(set->target, 0, 4, 0.25f, CountingMemory::Alloc, CountingMemory::Free);
    }
    ~Fixture() { FreeChannelSet(&set, CountingMemory::Free); }
};

// The first line is channel count, kind and version. After view, name and path comes each channel:
// its flags, its number of keys, and for each key smooth, x and y, then the in and out shape. A
// closing 1 announces a target in the same layout and 0 ends the nesting. x is stored, not the
// frame, so the target's key at frame 4 reads "3 0.25".
const char* const kGolden =
    "2 1 2\n"
    "-1 -1 -1 -1 7 0 2.5 -1 1\n"
    "Figure1\n"
    "path2\n"
    "1\n"
    "3\n"
    "1\n0 1.5\n0\n0\n"
    "0\n9 -2\n0\n0 12.5 1\n"
    "1\n20 1e+06\n0 0 2\n0\n"
    "3\n"
    "0\n"
    "1\n"
    "1 3 2\n"
    "-1 -1 -1 -1 0 0 5 -1 1\n"
    "CHARACTER TARGET\n"
    "dummypathname\n"
    "1\n"
    "2\n"
    "1\n0 0\n0\n0\n"
    "0\n3 0.25\n0\n0\n"
    "0\n";

TEST(ChannelRecord, GoldenTextAndRoundTrip) {
    TempDir dir;
    CountingMemory::Live() = 0;
    {
        // The inner block ends the fixture's life before the final count.
        Fixture fx;
        const std::string text = WriteToText(fx.set, dir);
        EXPECT_EQ(text, kGolden);

        ChannelSet* read = nullptr;
        ASSERT_EQ(ReadFromText(text, &read, fx.paths, dir), 1);
        EXPECT_EQ(read->path, &fx.paths[1]);
        ASSERT_NE(read->target, nullptr);
        EXPECT_EQ(read->target->type, kChannelSetType);
        EXPECT_EQ(read->target->defaults, GetDefaultChannelValues());
        EXPECT_EQ(read->target->path, nullptr);
        // Keys read back evaluate as the originals.
        read->defaults = GetDefaultChannelValues();
        // Runs past the last key at frame 21. Equality is exact, so the set read back needs the
        // same tangents, not just the same keys.
        for (float frame = 1; frame < 25; frame += 0.5f)
            EXPECT_EQ(GetChannelValue(read, 0, frame), GetChannelValue(fx.set, 0, frame)) << frame;
        EXPECT_EQ(WriteToText(read, dir), text);
        FreeChannelSet(&read, CountingMemory::Free);

        // Line ends of "\r\n" read the same.
        std::string crlf;
        for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        ASSERT_EQ(ReadFromText(crlf, &read, fx.paths, dir), 1);
        EXPECT_EQ(WriteToText(read, dir), text);
        FreeChannelSet(&read, CountingMemory::Free);
    }
    EXPECT_EQ(CountingMemory::Live(), 0);
}

TEST(ChannelRecord, KeysKeepEveryDigitAndShortNumbersStayAsTheyWere) {
    TempDir dir;
    CountingMemory::Live() = 0;
    ChannelSet* set = NewChannelSetWith(String("Figure1"), 1, 1, nullptr, CountingMemory::Alloc, CountingMemory::Free);
    FillChannel(set, 0, {{0, 0.1f, true}, {7, 1234.567f, false}}, CountingMemory::Alloc, CountingMemory::Free);
    ControlPoint* key = set->channels[0].first->next;
    key->gammaOut = 33.33333f;
    const std::string text = WriteToText(set, dir);
    // 0.1f comes out as 0.1, not as 0.100000001, while 1234.567 keeps the seventh digit that
    // six-digit output would round to 1234.57.
    EXPECT_NE(text.find("\n0 0.1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n7 1234.567\n"), std::string::npos) << text;
    ChannelSet* read = nullptr;
    ASSERT_EQ(ReadFromText(text, &read, nullptr, dir), 1);
    const ControlPoint* back = read->channels[0].first->next;
    EXPECT_EQ(back->vectors[1], 1234.567f);
    EXPECT_EQ(back->gammaOut, 33.33333f);
    EXPECT_EQ(WriteToText(read, dir), text);
    FreeChannelSet(&read, CountingMemory::Free);
    FreeChannelSet(&set, CountingMemory::Free);
    EXPECT_EQ(CountingMemory::Live(), 0);
}

TEST(ChannelRecord, EmptySetAndNames) {
    TempDir dir;
    ChannelSet* set = NewChannelSet(String("Light"), 0, 4, nullptr);
    EXPECT_EQ(WriteToText(set, dir), "0 4 2\n-1 -1 -1 -1 0 0 5 -1 1\nLight\ndummypathname\n0\n");
    // A name the reader could not take back (too long, line ends inside) is written as one
    // line of at most 255 characters, and reads back to the same text.
    std::string name(300, 'n');
    // Left in place, a line end would split the name and shift the lines after it, so the rest of
    // the name would be read as the path.
    name[10] = '\n';
    name[20] = '\r';
    set->name = name.c_str();
    const std::string first = WriteToText(set, dir);
    ChannelSet* read = nullptr;
    Path path = {};
    path.name = "dummy";
    ASSERT_EQ(ReadFromText(first, &read, &path, dir), 1);
    EXPECT_EQ(std::string(read->name.c_str()).size(), 255u);
    EXPECT_EQ(read->path, nullptr);  // "dummypathname" is no path, whatever the list holds
    EXPECT_EQ(WriteToText(read, dir), first);
    FreeChannelSet(&read, CountingMemory::Free);
    FreeChannelSet(&set, ChannelPoolFree);
}

// A name longer than a line is cut between characters. In code page 932 a name whose 255th
// byte begins ソ (83 5C) keeps 254 bytes: a lone lead byte at the end would be another name.
TEST(ChannelRecord, JapaneseNameCutAtTheLineEdgeKeepsWholeCharacters) {
#ifdef _WIN32
    const int codePages[] = {0};  // the system's
#else
    const int codePages[] = {932, 0};
#endif
    for (int codePage : codePages) {
        SimulateCodePageForTests(codePage);
        SCOPED_TRACE(codePage);
        TempDir dir;
        const std::string name = std::string(254, 'n') + "\x83\x5C\x83\x74";  // ... then ソフ
        // The name has 258 bytes. With 0x83 a lead byte, the cut would fall inside the character
        // at bytes 255 and 256 and moves back to 254; otherwise 0x83 stands for itself and 255
        // fit.
        const std::size_t kept = IsLeadByte('\x83') ? 254 : 255;
        ChannelSet* set = NewChannelSet(String(name.c_str()), 0, 4, nullptr);
        const std::string text = WriteToText(set, dir);
        EXPECT_EQ(text, "0 4 2\n-1 -1 -1 -1 0 0 5 -1 1\n" + name.substr(0, kept) + "\ndummypathname\n0\n");
        ChannelSet* read = nullptr;
        Path path = {};
        ASSERT_EQ(ReadFromText(text, &read, &path, dir), 1);
        EXPECT_EQ(std::string(read->name.c_str()), name.substr(0, kept));
        EXPECT_EQ(WriteToText(read, dir), text);
        FreeChannelSet(&read, CountingMemory::Free);
        FreeChannelSet(&set, ChannelPoolFree);
    }
    // Back to the system's code page for the tests that follow.
    SimulateCodePageForTests(0);
}

TEST(ChannelRecord, OlderVersions) {
    TempDir dir;
    Path paths[2] = {};
    paths[0].name = "path1";
    paths[1].name = "path2";
    paths[0].next = &paths[1];
    ChannelSet* set = nullptr;
    ASSERT_EQ(ReadFromText(ReadFileBytes(Data("channel_v1.txt")), &set, paths, dir), 1);
    EXPECT_EQ(set->count, 2);
    EXPECT_EQ(set->kind, 4);
    EXPECT_STREQ(set->name.c_str(), "Light");
    EXPECT_EQ(set->path, &paths[1]);
    // A version 1 block has no view line, so these fields must get the values of a new set.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(set->view[i], -1);
    EXPECT_EQ(set->viewRange[1], 5);
    EXPECT_EQ(set->viewRange[2], -1);
    EXPECT_EQ(set->channels[0].flags, 1);
    EXPECT_EQ(set->channels[1].flags, 3);
    EXPECT_EQ(Keys(set->channels[0]), (std::vector<std::pair<float, float>>{{0, 3}, {9, 5}}));
    EXPECT_EQ(set->channels[0].first->next->alphaIn, 10);
    EXPECT_EQ(set->channels[0].first->next->magnitudeIn, 1);
    FreeChannelSet(&set, CountingMemory::Free);

    // Version 0 scales x by 1/xDivisor and y by yMultiplier/yDivisor (here 1/2 and 3/6).
    ASSERT_EQ(ReadFromText(ReadFileBytes(Data("channel_v0.txt")), &set, paths, dir), 1);
    EXPECT_EQ(set->channels[0].flags, 0);
    // The second key thus stood at x 8 and y 12 in the file: 8 / 2 = 4 and 12 * 3 / 6 = 6.
    EXPECT_EQ(Keys(set->channels[0]), (std::vector<std::pair<float, float>>{{0, 3}, {4, 6}}));
    EXPECT_EQ(set->path, nullptr);
    FreeChannelSet(&set, CountingMemory::Free);
    EXPECT_EQ(CountingMemory::Live(), 0);
}

TEST(ChannelRecord, BadBlocksFailAndLoseNothing) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string text;
        // Ids of the message boxes the read must raise: a broken block fails without one, a newer
        // version gives 204.
        std::vector<int> boxes;
    };
    const std::string v0 = ReadFileBytes(Data("channel_v0.txt"));
    std::string badTarget = std::string(kGolden);
    // A fourth number makes the target's header invalid after the outer set and its keys have been
    // read, so the failure must not lose those either.
    badTarget.replace(badTarget.find("1 3 2\n"), 6, "1 3 2 9\n");
    // Three header numbers mean version 1 or later and five mean version 0, so four fit neither.
    // The two divisor rows put a new first line on the version 0 text, with 0 where x or y would
    // be divided.
    const Case cases[] = {
        {"newer version", "3 1 3\n", {204}},
        {"four header numbers", "1 2 3 4\n", {}},
        {"no header", "", {}},
        {"words", "one two three\n", {}},
        {"x divisor 0", "1 4 0 0 6\n" + v0.substr(v0.find('\n') + 1), {}},
        {"y divisor 0", "1 4 2 0 0\n" + v0.substr(v0.find('\n') + 1), {}},
        {"more than 255 channels", "300 1 1\nname\ndummypathname\n", {}},
        {"negative key count", "1 1 1\nn\ndummypathname\n1\n-2\n0\n", {}},
        {"empty channel line", "1 1 2\n-1 -1 -1 -1 0 0 5 -1 1\nn\ndummypathname\n\n0\n0\n", {}},
        {"a key at x nan", "1 1 1\nn\ndummypathname\n1\n1\n1\nnan 2\n0\n0\n0\n", {}},
        {"a key past the last frame", "1 1 1\nn\ndummypathname\n1\n1\n1\n3e9 2\n0\n0\n0\n", {}},
        {"a key before the first frame", "1 1 1\nn\ndummypathname\n1\n1\n1\n-1e12 2\n0\n0\n0\n", {}},
        {"a value that is no number", "1 1 1\nn\ndummypathname\n1\n1\n1\n2 inf\n0\n0\n0\n", {}},
        {"a tangent that is no number", "1 1 1\nn\ndummypathname\n1\n1\n1\n2 5\nnan\n0\n0\n", {}},
        {"a target that cannot be read", badTarget, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSeam seam;
        CountingMemory::Live() = 0;
        ChannelSet* set = nullptr;
        EXPECT_EQ(ReadFromText(c.text, &set, nullptr, dir), 0);
        EXPECT_EQ(seam.BoxIds(), c.boxes);
        // The holder may have a partly built set after a failed read; it has to be whole enough
        // for FreeChannelSet to return its blocks.
        FreeChannelSet(&set, CountingMemory::Free);
        EXPECT_EQ(CountingMemory::Live(), 0);
    }
}

// A target set may hold more than the one channel the program gives it; channels without
// keys still read their default of 0.
TEST(ChannelRecord, TargetsOfManyChannelsEvaluateUnkeyedChannels) {
    TempDir dir;
    CountingMemory::Live() = 0;
    ChannelSet* set = nullptr;
    ASSERT_EQ(ReadFromText(ReadFileBytes(Data("target_three_channels.txt")), &set, nullptr, dir), 1);
    ASSERT_NE(set->target, nullptr);
    ASSERT_EQ(set->target->count, 3);
    // Unkeyed channels take their default by index, so the defaults given to a target have to
    // cover more than index 0.
    for (short c = 0; c < 3; ++c) EXPECT_EQ(GetChannelValue(set->target, c, 5.0f), 0.0f) << c;
    EXPECT_EQ(GetChannelValue(set, 0, 5.0f), 4.0f);
    FreeChannelSet(&set, CountingMemory::Free);
    EXPECT_EQ(CountingMemory::Live(), 0);
}

// Targets nest as deep as the writer writes them and no deeper: a file of endlessly
// nested targets fails without exhausting the stack, and gives back all it read.
TEST(ChannelRecord, TargetNestingIsBounded) {
    TempDir dir;
    const std::string level = "0 3 2\n-1 -1 -1 -1 0 0 5 -1 1\nt\ndummypathname\n";
    auto nested = [&](int targets) {
        std::string text;
        for (int i = 0; i < targets; ++i) text += level + "1\n";
        return text + level + "0\n";
    };
    // The limit itself must pass and one more must fail; 200000 levels could overflow the stack if
    // the reader recursed without a limit.
    for (int targets : {kMaxTargetDepth, kMaxTargetDepth + 1, 200000}) {
        SCOPED_TRACE(targets);
        CountingMemory::Live() = 0;
        ChannelSet* set = nullptr;
        EXPECT_EQ(ReadFromText(nested(targets), &set, nullptr, dir), targets <= kMaxTargetDepth ? 1 : 0);
        FreeChannelSet(&set, CountingMemory::Free);
        EXPECT_EQ(CountingMemory::Live(), 0);
    }
}

TEST(ChannelRecord, TruncatedAtEveryLine) {
    TempDir dir;
    const std::string text = kGolden;
    // The cuts grow by whole lines, from the header alone to all but the last line.
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', end + 1)) {
        const std::string cut = text.substr(0, end + 1);
        // The last cut is the full text, which reads well and would fail the check for 0.
        if (cut.size() == text.size()) break;
        SCOPED_TRACE(cut);
        CountingMemory::Live() = 0;
        ChannelSet* set = nullptr;
        EXPECT_EQ(ReadFromText(cut, &set, nullptr, dir), 0);
        FreeChannelSet(&set, CountingMemory::Free);
        EXPECT_EQ(CountingMemory::Live(), 0);
    }
}

TEST(ChannelRecord, OutOfMemoryAtEveryAllocation) {
    TempDir dir;
    // With fail set to n, n allocations succeed and those after them fail, as the counter stays at
    // 0. The read may succeed or fail at a given n, but a success must be a complete set.
    for (long fail = 0; fail < 40; ++fail) {
        SCOPED_TRACE(fail);
        CountingMemory::Live() = 0;
        CountingMemory::FailAfter() = fail;
        ChannelSet* set = nullptr;
        const int ok = ReadFromText(kGolden, &set, nullptr, dir);
        CountingMemory::FailAfter() = -1;
        std::string expected = kGolden;  // read without paths: the path is not found
        // No path list is given, so path2 cannot be resolved and the set is written back as one
        // without a path.
        expected.replace(expected.find("path2"), 5, "dummypathname");
        if (ok) {
            EXPECT_EQ(WriteToText(set, dir), expected);
        }
        FreeChannelSet(&set, CountingMemory::Free);
        EXPECT_EQ(CountingMemory::Live(), 0);
    }
}

}  // namespace
