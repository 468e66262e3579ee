// A Character window's state in a choreography file, read back as written; the question
// before a changed figure is dropped.
#include "character/character_view_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "character/figure_file.h"
#include "character/tests/figure_fixtures.h"
#include "foundation/math/view_limits.h"
#include "foundation/util/file_io.h"
#include "testing/recording_seam.h"
#include "testing/temp_dir.h"

namespace {

// Takes a CharacterViewState to text and back, and drives AskSaveChangedFigure with scripted
// answers. Sample gives a filled state, Written turns it into text, and LinesAfterKind cuts that
// into the lines ReadCharacterViewState takes, which the refusal and range tests then replace one
// by one. The last test builds its own figures and reads the questions from a RecordingSeam.
std::string Written(const CharacterViewState& s) {
    return StreamText([&](std::FILE* f) { EXPECT_TRUE(WriteCharacterViewState(f, s)); });
}

// The writer puts out the leading "4" line but the reader starts after it, so it is dropped here.
// What remains is indexed from the placement line at 0; empty text gives no lines.
std::vector<std::string> LinesAfterKind(const std::string& text) {
    std::vector<std::string> lines = SplitLines(text);
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
}

// The fractions are exact in binary, so their text is exact too. Elements not set here must
// default to 0, as the expected text shows.
CharacterViewState Sample() {
    CharacterViewState s;
    s.figureIndex = 2;
    const std::int32_t placement[10] = {0, 1, -1, -1, -4, -23, 10, 20, 410, 320};
    for (int i = 0; i < 10; ++i) s.placement[i] = placement[i];
    s.viewNumber = 6;
    s.scale = 2.5f;
    s.offsetX = -12.25f;
    s.offsetY = 7;
    s.perspective = -600;
    s.aspect = 1;
    s.eyeDistance = -600;
    s.swivel = 30;
    s.tilt = -15;
    s.roll = 45;
    s.viewVector[1] = 100;
    // birdsEye is written last element first: 31 at [0] and 29 at [2] come out as "29 0 31".
    s.birdsEye[0] = 31;
    s.birdsEye[2] = 29;
    for (int i = 0; i < 9; ++i) s.viewScales[i] = 0.5f + i;
    return s;
}

TEST(CharacterViewState, WrittenLinesReadBackTheSame) {
    const std::string text = Written(Sample());
    EXPECT_EQ(text,
              "4\n2 0 1 -1 -1 -4 -23 10 20 410 320\n6 2.5 -12.25 7 -600 1 -600\n"
              "30 -15 45 0 100 0 29 0 31\n0.5\n1.5\n2.5\n3.5\n4.5\n5.5\n6.5\n7.5\n8.5\n");
    CharacterViewState read;
    ASSERT_TRUE(ReadCharacterViewState(LinesAfterKind(text), &read));
    // Comparing the second writing covers each field the writer puts out, without a comparison per
    // field.
    EXPECT_EQ(Written(read), text);
}

TEST(CharacterViewState, LinesThatDoNotReadOpenNoWindow) {
    const std::vector<std::string> good = LinesAfterKind(Written(Sample()));
    struct Case {
        const char* what;
        // Index after the kind line: 0 placement, 1 view, 2 angles, 3 to 11 the nine zooms, so 11
        // is the last one.
        int line;
        const char* text;
    } cases[] = {
        {"a short placement", 0, "2 0 1 -1 -1 -4 -23 10 20 410"},
        {"a view point past the bird's eye", 1, "7 2.5 0 0 0 1 0"},
        {"a zoom of 0", 1, "6 0 0 0 0 1 0"},
        {"an aspect below 0", 1, "6 1 0 0 0 -1 0"},
        {"angles cut short", 2, "30 -15 45"},
        {"a zoom line of two numbers", 5, "1 2"},
        {"a zoom line that is no number", 11, "wide"},
        {"a negative figure index", 0, "-1 0 1 -1 -1 -4 -23 10 20 410 320"},
        {"a window no system can make", 0, "2 0 1 -1 -1 -4 -23 -2147483648 20 2147483647 320"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = good;
        lines[std::size_t(c.line)] = c.text;
        CharacterViewState s = Sample();
        // Differs from the 2 in the sample and its lines, so an index stored before a later line
        // is refused would show.
        s.figureIndex = 77;
        EXPECT_FALSE(ReadCharacterViewState(lines, &s));
        EXPECT_EQ(s.figureIndex, 77);  // untouched
    }
    // Eleven of the twelve lines: the ninth zoom is absent.
    std::vector<std::string> shortBlock(good.begin(), good.begin() + 11);
    CharacterViewState s;
    EXPECT_FALSE(ReadCharacterViewState(shortBlock, &s));
}

// A zoom or pan past what a view draws exactly reads as the nearest the view can show.
TEST(CharacterViewState, ZoomsAndPansPastTheViewsRangeReadAsItsNearest) {
    std::vector<std::string> lines = LinesAfterKind(Written(Sample()));
    lines[1] = "0 1e10 1e12 -1e30 0 1 0";
    lines[3] = "1e+30";
    CharacterViewState s;
    ASSERT_TRUE(ReadCharacterViewState(lines, &s));
    EXPECT_EQ(s.scale, kMaxViewScale);
    // The pan limit is in pixels, so it is divided by the zoom already brought into range, not by
    // the 1e10 in the line.
    EXPECT_EQ(s.offsetX, kMaxViewPanPixels / kMaxViewScale);
    EXPECT_EQ(s.offsetY, -kMaxViewPanPixels / kMaxViewScale);
    EXPECT_EQ(s.viewScales[0], kMaxViewScale);
    // The neighbouring zoom keeps its 1.5: only the value out of range is changed.
    EXPECT_EQ(s.viewScales[1], 1.5f);
}

TEST(AskSaveChangedFigure, AsksOnlyForChangesAndDoesWhatTheAnswerSays) {
    TempDir dir;
    struct Case {
        const char* what;
        std::uint8_t flags;
        // -1 is Cancel, 0 No, 1 Yes; only Cancel makes the result 0.
        short answer;
        int result;
        bool asked, written, stillChanged;
    } cases[] = {
        {"unchanged: no question", 0, 1, 1, false, false, false},
        {"Cancel keeps it", kFigureChanged, -1, 0, true, false, true},
        {"No forgets the changes", kFigureChanged | kFigureSkinsChanged, 0, 1, true, false, false},
        {"Yes saves it", kFigureChanged, 1, 1, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSeam seam;
        seam.boxAnswers = {c.answer};
        // The first letter of each case names its folder (Fu, FC, FN, FY), so keep these letters
        // distinct: a file saved by one case must not be found by another.
        const std::string path = dir.File(std::string("F") + c.what[0] + "/Walker.fig");
        Figure* f = new Figure(MakeSegment("ghost0"), String(path.c_str()));
        f->figureFlags = c.flags;
        EXPECT_EQ(AskSaveChangedFigure(f), c.result);
        ASSERT_EQ(seam.boxes.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(seam.boxes[0].text, "Figure: [Walker] Has Changed.\n\nDo You Want To Save Changes?");
            EXPECT_EQ(seam.boxes[0].kind, 4);
        }
        EXPECT_EQ(FileExists(String(path.c_str())), c.written);
        EXPECT_EQ(IsFigureModified(f), c.stillChanged);
        // No question follows once it was answered.
        if (!c.stillChanged) {
            // Cancel is left out because its figure is still changed. For the others the box count
            // must stay what it was after the first call.
            EXPECT_EQ(AskSaveChangedFigure(f), 1);
            EXPECT_EQ(seam.boxes.size(), c.asked ? 1u : 0u);
        }
        // The question leaves the figure alive whatever the answer, so it is freed here.
        DestroyFigure(f);
    }
}

}  // namespace
