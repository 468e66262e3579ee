// Key reduction: a channel sampled densely (motion capture, dynamics, exports) is replaced
// by few keys that keep its shape.
//
// 1. The new chain starts with the first key and ends with the last.
// 2. Turning points (where the curve changes direction by at least the tolerance) are
//    kept and marked.
// 3. Keys where the old curve moves fast (more than a quarter of the tolerance over the
//    frame before the key) are added.
// 4. Old keys are added where the new curve strays from the old one by more than the
//    tolerance at a whole frame, until it no longer does.
// 5. Unmarked keys are removed again where the curve around them stays within the
//    tolerance of the old curve at every whole frame without them.
// Tangents of the new chain follow the key rule throughout, so the reduced curve is the
// one that is evaluated after the keys are saved and read back.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "model/channel/channel_eval.h"
#include "model/channel/channel_set.h"

namespace {

float X(const ControlPoint* k) { return k->vectors[0]; }
float Y(const ControlPoint* k) { return k->vectors[1]; }

// A copy of key (position, flags, settings) with a fresh number, linked after `after`
// (null: a chain of its own).
ControlPoint* CopyKeyAfter(ControlPoint* after, const ControlPoint* key) {
    ControlPoint* copy = InsertControlPointWith(after, X(key), Y(key), ChannelPoolAlloc, ChannelPoolFree);
    if (!copy) return nullptr;
    copy->flags = key->flags & ~(CP_LOOP_END | CP_SELECTED);
    copy->alphaIn = key->alphaIn;
    copy->gammaIn = key->gammaIn;
    copy->magnitudeIn = key->magnitudeIn;
    copy->alphaOut = key->alphaOut;
    copy->gammaOut = key->gammaOut;
    copy->magnitudeOut = key->magnitudeOut;
    copy->extra = key->extra;
    copy->number = NextKeyNumber();
    return copy;
}

void UpdateAround(ControlPoint* key) {
    if (key->prev) UpdateKeyTangents(key->prev);
    UpdateKeyTangents(key);
    if (key->next) UpdateKeyTangents(key->next);
}

// Largest distance between two curves at whole frames from x0 to x1 (key x values), and
// the frame where it is reached.
struct Deviation {
    float error = 0;
    float frame = 0;
};

Deviation MaxDeviation(Channel* reduced, Channel* original, float x0, float x1) {
    Deviation worst;
    const long from = static_cast<long>(std::ceil(x0));
    const long to = static_cast<long>(std::floor(x1));
    for (long x = from; x <= to; ++x) {
        const float frame = static_cast<float>(x) + 1.0f;
        const float e = std::fabs(EvaluateChannel(reduced, frame) - EvaluateChannel(original, frame));
        if (!(e <= worst.error)) {  // NaN counts as worst
            worst.error = std::isnan(e) ? INFINITY : e;
            worst.frame = frame;
        }
    }
    return worst;
}

}  // namespace

