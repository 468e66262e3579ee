// The guide markers a document keeps for its six fixed views (segments, figures and
// choreographies alike), and their text block: "NOMARKERS" when there are none, else for
// each view a count line and one "flag position" line per marker, in list order.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "model/segment/edit_state.h"

using ViewMarkerLists = std::array<std::vector<GuideMarker>, 6>;

// More markers than this in one view mark a damaged block.
constexpr long kMaxMarkersPerView = 10000;

bool HasAnyMarker(const ViewMarkerLists& markers);

// Writes the block (null or all lists empty: "NOMARKERS"). False on a write error.
bool WriteMarkerBlock(std::FILE* f, const ViewMarkerLists* markers);

// Reads the block line by line through next(). True with *present false for "NOMARKERS"
// (any case); true with *present true and *out filled for six lists; false when a line is
// missing or malformed (a count out of range, a flag or position that is no number), with
// *out untouched.
bool ReadMarkerBlock(const std::function<bool(std::string*)>& next, ViewMarkerLists* out, bool* present);
