/*
 * Turns a segment's linked list of projection maps into flat items for a renderer, and supplies
 * the box and the scene-to-model transform needed to sample them. The functions keep no state of
 * their own and can be called in any order.
 */
#include "render/preview/segment_maps.h"

#include <algorithm>

#include "imaging/image_cache.h"
#include "model/segment/projection_map_record.h"
#include "model/segment/segment.h"

namespace {
constexpr float kDefaultBox = 10.0f;
}  // namespace

std::vector<MapItem> SegmentMapItems(const Segment& segment) {
    std::vector<MapItem> items;
    for (const ProjectionMap* m = segment.projectionMaps; m; m = m->next) {
        MapItem item;
        item.kind = m->type;
        item.technique = m->technique;
        Image* picture = GetImage(m->image.Text(), 0, kLoadKeyColor);
        // The map's record keeps the picture's key colour (red, green, blue).
        if (picture)
            picture->keyColor =
                m->colorKey[0] | (std::uint32_t(m->colorKey[1]) << 8) | (std::uint32_t(m->colorKey[2]) << 16);
        item.image = picture;
        item.repeatH = m->xRepeat;
        item.repeatV = m->yRepeat;
        item.amount = m->value;
        item.file = m->image.Text();
        const std::int16_t sequence[6] = {m->wait, m->start, m->end, m->step, m->hold, m->playMode};
        std::copy(sequence, sequence + 6, item.sequence);
        // A sequence is kept even when its picture could not be read, so the image of a returned
        // item can be null.
        item.sequenced = m->end != m->start;
        if (item.image || item.sequenced) items.push_back(item);
    }
    return items;
}

void SegmentMapBox(const Segment& segment, Vec3* min, Vec3* max) {
    // All three axes must be without extent; a flat box, say y from 0 to 0 only, keeps its bounds.
    const bool empty = segment.boundsMin[0] == segment.boundsMax[0] && segment.boundsMin[1] == segment.boundsMax[1] &&
                       segment.boundsMin[2] == segment.boundsMax[2];
    for (int k = 0; k < 3; ++k) {
        (*min)[k] = empty ? -kDefaultBox : segment.boundsMin[k];
        (*max)[k] = empty ? kDefaultBox : segment.boundsMax[k];
    }
}

Transform ModelSpaceTransform(const Transform& placement) {
    Transform back;
    if (!InvertTransform(placement, &back)) return Transform();
    // Applied before the rotation, so it is simply the negated placement: (5, 0, 0) gives (-5, 0,
    // 0) however the segment is turned.
    back.t = VectorNegate(placement.t);
    return back;
}
