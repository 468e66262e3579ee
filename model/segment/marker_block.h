// The text blocks in which documents store guide markers (segments, figures and
// choreographies alike). The document form: "NOMARKERS" when there are none, else for each
// view 0-5 a count line and one "flag position" line per marker, in list order. The
// view-window form, in which a scene file keeps its Direction window's markers: a count line
// and the marker lines for each of the views 0-7, with no "NOMARKERS"; view 6 (bird's eye)
// has no list, view 7 is the camera view.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "foundation/views/guide_markers.h"

// More markers than this in one view mark a damaged block.
constexpr long kMaxMarkersPerView = 10000;

// Writes the document form (null or all lists empty: "NOMARKERS"). False on a write error.
bool WriteMarkerBlock(std::FILE* f, const MarkerBlock* markers);

// Reads the document form line by line through next(). True with *present false for
// "NOMARKERS" (any case); true with *present true and *out filled for six lists, each in the
// order of the file (so a block read and written again is the same text); false when a line
// is missing or malformed (a count out of range, a flag or position that is no number) or
// memory runs out, with *out untouched and nothing left allocated.
bool ReadMarkerBlock(const std::function<bool(std::string*)>& next, MarkerBlock* out, bool* present);

// Writes the view-window form: the six fixed views, "0" for view 6, then the camera view.
bool WriteViewMarkerBlock(std::FILE* f, const MarkerBlock& fixed, const GuideMarker* camera);

// Reads the view-window form, or the document form that scene files were once saved with in
// its place (then the camera view has no markers). The document form's six lists look like
// the first six of the view-window form, so the line after them is read as well: when it is
// no count line it belongs to what follows the block and comes back in *following. False
// when a line is missing or malformed or view 6 holds markers; *fixed and *camera are then
// untouched. A camera list read replaces (and frees) the one in *camera.
bool ReadViewMarkerBlock(const std::function<bool(std::string*)>& next, MarkerBlock* fixed, GuideMarker** camera,
                         std::optional<std::string>* following);
