/*
 * Keeps guide lines in singly linked lists, stores them as text and maps them to pixels. Adding
 * and removing work through the address of the head pointer, so document lists and the shared
 * camera list take the same code. The writer and the reader walk the views in the same order, each
 * list as a count followed by that many marker lines. Nodes come from PoolAlloc and go back
 * through PoolFree, so a marker must not be freed any other way.
 */
#include "foundation/views/guide_markers.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "foundation/math/float_text.h"
#include "foundation/util/file_io.h"
#include "foundation/util/memory_pool.h"

namespace {
bool showMarkers = true;
GuideMarker* cameraMarkers = nullptr;
constexpr int kLineBytes = 256;
}  // namespace

bool ShowMarkersOn() { return showMarkers; }
void SetShowMarkers(bool on) { showMarkers = on; }
GuideMarker** CameraMarkerList() { return &cameraMarkers; }

GuideMarker* PushMarker(GuideMarker** head, bool horizontal) {
    void* memory = PoolAlloc(sizeof(GuideMarker));
    if (!memory) return nullptr;
    // The old head goes into the new node before the head is overwritten; the other order would
    // lose the list.
    GuideMarker* m = new (memory) GuideMarker{*head, horizontal ? kMarkerHorizontal : std::uint8_t{0}, 0.0f};
    *head = m;
    return m;
}

bool RemoveMarkerFromList(GuideMarker** head, GuideMarker* marker) {
    // Walking the links rather than the nodes lets the first marker be unlinked like any other.
    for (GuideMarker** link = head; *link; link = &(*link)->next) {
        if (*link == marker) {
            *link = marker->next;
            PoolFree(marker);
            return true;
        }
    }
    return false;
}

void FreeMarkerList(GuideMarker** head) {
    while (GuideMarker* m = *head) {
        *head = m->next;
        PoolFree(m);
    }
}

int CountMarkers(const GuideMarker* head) {
    int n = 0;
    for (; head; head = head->next) ++n;
    return n;
}

GuideMarker* AppendMarker(GuideMarker** head, bool horizontal) {
    while (*head) head = &(*head)->next;
    // The walk ends at the null link after the last marker, so pushing there appends; on an empty
    // list that link is the head itself.
    return PushMarker(head, horizontal);
}

MarkerBlock::MarkerBlock(MarkerBlock&& other) noexcept {
    for (int view = 0; view < kFixedViews; ++view) {
        heads[view] = other.heads[view];
        // The source must let go, or its destructor would free the same markers again.
        other.heads[view] = nullptr;
    }
}

MarkerBlock& MarkerBlock::operator=(MarkerBlock&& other) noexcept {
    // Without this test, moving a block onto itself would free its own lists.
    if (this != &other) {
        Clear();
        for (int view = 0; view < kFixedViews; ++view) {
            heads[view] = other.heads[view];
            other.heads[view] = nullptr;
        }
    }
    return *this;
}

bool MarkerBlock::Any() const {
    for (const GuideMarker* head : heads)
        if (head) return true;
    return false;
}

void MarkerBlock::Clear() {
    for (GuideMarker*& head : heads) FreeMarkerList(&head);
}

// Positions are written with the digits they need to read back as the same floats.
static void WriteList(std::FILE* file, const GuideMarker* head) {
    std::fprintf(file, "%hd\n", static_cast<short>(CountMarkers(head)));
    for (const GuideMarker* m = head; m; m = m->next)
        std::fprintf(file, "%hd %s\n", static_cast<short>(m->flags), ExactFloatText(m->position).c_str());
}

// One line scanned "%hd": exactly one field.
static bool ReadCount(const char* line, short* count) {
    char rest;
    // The %c catches trailing text: "3" converts one field and passes, "3 x" converts two and is
    // refused.
    return std::sscanf(line, "%hd %c", count, &rest) == 1 && *count >= 0;
}

// Reads `count` marker lines into fresh markers made by `make`.
static bool ReadMarkerLines(std::FILE* file, short count, const std::function<GuideMarker*()>& make) {
    char line[kLineBytes];
    for (short i = 0; i < count; ++i) {
        short flag;
        float position;
        // On failure the markers already made stay in their list.
        if (!ReadLine(line, sizeof line, file) || std::sscanf(line, "%hd %f", &flag, &position) != 2) return false;
        GuideMarker* m = make();
        if (!m) return false;
        m->flags = static_cast<std::uint8_t>(flag);
        m->position = position;
    }
    return true;
}

void WriteViewMarkerLists(std::FILE* file, const std::function<GuideMarker**(int view)>& listFor) {
    // View 6 gets a block too, so the text has eight; the reader relies on that.
    for (int view = 0; view <= kCameraView; ++view) {
        GuideMarker** head = listFor(view);
        WriteList(file, head ? *head : nullptr);
    }
}

bool ReadViewMarkerLists(std::FILE* file, const std::function<GuideMarker*(int view)>& addMarker) {
    char line[kLineBytes];
    for (int view = 0; view <= kCameraView; ++view) {
        short count;
        if (!ReadLine(line, sizeof line, file) || !ReadCount(line, &count)) return false;
        if (!ReadMarkerLines(file, count, [&] { return addMarker(view); })) return false;
    }
    return true;
}

int MarkerScreenPosition(const ViewGeometry& view, const GuideMarker& marker) {
    return (marker.flags & kMarkerHorizontal) ? ViewYToScreen(view, marker.position)
                                              : ViewXToScreen(view, marker.position);
}

GuideMarker* FindMarkerNear(GuideMarker* head, const ViewGeometry& view, bool horizontal, int mouse) {
    for (GuideMarker* m = head; m; m = m->next) {
        if (((m->flags & kMarkerHorizontal) != 0) != horizontal) continue;
        // With the mouse at 100, lines at 98 to 102 match.
        if (std::abs(MarkerScreenPosition(view, *m) - mouse) < kMarkerPickPixels) return m;
    }
    return nullptr;
}

int MarkerOutputPixel(int screen, float frameStart, float frameSize, int outputSize) {
    // Written negated so that a NaN size also gives 0.
    if (!(frameSize > 0)) return 0;
    // Column 150 with the frame at 50, 200 wide, and an output of 400 gives 100 * 400 / 200 = 200.
    const float pixel = (static_cast<float>(screen) - frameStart) * static_cast<float>(outputSize) / frameSize;
    // Clamped first, because converting an out-of-range float to an integer is undefined; the
    // fraction is cut off.
    return static_cast<std::int16_t>(std::clamp(pixel, -32768.0f, 32767.0f));
}
