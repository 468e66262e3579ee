// Fuzz target of the channel block that every animated document embeds: the block is read
// as the document readers read it, every channel evaluated, the keys reduced as the
// Channel window's command does, and the block written again.
#include <cstdio>

#include "testing/fuzz/fuzz_channels.h"
#include "testing/fuzz/fuzz_harness.h"

namespace {

void Body(const std::uint8_t* data, std::size_t size) {
    ChannelSet* set = fuzz::ReadChannelInput(data, size, GetDefaultChannelValues());
    if (set) {
        fuzz::EvaluateEveryChannel(set);
        if (std::FILE* out = fuzz::ScratchStream()) {
            WriteChannelSet(out, set);
            std::fclose(out);
        }
        ReduceChannelKeys(set, 0.5f, ChannelPoolFree);
        fuzz::EvaluateEveryChannel(set);
    }
    FreeChannelSet(&set, ChannelPoolFree);
}

}  // namespace

KX_FUZZ_TARGET(Body)
