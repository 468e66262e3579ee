// Adding segments to a figure: the defaults of a new segment, the names of new ghost
// segments and the path a typed segment name stands for.
#pragma once

#include "character/figure.h"

// A new segment named name under parent (appended to its children), or the figure's
// root when it has none: offset (0, 0, 0) for the root and (-100, 0, 0) for any other,
// unit scale, no turn, limits 0-360 and 0-180, the default box, the root in bound style
// (keeping its hidden bit), any other in its parent's style. Null when memory runs out
// (the figure unchanged).
Segment* InsertSegmentInFigure(Figure* figure, Segment* parent, const String& name);

// "ghost" followed by the smallest number no segment of the figure uses.
String NewGhostName(const Figure* figure);

// The model path of a typed segment name: <figure folder>\<name without extension>\<name>,
// with ".seg" added when the typed file name has no extension of its own (a dot in a folder
// name does not count).
String NewSegmentPath(const String& figurePath, const String& typedName);
