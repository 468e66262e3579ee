/*
 * Pointers are only compared and cleared here, never followed, so an object already being
 * destroyed can be passed in. Neither notice touches the listings; they keep the stale entry until
 * ClearListings runs.
 */
#include "materials/segment/material_selection.h"

#include <algorithm>

namespace {

template <typename T>
bool Holds(const std::vector<const T*>& list, const T* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

bool MaterialSelection::FigureGone(const Figure* gone) {
    if (!gone) return false;
    // Worked out before figure is cleared, or a chosen but unlisted figure would report false.
    const bool shown = gone == figure || Holds(listedFigures, gone);
    if (gone == figure) figure = nullptr;
    return shown;
}

bool MaterialSelection::SegmentGone(const Segment* gone) {
    if (!gone) return false;
    const bool shown = gone == segment || Holds(listedSegments, gone);
    if (gone == segment) segment = nullptr;
    return shown;
}

Figure* MaterialSelection::FigureInScene(const std::vector<Figure*>& scene) {
    if (figure && std::find(scene.begin(), scene.end(), figure) == scene.end()) figure = nullptr;
    return figure;
}

void MaterialSelection::ClearListings() {
    listedFigures.clear();
    listedSegments.clear();
}
