// Matching decal items to rebuilt patches, and copying decal lists.
#include <cstring>
#include <new>

#include "model/patch/decal.h"
#include "model/patch/patch.h"

namespace {

// Item vectors: corners 1-4, side start tangents 1-4, side end tangents 1-4.
constexpr int kCorner = 0, kStart = 12, kEnd = 24;
// Corners joined by each side: 1 from corner 1 to 2, 2 from 2 to 3, 3 from 4 to 3, 4 from 1 to 4.
constexpr int kSideFrom[4] = {0, 1, 3, 0};
constexpr int kSideTo[4] = {1, 2, 2, 3};

// Corner 4 of a three-sided patch is its corner 1.
int Logical(int corner, bool triangle) { return triangle && corner == 3 ? 0 : corner; }

void CopyVec(float* to, const float* from) { std::memcpy(to, from, 3 * sizeof(float)); }
void NegatedVec(float* to, const float* from) {
    for (int i = 0; i < 3; ++i) to[i] = -from[i];
}

// Rearranges the item so that new corner j is old corner src[j] (logical corners); each
// side takes the old side that joins the same two corners, exchanged and negated when it
// ran the other way. A degenerate side that has no counterpart gets zero tangents.
void Rearrange(DecalPatchItem* item, const int src[4], bool triangle, const std::int32_t newIds[4]) {
    float old[36];
    std::memcpy(old, item->vectors, sizeof old);
    for (int j = 0; j < 4; ++j) CopyVec(&item->vectors[kCorner + 3 * j], &old[kCorner + 3 * src[Logical(j, triangle)]]);
    for (int s = 0; s < 4; ++s) {
        int from = src[Logical(kSideFrom[s], triangle)], to = src[Logical(kSideTo[s], triangle)];
        float* start = &item->vectors[kStart + 3 * s];
        float* end = &item->vectors[kEnd + 3 * s];
        bool done = false;
        for (int o = 0; o < 4 && !done; ++o) {
            int of = Logical(kSideFrom[o], triangle), ot = Logical(kSideTo[o], triangle);
            if (of == from && ot == to) {
                CopyVec(start, &old[kStart + 3 * o]);
                CopyVec(end, &old[kEnd + 3 * o]);
                done = true;
            }
        }
        for (int o = 0; o < 4 && !done; ++o) {
            int of = Logical(kSideFrom[o], triangle), ot = Logical(kSideTo[o], triangle);
            if (of == to && ot == from) {
                NegatedVec(start, &old[kEnd + 3 * o]);
                NegatedVec(end, &old[kStart + 3 * o]);
                done = true;
            }
        }
        if (!done) {
            std::memset(start, 0, 3 * sizeof(float));
            std::memset(end, 0, 3 * sizeof(float));
        }
    }
    std::memcpy(item->ids, newIds, sizeof item->ids);
}

}  // namespace

DecalPatchItem* NewDecalPatchItem(Decal* owner) {
    auto* item = new (std::nothrow) DecalPatchItem{};
    if (item) item->owner = owner;
    return item;
}

void AppendPendingItem(Decal* decal, DecalPatchItem* item) {
    item->next = nullptr;
    item->owner = decal;
    DecalPatchItem** link = &decal->pending;
    while (*link) link = &(*link)->next;
    *link = item;
}

int MatchItemToPatch(const Patch& patch, DecalPatchItem* item) {
    std::int32_t p[4];
    for (int k = 0; k < 4; ++k) p[k] = static_cast<std::int32_t>(patch.cornerIds[k]);
    const std::int32_t* in = item->ids;
    if (std::memcmp(p, in, sizeof p) == 0) return 1;
    bool triangle = p[3] == p[0];
    if (triangle != (in[3] == in[0])) return 0;
    int n = triangle ? 3 : 4;
    // Orders around the patch: the identity (done above), the rotations (the first being
    // the turn by one corner, item ids P4 P1 P2 P3), then the mirror images.
    for (int mirror = 0; mirror < 2; ++mirror) {
        for (int r = 0; r < n; ++r) {
            if (!mirror && r == 0) continue;
            int at[4];  // item corner k holds patch corner at[k]
            bool same = true;
            for (int k = 0; k < n && same; ++k) {
                at[k] = mirror ? ((r - k) % n + n) % n : ((k - r) % n + n) % n;
                same = in[k] == p[at[k]];
            }
            if (!same) continue;
            int src[4] = {0, 0, 0, 0};
            for (int k = 0; k < n; ++k) src[at[k]] = k;
            if (triangle) src[3] = src[0];
            Rearrange(item, src, triangle, p);
            return 1;
        }
    }
    return 0;
}

int PatchHoldsItemIds(const Patch& patch, const DecalPatchItem& item) {
    for (std::int32_t id : item.ids) {
        bool held = false;
        for (std::uint32_t own : patch.cornerIds) held |= static_cast<std::int32_t>(own) == id;
        if (!held) return 0;
    }
    return 1;
}

void DropUnboundDecals(Decal** holder) {
    for (Decal** link = holder; *link;) {
        Decal* d = *link;
        if (d->flags & 0x40) {
            link = &d->next;
            continue;
        }
        *link = d->next;
        d->next = nullptr;
        FreePatchMapList(&d);
    }
}

void CopyDecalPatchItem(DecalPatchItem* to, const DecalPatchItem& from) {
    std::memcpy(to->ids, from.ids, sizeof to->ids);
    std::memcpy(to->vectors, from.vectors, sizeof to->vectors);
}

bool CopyDecalList(const Decal* source, Decal** destination) {
    Decal** tail = destination;
    while (*tail) tail = &(*tail)->next;
    for (const Decal* d = source; d; d = d->next) {
        auto* copy = new (std::nothrow) Decal(*d);
        if (!copy) return false;
        copy->next = nullptr;
        copy->pending = nullptr;
        *tail = copy;
        tail = &copy->next;
        for (const DecalPatchItem* item = d->pending; item; item = item->next) {
            DecalPatchItem* made = NewDecalPatchItem(copy);
            if (!made) return false;
            CopyDecalPatchItem(made, *item);
            AppendPendingItem(copy, made);
        }
    }
    return true;
}
