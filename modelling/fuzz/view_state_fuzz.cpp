// Fuzz target of the Sculpture window's saved state (the block a window writes into a
// choreography file): the input is read as the window reads it back; what the window then
// takes from it must be usable (numbers that are numbers, a window rectangle whose width
// and height can be counted), and the state is written again.
#include <cstdint>
#include <cstdio>

#include "modelling/sculpt_view_state.h"
#include "testing/fuzz/fuzz_harness.h"

namespace {

void Body(const std::uint8_t* data, std::size_t size) {
    std::FILE* in = fuzz::OpenInput(data, size);
    if (!in) return;
    SculptViewState s;
    const bool read = ReadSculptViewState(in, &s);
    std::fclose(in);
    if (!read) return;
    fuzz::Expect(IsUsableViewState(s), "the window can be made and drawn from the state");
    if (std::FILE* out = fuzz::ScratchStream()) {
        WriteSculptViewState(out, s);
        std::fclose(out);
    }
}

}  // namespace

KX_FUZZ_TARGET(Body)