namespace {

// The reduction proper; *first holds the new chain as soon as it has a key, so that a
// caller can free it when memory runs out at an armed recovery point.
ControlPoint* Reduce(Channel* channel, float tolerance, ControlPoint*& first) {
    ControlPoint* oldFirst = channel->first;
    if (!oldFirst || !oldFirst->next || !oldFirst->next->next) return nullptr;
    if (!(tolerance >= 0)) tolerance = 0;
    const float fast = tolerance * 0.25f;  // change over one frame that marks a fast key
    const float bound = tolerance;         // largest distance from the old curve at any frame

    std::vector<ControlPoint*> old;
    for (ControlPoint* k = oldFirst; k; k = k->next) {
        // Keys out of frame order are no curve to reduce: leave the channel alone.
        if (!old.empty() && !(X(k) > X(old.back()))) return nullptr;
        old.push_back(k);
        if ((k->flags & CP_LOOP_END) || k->next == oldFirst) break;
    }
    const std::size_t n = old.size();
    if (n < 3) return nullptr;
    auto oldIndex = [&](float x) {
        return static_cast<std::size_t>(
            std::lower_bound(old.begin(), old.end(), x, [](const ControlPoint* k, float v) { return X(k) < v; }) -
            old.begin());
    };
    std::vector<ControlPoint*> copyOf(n, nullptr);  // the new chain's copy of each old key

    first = CopyKeyAfter(nullptr, old[0]);
    if (!first) return nullptr;
    copyOf[0] = first;
    ControlPoint* last = first;

    // Turning points. The size of a turn is the full difference of values, so channels
    // whose values stay within +-1 keep their turns too.
    bool falling = Y(old[1]) < Y(old[0]);
    std::size_t p = 1;
    for (std::size_t i = 2; i + 2 < n; ++i) {  // the last two keys are never candidates
        const float d = Y(old[i]) - Y(old[p]);
        const bool turns = (d > 0 && falling) || (d < 0 && !falling);
        if (!turns) {
            p = i;
            continue;
        }
        if (std::fabs(d) < tolerance) continue;  // a small turn: measure from the same key
        ControlPoint* copy = CopyKeyAfter(last, old[p]);
        if (!copy) break;
        copy->flags |= kTurningKeyFlag;
        copyOf[p] = last = copy;
        falling = !falling;
        p = i;
    }
    if (ControlPoint* copy = CopyKeyAfter(last, old[n - 1])) copyOf[n - 1] = copy;
    for (ControlPoint* k = first; k; k = k->next) UpdateKeyTangents(k);

    // Inserts the copy of old key i in frame order; false when there is no memory.
    auto insert = [&](std::size_t i) {
        if (copyOf[i]) return true;
        std::size_t j = i;
        while (j > 0 && !copyOf[j - 1]) --j;
        ControlPoint* copy = CopyKeyAfter(copyOf[j - 1], old[i]);
        if (!copy) return false;
        UpdateAround(copy);
        copyOf[i] = copy;
        return true;
    };

    Channel oldEntry{oldFirst, nullptr, 0};
    Channel newEntry{first, nullptr, 0};
    bool failed = false;

    // Keys where the old curve moves fast over the frame before the key.
    for (std::size_t i = 1; i + 1 < n && !failed; ++i) {
        const float v = EvaluateChannel(&oldEntry, X(old[i]));
        if (std::fabs(v - Y(old[i])) > fast) failed = !insert(i);
    }

    // Refinement: add the old key nearest to the worst frame of each stray segment, until
    // no segment strays. Each pass adds a key or ends, so there are at most n passes.
    for (std::size_t pass = 0; pass < n && !failed; ++pass) {
        std::vector<std::size_t> wanted;
        newEntry.cursor = nullptr;
        oldEntry.cursor = nullptr;
        for (ControlPoint* a = first; a && a->next; a = a->next) {
            const Deviation d = MaxDeviation(&newEntry, &oldEntry, X(a), X(a->next));
            if (!(d.error > bound)) continue;
            // Candidates: old keys missing from the new chain, from the key before a to
            // the key after a's next (a segment's curve depends on both neighbours).
            const std::size_t lo = oldIndex(X(a->prev ? a->prev : a));
            const std::size_t hi = oldIndex(X(a->next->next ? a->next->next : a->next));
            std::size_t best = n;
            for (std::size_t i = lo; i <= hi && i < n; ++i) {
                if (copyOf[i]) continue;
                if (best == n || std::fabs(X(old[i]) + 1.0f - d.frame) < std::fabs(X(old[best]) + 1.0f - d.frame))
                    best = i;
            }
            if (best < n && (wanted.empty() || wanted.back() != best)) wanted.push_back(best);
        }
        if (wanted.empty()) break;
        for (std::size_t i : wanted) {
            if (!insert(i)) {
                failed = true;
                break;
            }
        }
    }

    // Thinning of the keys that are not turning points. One pass can only take every other
    // key of a dense run, so passes repeat while they remove keys.
    for (bool removed = true; removed;) {
        removed = false;
        for (ControlPoint* k = first->next; k && k->next;) {
            ControlPoint* following = k->next;
            if (k->flags & kTurningKeyFlag) {  // turning points stay
                k = following;
                continue;
            }
            ControlPoint* before = k->prev;
            before->next = following;
            following->prev = before;
            UpdateKeyTangents(before);
            UpdateKeyTangents(following);
            ControlPoint* from = before->prev ? before->prev : before;
            ControlPoint* to = following->next ? following->next : following;
            newEntry.cursor = from;
            oldEntry.cursor = old[oldIndex(X(from))];
            if (MaxDeviation(&newEntry, &oldEntry, X(from), X(to)).error > bound) {
                before->next = k;
                following->prev = k;
                UpdateAround(k);
            } else {
                copyOf[oldIndex(X(k))] = nullptr;
                FreeControlPoint(k);
                removed = true;
            }
            k = following;
        }
    }
    for (ControlPoint* m = first; m; m = m->next) m->flags &= ~kTurningKeyFlag;
    channel->cursor = nullptr;
    return first;
}

}  // namespace

ControlPoint* ReduceKeyChain(Channel* channel, float tolerance) {
    ControlPoint* first = nullptr;
    try {
        return Reduce(channel, tolerance, first);
    } catch (...) {
        FreeChannelKeys(first, ChannelPoolFree);  // the old chain was never touched
        channel->cursor = nullptr;
        throw;
    }
}

void ReduceKeys(ChannelSet* set, short i, float tolerance, SplineFreeFn free) {
    if (!set || i < 0 || i >= set->count) return;
    Channel& ch = set->channels[i];
    ControlPoint* reduced = ReduceKeyChain(&ch, tolerance);
    if (!reduced) return;
    FreeChannelKeys(ch.first, free);
    ch.first = reduced;
    ch.cursor = nullptr;
}

void ReduceChannelKeys(ChannelSet* set, float tolerance, SplineFreeFn free) {
    if (!set) return;
    for (short i = 0; i < set->count; ++i) ReduceKeys(set, i, tolerance, free);
}
