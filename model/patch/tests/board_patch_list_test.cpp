#include "model/patch/board_patch_list.h"

#include <gtest/gtest.h>

#include "foundation/util/memory_pool.h"
#include "model/patch/patch.h"

namespace {

int patchesInScene = 0;
int segmentColourCalls = 0;
float segmentRgb[3] = {0, 1, 0};  // what the segment's attributes give now

class BoardList : public ::testing::Test {
protected:
    void SetUp() override {
        SetBoardListDriverName("BoardAssist.GAS");
        FreeBoardPatchList();
        BoardPatchServices services;
        services.countPatches = [](const Choreography*) { return patchesInScene; };
        services.segmentColour = [](const Segment*, float rgb[3]) {
            ++segmentColourCalls;
            for (int i = 0; i < 3; ++i) rgb[i] = segmentRgb[i];
            return true;
        };
        SetBoardPatchServices(services);
        segmentColourCalls = 0;
        segmentRgb[0] = 0, segmentRgb[1] = 1, segmentRgb[2] = 0;
    }
    void TearDown() override {
        SetBoardListDriverName("boardassist.gas");
        FreeBoardPatchList();
        SetBoardListDriverName("None");
    }
    Patch patches_[8] = {};
    const Segment* segment_ = reinterpret_cast<const Segment*>(&patchesInScene);
};

TEST_F(BoardList, ColourPacking) {
    const struct {
        float rgb[3];
        std::uint16_t packed;
    } cases[] = {
        {{1, 1, 1}, 0x7FFF}, {{1, 0, 0}, 0x001F}, {{0, 1, 0}, 0x03E0}, {{0, 0, 1}, 0x7C00},
        {{0.5f, 0.1f, 0.99f}, static_cast<std::uint16_t>(15 | (3 << 5) | (30 << 10))},
        {{2, -1, 0}, 0x001F},  // out of range stays within its own five bits
    };
    for (const auto& c : cases) EXPECT_EQ(c.packed, PackBoardColour(c.rgb));
}

TEST_F(BoardList, RecordsAndTheSegmentColourCache) {
    patchesInScene = 4;
    const float red[3] = {1, 0, 0};
    patches_[0].color = red;
    patches_[0].flags = PATCH_PLAIN_COLOR;
    AddBoardPatch(nullptr, &patches_[0], -3.5f, segment_);
    AddBoardPatch(nullptr, &patches_[1], -4.0f, segment_);
    AddBoardPatch(nullptr, &patches_[2], -5.0f, segment_);
    ASSERT_EQ(3, GetBoardPatchCount());
    const BoardPatchRecord* list = GetBoardPatchList();
    EXPECT_EQ(&patches_[0], list[0].patch);
    EXPECT_EQ(-3.5f, list[0].depth);
    EXPECT_EQ(segment_, list[0].segment);
    EXPECT_EQ(0x001F, list[0].color);
    EXPECT_EQ(0x03E0, list[1].color);
    EXPECT_EQ(0x03E0, list[2].color);
    EXPECT_EQ(1, segmentColourCalls);  // the second uncoloured patch took the cached colour

    ResetBoardPatchList();
    EXPECT_EQ(0, GetBoardPatchCount());
    EXPECT_EQ(list, GetBoardPatchList());  // the block is kept
    // A freed list forgets the cache too.
    FreeBoardPatchList();
    AddBoardPatch(nullptr, &patches_[1], 0, segment_);
    EXPECT_EQ(2, segmentColourCalls);
}

TEST_F(BoardList, EachNewListSeesTheSegmentsColourAsItIsNow) {
    // The segment's colour changes between two drawings (a material edit, or a colour keyed
    // to change at another frame): the next list takes the new colour, whether it is begun
    // by a view or reset, and within one list the colour is still asked once.
    patchesInScene = 4;
    int view = 0;
    BeginBoardPatchList(&view);
    AddBoardPatch(nullptr, &patches_[0], 0, segment_);
    EXPECT_EQ(0x03E0, GetBoardPatchList()[0].color);
    struct {
        float rgb[3];
        std::uint16_t packed;
        bool begin;
    } const edits[] = {{{1, 0, 0}, 0x001F, true}, {{0, 0, 1}, 0x7C00, false}, {{1, 1, 1}, 0x7FFF, true}};
    for (const auto& e : edits) {
        for (int i = 0; i < 3; ++i) segmentRgb[i] = e.rgb[i];
        if (e.begin) {
            BeginBoardPatchList(&view);
        } else {
            ResetBoardPatchList();
        }
        const int calls = segmentColourCalls;
        AddBoardPatch(nullptr, &patches_[0], 0, segment_);
        AddBoardPatch(nullptr, &patches_[1], 0, segment_);
        ASSERT_EQ(2, GetBoardPatchCount());
        EXPECT_EQ(e.packed, GetBoardPatchList()[0].color) << e.packed;
        EXPECT_EQ(e.packed, GetBoardPatchList()[1].color) << e.packed;
        EXPECT_EQ(calls + 1, segmentColourCalls) << e.packed;
    }
}

TEST_F(BoardList, MorePatchesThanCountedNeverWritePastTheBlock) {
    patchesInScene = 2;
    for (Patch& p : patches_) AddBoardPatch(nullptr, &p, 0, segment_);
    ASSERT_EQ(8, GetBoardPatchCount());
    EXPECT_GE(GetBoardPatchCapacity(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(&patches_[i], GetBoardPatchList()[i].patch);

    // When the block cannot grow the extra record is dropped.
    FreeBoardPatchList();
    AddBoardPatch(nullptr, &patches_[0], 0, segment_);
    AddBoardPatch(nullptr, &patches_[1], 0, segment_);
    const long long limit = GetMemoryLimit();
    SetMemoryLimit(GetCountedTotal());
    patchesInScene = 100000;  // the scene grew past what the memory left can hold
    AddBoardPatch(nullptr, &patches_[2], 0, segment_);
    SetMemoryLimit(limit);
    EXPECT_EQ(2, GetBoardPatchCount());
}

TEST_F(BoardList, AViewListingPatchesTheSceneLeftOutReservesRoomAndOwnsTheList) {
    // The scene counts none of a figure's patches: room made first keeps every one.
    patchesInScene = 0;
    ASSERT_TRUE(ReserveBoardPatchList(3));
    int owner = 0;
    BeginBoardPatchList(&owner);
    EXPECT_EQ(nullptr, BoardPatchListOwner());  // nothing listed yet
    for (int i = 0; i < 3; ++i) AddBoardPatch(nullptr, &patches_[i], static_cast<float>(i), segment_);
    ASSERT_EQ(3, GetBoardPatchCount());
    EXPECT_EQ(&owner, BoardPatchListOwner());
    // More room keeps what is listed.
    ASSERT_TRUE(ReserveBoardPatchList(7));
    EXPECT_GE(GetBoardPatchCapacity(), 7);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(&patches_[i], GetBoardPatchList()[i].patch);
    // A turn keys the records again and sorts them, ascending, equal keys keeping their order.
    AddBoardPatch(nullptr, &patches_[3], 3.0f, segment_);
    const float turnedKeys[4] = {5, -1, 5, -7};
    RekeyBoardPatchList([&](const BoardPatchRecord& r) { return turnedKeys[r.patch - patches_]; });
    const Patch* order[4] = {&patches_[3], &patches_[1], &patches_[0], &patches_[2]};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(order[i], GetBoardPatchList()[i].patch) << i;
        EXPECT_EQ(turnedKeys[order[i] - patches_], GetBoardPatchList()[i].depth) << i;
    }
    EXPECT_EQ(&owner, BoardPatchListOwner());
    // Another view begins the list: empty and its own; freed, nobody's.
    int other = 0;
    BeginBoardPatchList(&other);
    EXPECT_EQ(0, GetBoardPatchCount());
    AddBoardPatch(nullptr, &patches_[4], 0, segment_);
    EXPECT_EQ(&other, BoardPatchListOwner());
    FreeBoardPatchList();
    EXPECT_EQ(nullptr, BoardPatchListOwner());
    // Only the Move, Turn and Zoom drags keep the list.
    for (int mode = 0; mode < 40; ++mode) EXPECT_EQ(mode == 14 || mode == 25 || mode == 26, IsBoardKeptListMode(mode));
    SetBoardListDriverName("opengl.gas");
    EXPECT_FALSE(ReserveBoardPatchList(3));
}

TEST_F(BoardList, InactiveWithAnyOtherPluginAndEmptyScenes) {
    patchesInScene = 0;
    AddBoardPatch(nullptr, &patches_[0], 0, segment_);
    EXPECT_EQ(nullptr, GetBoardPatchList());  // a scene without patches allocates nothing

    patchesInScene = 3;
    SetBoardListDriverName("opengl.gas");
    AddBoardPatch(nullptr, &patches_[0], 0, segment_);
    EXPECT_EQ(nullptr, GetBoardPatchList());
    EXPECT_EQ(0, GetBoardPatchCount());
    EXPECT_EQ(1, UpdateBoardPatchSummary(&patches_[0]));
    EXPECT_EQ(nullptr, patches_[0].extra);
}

TEST_F(BoardList, SummaryCentreAndSurfaceMapReplacedOnUpdate) {
    const float c[4][3] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 2}, {0, 4, 2}};
    for (int i = 0; i < 4; ++i) patches_[0].cornerPos[i] = c[i];
    BoardPatchServices services;
    services.bakeSurfaceMap = [](const Patch*) { return static_cast<std::uint16_t*>(PoolAlloc(8)); };
    SetBoardPatchServices(services);
    const std::size_t chunks = PoolA().ChunkCount();
    const std::size_t free = PoolA().FreeBytes();
    ASSERT_EQ(1, UpdateBoardPatchSummary(&patches_[0]));
    auto* summary = static_cast<BoardPatchSummary*>(patches_[0].extra);
    ASSERT_NE(nullptr, summary);
    EXPECT_FLOAT_EQ(2, summary->centre[0]);
    EXPECT_FLOAT_EQ(2, summary->centre[1]);
    EXPECT_FLOAT_EQ(1, summary->centre[2]);
    ASSERT_EQ(1, UpdateBoardPatchSummary(&patches_[0]));  // the first map is freed, not leaked
    FreeBoardPatchSummary(&patches_[0]);
    EXPECT_EQ(nullptr, patches_[0].extra);
    EXPECT_EQ(chunks, PoolA().ChunkCount());
    EXPECT_EQ(free, PoolA().FreeBytes());
}

}  // namespace
