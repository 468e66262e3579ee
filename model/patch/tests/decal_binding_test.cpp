// Decal items finding their patches again after a rebuild: the picture stays where it was
// glued whatever corner the rebuilt patch starts at, and in whichever direction it runs.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <utility>

#include "model/patch/decal.h"
#include "model/patch/patch.h"

namespace {

// The picture-space geometry of one patch, independent of corner order: a coordinate per
// corner id, and per edge (in the direction a -> b with a < b) its tangents at a and at b.
struct Geometry {
    std::map<std::int32_t, std::array<float, 3>> corner;
    std::map<std::pair<std::int32_t, std::int32_t>, std::array<float, 6>> edge;

    Geometry(const std::int32_t* ids, int n) {
        float seed = 1;
        for (int i = 0; i < n; ++i, seed += 1) corner[ids[i]] = {seed * 10, seed * 100 + 1, seed * -3};
        for (int i = 0; i < n; ++i) {
            std::int32_t a = ids[i], b = ids[(i + 1) % n];
            if (a > b) std::swap(a, b);
            edge[{a, b}] = {seed, seed + 0.5f, -seed, seed * 2, -seed * 2, seed + 0.25f};
            seed += 1;
        }
        // A three-sided patch's fourth side stays at its apex.
        if (n == 3) edge[{ids[0], ids[0]}] = {7, 8, 9, -7, -8, -9};
    }

    // The item a patch with these corners (in this order) carries.
    DecalPatchItem ItemFor(const std::int32_t ids[4]) const {
        static const int from[4] = {0, 1, 3, 0}, to[4] = {1, 2, 2, 3};
        DecalPatchItem item{};
        std::memcpy(item.ids, ids, sizeof item.ids);
        for (int k = 0; k < 4; ++k) std::memcpy(&item.vectors[3 * k], corner.at(ids[k]).data(), 12);
        for (int s = 0; s < 4; ++s) {
            std::int32_t a = ids[from[s]], b = ids[to[s]];
            float* start = &item.vectors[12 + 3 * s];
            float* end = &item.vectors[24 + 3 * s];
            auto at = edge.find({std::min(a, b), std::max(a, b)});
            if (at == edge.end()) continue;  // no such side: zero tangents
            const std::array<float, 6>& t = at->second;
            for (int i = 0; i < 3; ++i) {
                if (a <= b) {
                    start[i] = t[i], end[i] = t[3 + i];
                } else {
                    start[i] = -t[3 + i], end[i] = -t[i];
                }
            }
        }
        return item;
    }
};

Patch PatchWithIds(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    Patch p{};
    std::uint32_t ids[4] = {std::uint32_t(a), std::uint32_t(b), std::uint32_t(c), std::uint32_t(d)};
    std::memcpy(p.cornerIds, ids, sizeof ids);
    return p;
}

void ExpectSameItem(const DecalPatchItem& want, const DecalPatchItem& got) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(want.ids[k], got.ids[k]) << "id " << k;
    for (int i = 0; i < 36; ++i) EXPECT_EQ(want.vectors[i], got.vectors[i]) << "vector value " << i;
}

}  // namespace

TEST(DecalBinding, FourSidedItemStoredInAnyOrderAroundThePatchIsTurnedToThePatchsOrder) {
    const std::int32_t p[4] = {11, 22, 33, 44};
    Geometry g(p, 4);
    Patch patch = PatchWithIds(11, 22, 33, 44);
    const DecalPatchItem want = g.ItemFor(p);
    // The eight orders: four starting corners, both directions; (c, d, a, b) included.
    const std::int32_t orders[8][4] = {{11, 22, 33, 44}, {44, 11, 22, 33}, {33, 44, 11, 22}, {22, 33, 44, 11},
                                       {11, 44, 33, 22}, {22, 11, 44, 33}, {33, 22, 11, 44}, {44, 33, 22, 11}};
    for (const auto& order : orders) {
        SCOPED_TRACE(testing::Message() << order[0] << " " << order[1] << " " << order[2] << " " << order[3]);
        DecalPatchItem item = g.ItemFor(order);
        ASSERT_EQ(MatchItemToPatch(patch, &item), 1);
        ExpectSameItem(want, item);
    }
}

TEST(DecalBinding, ThreeSidedItemKeepsEachCornersPictureWhenMirroredOrTurned) {
    const std::int32_t p[4] = {5, 6, 7, 5};
    Geometry g(p, 3);
    Patch patch = PatchWithIds(5, 6, 7, 5);
    const DecalPatchItem want = g.ItemFor(p);
    DecalPatchItem same = want;
    ASSERT_EQ(MatchItemToPatch(patch, &same), 1);
    ExpectSameItem(want, same);
    // Corners 2 and 3 exchanged: the apex keeps its picture and its own side.
    const std::int32_t mirrored[4] = {5, 7, 6, 5};
    DecalPatchItem item = g.ItemFor(mirrored);
    ASSERT_EQ(MatchItemToPatch(patch, &item), 1);
    ExpectSameItem(want, item);
    // Another apex: the corners and the three real sides follow; the apex side of the
    // rebuilt patch had no counterpart and has no tangents.
    const std::int32_t turned[4] = {6, 7, 5, 6};
    DecalPatchItem moved = g.ItemFor(turned);
    ASSERT_EQ(MatchItemToPatch(patch, &moved), 1);
    DecalPatchItem expected = want;
    for (int i = 0; i < 3; ++i) expected.vectors[12 + 9 + i] = expected.vectors[24 + 9 + i] = 0;
    ExpectSameItem(expected, moved);
}

