// Fuzz target of the Sculpture window's saved state (the block a window writes into a
// choreography file): the input is read as the window reads it back; what the window then
// takes from it must be usable (numbers that are numbers, a window rectangle whose width
// and height can be counted), and the state is written again.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "modelling/sculpt_view_state.h"
#include "testing/fuzz/fuzz_harness.h"

namespace {

bool Finite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

bool Countable(std::int32_t low, std::int32_t high) {
    const long long extent = static_cast<long long>(high) - low + 1;
    return extent >= INT32_MIN && extent <= INT32_MAX;
}

void Body(const std::uint8_t* data, std::size_t size) {
    std::FILE* in = fuzz::OpenInput(data, size);
    if (!in) return;
    SculptViewState s;
    const bool read = ReadSculptViewState(in, &s);
    std::fclose(in);
    if (!read) return;
    const float numbers[] = {s.scale, s.offsetX, s.offsetY, s.reserved, s.aspect, s.focusDistance};
    fuzz::Expect(Finite(numbers, 6) && Finite(s.turnAngles, 3) && Finite(s.reference, 3) &&
                     Finite(s.savedTurnAngles, 3) && Finite(s.viewScales, 9),
                 "every number of the view state is a number");
    fuzz::Expect(Countable(s.placement[6], s.placement[8]) && Countable(s.placement[7], s.placement[9]),
                 "the window's width and height can be counted");
    if (std::FILE* out = fuzz::ScratchStream()) {
        WriteSculptViewState(out, s);
        std::fclose(out);
    }
}

}  // namespace

KX_FUZZ_TARGET(Body)
