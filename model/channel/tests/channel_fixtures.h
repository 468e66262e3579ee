// Helpers for channel tests: sets built from key tables, and an allocator that counts.
#pragma once

#include <cstdlib>
#include <utility>
#include <vector>

#include "model/channel/channel_eval.h"
#include "model/channel/channel_set.h"

// Memory that tests can account for: every block handed out and not yet returned.
struct CountingMemory {
    static long& Live() {
        static long live = 0;
        return live;
    }
    static long& FailAfter() {  // allocations left before one fails; -1 never fails
        static long left = -1;
        return left;
    }
    static void* Alloc(std::size_t size) {
        if (FailAfter() == 0) return nullptr;
        if (FailAfter() > 0) --FailAfter();
        ++Live();
        return std::calloc(1, size);
    }
    static void Free(void* p) {
        if (!p) return;
        --Live();
        std::free(p);
    }
};

struct KeySpec {
    float x, y;
    bool smooth;
};

// Channel i of a fresh set gets the keys in order (x = frame - 1), with key tangents.
inline void FillChannel(ChannelSet* set, short i, const std::vector<KeySpec>& keys,
                        SplineAllocFn allocate = ChannelPoolAlloc, SplineFreeFn free = ChannelPoolFree) {
    Channel& ch = set->channels[i];
    ControlPoint* last = nullptr;
    for (const KeySpec& k : keys) {
        ControlPoint* key = InsertControlPointWith(last, k.x, k.y, allocate, free);
        key->flags = k.smooth ? CP_SMOOTH : 0;
        key->number = NextKeyNumber();
        if (!last) ch.first = key;
        last = key;
    }
    UpdateChannelTangents(set, i);
    ch.cursor = nullptr;
}

inline std::vector<std::pair<float, float>> Keys(const Channel& ch) {
    std::vector<std::pair<float, float>> keys;
    for (const ControlPoint* k = ch.first; k; k = k->next) keys.push_back({k->vectors[0], k->vectors[1]});
    return keys;
}
