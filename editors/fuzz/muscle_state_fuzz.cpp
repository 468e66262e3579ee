// Fuzz target of the Muscle window's saved state (the twelve lines after its kind line in a
// choreography file): the input's lines are read as the window reads them back; a state
// that reads is written again and must read back to the same lines.
#include <cstdint>
#include <cstdio>
#include <string>

#include "editors/muscle_view_state.h"
#include "testing/fuzz/fuzz_harness.h"

namespace {

std::string Written(const MuscleViewState& s) {
    return fuzz::Written([&](std::FILE* out) { WriteMuscleViewState(out, s); });
}

void Body(const std::uint8_t* data, std::size_t size) {
    MuscleViewState s;
    if (!ReadMuscleViewState(fuzz::Lines(std::string(reinterpret_cast<const char*>(data), size), 12), &s)) return;
    const std::string first = Written(s);
    MuscleViewState again;
    fuzz::Expect(ReadMuscleViewState(fuzz::Lines(first.substr(first.find('\n') + 1), 12), &again),
                 "a written state reads back");
    fuzz::Expect(Written(again) == first, "a written state reads back to the same lines");
}

}  // namespace

KX_FUZZ_TARGET(Body)
