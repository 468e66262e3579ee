/*
 * Pins down small rules that work on plain values, so no window has to be opened: splitting
 * command lines and status hints, building a program launch, converting time, packing mouse state,
 * palette colours, image sequence frames and a guarded arctangent. Most tests walk a table of
 * inputs and expected results and print the input when a row fails. The tests share no state, so a
 * rule can be changed and checked by itself.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/windows/command_text.h"
#include "foundation/windows/input_state.h"
#include "foundation/windows/palette_table.h"
#include "foundation/windows/sequence_frame.h"
#include "testing/japanese_names.h"

// A pair needs two separate characters. In a line that is one quote, the first and last characters
// are the same one, so it must come back unchanged, while two quotes give an empty name.
TEST(CommandLine, QuotesAreStrippedOnlyInPairs) {
    const std::pair<std::string, std::string> cases[] = {
        {"\"C:\\dir\\a.cho\"", "C:\\dir\\a.cho"},
        {"C:\\my dir\\a.cho", "C:\\my dir\\a.cho"},  // blanks kept when unquoted
        {"", ""},
        {"\"", "\""},    // a lone quote: nothing to strip (it used to drop two characters)
        {"\"\"", ""},
        {"\"a.cho", "\"a.cho"},  // no closing quote: used as it stands
        {"x\"", "x\""},
    };
    for (const auto& [line, name] : cases) EXPECT_EQ(CommandLineFileName(line), name) << line;
}

// Without a bar the whole hint is the text and the key becomes a single blank, not an empty
// string. Bars after the first belong to the text.
TEST(StatusHint, SplitsAtTheFirstBar) {
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"Z|(L) Enter Zoom Mode, (R) Zoom-to-fit.", "Z", "(L) Enter Zoom Mode, (R) Zoom-to-fit."},
        {" |Change To Skeletal Mode. ", " ", "Change To Skeletal Mode. "},
        {"No bar here", " ", "No bar here"},
        {"a|b|c", "a", "b|c"},
        {"|", "", ""},
    };
    for (const auto& [hint, key, text] : cases) {
        std::string k, t;
        SplitHint(hint, &k, &t);
        EXPECT_EQ(k, key) << hint;
        EXPECT_EQ(t, text) << hint;
    }
}

// A hint in Japanese is split at a bar that stands as a character of its own: the second
// byte of ポ is "|" (83 7C) and splits nothing.
TEST(StatusHint, AJapaneseHintSplitsOnlyAtAWholeBar) {
    Japanese932Scope japanese;
    // Skipped rather than failed on other systems, because whether 83 begins a two-byte character
    // depends on the code page.
    if (!japanese.Active()) GTEST_SKIP() << "the system's code page is not 932";
    // The last row holds the bytes 83 7C 7C 83 7C: the first 7C ends a character, the second is
    // the real bar, and the third again ends a character, so one ポ is left on each side.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {KX_PO "\x83\x43\x83\x93\x83\x67", " ", KX_PO "\x83\x43\x83\x93\x83\x67"},  // ポイント
        {"Z|" KX_PO, "Z", KX_PO},
        {KX_PO "|" KX_PO, KX_PO, KX_PO},
    };
    for (const auto& [hint, key, text] : cases) {
        std::string k, t;
        SplitHint(hint, &k, &t);
        EXPECT_EQ(k, key) << hint;
        EXPECT_EQ(t, text) << hint;
    }
}

// The path contains blanks, so it must arrive inside exactly one pair of quotes, whether the
// command has a bare %1, a quoted one or none, in which case the path goes at the end. An unquoted
// program path with blanks must be cut after view.exe, not at its first blank.
TEST(ShellLaunch, DocumentPathStaysOneQuotedArgument) {
    const struct {
        const char* command;
        const char* program;
        const char* parameters;
    } cases[] = {
        {"notepad.exe %1", "notepad.exe", "\"C:\\My Files\\a b.txt\""},
        {"\"C:\\Program Files\\View\\view.exe\" \"%1\"", "C:\\Program Files\\View\\view.exe", "\"C:\\My Files\\a b.txt\""},
        {"C:\\Program Files\\View\\view.exe /open %1 /x", "C:\\Program Files\\View\\view.exe",
         "/open \"C:\\My Files\\a b.txt\" /x"},
        {"viewer", "viewer", "\"C:\\My Files\\a b.txt\""},
        {"viewer.exe -p", "viewer.exe", "-p \"C:\\My Files\\a b.txt\""},
        {"  ", "", ""},
    };
    for (const auto& c : cases) {
        const ShellLaunch launch = MakeShellLaunch(c.command, "C:\\My Files\\a b.txt");
        EXPECT_EQ(launch.program, c.program) << c.command;
        // A blank command names no program, so its parameters are left open.
        if (*c.program) {
            EXPECT_EQ(launch.parameters, c.parameters) << c.command;
        }
    }
}

// The result is rounded down: 16 ms gives 960 / 1000 = 0 and 17 ms gives 1020 / 1000 = 1. Eleven
// hours times 60 is 2,376,000,000, above the signed 32-bit maximum of 2,147,483,647; the
// thirty-day product exceeds the unsigned range too.
TEST(Ticks, SixtiethsDoNotOverflowAfterHours) {
    EXPECT_EQ(MillisecondsToSixtieths(1000), 60u);
    EXPECT_EQ(MillisecondsToSixtieths(16), 0u);
    EXPECT_EQ(MillisecondsToSixtieths(17), 1u);
    // Eleven hours: 39,600,000 ms; the product with 60 no longer fits 32 bits.
    EXPECT_EQ(MillisecondsToSixtieths(39600000ull), 2376000ull);
    EXPECT_EQ(MillisecondsToSixtieths(30ull * 24 * 3600 * 1000), 30ull * 24 * 3600 * 60);
}

// The expected words are sums of bits: 0x20 left, 0x01 right, 0x08 double click, 0x04 Shift, 0x02
// Control. A left double click with both keys is thus 0x20 + 0x08 + 0x04 + 0x02 = 0x2E. An event
// sets its own button's bit even when the key flags lack it.
TEST(InputState, ButtonEventsSetTheDocumentedWord) {
    const struct {
        ButtonEvent event;
        std::uint32_t keys;
        std::uint32_t state;
    } cases[] = {
        {ButtonEvent::LeftDown, 0, 0x20},
        {ButtonEvent::LeftDown, kMouseShift, 0x24},
        {ButtonEvent::LeftDown, kMouseControl, 0x22},
        {ButtonEvent::LeftDown, kMouseRight | kMouseLeft, 0x21},
        {ButtonEvent::LeftDouble, 0, 0x28},
        {ButtonEvent::LeftDouble, kMouseShift | kMouseControl, 0x2E},
        {ButtonEvent::RightDown, 0, 0x01},
        {ButtonEvent::RightDown, kMouseShift, 0x05},
        {ButtonEvent::RightDown, kMouseLeft | kMouseRight, 0x21},
        {ButtonEvent::RightDouble, 0, 0x09},
        {ButtonEvent::RightDouble, kMouseShift, 0x0D},
        {ButtonEvent::LeftUp, kMouseShift | kMouseRight, 0x24},  // a release does not note the other button
        {ButtonEvent::RightUp, kMouseControl | kMouseLeft, 0x03},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ButtonInputState(c.event, c.keys), c.state) << static_cast<int>(c.event) << " " << c.keys;
}

// The 20 greys are i * 255 / 19 rounded to nearest, so entry 2 is 26.8, giving 27. Six levels per
// channel make 216 cube colours; the 6 with equal channels are held back for the end, which leaves
// 210 at entries 20 to 229 and the cube's greys at 230 to 235.
TEST(ProgramPalette, GreysThenCubeThenCubeGreys) {
    const auto colors = ProgramPaletteColors();
    const int greys[] = {0, 13, 27, 40, 54, 67, 81, 94, 107, 121, 134, 148, 161, 174, 188, 201, 215, 228, 242, 255};
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(colors[i].red, greys[i]) << i;
        EXPECT_EQ(colors[i].green, greys[i]);
        EXPECT_EQ(colors[i].blue, greys[i]);
    }
    const std::set<int> levels = {12, 60, 108, 156, 204, 252};
    std::set<std::tuple<int, int, int>> cube;
    for (int i = 20; i < 230; ++i) {
        const auto& c = colors[i];
        EXPECT_TRUE(levels.count(c.red) && levels.count(c.green) && levels.count(c.blue)) << i;
        EXPECT_FALSE(c.red == c.green && c.green == c.blue) << i;
        cube.insert({c.red, c.green, c.blue});
    }
    // A set drops duplicates, so a size of 210 proves that no cube colour occurs twice.
    EXPECT_EQ(cube.size(), 210u);
    const int tail[] = {12, 60, 108, 156, 204, 252};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(colors[230 + i].red, tail[i]);
}

TEST(ImageSequence, ModesFromStartToEnd) {
    // Frames are asked for from 10, which is also the start frame. The start frame itself answers
    // 65535, and the first image comes one frame later.
    auto run = [](short first, short last, short step, short hold, short mode, int frames) {
        std::vector<int> out;
        for (int f = 10; f < 10 + frames; ++f) out.push_back(GetSequenceFrame(static_cast<short>(f), first, last, 10, step, hold, mode));
        return out;
    };
    EXPECT_EQ(run(1, 3, 1, 1, kSequenceLoop, 6), (std::vector<int>{65535, 1, 2, 3, 1, 2}));
    EXPECT_EQ(run(1, 3, 1, 1, kSequenceHold, 6), (std::vector<int>{65535, 1, 2, 3, 3, 3}));
    EXPECT_EQ(run(1, 3, 1, 1, kSequenceOnce, 6), (std::vector<int>{65535, 1, 2, 3, 65535, 65535}));
    // The turning images are not repeated, so the cycle for 1 to 3 is four frames long: 1, 2, 3,
    // 2.
    EXPECT_EQ(run(1, 3, 1, 1, kSequencePingPong, 9), (std::vector<int>{65535, 1, 2, 3, 2, 1, 2, 3, 2}));
    EXPECT_EQ(run(1, 3, 1, 2, kSequenceLoop, 6), (std::vector<int>{65535, 1, 1, 2, 2, 3}));
    EXPECT_EQ(run(5, 3, 1, 1, kSequenceLoop, 6), (std::vector<int>{65535, 5, 4, 3, 5, 4}));  // downwards
    // A hold or step of 0 counts as 1 rather than stalling.
    EXPECT_EQ(run(1, 3, 0, 0, kSequenceHold, 5), (std::vector<int>{65535, 1, 2, 3, 3}));
    // The record puts the start frame first, unlike the argument list above. Frame 14 is the
    // fourth image of the loop 1, 2, 3, 1.
    const short record[6] = {10, 1, 3, 1, 1, kSequenceLoop};
    EXPECT_EQ(GetSequenceFrameOf(14, record), 1);
}

// The standard atan2 gives pi for (0.0, -0.0), so the first check needs the special case.
// Comparing with 0.0 accepts either sign of zero.
TEST(Atan2Safe, ZeroOverZeroIsZero) {
    EXPECT_EQ(Atan2Safe(0.0, -0.0), 0.0);
    EXPECT_EQ(Atan2Safe(-0.0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(Atan2Safe(1.0, 0.0), 1.5707963267948966);
}
