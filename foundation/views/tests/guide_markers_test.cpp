#include "foundation/views/guide_markers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/util/memory_pool.h"
#include "testing/temp_dir.h"

namespace {

class MarkerFiles : public ::testing::Test {
protected:
    void SetUp() override {
        chunks_ = PoolA().ChunkCount();
        free_ = PoolA().FreeBytes();
    }
    // Everything the test took from pool A has been given back.
    void ExpectPoolRestored() {
        EXPECT_EQ(chunks_, PoolA().ChunkCount());
        EXPECT_EQ(free_, PoolA().FreeBytes());
    }
    std::string Write(const std::function<void(std::FILE*)>& write) {
        const std::string path = dir_.File("m.txt");
        std::FILE* f = std::fopen(path.c_str(), "wb");
        write(f);
        std::fclose(f);
        return ReadFileBytes(path);
    }
    std::FILE* Open(const std::string& text) {
        const std::string path = dir_.File("in.txt");
        WriteFileBytes(path, text);
        return std::fopen(path.c_str(), "rb");
    }
    TempDir dir_;
    std::size_t chunks_ = 0, free_ = 0;
};

TEST_F(MarkerFiles, NoMarkersIsOneLine) {
    EXPECT_EQ("NOMARKERS\n", Write([](std::FILE* f) { WriteMarkers(f, nullptr); }));
    MarkerBlock* empty = NewMarkerBlock();
    EXPECT_EQ("NOMARKERS\n", Write([&](std::FILE* f) { WriteMarkers(f, empty); }));
    FreeMarkerBlock(empty);
    for (const char* text : {"NOMARKERS\n", "nomarkers\r\n", "NoMarkers", ""}) {
        std::FILE* f = Open(text);
        MarkerBlock* block = reinterpret_cast<MarkerBlock*>(1);
        EXPECT_TRUE(ReadMarkers(f, &block)) << text;
        EXPECT_EQ(nullptr, block);
        std::fclose(f);
    }
    ExpectPoolRestored();
}

TEST_F(MarkerFiles, SingleMarkerExample) {
    MarkerBlock* block = NewMarkerBlock();
    GuideMarker* m = PushMarker(&block->heads[3], true);
    m->position = 12.5f;
    EXPECT_EQ("0\n0\n0\n1\n1 12.5\n0\n0\n", Write([&](std::FILE* f) { WriteMarkers(f, block); }));
    FreeMarkerBlock(block);
    ExpectPoolRestored();
}

TEST_F(MarkerFiles, SixListsRoundTripInReverseOrderAndTwiceToTheSameText) {
    MarkerBlock* block = NewMarkerBlock();
    for (int view = 0; view < kFixedViews; ++view)
        for (int i = 0; i < view % 3; ++i) PushMarker(&block->heads[view], (i + view) % 2)->position = view * 10.0f + i * 0.25f;
    const std::string first = Write([&](std::FILE* f) { WriteMarkers(f, block); });

    std::FILE* f = Open(first);
    MarkerBlock* read = nullptr;
    ASSERT_TRUE(ReadMarkers(f, &read));
    std::fclose(f);
    ASSERT_NE(nullptr, read);
    for (int view = 0; view < kFixedViews; ++view) {
        std::vector<const GuideMarker*> a, b;
        for (const GuideMarker* m = block->heads[view]; m; m = m->next) a.push_back(m);
        for (const GuideMarker* m = read->heads[view]; m; m = m->next) b.insert(b.begin(), m);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i]->flags, b[i]->flags);
            EXPECT_EQ(a[i]->position, b[i]->position);
        }
    }
    // Read twice, the order comes back as written.
    f = Open(Write([&](std::FILE* out) { WriteMarkers(out, read); }));
    MarkerBlock* again = nullptr;
    ASSERT_TRUE(ReadMarkers(f, &again));
    std::fclose(f);
    EXPECT_EQ(first, Write([&](std::FILE* out) { WriteMarkers(out, again); }));
    FreeMarkerBlock(block);
    FreeMarkerBlock(read);
    FreeMarkerBlock(again);
    ExpectPoolRestored();
}

TEST_F(MarkerFiles, MalformedBlocksFailAndLeaveNothingAllocated) {
    const char* bad[] = {
        "1\n1 2.5\n0\n0\n",               // lists 4-6 missing
        "2\n1 2.5\n",                     // a marker line missing
        "1\n1\n0\n0\n0\n0\n0\n",          // marker line with one field
        "x\n",                            // count not a number
        "1 2\n1 2.5\n0\n0\n0\n0\n0\n",    // count line with two fields
        "-1\n0\n0\n0\n0\n0\n",            // negative count
        "0\n0\n0\n3\n1 1\n0 2\n",         // runs out inside a list
    };
    for (const char* text : bad) {
        std::FILE* f = Open(text);
        MarkerBlock* block = reinterpret_cast<MarkerBlock*>(1);
        EXPECT_FALSE(ReadMarkers(f, &block)) << text;
        EXPECT_EQ(nullptr, block);
        std::fclose(f);
    }
    ExpectPoolRestored();
}

TEST_F(MarkerFiles, WindowFormHasEightCountsAndReadsThroughTheAddHook) {
    GuideMarker* lists[8] = {};
    PushMarker(&lists[1], false)->position = -3.5f;
    PushMarker(&lists[7], true)->position = 40;
    const std::string text = Write([&](std::FILE* f) {
        WriteViewMarkerLists(f, [&](int view) { return view == 6 ? nullptr : &lists[view]; });
    });
    EXPECT_EQ("0\n1\n0 -3.5\n0\n0\n0\n0\n0\n1\n1 40\n", text);

    GuideMarker* read[8] = {};
    std::FILE* f = Open(text);
    EXPECT_TRUE(ReadViewMarkerLists(f, [&](int view) { return PushMarker(&read[view], true); }));
    std::fclose(f);
    ASSERT_NE(nullptr, read[1]);
    EXPECT_EQ(0, read[1]->flags);
    EXPECT_EQ(-3.5f, read[1]->position);
    ASSERT_NE(nullptr, read[7]);
    EXPECT_EQ(kMarkerHorizontal, read[7]->flags);

    // A refused marker (view without a list) and a short block both fail.
    f = Open(text);
    EXPECT_FALSE(ReadViewMarkerLists(f, [&](int view) { return view == 7 ? nullptr : PushMarker(&read[view], true); }));
    std::fclose(f);
    f = Open("0\n0\n0\n");
    EXPECT_FALSE(ReadViewMarkerLists(f, [&](int view) { return PushMarker(&read[view], true); }));
    std::fclose(f);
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
    MouseToView(v, &x, &y, 0);
    vertical->position = x;
    EXPECT_EQ(150, MarkerScreenPosition(v, *vertical));
    EXPECT_TRUE(RemoveMarkerFromList(&list, vertical));
    EXPECT_EQ(1, CountMarkers(list));
    GuideMarker stranger{};
    EXPECT_FALSE(RemoveMarkerFromList(&list, &stranger));
    FreeMarkerList(&list);
}

}  // namespace
