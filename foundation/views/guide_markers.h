// Guide markers: horizontal and vertical guide lines dropped from the ruler strips of a
// view. A document keeps six lists, one per fixed view 0-5; the camera view of every
// window shares one program-wide list. This is the platform-free half: lists, the text
// blocks that store them, and finding a marker under the mouse.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "foundation/math/view_transform.h"

constexpr std::uint8_t kMarkerHorizontal = 0x01;  // a guide at a view y; clear: at a view x
constexpr int kFixedViews = 6;
constexpr int kCameraView = 7;
// A marker is picked when its line lies strictly within this many pixels of the mouse.
constexpr int kMarkerPickPixels = 3;

// One guide line, in a singly linked list of its view. Documents and view windows use
// this one type: a document owns its lists (MarkerBlock), a view window works on the list
// its document gives it for the current view.
struct GuideMarker {
    GuideMarker* next;
    std::uint8_t flags;
    float position;  // view units along the guide's axis
};

// A document's six lists (views 0-5), head first. The block owns its markers (pool A) and
// frees them when it goes; it moves but never copies.
struct MarkerBlock {
    GuideMarker* heads[kFixedViews] = {};

    MarkerBlock() = default;
    ~MarkerBlock() { Clear(); }
    MarkerBlock(MarkerBlock&& other) noexcept;
    MarkerBlock& operator=(MarkerBlock&& other) noexcept;
    MarkerBlock(const MarkerBlock&) = delete;
    MarkerBlock& operator=(const MarkerBlock&) = delete;

    // True when any of the six lists holds a marker.
    bool Any() const;
    // Frees every marker; the six lists are empty afterwards.
    void Clear();
};

// The GLOBAL ShowMarkers setting: while off, markers are neither drawn nor added nor
// removed and the ruler strips are not drawn.
bool ShowMarkersOn();
void SetShowMarkers(bool on);

// The program-wide list of the camera view.
GuideMarker** CameraMarkerList();

// A new marker (position 0) at the head of the list; null when memory runs out.
GuideMarker* PushMarker(GuideMarker** head, bool horizontal);
// Unlinks and frees the marker; false (nothing changed) when it is not in the list.
bool RemoveMarkerFromList(GuideMarker** head, GuideMarker* marker);
void FreeMarkerList(GuideMarker** head);
int CountMarkers(const GuideMarker* head);

// A new marker appended at the end of the list (the order a file gives); null when memory
// runs out.
GuideMarker* AppendMarker(GuideMarker** head, bool horizontal);

// Window form: for views 0-7 a count line ("0" for a view without a list) and the marker
// lines; no "NOMARKERS". listFor answers a view's list head, or null.
void WriteViewMarkerLists(std::FILE* file, const std::function<GuideMarker**(int view)>& listFor);
// Reads the window form; addMarker makes a new marker for the view (null: refused).
// False at the first missing line, short scan or refused marker.
bool ReadViewMarkerLists(std::FILE* file, const std::function<GuideMarker*(int view)>& addMarker);

// Screen column (vertical marker) or row (horizontal marker) of a marker's line.
int MarkerScreenPosition(const ViewGeometry& view, const GuideMarker& marker);
// The first marker of the given direction whose line lies strictly within three pixels of
// the mouse coordinate (x for vertical markers, y for horizontal ones), or null.
GuideMarker* FindMarkerNear(GuideMarker* head, const ViewGeometry& view, bool horizontal, int mouse);

// The output picture's pixel under a marker in the camera view: its screen column (or row)
// measured from the camera frame's left (or top) edge of `frameSize` window pixels, scaled
// to an output of `outputSize` pixels; as a signed 16-bit number.
int MarkerOutputPixel(int screen, float frameStart, float frameSize, int outputSize);
