#include "model/patch/decal.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "model/patch/patch.h"

namespace {

// The distinct ids of a patch or an item, sorted; unused places hold 0.
using IdSet = std::array<std::int32_t, 4>;
IdSet SetOf(const std::int32_t* ids) {
    IdSet set{ids[0], ids[1], ids[2], ids[3]};
    std::sort(set.begin(), set.end());
    auto end = std::unique(set.begin(), set.end());
    std::fill(end, set.end(), 0);
    return set;
}

void AppendPending(Decal* decal, DecalPatchItem* item) { AppendPendingItem(decal, item); }

}  // namespace

void UnbindPatchMaps(Decal* /*list*/, PatchArray& patches) {
    for (int i = 0; i < patches.Count(); ++i) {
        Patch& p = patches[i];
        DecalPatchItem* item = p.mapItems;
        p.mapItems = nullptr;
        p.flags &= ~(PATCH_MAPPED | PATCH_MAP19);
        while (item) {
            DecalPatchItem* following = item->next;
            AppendPending(item->owner, item);
            item = following;
        }
    }
}

int BindPatchMaps(Decal* list, PatchArray& patches, int keepIds) {
    // Pending items by the set of their ids, in decal order and then item order; every
    // pending list is emptied here and what no patch takes is freed at the end.
    std::map<IdSet, std::vector<DecalPatchItem*>> byIds;
    for (Decal* d = list; d; d = d->next) {
        d->flags &= ~0x40;
        for (DecalPatchItem* item = d->pending; item;) {
            DecalPatchItem* after = item->next;
            item->next = nullptr;
            item->owner = d;
            byIds[SetOf(item->ids)].push_back(item);
            item = after;
        }
        d->pending = nullptr;
    }
    int bound = 0;
    for (int i = 0; i < patches.Count(); ++i) {
        Patch& p = patches[i];
        p.flags &= ~(PATCH_MAPPED | PATCH_MAP19);
        if (byIds.empty()) continue;
        std::int32_t ids[4];
        for (int k = 0; k < 4; ++k) ids[k] = static_cast<std::int32_t>(p.cornerIds[k]);
        auto at = byIds.find(SetOf(ids));
        if (at == byIds.end()) continue;
        DecalPatchItem** tail = &p.mapItems;
        while (*tail) tail = &(*tail)->next;
        for (DecalPatchItem*& slot : at->second) {
            DecalPatchItem* item = slot;
            if (!item) continue;
            // Turning the item to the patch's order keeps the picture where it was glued;
            // only ids the patch holds in no order around it are taken as they are.
            bool match = MatchItemToPatch(p, item) != 0;
            if (!match && keepIds == 0 && PatchHoldsItemIds(p, *item)) {
                for (int k = 0; k < 4; ++k) item->ids[k] = ids[k];
                match = true;
            }
            if (!match) continue;
            slot = nullptr;
            *tail = item;
            tail = &item->next;
            Decal* d = item->owner;
            d->flags |= 0x40;
            if (d->kind == 3 || d->kind == 19) {
                p.flags |= PATCH_MAPPED;
                if (d->kind == 19) p.flags |= PATCH_MAP19;
                bound = 1;
            }
        }
    }
    // Items whose patch no longer exists go.
    for (auto& entry : byIds)
        for (DecalPatchItem* item : entry.second) delete item;
    return bound;
}

void FreePatchMapList(Decal** holder) {
    Decal* d = *holder;
    *holder = nullptr;
    while (d) {
        Decal* following = d->next;
        for (DecalPatchItem* item = d->pending; item;) {
            DecalPatchItem* after = item->next;
            delete item;
            item = after;
        }
        delete d;
        d = following;
    }
}
