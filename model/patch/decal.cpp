#include "model/patch/decal.h"

#include <algorithm>
#include <array>
#include <map>

#include "model/patch/patch.h"

namespace {

void AppendPending(Decal* decal, DecalPatchItem* item) {
    item->next = nullptr;
    DecalPatchItem** link = &decal->pending;
    while (*link) link = &(*link)->next;
    *link = item;
}

std::array<std::int32_t, 4> SortedIds(const std::int32_t* ids) {
    std::array<std::int32_t, 4> key{ids[0], ids[1], ids[2], ids[3]};
    std::sort(key.begin(), key.end());
    return key;
}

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

int BindPatchMaps(Decal* list, PatchArray& patches) {
    std::map<std::array<std::int32_t, 4>, int> byIds;
    for (int i = 0; i < patches.Count(); ++i) {
        std::int32_t ids[4];
        for (int k = 0; k < 4; ++k) ids[k] = static_cast<std::int32_t>(patches[i].cornerIds[k]);
        byIds.emplace(SortedIds(ids), i);
    }
    int bound = 0;
    for (Decal* d = list; d; d = d->next) {
        d->flags &= ~0x40;
        DecalPatchItem* item = d->pending;
        d->pending = nullptr;
        while (item) {
            DecalPatchItem* following = item->next;
            auto at = byIds.find(SortedIds(item->ids));
            if (at == byIds.end()) {
                AppendPending(d, item);
            } else {
                Patch& p = patches[at->second];
                item->next = p.mapItems;
                p.mapItems = item;
                d->flags |= 0x40;
                if (d->kind == 3 || d->kind == 19) {
                    p.flags |= PATCH_MAPPED;
                    if (d->kind == 19) p.flags |= PATCH_MAP19;
                    bound = 1;
                }
            }
            item = following;
        }
    }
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
