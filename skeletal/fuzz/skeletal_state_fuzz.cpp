// Fuzz target of the Skeletal window's saved state (the twelve lines after its kind line in
// a choreography file): the input's lines are read as the window reads them back; a state
// that reads is written again and must read back to the same lines.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "skeletal/skeletal_view_state.h"
#include "testing/fuzz/fuzz_harness.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size() && lines.size() < 12) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

std::string Written(const SkeletalViewState& s) {
    std::string text;
    if (std::FILE* out = std::tmpfile()) {
        WriteSkeletalViewState(out, s);
        text.resize(std::size_t(std::ftell(out)));
        std::rewind(out);
        if (std::fread(&text[0], 1, text.size(), out) != text.size()) text.clear();
        std::fclose(out);
    }
    return text;
}

void Body(const std::uint8_t* data, std::size_t size) {
    SkeletalViewState s;
    if (!ReadSkeletalViewState(Lines(std::string(reinterpret_cast<const char*>(data), size)), &s)) return;
    const std::string first = Written(s);
    SkeletalViewState again;
    fuzz::Expect(ReadSkeletalViewState(Lines(first.substr(first.find('\n') + 1)), &again),
                 "a written state reads back");
    fuzz::Expect(Written(again) == first, "a written state reads back to the same lines");
}

}  // namespace

KX_FUZZ_TARGET(Body)
