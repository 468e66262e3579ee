// Fuzz target of the Sculpture window's saved state (the block a window writes into a
// choreography file): the input is read as the window reads it back; what the window then
// takes from it must be usable (numbers that are numbers, a window rectangle whose width
// and height can be counted), and the state written again must read back to the same lines.
#include <cstdint>
#include <cstdio>
#include <string>

#include "modelling/sculpt_view_state.h"
#include "testing/fuzz/fuzz_harness.h"

namespace {

std::string Written(const SculptViewState& s) {
    return fuzz::Written([&](std::FILE* out) { WriteSculptViewState(out, s); });
}

// The state the text after a written kind line reads as.
bool ReadWritten(const std::string& text, SculptViewState* s) {
    const std::string lines = text.substr(text.find('\n') + 1);
    std::FILE* in = fuzz::OpenInput(reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size());
    if (!in) return false;
    const bool read = ReadSculptViewState(in, s);
    std::fclose(in);
    return read;
}

void Body(const std::uint8_t* data, std::size_t size) {
    std::FILE* in = fuzz::OpenInput(data, size);
    if (!in) return;
    SculptViewState s;
    const bool read = ReadSculptViewState(in, &s);
    std::fclose(in);
    if (!read) return;
    fuzz::Expect(IsUsableViewState(s), "the window can be made and drawn from the state");
    const std::string first = Written(s);
    SculptViewState again;
    fuzz::Expect(ReadWritten(first, &again), "a written state reads back");
    fuzz::Expect(Written(again) == first, "a written state reads back to the same lines");
}

}  // namespace

KX_FUZZ_TARGET(Body)
