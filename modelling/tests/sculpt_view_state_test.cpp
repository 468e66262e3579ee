// The Sculpture window's lines in a choreography file: a round trip is byte-identical, a
// short, missing or out-of-range line reads nothing, and a zoom or pan past what a view can
// draw exactly reads as the nearest it can.
#include "modelling/sculpt_view_state.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/math/view_limits.h"

#include "testing/temp_dir.h"

namespace {

// Closing the file before reading it back flushes the buffered text, so the returned bytes are
// complete. Binary mode keeps each "\n" as one byte, which the byte comparisons below depend on.
// The EXPECT is not fatal: if the open fails, the test carries on to the read.
std::string Written(const SculptViewState& s, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_TRUE(f && WriteSculptViewState(f, s));
    if (f) std::fclose(f);
    return ReadFileBytes(path);
}

// Reads after the kind line.
bool ReadBack(const std::string& path, SculptViewState* s) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // Room for the short kind line only; the rest of a longer first line would be left for
    // ReadSculptViewState to take as its own.
    char kind[16];
    bool ok = std::fgets(kind, sizeof kind, f) && ReadSculptViewState(f, s);
    std::fclose(f);
    return ok;
}

TEST(SculptViewState, RoundTripIsByteIdentical) {
    TempDir dir;
    SculptViewState s;
    s.figureIndex = 2;
    s.segmentIndex = 7;
    const std::int32_t placement[10] = {0, 2, -1, -1, -8, -30, 10, 20, 410, 320};
    for (int i = 0; i < 10; ++i) s.placement[i] = placement[i];
    s.viewNumber = 6;
    s.scale = 2.5f;
    s.offsetX = -12.25f;
    s.offsetY = 3;
    s.focusDistance = -600;
    s.turnAngles[0] = 30;
    s.turnAngles[2] = -15.5f;
    s.savedTurnAngles[0] = 1;
    s.savedTurnAngles[2] = 3;
    s.viewScales[4] = 0.125f;
    const std::string first = Written(s, dir.File("a.txt"));
    // Only the start is pinned: the kind line, then both indexes with the ten placement numbers,
    // then view number, zoom, pans and the rest. On the angle line the saved angles come last and
    // in reverse: indexes 0 and 2 hold 1 and 3, and the text ends "3 0 1".
    EXPECT_EQ(
        0u, first.find(
                "5\n2 7 0 2 -1 -1 -8 -30 10 20 410 320\n6 2.5 -12.25 3 0 1 -600\n30 0 -15.5 0 0 0 3 0 1\n"));
    SculptViewState back;
    ASSERT_TRUE(ReadBack(dir.File("a.txt"), &back));
    // Writing the state again also covers what the prefix leaves out, such as the 0.125 in
    // viewScales[4].
    EXPECT_EQ(first, Written(back, dir.File("b.txt")));
    EXPECT_EQ(1.0f, back.savedTurnAngles[0]);
    EXPECT_EQ(3.0f, back.savedTurnAngles[2]);
}

