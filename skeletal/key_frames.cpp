#include "skeletal/key_frames.h"

#include "character/figure.h"
#include "model/channel/channel_set.h"
#include "model/segment/segment.h"
#include "skeletal/skeletal_channels.h"

namespace {

int KeyFrame(const ControlPoint* key) { return int(key->vectors[0]) + 1; }

ControlPoint* NextKey(const ControlPoint* first, const ControlPoint* key) {
    return key->next == first ? nullptr : key->next;
}

// Unlinks key from its channel and frees it.
void DropKey(Channel* channel, ControlPoint* key, SplineFreeFn free) {
    ControlPoint* first = channel->first;
    ControlPoint* next = NextKey(first, key);
    ControlPoint* prev = key == first ? nullptr : key->prev;
    if (prev) prev->next = next;
    if (next) next->prev = prev;
    if (key == first) channel->first = next;
    key->next = nullptr;
    key->prev = nullptr;
    FreeChannelKeys(key, free);
}

ChannelSet* SkeletalSetOf(const Segment* s) {
    ChannelSet* set = SkeletalChannelsOf(s);
    return set && set->type == kChannelSetType ? set : nullptr;
}

template <typename Fn>
void ForEachPosedSegment(Segment* first, bool onlyThis, Fn fn) {
    for (Segment* s = first; s; s = onlyThis ? nullptr : s->nextSibling) {
        ForEachPosedSegment(PosedChildren(s), false, fn);
        fn(s);
    }
}

}  // namespace

void DeleteChannelKeyAtFrame(ChannelSet* set, int c, int frame, SplineFreeFn free) {
    if (!set || c < 0 || c >= set->count) return;
    Channel& ch = set->channels[c];
    ch.cursor = nullptr;
    ControlPoint* first = ch.first;
    if (!first) return;
    if (frame <= 1) {
        // Only a key that really is at frame 1 counts.
        if (KeyFrame(first) != 1) return;
        if (!NextKey(first, first)) {
            DropKey(&ch, first, free);
        } else {
            first->vectors[1] = set->defaults ? set->defaults[c] : 0.0f;
        }
        return;
    }
    for (ControlPoint* k = first; k; k = NextKey(first, k))
        if (KeyFrame(k) == frame) {
            DropKey(&ch, k, free);
            break;
        }
}

void DeleteKeyAtFrame(ChannelSet* set, int frame, SplineFreeFn free) {
    if (!set) return;
    for (int c = 0; c < set->count; ++c) DeleteChannelKeyAtFrame(set, c, frame, free);
}

void DeleteKeyAtFrameTree(Segment* first, int frame, SplineFreeFn free, bool onlyThis) {
    ForEachPosedSegment(first, onlyThis, [&](Segment* s) { DeleteKeyAtFrame(SkeletalSetOf(s), frame, free); });
}

void ShiftKeys(ChannelSet* set, int frame, int offset, SplineFreeFn free) {
    if (!set || offset == 0) return;
    // Keys move to frames of their own: the frame itself (x = frame - 1) and never before
    // frame 1.
    const float held = float(frame > 1 ? frame - 1 : 0);
    for (int c = 0; c < set->count; ++c) {
        Channel& ch = set->channels[c];
        ch.cursor = nullptr;
        // Without a key at or before the frame, the channel's first key holds every frame up
        // to it: that key stays, at the frame, so those frames keep their value.
        bool earlier = ch.first && KeyFrame(ch.first) <= frame;
        for (ControlPoint* k = ch.first; k;) {
            ControlPoint* next = NextKey(ch.first, k);
            if (KeyFrame(k) > frame) {
                // Worked out in doubles: a count as large as a number gets moves a key to
                // frames no whole number holds.
                const double moved = double(k->vectors[0]) + double(offset);
                if (moved > double(kLastFrame) - 1.0) {
                    // Past the last frame an action has: no action file could hold the key.
                    DropKey(&ch, k, free);
                    k = next;
                    continue;
                }
                k->vectors[0] = float(moved);
                if (moved < 0.0 || int(moved) + 1 <= frame) {
                    if (earlier) {
                        DropKey(&ch, k, free);
                    } else {
                        k->vectors[0] = held;
                        earlier = true;
                    }
                }
            }
            k = next;
        }
    }
}

void ShiftKeysTree(Segment* first, int frame, int offset, SplineFreeFn free, bool onlyThis) {
    ForEachPosedSegment(first, onlyThis, [&](Segment* s) { ShiftKeys(SkeletalSetOf(s), frame, offset, free); });
}

void CollapseKeys(ChannelSet* set, SplineFreeFn free) {
    if (!set) return;
    for (int c = 0; c < set->count; ++c) {
        Channel& ch = set->channels[c];
        ch.cursor = nullptr;
        ControlPoint* first = ch.first;
        if (!first) continue;
        ControlPoint* last = first;
        for (ControlPoint* k = first; k; k = NextKey(first, k)) last = k;
        first->vectors[1] = last->vectors[1];
        while (ControlPoint* k = NextKey(ch.first, ch.first)) DropKey(&ch, k, free);
    }
}

void CollapseKeysTree(Segment* first, SplineFreeFn free) {
    for (Segment* s = first; s; s = s->nextSibling) {
        CollapseKeysTree(s->firstChild, free);
        CollapseKeys(SkeletalSetOf(s), free);
    }
}
