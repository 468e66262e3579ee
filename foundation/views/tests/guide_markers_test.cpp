/*
 * Tests guide markers in three respects: who frees them when a MarkerBlock moves or goes, the text
 * form of the eight view lists, and their place on the screen with the picking that uses it. The
 * fixture supplies scratch files and a watch on pool A. Its tests must free every list before they
 * call ExpectPoolRestored, or the watch still sees the markers as taken. The picking test runs
 * without the fixture and does not check the pool.
 */
#include "foundation/views/guide_markers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/pool_watch.h"
#include "testing/temp_dir.h"

namespace {

class MarkerFiles : public ::testing::Test {
protected:
    // Everything the test took from pool A has been given back.
    void ExpectPoolRestored() { EXPECT_TRUE(pool_.Restored()); }
    std::string Write(const std::function<void(std::FILE*)>& write) {
        const std::string path = dir_.File("m.txt");
        // Binary mode keeps each newline a single byte, so the tests can compare the text exactly.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        write(f);
        // Closing flushes the buffered output; the file must be complete before it is read back.
        std::fclose(f);
        return ReadFileBytes(path);
    }
    // The caller closes the returned file. Each call rewrites the same in.txt, so the file from
    // the call before has to be closed first.
    std::FILE* Open(const std::string& text) {
        const std::string path = dir_.File("in.txt");
        WriteFileBytes(path, text);
        return std::fopen(path.c_str(), "rb");
    }
    TempDir dir_;
    PoolAWatch pool_;
};

TEST_F(MarkerFiles, BlocksMoveTheirMarkersAndFreeThemWhenTheyGo) {
    {
        // The inner scope makes the blocks' destructors run before the pool is checked.
        MarkerBlock block;
        EXPECT_FALSE(block.Any());
        AppendMarker(&block.heads[2], true)->position = 1;
        AppendMarker(&block.heads[2], false)->position = 2;
        EXPECT_EQ(1.0f, block.heads[2]->position);  // appended in order
        EXPECT_TRUE(block.Any());
        MarkerBlock moved(std::move(block));
        // Looks at the moved-from block on purpose: if it still held the markers, both blocks
        // would free them.
        EXPECT_FALSE(block.Any());
        EXPECT_EQ(2, CountMarkers(moved.heads[2]));
        MarkerBlock other;
        AppendMarker(&other.heads[0], true);
        other = std::move(moved);  // the old markers of `other` are freed
        EXPECT_EQ(nullptr, other.heads[0]);
        EXPECT_EQ(2, CountMarkers(other.heads[2]));
    }
    ExpectPoolRestored();
}

TEST_F(MarkerFiles, WindowFormHasEightCountsAndReadsThroughTheAddHook) {
    GuideMarker* lists[8] = {};
    PushMarker(&lists[1], false)->position = -3.5f;
    PushMarker(&lists[7], true)->position = 40;
    // View 6 has no list here; the writer must still give it a count of 0 so that view 7 stays the
    // eighth.
    const std::string text = Write([&](std::FILE* f) {
        WriteViewMarkerLists(f, [&](int view) { return view == 6 ? nullptr : &lists[view]; });
    });
    // Each count is followed by that many lines of flag and position: view 1 gives "1" and "0
    // -3.5", views 2 to 6 give five zeros, view 7 gives "1" and "1 40".
    EXPECT_EQ("0\n1\n0 -3.5\n0\n0\n0\n0\n0\n1\n1 40\n", text);

    GuideMarker* read[8] = {};
    std::FILE* f = Open(text);
    // The hook makes every marker horizontal, so the 0 expected in the flags of view 1 proves that
    // the reader sets them from the file.
    EXPECT_TRUE(ReadViewMarkerLists(f, [&](int view) { return PushMarker(&read[view], true); }));
    std::fclose(f);
    ASSERT_NE(nullptr, read[1]);
    EXPECT_EQ(0, read[1]->flags);
    EXPECT_EQ(-3.5f, read[1]->position);
    ASSERT_NE(nullptr, read[7]);
    EXPECT_EQ(kMarkerHorizontal, read[7]->flags);

    // A refused marker (view without a list) and a short block both fail.
    f = Open(text);
    // View 1 comes before the refusal, so its marker is added to read[1] a second time; the loop
    // at the end frees it with the rest.
    EXPECT_FALSE(ReadViewMarkerLists(f, [&](int view) { return view == 7 ? nullptr : PushMarker(&read[view], true); }));
    std::fclose(f);
    // Three counts where eight are needed.
    f = Open("0\n0\n0\n");
    EXPECT_FALSE(ReadViewMarkerLists(f, [&](int view) { return PushMarker(&read[view], true); }));
    std::fclose(f);
    for (GuideMarker*& head : lists) FreeMarkerList(&head);
    for (GuideMarker*& head : read) FreeMarkerList(&head);
    ExpectPoolRestored();
}

// The window form writes a position with the digits it needs to come back as the same
// float ("%g" made 1234.567 into 1234.57); six digits that are enough stay as they were.
TEST_F(MarkerFiles, WindowFormPositionsReadBackExactly) {
    GuideMarker* lists[8] = {};
    PushMarker(&lists[0], true)->position = 1234.567f;
    PushMarker(&lists[0], false)->position = 0.5f;
    PushMarker(&lists[7], false)->position = -76543.21f;
    const std::string text = Write([&](std::FILE* f) {
        WriteViewMarkerLists(f, [&](int view) { return view == 6 ? nullptr : &lists[view]; });
    });
    // PushMarker adds at the head, so 0.5, pushed last, is written first. Reading pushes again and
    // turns the order back.
    EXPECT_EQ("2\n0 0.5\n1 1234.567\n0\n0\n0\n0\n0\n0\n1\n0 -76543.21\n", text);
    GuideMarker* read[8] = {};
    std::FILE* f = Open(text);
    EXPECT_TRUE(ReadViewMarkerLists(f, [&](int view) { return PushMarker(&read[view], true); }));
    std::fclose(f);
    ASSERT_EQ(2, CountMarkers(read[0]));
    EXPECT_EQ(1234.567f, read[0]->position);  // the reader puts each at the head
    EXPECT_EQ(0.5f, read[0]->next->position);
    ASSERT_NE(nullptr, read[7]);
    EXPECT_EQ(-76543.21f, read[7]->position);
    for (GuideMarker*& head : lists) FreeMarkerList(&head);
    for (GuideMarker*& head : read) FreeMarkerList(&head);
    ExpectPoolRestored();
}

TEST(MarkerPick, StrictlyWithinThreePixels) {
    ViewGeometry v;
    SetViewRect(&v, 0, 0, 200, 100);  // centre (100, 50)
    v.scale = 2;
    v.aspect = 1.5f;
    v.panX = 1;
    v.panY = -2;
    GuideMarker* list = nullptr;
    GuideMarker* vertical = PushMarker(&list, false);
    vertical->position = 9;  // x = 100 + (9 + 1) * 2 = 120
    GuideMarker* horizontal = PushMarker(&list, true);
    horizontal->position = 6;  // y = 50 - (6 - 2) * 2 * 1.5 = 38
    EXPECT_EQ(120, MarkerScreenPosition(v, *vertical));
    EXPECT_EQ(38, MarkerScreenPosition(v, *horizontal));
    // The vertical marker is at 120 and the horizontal one at 38. A mouse 2 pixels away (122, 118,
    // 36) finds its marker, one 3 pixels away (123, 117, 41) does not. The last case puts the
    // mouse at 120 but asks for a horizontal marker, so the vertical one there must not be found.
    struct Case {
        bool horizontal;
        int mouse;
        GuideMarker* expected;
    } cases[] = {
        {false, 120, vertical}, {false, 122, vertical},  {false, 118, vertical},
        {false, 123, nullptr},  {false, 117, nullptr},   {true, 36, horizontal},
        {true, 41, nullptr},    {true, 120, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, FindMarkerNear(list, v, c.horizontal, c.mouse)) << c.mouse;

    // Drag: the marker follows the mouse's view coordinate; removing it unlinks it once.
    v.mouseX = 150;
    float x, y;
    // Turns the screen formula round: (150 - 100) / 2 - 1 = 24, which maps back to 100 + (24 + 1)
    // * 2 = 150.
    MouseToView(v, &x, &y, 0);
    vertical->position = x;
    EXPECT_EQ(150, MarkerScreenPosition(v, *vertical));
    EXPECT_TRUE(RemoveMarkerFromList(&list, vertical));
    EXPECT_EQ(1, CountMarkers(list));
    // This marker lives on the stack and was never in the list, so removal has to report false and
    // leave the list alone.
    GuideMarker stranger{};
    EXPECT_FALSE(RemoveMarkerFromList(&list, &stranger));
    FreeMarkerList(&list);
}

}  // namespace
