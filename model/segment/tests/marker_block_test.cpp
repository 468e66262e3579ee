/*
 * Checks the text form of the guide markers, one list for each fixed view, and of the form that
 * adds a separate camera list. Blocks are filled in memory, written to a temporary file and
 * compared as exact text, then read back through a callback that supplies one line per call. Most
 * checks sit in an inner scope, so that the blocks have given up their markers before the pool is
 * examined at the end of the test.
 */
#include "model/segment/marker_block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/pool_watch.h"
#include "testing/temp_dir.h"

namespace {

class MarkerBlockText : public ::testing::Test {
protected:
    // Everything the test took from pool A has been given back.
    void ExpectPoolRestored() { EXPECT_TRUE(pool_.Restored()); }
    // Binary mode keeps the line ends as written, so the text can be compared byte for byte on
    // every platform. The file is closed before it is read back, since buffered text might not
    // have reached it yet. The check is an EXPECT because gtest's ASSERT macros cannot be used in
    // a function that returns a value.
    std::string Write(const MarkerBlock* block) {
        const std::string path = dir_.File("m.txt");
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_TRUE(WriteMarkerBlock(f, block));
        std::fclose(f);
        return ReadFileBytes(path);
    }
    // Reads the text as a document reader hands its lines over.
    static bool Read(const std::string& text, MarkerBlock* out, bool* present) {
        std::istringstream in(text);
        return ReadMarkerBlock(
            [&](std::string* line) {
                // A last line without a line end still counts as a line; only the call after it
                // returns false.
                if (!std::getline(in, *line)) return false;
                // getline leaves the CR of a CR LF pair in place, so "nomarkers\r" has to be cut
                // to "nomarkers" here.
                if (!line->empty() && line->back() == '\r') line->pop_back();
                return true;
            },
            out, present);
    }
    TempDir dir_;
    // gtest makes a new fixture for each test, so the watch exists before the test body takes its
    // first marker.
    PoolAWatch pool_;
};

TEST_F(MarkerBlockText, NoMarkersIsOneLine) {
    EXPECT_EQ("NOMARKERS\n", Write(nullptr));
    {
        MarkerBlock empty;
        EXPECT_EQ("NOMARKERS\n", Write(&empty));
    }
    for (const char* text : {"NOMARKERS\n", "nomarkers\r\n", "NoMarkers"}) {
        MarkerBlock block;
        // Starts as true, so the false expected below must have come from the reader.
        bool present = true;
        EXPECT_TRUE(Read(text, &block, &present)) << text;
        EXPECT_FALSE(present);
        EXPECT_FALSE(block.Any());
    }
    ExpectPoolRestored();
}

TEST_F(MarkerBlockText, SingleMarkerExample) {
    {
        MarkerBlock block;
        AppendMarker(&block.heads[3], true)->position = 12.5f;
        // Index 3 is the fourth list: three empty lists give three lines of 0, then comes the
        // count 1 and the marker itself, and two more zeros close the block. The 1 in front of
        // 12.5 comes from the true passed to AppendMarker.
        EXPECT_EQ("0\n0\n0\n1\n1 12.5\n0\n0\n", Write(&block));
    }
    ExpectPoolRestored();
}

TEST_F(MarkerBlockText, SixListsRoundTripInFileOrderToTheSameText) {
    {
        MarkerBlock block;
        for (int view = 0; view < kFixedViews; ++view)
            for (int i = 0; i < view % 3; ++i)
                AppendMarker(&block.heads[view], (i + view) % 2)->position = view * 10.0f + i * 0.25f;
        const std::string first = Write(&block);
        MarkerBlock read;
        bool present = false;
        ASSERT_TRUE(Read(first, &read, &present));
        EXPECT_TRUE(present);
        for (int view = 0; view < kFixedViews; ++view) {
            const GuideMarker *a = block.heads[view], *b = read.heads[view];
            for (; a && b; a = a->next, b = b->next) {
                EXPECT_EQ(a->flags, b->flags);
                EXPECT_EQ(a->position, b->position);
            }
            // The loop stops at the shorter list; the two pointers are equal only when both are
            // null, that is, when the lengths match.
            EXPECT_EQ(a, b) << view;  // both at their ends
        }
        EXPECT_EQ(first, Write(&read));
    }
    ExpectPoolRestored();
}

// A marker comes back where it was put, in both forms (segment and figure files; the
// Direction window's block of a scene): "%g" wrote six digits, so 1234.567 came back as
// 1234.57. Positions that six digits hold are written as before, and text written so reads
// as it always did.
TEST_F(MarkerBlockText, PositionsReadBackExactlyInBothFormsAndSixDigitTextReadsAsBefore) {
    struct Case {
        float position;
        const char* text;  // as written
    };
    // The texts hold only as many digits as the float needs to read back: nine fixed digits would
    // turn 0.1 into 0.100000001, while the float just above 1 needs all eight of 1.0000001.
    const Case cases[] = {
        {1234.567f, "1234.567"},
        {-98765.43f, "-98765.43"},
        {0.1f, "0.1"},
        {12.5f, "12.5"},
        {std::nextafter(1.0f, 2.0f), "1.0000001"},
        {3.0e-7f, "3e-07"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {-0.0f, "-0"},
    };
    auto lines = [](const std::string& text) {
        // The returned reader outlives this call, so it shares ownership of the stream and keeps
        // it alive between lines.
        auto in = std::make_shared<std::istringstream>(text);
        return [in](std::string* line) { return bool(std::getline(*in, *line)); };
    };
    {
        MarkerBlock block;
        // The camera's markers are a list outside the block, so they are freed by hand at the end
        // of the scope, as is the list read back.
        GuideMarker* camera = nullptr;
        std::string expected = std::to_string(std::size(cases)) + "\n";
        for (const Case& c : cases) {
            AppendMarker(&block.heads[0], true)->position = c.position;
            AppendMarker(&camera, false)->position = c.position;
            expected += std::string("1 ") + c.text + "\n";
        }
        const std::string document = Write(&block);
        // All eight markers are in the first view, so the five other lists each add a line of 0.
        EXPECT_EQ(expected + "0\n0\n0\n0\n0\n", document);
        const std::string path = dir_.File("v.txt");
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_TRUE(WriteViewMarkerBlock(f, block, camera));
        std::fclose(f);
        const std::string window = ReadFileBytes(path);

        MarkerBlock fromDocument, fromWindow;
        GuideMarker* cameraRead = nullptr;
        bool present = false;
        std::optional<std::string> following;
        ASSERT_TRUE(Read(document, &fromDocument, &present));
        ASSERT_TRUE(ReadViewMarkerBlock(lines(window), &fromWindow, &cameraRead, &following));
        const GuideMarker* a = fromDocument.heads[0];
        const GuideMarker* b = fromWindow.heads[0];
        const GuideMarker* d = cameraRead;
        for (const Case& c : cases) {
            // Stops at the first list that is too short, before a null pointer is followed.
            ASSERT_TRUE(a && b && d) << c.text;
            // -0 and 0 compare equal, so a lost minus sign shows only in the sign bit.
            EXPECT_EQ(std::signbit(a->position), std::signbit(c.position)) << c.text;
            EXPECT_EQ(a->position, c.position) << c.text;
            EXPECT_EQ(b->position, c.position) << c.text;
            EXPECT_EQ(d->position, c.position) << c.text;
            a = a->next;
            b = b->next;
            d = d->next;
        }
        EXPECT_EQ(document, Write(&fromDocument));
        FreeMarkerList(&camera);
        FreeMarkerList(&cameraRead);

        // What earlier versions wrote: six digits, read as ever.
        MarkerBlock older;
        ASSERT_TRUE(Read("1\n1 1234.57\n0\n0\n0\n0\n0\n", &older, &present));
        ASSERT_NE(older.heads[0], nullptr);
        EXPECT_EQ(older.heads[0]->position, 1234.57f);
    }
    ExpectPoolRestored();
}

TEST_F(MarkerBlockText, MalformedBlocksFailAndLeaveWhatWasThereAndNothingAllocated) {
    const char* bad[] = {
        "",                               // no line at all
        "1\n1 2.5\n0\n0\n",               // lists 4-6 missing
        "2\n1 2.5\n",                     // a marker line missing
        "1\n1\n0\n0\n0\n0\n0\n",          // marker line with one field
        "x\n",                            // count not a number
        "-1\n0\n0\n0\n0\n0\n",            // negative count
        "10001\n",                        // more markers than any view holds
        "1\n1 nan\n0\n0\n0\n0\n0\n",      // a position that is no number
        "0\n0\n0\n3\n1 1\n0 2\n",         // runs out inside a list
    };
    for (const char* text : bad) {
        MarkerBlock block;
        // This marker stands for earlier content. It must survive even when the reader has already
        // taken in complete lists before failing, as in the second case.
        AppendMarker(&block.heads[5], true)->position = 7;
        bool present = false;
        EXPECT_FALSE(Read(text, &block, &present)) << text;
        ASSERT_NE(nullptr, block.heads[5]) << text;
        EXPECT_EQ(7.0f, block.heads[5]->position);
    }
    // Covers the failure paths too: the last case breaks off after two of three markers, and
    // whatever was taken for those two must have been given back.
    ExpectPoolRestored();
}

}  // namespace
