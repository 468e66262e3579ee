#include "model/segment/marker_block.h"

#include <cmath>

#include "foundation/util/text_string.h"

bool HasAnyMarker(const ViewMarkerLists& markers) {
    for (const auto& list : markers)
        if (!list.empty()) return true;
    return false;
}

bool WriteMarkerBlock(std::FILE* f, const ViewMarkerLists* markers) {
    if (!markers || !HasAnyMarker(*markers)) return std::fputs("NOMARKERS\n", f) >= 0;
    for (const auto& list : *markers) {
        if (std::fprintf(f, "%d\n", static_cast<int>(list.size())) < 0) return false;
        for (const GuideMarker& m : list)
            if (std::fprintf(f, "%hd %g\n", m.flag, m.position) < 0) return false;
    }
    return true;
}

namespace {

bool IsNoMarkers(const std::string& line) {
    char word[16] = {};
    return std::sscanf(line.c_str(), "%15s", word) == 1 && EqualNoCase(word, "NOMARKERS");
}

}  // namespace

bool ReadMarkerBlock(const std::function<bool(std::string*)>& next, ViewMarkerLists* out, bool* present) {
    std::string line;
    if (!next(&line)) return false;
    if (IsNoMarkers(line)) {
        *present = false;
        return true;
    }
    ViewMarkerLists markers;
    for (int view = 0; view < 6; ++view) {
        if (view > 0 && !next(&line)) return false;
        long count;
        if (std::sscanf(line.c_str(), "%ld", &count) != 1 || count < 0 || count > kMaxMarkersPerView) return false;
        for (long i = 0; i < count; ++i) {
            short flag;
            float position;
            if (!next(&line) || std::sscanf(line.c_str(), "%hd %f", &flag, &position) != 2 ||
                !std::isfinite(position))
                return false;
            markers[view].push_back(GuideMarker{static_cast<std::int16_t>(flag & 0xFF), position});
        }
    }
    *out = std::move(markers);
    *present = true;
    return true;
}
