/*
 * Checks that questions put to the user through the current seam get a fixed answer when nobody
 * scripts one, and that a recorder standing in for it answers from lists, in order, and keeps what
 * was asked. The seam and the string table outlive a single test, so each change is undone before
 * the test ends.
 */
#include <gtest/gtest.h>

#include "testing/recording_seam.h"

TEST(UserSeam, DefaultAnswersCancelExceptForOkOnlyBoxes) {
    struct Case {
        int kind;
        short answer;
    } cases[] = {{0, 1}, {1, -1}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {6, -1}, {7, 1}};
    for (const Case& c : cases) EXPECT_EQ(Seam().MessageBox(0, "text", c.kind, "caption"), c.answer) << c.kind;
    std::string dir = "x";
    EXPECT_FALSE(Seam().SelectDirectory("t", &dir));
    // A cancelled choice leaves the caller's string as it was.
    EXPECT_EQ(dir, "x");
}

TEST(UserSeam, RecorderInstallsItselfAndAnswersFromItsScript) {
    UserSeam* before = &Seam();
    {
        RecordingSeam seam;
        EXPECT_EQ(&Seam(), &seam);
        seam.boxAnswers = {0, 2};
        EXPECT_EQ(Seam().MessageBox(204, "Requires Newer Software", 4, "KX3D"), 0);
        EXPECT_EQ(Seam().MessageBox(43, "Trouble", 5, "KX3D"), 2);
        // Both scripted answers are used up, so this box gets -1, the unscripted answer for kind
        // 3.
        EXPECT_EQ(Seam().MessageBox(43, "Trouble", 3, "KX3D"), -1);
        EXPECT_EQ(seam.BoxIds(), (std::vector<int>{204, 43, 43}));
        seam.promptAnswers = {"C:\\new\\a.seg", ""};
        std::string path;
        EXPECT_TRUE(Seam().LocateFile("Locate this File:", "a.seg", &path));
        EXPECT_EQ(path, "C:\\new\\a.seg");
        // The empty scripted answer makes the call fail as a cancel, yet the prompt is still
        // recorded.
        EXPECT_FALSE(Seam().LocateFile("Locate this File:", "b.seg", &path));
        ASSERT_EQ(seam.prompts.size(), 2u);
        EXPECT_EQ(seam.prompts[1].offered, "b.seg");
    }
    EXPECT_EQ(&Seam(), before);
}

TEST(UserSeam, BuiltinStringTableLookup) {
    static const StringTableEntry table[] = {{43, "Trouble Opening Segment"}, {301, "KX3D Pro"}};
    RegisterStringTable(table, 2);
    std::string text;
    EXPECT_TRUE(LookupBuiltinString(43, &text));
    EXPECT_EQ(text, "Trouble Opening Segment");
    EXPECT_FALSE(LookupBuiltinString(44, &text));
    // Takes the table out again, so that later tests don't find these texts.
    RegisterStringTable(nullptr, 0);
}
