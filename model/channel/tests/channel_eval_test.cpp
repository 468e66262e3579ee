/*
 * Checks that a channel without keys gives the set's default at any frame.
 */
#include "model/channel/channel_eval.h"

#include <gtest/gtest.h>

TEST(ChannelEval, Empty) {
    float defaults[1] = {2.5f};
    ChannelSet* set = NewChannelSet(String("x"), 1, 1, defaults);
    EXPECT_EQ(GetChannelValue(set, 0, 3), 2.5f);
    FreeChannelSet(&set, ChannelPoolFree);
}
