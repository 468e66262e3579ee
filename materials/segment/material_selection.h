// What the Material window shows of the scene: the figure chosen in its Figure box, the
// segment whose materials it lists, and the figures and segments its two boxes list. The
// window keeps plain pointers into the scene; this record is told the moment one of them is
// destroyed (the segment and figure notices), forgets it where it was chosen, and says
// whether the window's boxes and rows showed it and must be emptied before anything draws.
#pragma once

#include <vector>

class Figure;
class Segment;

class MaterialSelection {
public:
    Figure* figure = nullptr;    // chosen in the Figure box (null: none)
    Segment* segment = nullptr;  // whose materials are listed (null: none)
    // The entries of the Figure and Segment boxes as they are filled.
    std::vector<const Figure*> listedFigures;
    std::vector<const Segment*> listedSegments;

    // A figure or segment is being destroyed. True when the window showed it (chosen, or an
    // entry of a box): its listing must go at once.
    bool FigureGone(const Figure* gone);
    bool SegmentGone(const Segment* gone);
    // The chosen figure when the scene's figures hold it; otherwise it is forgotten (null).
    Figure* FigureInScene(const std::vector<Figure*>& scene);
    void ClearListings();
};
