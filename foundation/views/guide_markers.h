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

struct GuideMarker {
    GuideMarker* next;
    std::uint8_t flags;
    float position;  // view units along the guide's axis
};

// A document's six lists (views 0-5).
struct MarkerBlock {
    GuideMarker* heads[kFixedViews];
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

// Six empty lists; null when memory runs out.
MarkerBlock* NewMarkerBlock();
// Frees every marker and the block; null is accepted.
void FreeMarkerBlock(MarkerBlock* block);

// Document form: "NOMARKERS" when there are no markers (or no block), else per view 0-5 a
// count line ("%hd") and one "%hd %g" line (flag, position) per marker, head first.
void WriteMarkers(std::FILE* file, const MarkerBlock* block);
// Reads the document form. True with *out null for "NOMARKERS" (any case) or the end of
// the file, true with a new block for six lists, false with *out null when a line is
// missing or malformed (nothing is left allocated). Each marker is put at the head of its
// list, so a list comes back in the reverse order of the file.
bool ReadMarkers(std::FILE* file, MarkerBlock** out);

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
