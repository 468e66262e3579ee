/*
 * Checks how string-table texts are looked up, formatted and shown in message boxes. Each test
 * registers a table of ids and texts, calls the message functions, then compares the returned text
 * or the boxes that RecordingSeam kept. The registered table outlasts the call that sets it, so
 * each test ends by registering an empty one.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/util/messages.h"
#include "testing/recording_seam.h"

namespace {
const StringTableEntry kTexts[] = {{43, "Trouble Opening Segment"}, {301, "KX3D Pro"}, {302, "Other Caption"}};
}

TEST(Messages, StringTableTextsAndTheMissingEntryLine) {
    RecordingSeam seam;
    RegisterStringTable(kTexts, 3);
    char buffer[64];
    EXPECT_EQ(LoadResString(43, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "Trouble Opening Segment");
    // An id without an entry returns 0 but still fills the buffer, with a line that names the id.
    EXPECT_EQ(LoadResString(1234, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "GRS Failed #1234\n");
    // Nine bytes hold the eight characters of "Trouble " and the terminating null; a shortened
    // text still counts as found.
    EXPECT_EQ(LoadResString(43, buffer, 9), 1);  // cut to the buffer
    EXPECT_STREQ(buffer, "Trouble ");
    String text;
    EXPECT_EQ(LoadResStringS(301, &text), 1);
    EXPECT_STREQ(text.c_str(), "KX3D Pro");
    EXPECT_STREQ(ResString(7).c_str(), "GRS Failed #7\n");
    RegisterStringTable(nullptr, 0);
}

TEST(Messages, BoxesGoThroughTheSeamWithTheirCaption) {
    RecordingSeam seam;
    RegisterStringTable(kTexts, 3);
    // Answers are used up in box order, so the third box below finds none left and returns 1.
    seam.boxAnswers = {-1, 0};
    EXPECT_EQ(MessageBoxRes(43, 1), -1);
    // 999 has no entry, so the box shows the missing-entry line; 302 replaces the caption
    // otherwise taken from entry 301.
    EXPECT_EQ(MessageBoxRes(999, 3, nullptr, 302), 0);
    EXPECT_EQ(ShowMessage("Copying failed", 7), 1);  // unanswered OK box
    ASSERT_EQ(seam.boxes.size(), 3u);
    // A box given its text directly has no string id and is recorded as 0.
    EXPECT_EQ(seam.BoxIds(), (std::vector<int>{43, 999, 0}));
    EXPECT_EQ(seam.boxes[0].text, "Trouble Opening Segment");
    EXPECT_EQ(seam.boxes[0].caption, "KX3D Pro");
    EXPECT_EQ(seam.boxes[0].kind, 1);
    EXPECT_EQ(seam.boxes[1].text, "GRS Failed #999\n");
    EXPECT_EQ(seam.boxes[1].caption, "Other Caption");
    EXPECT_EQ(seam.boxes[2].text, "Copying failed");
    EXPECT_EQ(seam.boxes[2].kind, 7);
    RegisterStringTable(nullptr, 0);
}

// A text longer than a line of 255 bytes (the messages that say what a folder's name means,
// and their Japanese forms) is shown whole, and so is a format filled with a path.
TEST(Messages, TextsLongerThanALineAreShownWhole) {
    RecordingSeam seam;
    const std::string long300(300, 't');
    const std::string format = std::string(280, 'f') + " [ %s ]";
    const StringTableEntry texts[] = {{13481, long300.c_str()}, {13510, format.c_str()}, {301, "KX3D Pro"}};
    RegisterStringTable(texts, 3);
    EXPECT_EQ(ResString(13481).Length(), 300u);
    // The filled text is 280 + 3 + 7 + 2 = 292 bytes, so both the format and its result pass 255.
    EXPECT_EQ(std::string(ResStringFormat(13510, "C:\\temp").Text()), std::string(280, 'f') + " [ C:\\temp ]");
    MessageBoxRes(13481, 7);
    ASSERT_EQ(seam.boxes.size(), 1u);
    EXPECT_EQ(seam.boxes[0].text, long300);
    RegisterStringTable(nullptr, 0);
}
