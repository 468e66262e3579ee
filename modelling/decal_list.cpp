/*
 * Edits a segment's surface map, a singly linked list of decals in which each decal owns a chain
 * of patch items. Changes that free, rescale, copy or reorder items or decals run inside one
 * wrapper, which takes the items off the patches first, binds them again afterwards and marks the
 * surface map changed. Most edits first look the decal up in the segment's list and do nothing
 * when it is not there. The rest converts between types, list positions and percents, and decides
 * whether a decal's picture may be opened for editing.
 */
#include "modelling/decal_list.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "foundation/util/file_name_checks.h"
#include "imaging/image_cache.h"
#include "imaging/picture_kind.h"
#include "model/patch/surface_map_file.h"

// A row's position is the index DecalTypeIndex returns. The last two numbers are the inclusive
// percent limits.
const DecalType kDecalTypes[kDecalTypeCount] = {
    {0, 330, 0, 100},          // Normal
    {1, 331, -32000, 32000},   // Transparency
    {2, 332, -32000, 32000},   // Bump
    {9, 339, -32000, 32000},   // Specularity
    {10, 340, 0, 1000},        // Diffuse
    {11, 341, -32000, 32000},  // Reflectivity
    {16, 346, -32000, 32000},  // Ambiance
    {17, 347, 0, 100},         // Cookie-Cut
    {3, 333, -32000, 32000},   // Displacement
    {19, 349, -32000, 32000},  // Fractal
};

namespace {

constexpr int kDisplacement = 3;
constexpr int kFractal = 19;
constexpr int kWidestPercent = 32000;

// Runs a change of the list with every item off its patch, then binds them again.
template <typename Change>
auto WithItemsUnbound(Segment* segment, Change change) {
    // Unbinding comes first because the change may delete items or relink decals that the patches
    // still refer to. Binding again and setting the flag happen even when the change reports
    // failure. The result is held in a variable meanwhile, so a change has to return a value.
    UnbindPatchMaps(segment->surfaceMap, segment->patches);
    auto result = change();
    BindPatchMaps(segment->surfaceMap, segment->patches);
    segment->flags |= SEG_SURFACE_MAP_CHANGED;
    return result;
}

void FreeItems(Decal* decal) {
    for (DecalPatchItem* item = decal->pending; item;) {
        DecalPatchItem* following = item->next;
        delete item;
        item = following;
    }
    // Cleared because the decal itself may live on, as in ClearDecalItems.
    decal->pending = nullptr;
}

// Returns the pointer that leads to the decal, either the list head or the previous decal's next,
// so callers can unlink or insert without treating the head specially. Null means the decal is not
// in this segment's list.
Decal** LinkOf(Segment* segment, const Decal* decal) {
    for (Decal** link = &segment->surfaceMap; *link; link = &(*link)->next)
        if (*link == decal) return link;
    return nullptr;
}

}  // namespace

int DecalTypeIndex(int type) {
    for (int i = 0; i < kDecalTypeCount; ++i)
        if (kDecalTypes[i].type == type) return i;
    return -1;
}

// A type not in the table gets the widest range, -32000 to 32000.
void DecalValueRange(int type, int* minimum, int* maximum) {
    const int i = DecalTypeIndex(type);
    *minimum = i < 0 ? -kWidestPercent : kDecalTypes[i].minimum;
    *maximum = i < 0 ? kWidestPercent : kDecalTypes[i].maximum;
}

int ClampDecalPercent(int type, long percent) {
    int minimum, maximum;
    DecalValueRange(type, &minimum, &maximum);
    // Type 17 limits 150 to 100 and -5 to 0.
    return static_cast<int>(std::clamp<long>(percent, minimum, maximum));
}

int DecalPercent(const Decal& decal) {
    // Truncates towards zero: a parameter of 0.755 gives 75 and -0.755 gives -75. The clamp keeps
    // the result within 16 bits.
    const double p = std::trunc(static_cast<double>(decal.parameter) * 100.0);
    return static_cast<int>(std::clamp(p, -32768.0, 32767.0));
}

int DecalIndex(const Segment* segment, const Decal* decal) {
    int n = 0;
    for (const Decal* d = segment->surfaceMap; d; d = d->next, ++n)
        if (d == decal) return n;
    return -1;
}

Decal* DecalAt(const Segment* segment, int n) {
    Decal* d = segment->surfaceMap;
    while (d && n-- > 0) d = d->next;
    // For n = 0 the loop test leaves n at -1, so the head is returned. For n = 2 in a list of two,
    // the list runs out with n at 0, giving null.
    return n < 0 ? d : nullptr;
}

Decal* AddDecal(Segment* segment, Decal* after, const std::string& path) {
    Image* image = GetImage(path, 0, kLoadHeaderOnly | kLoadKeyColor);
    if (!image || (image->flags & kImageMissing)) return nullptr;
    auto* decal = new (std::nothrow) Decal;
    if (!decal) return nullptr;
    decal->image = image;
    decal->imagePath = path;
    decal->kind = 0;
    decal->parameter = 1.0f;
    const std::int16_t settings[6] = {0, 1, static_cast<std::int16_t>(std::max<int>(image->frameCount, 1)), 1, 1, 0};
    std::copy(settings, settings + 6, decal->settings);
    decal->scale = kDecalNotPlaced;
    // With no decal to follow, or one from outside this list, the new decal becomes the head.
    Decal** link = after && LinkOf(segment, after) ? &after->next : &segment->surfaceMap;
    decal->next = *link;
    *link = decal;
    segment->flags |= SEG_SURFACE_MAP_CHANGED;
    return decal;
}

