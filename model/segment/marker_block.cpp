#include "model/segment/marker_block.h"

#include <cmath>

#include "foundation/math/float_text.h"
#include "foundation/util/text_string.h"

namespace {

// Positions are written with the digits they need to read back as the same floats ("%g"
// where its six are enough, as every file before had them), as the views' states are.
bool WriteMarkerList(std::FILE* f, const GuideMarker* head) {
    if (std::fprintf(f, "%d\n", CountMarkers(head)) < 0) return false;
    for (const GuideMarker* m = head; m; m = m->next)
        if (std::fprintf(f, "%hd %s\n", static_cast<short>(m->flags), ExactFloatText(m->position).c_str()) <
            0)
            return false;
    return true;
}

// One view's list whose count line is in hand; the marker lines come through next() and are
// appended to *list in file order.
bool ReadMarkerList(const std::string& countLine, const std::function<bool(std::string*)>& next, GuideMarker** list) {
    long count;
    if (std::sscanf(countLine.c_str(), "%ld", &count) != 1 || count < 0 || count > kMaxMarkersPerView) return false;
    std::string line;
    GuideMarker** tail = list;  // each marker goes after the last one, without a walk of the list
    while (*tail) tail = &(*tail)->next;
    for (long i = 0; i < count; ++i) {
        short flag;
        float position;
        if (!next(&line) || std::sscanf(line.c_str(), "%hd %f", &flag, &position) != 2 || !std::isfinite(position))
            return false;
        GuideMarker* m = PushMarker(tail, false);
        if (!m) return false;
        tail = &m->next;
        m->flags = static_cast<std::uint8_t>(flag & 0xFF);
        m->position = position;
    }
    return true;
}

// Reads `count` lists in a row, the first one's count line already in hand.
bool ReadMarkerLists(std::string line, const std::function<bool(std::string*)>& next, GuideMarker** lists,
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

bool WriteMarkerBlock(std::FILE* f, const MarkerBlock* markers) {
    if (!markers || !markers->Any()) return std::fputs("NOMARKERS\n", f) >= 0;
    for (const GuideMarker* head : markers->heads)
        if (!WriteMarkerList(f, head)) return false;
    return true;
}

bool ReadMarkerBlock(const std::function<bool(std::string*)>& next, MarkerBlock* out, bool* present) {
    std::string line;
    if (!next(&line)) return false;
    if (IsNoMarkers(line)) {
        *present = false;
        return true;
    }
    MarkerBlock markers;  // whatever was read goes with it on failure
    if (!ReadMarkerLists(line, next, markers.heads, kFixedViews)) return false;
    *out = std::move(markers);
    *present = true;
    return true;
}

bool WriteViewMarkerBlock(std::FILE* f, const MarkerBlock& fixed, const GuideMarker* camera) {
    for (const GuideMarker* head : fixed.heads)
        if (!WriteMarkerList(f, head)) return false;
    return WriteMarkerList(f, nullptr) && WriteMarkerList(f, camera);
}

bool ReadViewMarkerBlock(const std::function<bool(std::string*)>& next, MarkerBlock* fixed, GuideMarker** camera,
                         std::optional<std::string>* following) {
    following->reset();
    std::string line;
    if (!next(&line)) return false;
    if (IsNoMarkers(line)) {
        fixed->Clear();
        FreeMarkerList(camera);
        return true;
    }
    MarkerBlock markers;
    if (!ReadMarkerLists(line, next, markers.heads, kFixedViews)) return false;
    // The document form ends here: at the end of the file, or before the line that follows
    // the block (never a lone number in a scene file).
    MarkerBlock birdsEyeAndCamera;  // its first two lists hold views 6 and 7
    if (next(&line)) {
        if (!IsCountLine(line)) {
            *following = line;
        } else if (!ReadMarkerLists(line, next, birdsEyeAndCamera.heads, 2) || birdsEyeAndCamera.heads[0]) {
            return false;  // the bird's eye view keeps no markers
        }
    }
    *fixed = std::move(markers);
    FreeMarkerList(camera);
    *camera = birdsEyeAndCamera.heads[1];
    birdsEyeAndCamera.heads[1] = nullptr;
    return true;
}