TEST(DecalBinding, IdsThatAreNotAnOrderAroundThePatchDoNotMatch) {
    Patch patch = PatchWithIds(1, 2, 3, 4);
    const std::int32_t crossed[4] = {1, 3, 2, 4};
    Geometry g(crossed, 4);
    DecalPatchItem item = g.ItemFor(crossed);
    EXPECT_EQ(MatchItemToPatch(patch, &item), 0);
    EXPECT_EQ(PatchHoldsItemIds(patch, item), 1);
    Patch triangle = PatchWithIds(1, 2, 3, 1);
    DecalPatchItem quad = g.ItemFor(crossed);
    EXPECT_EQ(MatchItemToPatch(triangle, &quad), 0);
    EXPECT_EQ(PatchHoldsItemIds(triangle, quad), 0);
}

TEST(DecalBinding, BindingHangsItemsOnTheirPatchesAndDropsTheRest) {
    PatchArray patches;
    *patches.Append() = PatchWithIds(1, 2, 3, 4);
    *patches.Append() = PatchWithIds(3, 4, 5, 6);
    // Decal A (kind 3) covers both patches and a patch that is gone; decal B (kind 0)
    // covers the second patch; decal C (kind 19) covers only the patch that is gone.
    Decal* list = nullptr;
    Decal* a = new Decal;
    Decal* b = new Decal;
    Decal* c = new Decal;
    a->kind = 3, b->kind = 0, c->kind = 19;
    list = a, a->next = b, b->next = c;
    auto add = [](Decal* d, std::int32_t w, std::int32_t x, std::int32_t y, std::int32_t z) {
        DecalPatchItem* item = NewDecalPatchItem(d);
        std::int32_t ids[4] = {w, x, y, z};
        std::memcpy(item->ids, ids, sizeof ids);
        AppendPendingItem(d, item);
        return item;
    };
    DecalPatchItem* a1 = add(a, 1, 2, 3, 4);
    DecalPatchItem* a2 = add(a, 6, 5, 4, 3);  // the second patch from another corner
    add(a, 7, 8, 9, 10);
    DecalPatchItem* b1 = add(b, 3, 4, 5, 6);
    add(c, 1, 2, 3, 99);

    EXPECT_EQ(BindPatchMaps(list, patches), 1);
    EXPECT_EQ(patches[0].mapItems, a1);
    EXPECT_EQ(a1->next, nullptr);
    EXPECT_EQ(patches[1].mapItems, a2);
    EXPECT_EQ(a2->next, b1);
    EXPECT_EQ(a2->ids[0], 3);
    EXPECT_EQ(a2->ids[3], 6);
    EXPECT_EQ(patches[0].flags & (PATCH_MAPPED | PATCH_MAP19), PATCH_MAPPED);
    EXPECT_EQ(a->pending, nullptr);
    EXPECT_EQ(c->pending, nullptr);
    EXPECT_TRUE(a->flags & 0x40);
    EXPECT_TRUE(b->flags & 0x40);
    EXPECT_FALSE(c->flags & 0x40);

    // Unbinding and binding again gives the same binding.
    UnbindPatchMaps(list, patches);
    EXPECT_EQ(patches[1].mapItems, nullptr);
    EXPECT_EQ(BindPatchMaps(list, patches), 1);
    EXPECT_EQ(patches[1].mapItems, a2);
    EXPECT_EQ(a2->next, b1);

    DropUnboundDecals(&list);
    EXPECT_EQ(list, a);
    EXPECT_EQ(b->next, nullptr);
    UnbindPatchMaps(list, patches);
    FreePatchMapList(&list);
}

TEST(DecalBinding, OnlyDecalsOfKind3Or19MarkThePatches) {
    const struct {
        std::uint8_t kind;
        int result;
        std::uint16_t flags;
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {3, 1, PATCH_MAPPED}, {19, 1, PATCH_MAPPED | PATCH_MAP19}};
    for (const auto& c : cases) {
        PatchArray patches;
        *patches.Append() = PatchWithIds(1, 2, 3, 4);
        Decal* d = new Decal;
        d->kind = c.kind;
        DecalPatchItem* item = NewDecalPatchItem(d);
        const std::int32_t ids[4] = {1, 2, 3, 4};
        std::memcpy(item->ids, ids, sizeof ids);
        AppendPendingItem(d, item);
        EXPECT_EQ(BindPatchMaps(d, patches), c.result) << int(c.kind);
        EXPECT_EQ(patches[0].flags, c.flags) << int(c.kind);
        UnbindPatchMaps(d, patches);
        FreePatchMapList(&d);
    }
}

TEST(DecalBinding, CopiedListIsIndependentOfItsSource) {
    Decal* source = new Decal;
    source->kind = 17;
    source->settings[2] = 9;
    source->imagePath = "pics\\skin.tga";
    DecalPatchItem* item = NewDecalPatchItem(source);
    item->ids[0] = 42;
    item->vectors[35] = 2.5f;
    AppendPendingItem(source, item);
    Decal* copy = nullptr;
    ASSERT_TRUE(CopyDecalList(source, &copy));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->kind, 17);
    EXPECT_EQ(copy->settings[2], 9);
    EXPECT_EQ(copy->imagePath, "pics\\skin.tga");
    ASSERT_NE(copy->pending, nullptr);
    EXPECT_NE(copy->pending, item);
    EXPECT_EQ(copy->pending->owner, copy);
    EXPECT_EQ(copy->pending->ids[0], 42);
    EXPECT_EQ(copy->pending->vectors[35], 2.5f);
    FreePatchMapList(&source);
    EXPECT_EQ(copy->pending->ids[0], 42);
    FreePatchMapList(&copy);
}
