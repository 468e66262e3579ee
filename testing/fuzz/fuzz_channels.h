// What the Channel window and the key searches do with every set a document brought: each
// channel of the set and of its targets evaluated at a few frames, and the next key looked
// for. Header only: the target links the channel library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "model/channel/channel_eval.h"
#include "model/channel/channel_record.h"
#include "model/channel/channel_set.h"
#include "testing/fuzz/fuzz_harness.h"

namespace fuzz {

// The input read as one channel block the way the documents read it, made a set of the
// program's own (type 2, the given defaults); null when it does not read (nothing is left).
inline ChannelSet* ReadChannelInput(const std::uint8_t* data, std::size_t size, const float* defaults) {
    std::FILE* in = OpenInput(data, size);
    if (!in) return nullptr;
    ChannelSet* set = nullptr;
    const int ok = ReadChannelSet(in, &set, nullptr, nullptr, ChannelPoolAlloc);
    std::fclose(in);
    if (!ok) {
        FreeChannelSet(&set, ChannelPoolFree);
        return nullptr;
    }
    set->type = kChannelSetType;
    set->defaults = defaults;
    return set;
}

inline void EvaluateEveryChannel(ChannelSet* set) {
    for (int depth = 0; set && depth <= kMaxTargetDepth; set = set->target, ++depth) {
        for (short c = 0; c < set->count; ++c)
            for (float frame : {0.0f, 1.0f, 2.5f, 17.0f, 400.0f}) (void)GetChannelValue(set, c, frame);
        (void)NextKeyFrame(set, 1.0f);
        if (set->target == set) break;
    }
}

}  // namespace fuzz