TEST(SculptViewState, BadLinesReadNothing) {
    TempDir dir;
    // Three cases cut the last two bytes off this text, the final scale and its newline, so they
    // need that default scale to be written as a single character.
    const std::string good = Written(SculptViewState(), dir.File("good.txt"));
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"eleven placement fields", "5\n0 0 0 1 0 0 0 0 0 0 0\n"},
        {"view number 7",
         "5\n-1 0 0 1 0 0 0 0 0 0 100 100\n7 1 0 0 0 1 0\n0 0 0 0 0 0 0 0 0\n1\n1\n1\n1\n1\n1\n1\n1\n1\n"},
        {"view number -1",
         "5\n-1 0 0 1 0 0 0 0 0 0 100 100\n-1 1 0 0 0 1 0\n0 0 0 0 0 0 0 0 0\n1\n1\n1\n1\n1\n1\n1\n1\n1\n"},
        {"aspect 0",
         "5\n-1 0 0 1 0 0 0 0 0 0 100 100\n0 1 0 0 0 0 0\n0 0 0 0 0 0 0 0 0\n1\n1\n1\n1\n1\n1\n1\n1\n1\n"},
        {"aspect below 0",
         "5\n-1 0 0 1 0 0 0 0 0 0 100 100\n0 1 0 0 0 -2 0\n0 0 0 0 0 0 0 0 0\n1\n1\n1\n1\n1\n1\n1\n1\n1\n"},
        {"zoom 0",
         "5\n-1 0 0 1 0 0 0 0 0 0 100 100\n0 0 0 0 0 1 0\n0 0 0 0 0 0 0 0 0\n1\n1\n1\n1\n1\n1\n1\n1\n1\n"},
        {"eight angles",
         "5\n-1 0 0 1 0 0 0 0 0 0 100 100\n0 1 0 0 0 1 0\n0 0 0 0 0 0 0 0\n1\n1\n1\n1\n1\n1\n1\n1\n1\n"},
        {"a scale missing", good.substr(0, good.size() - 2)},
        {"a scale not a number", good.substr(0, good.size() - 2) + "x\n"},
        {"a scale past the floats", good.substr(0, good.size() - 2) + "1e999\n"},
        {"a pan that is no number",
         "5\n-1 0 0 1 0 0 0 0 0 0 100 100\n0 1 nan 0 0 1 0\n0 0 0 0 0 0 0 0 0\n1\n1\n1\n1\n1\n1\n1\n1\n1\n"},
        {"an endless turn angle",
         "5\n-1 0 0 1 0 0 0 0 0 0 100 100\n0 1 0 0 0 1 0\n0 -inf 0 0 0 0 0 0 0\n1\n1\n1\n1\n1\n1\n1\n1\n1\n"},
        {"a window wider than can be counted",
         "5\n-1 0 0 1 0 0 0 0 -2147483647 0 2147483647 100\n0 1 0 0 0 1 0\n0 0 0 0 0 0 0 0 0\n1\n1\n1\n1\n1\n1\n1\n1\n1\n"},
    };
    for (const auto& c : cases) {
        WriteFileBytes(dir.File("bad.txt"), c.text);
        SculptViewState s;
        // A marker no case contains. With eight angles, for example, the zoom of 1 comes before
        // the fault, yet 42 must survive: nothing may be stored until the whole text has passed.
        s.scale = 42;
        EXPECT_FALSE(ReadBack(dir.File("bad.txt"), &s)) << c.what;
        EXPECT_EQ(42.0f, s.scale) << c.what;
    }
    // Lines ended by "\r\n" read too.
    std::string crlf;
    // ReadBack opens in binary mode, so the "\r" bytes do reach the reader.
    for (char ch : good) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    WriteFileBytes(dir.File("crlf.txt"), crlf);
    SculptViewState s;
    EXPECT_TRUE(ReadBack(dir.File("crlf.txt"), &s));
}

// Zooms and pans that once hung the window's drawing: the state reads, at the nearest the
// view can show; the view points' zooms too.
TEST(SculptViewState, ZoomsAndPansPastTheViewsRangeReadAsItsNearest) {
    TempDir dir;
    // The pan's limit depends on the zoom: 1e12 ends at kMaxViewPanPixels at zoom 1 but at
    // kMaxViewPan at zoom 0.001. The last row is within range and must come back unchanged.
    const struct {
        const char* numbers;  // zoom, pan x, pan y
        float scale, panX, panY;
    } cases[] = {
        {"1e8 0 0", kMaxViewScale, 0, 0},
        {"1e10 0 0", kMaxViewScale, 0, 0},
        {"1e+30 0 0", kMaxViewScale, 0, 0},
        {"1 1e11 0", 1, kMaxViewPanPixels, 0},
        {"1 1e12 -1e12", 1, kMaxViewPanPixels, -kMaxViewPanPixels},
        {"1 -1e30 0", 1, -kMaxViewPanPixels, 0},
        {"0.001 1e12 0", 0.001f, kMaxViewPan, 0},
        {"2 -30.5 12", 2, -30.5f, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.numbers);
        // The numbers go in after view number 0. The first and last of the nine view scales are
        // out of range too, 1e10 above and 0.0001 below, so each pass tries both ends.
        WriteFileBytes(dir.File("far.txt"), std::string("5\n-1 0 0 1 0 0 0 0 0 0 100 100\n0 ") + c.numbers +
                                                " 0 1 0\n0 0 0 0 0 0 0 0 0\n1e10\n1\n1\n1\n1\n1\n1\n1\n0.0001\n");
        SculptViewState s;
        ASSERT_TRUE(ReadBack(dir.File("far.txt"), &s));
        EXPECT_EQ(s.scale, c.scale);
        EXPECT_EQ(s.offsetX, c.panX);
        EXPECT_EQ(s.offsetY, c.panY);
        EXPECT_EQ(s.viewScales[0], kMaxViewScale);
        EXPECT_EQ(s.viewScales[8], kMinViewScale);
        EXPECT_TRUE(IsUsableViewState(s));
    }
}

}  // namespace