Decal* DuplicateDecal(Segment* segment, Decal* decal) {
    if (!LinkOf(segment, decal)) return nullptr;
    return WithItemsUnbound(segment, [&]() -> Decal* {
        auto* copy = new (std::nothrow) Decal(*decal);
        if (!copy) return nullptr;
        // The copied pointer still leads to the original's items. It is cleared before anything
        // can fail, or FreeItems below would delete them.
        copy->pending = nullptr;
        DecalPatchItem** tail = &copy->pending;
        for (const DecalPatchItem* item = decal->pending; item; item = item->next) {
            DecalPatchItem* made = NewDecalPatchItem(copy);
            if (!made) {
                FreeItems(copy);
                delete copy;
                return nullptr;
            }
            CopyDecalPatchItem(made, *item);
            *tail = made;
            tail = &made->next;
        }
        copy->next = decal->next;
        decal->next = copy;
        return copy;
    });
}

// Returns the decal that followed, so null means either that the last one was removed or that
// nothing was found.
Decal* RemoveDecal(Segment* segment, Decal* decal) {
    Decal** link = LinkOf(segment, decal);
    if (!link) return nullptr;
    return WithItemsUnbound(segment, [&] {
        Decal* following = decal->next;
        *link = following;
        FreeItems(decal);
        delete decal;
        return following;
    });
}

void ClearDecalItems(Segment* segment, Decal* decal) {
    if (!LinkOf(segment, decal)) return;
    WithItemsUnbound(segment, [&] {
        FreeItems(decal);
        return 0;
    });
}

bool ReplaceDecalImage(Segment* segment, Decal* decal, const std::string& path) {
    if (!LinkOf(segment, decal)) return false;
    // The new picture is read first: a picture that cannot be read leaves the decal whole.
    Image* image = GetImage(path, 0, kLoadHeaderOnly | kLoadKeyColor);
    if (!image || (image->flags & kImageMissing) || image->width == 0 || image->height <= 0) return false;
    float oldWidth, oldHeight;
    // The old size has to be taken before the decal gets its new image, since the item coordinates
    // are scaled by new over old. Going from 200 x 100 to 400 x 50 moves a point at (50, 20) to
    // (100, 10); the third coordinate stays.
    DecalPictureSize(*decal, &oldWidth, &oldHeight);
    const float sx = static_cast<float>(image->width) / oldWidth;
    const float sy = static_cast<float>(image->height) / oldHeight;
    return WithItemsUnbound(segment, [&] {
        for (DecalPatchItem* item = decal->pending; item; item = item->next) {
            for (int v = 0; v < 12; ++v) {
                item->vectors[3 * v] *= sx;
                item->vectors[3 * v + 1] *= sy;
            }
        }
        decal->image = image;
        decal->imagePath = path;
        if (decal->scale != kDecalNotPlaced) {
            // At least one pixel remains: width 3 at scale 0.25 is 0.75, which truncates to 0 and
            // is raised to 1.
            decal->screenWidth = static_cast<std::int16_t>(std::max(1.0f, std::trunc(image->width * decal->scale)));
            decal->screenHeight = static_cast<std::int16_t>(std::max(1.0f, std::trunc(image->height * decal->scale)));
        }
        return true;
    });
}

// Both directions become one swap of neighbours. Moving up starts from the link to the previous
// decal, moving down from the decal's own link. At the end of the list in that direction it
// returns false and leaves the bindings alone.
bool MoveDecal(Segment* segment, Decal* decal, bool up) {
    Decal** link = LinkOf(segment, decal);
    if (!link) return false;
    Decal** swapLink = nullptr;  // link of the first of the two decals that swap
    if (up) {
        for (Decal** l = &segment->surfaceMap; *l && *l != decal; l = &(*l)->next)
            if ((*l)->next == decal) swapLink = l;
    } else if (decal->next) {
        swapLink = link;
    }
    if (!swapLink) return false;
    return WithItemsUnbound(segment, [&] {
        Decal* a = *swapLink;
        Decal* b = a->next;
        a->next = b->next;
        b->next = a;
        *swapLink = b;
        return true;
    });
}

void SetDecalType(Segment* segment, Decal* decal, int type) {
    const bool moved = decal->kind == kDisplacement || decal->kind == kFractal;
    const bool moves = type == kDisplacement || type == kFractal;
    decal->kind = static_cast<std::uint8_t>(type);
    // Patches go stale only when the type enters or leaves the displacement and fractal pair: Bump
    // to Displacement does it, Displacement to Fractal does not.
    if (moved != moves) segment->flags |= SEG_PATCHES_STALE;
    segment->flags |= SEG_SURFACE_MAP_CHANGED;
}

// The path is filled in on every outcome, so a caller can name the picture even when it is
// refused. The name has to pass and yield a picture kind before the file is tested against that
// kind.
DecalEditCheck DecalPictureToEdit(const Decal& decal, std::string* path) {
    const Image* image = decal.image;
    if (!image || image->fileName.empty() || (image->flags & kImageMissing)) {
        *path = decal.imagePath;
        return kDecalEditNotRead;
    }
    *path = image->fileName;
    if (CheckFileName(path->c_str()) != kFileNameSound) return kDecalEditRefused;
    const PictureKind kind = PictureKindOfName(*path);
    if (kind == PictureKind::kNone) return kDecalEditNotPicture;
    return FileIsPictureOf(*path, kind) ? kDecalEditPicture : kDecalEditNotItsKind;
}
