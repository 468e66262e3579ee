// What the Channel window and the key searches do with every set a document brought: each
// channel of the set and of its targets evaluated at a few frames, and the next key looked
// for. Header only: the target links the channel library.
#pragma once

#include <initializer_list>

#include "model/channel/channel_eval.h"
#include "model/channel/channel_record.h"
#include "model/channel/channel_set.h"

namespace fuzz {

inline void EvaluateEveryChannel(ChannelSet* set) {
    for (int depth = 0; set && depth <= kMaxTargetDepth; set = set->target, ++depth) {
        for (short c = 0; c < set->count; ++c)
            for (float frame : {0.0f, 1.0f, 2.5f, 17.0f, 400.0f}) (void)GetChannelValue(set, c, frame);
        (void)NextKeyFrame(set, 1.0f);
        if (set->target == set) break;
    }
}

}  // namespace fuzz
