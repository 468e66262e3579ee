#include "model/segment/marker_block.h"

#include <cmath>

#include "foundation/util/text_string.h"

namespace {

bool WriteMarkerList(std::FILE* f, const std::vector<GuideMarker>& list) {
    if (std::fprintf(f, "%d\n", static_cast<int>(list.size())) < 0) return false;
    for (const GuideMarker& m : list)
        if (std::fprintf(f, "%hd %g\n", m.flag, m.position) < 0) return false;
    return true;
}

// One view's list whose count line is in hand; the marker lines come through next().
bool ReadMarkerList(const std::string& countLine, const std::function<bool(std::string*)>& next,
                    std::vector<GuideMarker>* list) {
    long count;
    if (std::sscanf(countLine.c_str(), "%ld", &count) != 1 || count < 0 || count > kMaxMarkersPerView) return false;
    std::string line;
    for (long i = 0; i < count; ++i) {
        short flag;
        float position;
        if (!next(&line) || std::sscanf(line.c_str(), "%hd %f", &flag, &position) != 2 || !std::isfinite(position))
            return false;
        list->push_back(GuideMarker{static_cast<std::int16_t>(flag & 0xFF), position});
    }
    return true;
}

// Reads `count` lists in a row, the first one's count line already in hand.
bool ReadMarkerLists(std::string line, const std::function<bool(std::string*)>& next, std::vector<GuideMarker>* lists,
                     int count) {
    for (int view = 0; view < count; ++view)
        if ((view > 0 && !next(&line)) || !ReadMarkerList(line, next, &lists[view])) return false;
    return true;
}

bool IsNoMarkers(const std::string& line) {
    char word[16] = {};
    return std::sscanf(line.c_str(), "%15s", word) == 1 && EqualNoCase(word, "NOMARKERS");
}

// A line holding one whole number and nothing else.
bool IsCountLine(const std::string& line) {
    long count;
    char rest;
    return std::sscanf(line.c_str(), "%ld %c", &count, &rest) == 1;
}

}  // namespace

bool HasAnyMarker(const ViewMarkerLists& markers) {
    for (const auto& list : markers)
        if (!list.empty()) return true;
    return false;
}

bool WriteMarkerBlock(std::FILE* f, const ViewMarkerLists* markers) {
    if (!markers || !HasAnyMarker(*markers)) return std::fputs("NOMARKERS\n", f) >= 0;
    for (const auto& list : *markers)
        if (!WriteMarkerList(f, list)) return false;
    return true;
}

bool ReadMarkerBlock(const std::function<bool(std::string*)>& next, ViewMarkerLists* out, bool* present) {
    std::string line;
    if (!next(&line)) return false;
    if (IsNoMarkers(line)) {
        *present = false;
        return true;
    }
    ViewMarkerLists markers;
    if (!ReadMarkerLists(line, next, markers.data(), 6)) return false;
    *out = std::move(markers);
    *present = true;
    return true;
}

bool WriteViewMarkerBlock(std::FILE* f, const ViewMarkerLists& fixed, const std::vector<GuideMarker>& camera) {
    for (const auto& list : fixed)
        if (!WriteMarkerList(f, list)) return false;
    return WriteMarkerList(f, {}) && WriteMarkerList(f, camera);
}

bool ReadViewMarkerBlock(const std::function<bool(std::string*)>& next, ViewMarkerLists* fixed,
                         std::vector<GuideMarker>* camera, std::optional<std::string>* following) {
    following->reset();
    std::string line;
    if (!next(&line)) return false;
    if (IsNoMarkers(line)) {
        fixed->fill({});
        camera->clear();
        return true;
    }
    ViewMarkerLists markers;
    if (!ReadMarkerLists(line, next, markers.data(), 6)) return false;
    // The document form ends here: at the end of the file, or before the line that follows
    // the block (never a lone number in a scene file).
    std::vector<GuideMarker> birdsEyeAndCamera[2];
    if (next(&line)) {
        if (!IsCountLine(line)) {
            *following = line;
        } else if (!ReadMarkerLists(line, next, birdsEyeAndCamera, 2) || !birdsEyeAndCamera[0].empty()) {
            return false;  // the bird's eye view keeps no markers
        }
    }
    *fixed = std::move(markers);
    *camera = std::move(birdsEyeAndCamera[1]);
    return true;
}
